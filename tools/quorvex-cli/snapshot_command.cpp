// snapshot capture|list|download|delete|clear: the unit's snapshot memory.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <set>
#include <vector>

#include "tools/quorvex-cli/arguments.h"
#include "tools/quorvex-cli/commands.h"
#include "tools/quorvex-cli/picture_folders.h"
#include "tools/quorvex-cli/result_codes.h"
#include "tools/quorvex-cli/session.h"
#include "tools/quorvex-cli/stop_signal.h"
#include "tools/quorvex-cli/unit_settings.h"

namespace quorvex::cli {

using control::AddressArg;
using win::LONG;
using Clock = std::chrono::steady_clock;

namespace {

// How many times Download asks for one snapshot before giving up. The --seconds wait is split
// evenly over these attempts, so the default 60 s gives each request 20 s.
constexpr int kAttempts = 3;
// A busy decoder drops whole frames, previews among them, and on a loaded machine the same
// preview may be lost again: the series is asked for up to this many times.
constexpr int kPreviewAttempts = 6;
// Seconds List waits without a new snapshot before it counts a stall and asks for the series
// again. Together with kPreviewAttempts, at most 6 such waits of 4 s each may pass without
// progress over a whole listing.
constexpr double kStallSeconds = 4;

// Extra text that CheckResult adds for result codes 11 to 14 of QX_SnapshotCapture.
const std::initializer_list<ResultNote> kCaptureNotes = {
    {11, "the unit refused the snapshot (reason 1)"},
    {12, "the unit's image memory is full"},
    {13, "the unit refused the snapshot (reason 3)"},
    {14, "the unit refused the snapshot (reason 4)"},
};

// Formats the count and free-memory value the unit reports, with the plural chosen by count. For
// example, count 1 and free_memory 0x1A2 give "1 snapshot stored, free memory pointer 0x01A2".
std::string MemoryText(LONG count, LONG free_memory) {
    char text[96];
    std::snprintf(text, sizeof text, "%ld snapshot%s stored, free memory pointer 0x%04lX", long(count),
                  count == 1 ? "" : "s", static_cast<unsigned long>(free_memory));
    return text;
}

// Snapshot pictures and previews as the decoder delivers them.
class SnapshotEvents final : public EventListener {
public:
    // One delivered preview as the decoder reports it. camera is 0-based, and file_number is the
    // snapshot number that List deduplicates and acknowledges by.
    struct Preview {
        int32_t camera, file_number, original_scale, memory_end;
    };
    // Runs on the control's decoder thread for every live picture and sets that camera's bit in
    // live_cameras_, so camera 2 (Cam #3) sets 0x4. Indexes outside 0 to kCameraCount-1 are
    // ignored, which also keeps the shift in range.
    void OnDecompressed(int32_t camera, int32_t) override {
        if (camera >= 0 && camera < kCameraCount) live_cameras_.fetch_or(1 << camera);
    }
    // Bitmask of the cameras that have delivered at least one live picture since this listener was
    // made. Bits are only ever added, never cleared.
    int LiveCameras() const { return live_cameras_.load(); }
    // Stores a decoded snapshot picture as a ready-made line, with the camera shown 1-based and
    // the time left off when the decoder gives none. The mutex guards against the main thread
    // copying fotos_ at the same moment.
    void OnDecompressedFoto(int32_t camera, int32_t, int32_t scale_level, const std::string& date_time) override {
        std::lock_guard<std::mutex> lock(mutex_);
        fotos_.push_back("Cam #" + std::to_string(camera + 1) + ", level " + std::to_string(scale_level) +
                         (date_time.empty() ? "" : ", taken " + date_time));
    }
    // Appends without deduplication: the same file_number may arrive more than once, and List
    // deals with repeats.
    void OnDecompressedPreview(int32_t camera, int32_t file_number, int32_t original_scale,
                               int32_t memory_end) override {
        std::lock_guard<std::mutex> lock(mutex_);
        previews_.push_back({camera, file_number, original_scale, memory_end});
    }
    // Fotos and Previews return copies taken under the lock, so callers can walk them while
    // decoder threads keep appending. Since both vectors only grow, an earlier copy is always a
    // prefix of a later one.
    std::vector<std::string> Fotos() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return fotos_;
    }
    std::vector<Preview> Previews() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return previews_;
    }

private:
    // Atomic rather than guarded by mutex_, because WaitUntil reads it on every poll and writers
    // only need a bitwise OR.
    std::atomic<int> live_cameras_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> fotos_;
    std::vector<Preview> previews_;
};

// Asks the unit to store one snapshot of the given camera in its own memory, without starting a
// stream. It then prints the count and free-memory value from the reply.
int Capture(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kSnapshotCommand;
    ParsedArgs p;
    std::string error;
    if (!ParseArgs(args, {{"--scale", true}, {"--quality", true}, {"--preview", false}}, &p, &error))
        return UsageError(context, me, error);
    int64_t camera = 0, scale = 0, quality = 0;
    // Camera numbers are 1-based on the command line and 0-based for the control, so camera 1 is
    // passed as 0.
    if (p.positional.size() != 1 || !ParseNumber(p.positional[0], 1, kCameraCount, &camera))
        return UsageError(context, me, "snapshot capture takes a camera number from 1 to 6");
    // When the options are absent, scale defaults to 0 (720 pixels wide) and quality to 1000.
    if (!NumberOption(p, "--scale", 0, 5, 0, &scale, &error) ||
        !NumberOption(p, "--quality", 0, 0xFFFF, 1000, &quality, &error))
        return UsageError(context, me, error);
    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    LONG free_memory = 0, count = 0, result = 0;
    (*session)->QX_SnapshotCapture(LONG(camera - 1), LONG(scale), LONG(quality), p.Has("--preview") ? 1 : 0,
                                   AddressArg(&free_memory), AddressArg(&count), &result);
    // Result codes 11 to 14 get the notes from kCaptureNotes. Any failing result ends the command
    // with kExitFailed.
    if (!CheckResult(context.err, "QX_SnapshotCapture", result, kCaptureNotes)) return kExitFailed;
    context.out << "snapshot taken from Cam #" << camera << "; " << MemoryText(count, free_memory) << "\n";
    return kExitOk;
}

// Waits until done() or the time is up, a stop is requested or the link is lost; false unless
// done.
template <class Done>
bool WaitUntil(StopSignal& stop, const EventSink& sink, double seconds, Done done) {
    // Each round sleeps up to 50 ms inside stop.Wait, so done() is checked about 20 times a
    // second, roughly 80 times in 4 seconds.
    const auto start = Clock::now();
    while (!done()) {
        // On stop, link loss or timeout, done() is asked once more, so a condition met during the
        // last sleep still counts as success.
        if (stop.Wait(50) || sink.LinkLost() || std::chrono::duration<double>(Clock::now() - start).count() >= seconds)
            return done();
    }
    return true;
}

// Asked for only once live pictures of every camera came: the decoder then knows them all.
void LetTheStreamSettle(StopSignal& stop, Session& s, const SnapshotEvents& events, LONG cameras) {
    // Builds the mask of cameras the search found with either standard. If none was found, the
    // mask is 0 and the wait ends at once.
    int wanted = 0;
    for (int c = 0; c < kCameraCount; ++c)
        if (CameraStandard(cameras, c) != 0) wanted |= 1 << c;
    // The outcome of the wait is ignored: after 3 seconds the caller goes on even if some camera
    // never delivered a live picture.
    WaitUntil(stop, s.Sink(), 3, [&] { return (events.LiveCameras() & wanted) == wanted; });
}

// Prints the snapshot count and, with --previews, streams the thumbnails and prints one line per
// distinct snapshot. The command fails if fewer distinct snapshots arrive than the count reported
// at the start.
int List(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kSnapshotCommand;
    ParsedArgs p;
    std::string error;
    if (!ParseArgs(args, {{"--previews", false}}, &p, &error)) return UsageError(context, me, error);
    if (!p.positional.empty()) return UsageError(context, me, "snapshot list takes only --previews");
    StopSignal stop;
    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    Session& s = *session;
    LONG free_memory = 0, count = 0, result = 0;
    s->QX_SnapshotInfoGet(AddressArg(&free_memory), AddressArg(&count), &result);
    if (!CheckResult(context.err, "QX_SnapshotInfoGet", result)) return kExitFailed;
    context.out << MemoryText(count, free_memory) << "\n";
    // Without --previews, or with an empty memory, nothing is streamed and the command succeeds.
    if (!p.Has("--previews") || count == 0) return kExitOk;

    // Previews come inside the video stream, one at a time, each acknowledged.
    LONG cameras = 0xFF;
    // The search result feeds LetTheStreamSettle's camera mask, and previews are requested only
    // after that wait.
    s->QX_SearchCam(0, AddressArg(&cameras), &result);
    if (!CheckResult(context.err, "QX_SearchCam", result)) return kExitFailed;
    SnapshotEvents events;
    // The listener is set before the stream starts so no early event is missed. It is cleared at
    // the end, before events goes out of scope.
    s.Sink().SetListener(&events);
    bool ok = CheckResult(context.err, "QX_StreamStart", s.StartStream());
    if (ok) LetTheStreamSettle(stop, s, events, cameras);
    if (ok) {
        s->QX_SnapshotPreviewsSend(&result);
        ok = CheckResult(context.err, "QX_SnapshotPreviewsSend", result);
    }
    // A preview may come more than once (one asked for at capture time, then again in the
    // series): each is acknowledged, each snapshot listed once. A frame the decoder had no
    // free slot for is lost, previews too: the series is asked for again when it stalls.
    size_t handled = 0;
    // Snapshot numbers already printed. A repeated preview is still acknowledged but gets no
    // second line.
    std::set<int32_t> listed;
    // Works only on the previews past handled, an index into the growing list, so each delivered
    // preview is acknowledged exactly once. For example, with 3 previews handled and 5 now
    // delivered, entries 3 and 4 are processed.
    auto take_previews = [&] {
        const std::vector<SnapshotEvents::Preview> previews = events.Previews();
        for (; handled < previews.size(); ++handled) {
            const SnapshotEvents::Preview& v = previews[handled];
            if (listed.insert(v.file_number).second)
                context.out << "  snapshot " << v.file_number << ": Cam #" << v.camera + 1 << ", level "
                            << v.original_scale << ", memory end 0x" << std::hex << v.memory_end << std::dec << "\n";
            LONG ack = 0;
            s->QX_SnapshotPreviewAck(v.file_number, &ack);
        }
    };
    // stalls counts every wait without progress over the whole listing and is never reset. The
    // series is therefore asked for again at most 5 times, and the sixth stall ends the loop.
    int stalls = 0;
    while (ok && listed.size() < size_t(count) && !stop.Requested()) {
        const size_t before = listed.size();
        // moved becomes true only when the number of distinct snapshots rises, so a duplicate
        // preview alone is not progress.
        const bool moved = WaitUntil(stop, s.Sink(), kStallSeconds, [&] {
            take_previews();
            return listed.size() > before;
        });
        if (moved) continue;
        if (++stalls >= kPreviewAttempts) break;
        s->QX_SnapshotPreviewsSend(&result);
        ok = CheckResult(context.err, "QX_SnapshotPreviewsSend", result);
    }
    // Reached after too many stalls or a stop signal. It reports how many of the snapshots came
    // and fails the command.
    if (ok && listed.size() < size_t(count)) {
        context.err << "quorvex-cli: previews of " << listed.size() << " of " << count << " snapshots came\n";
        ok = false;
    }
    // StopStream is evaluated before ok, so the stream is stopped even after an earlier failure,
    // and the listener is cleared only after that.
    ok = CheckResult(context.err, "QX_StreamStop", s.StopStream()) && ok;
    s.Sink().SetListener(nullptr);
    return ok ? kExitOk : kExitFailed;
}

// Sets a save folder for each camera, streams each requested snapshot in turn, and reports the
// pictures received and the new files. The loop stops at the first snapshot whose request fails or
// that never arrives.
int Download(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kSnapshotCommand;
    ParsedArgs p;
    std::string error;
    if (!ParseArgs(args, {{"--out", true}, {"--seconds", true}}, &p, &error)) return UsageError(context, me, error);
    int64_t number = 0, seconds = 0;
    // all must be the only positional argument. Anything else must be a number from 0 to 255.
    const bool all = p.positional.size() == 1 && p.positional[0] == "all";
    if (p.positional.size() != 1 || (!all && !ParseNumber(p.positional[0], 0, 255, &number)))
        return UsageError(context, me, "snapshot download takes a snapshot number or all");
    if (!NumberOption(p, "--seconds", 1, 3600, 60, &seconds, &error)) return UsageError(context, me, error);
    const std::string root = p.Has("--out") ? p.Value("--out") : "quorvex-snapshots";

    StopSignal stop;
    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    Session& s = *session;
    LONG free_memory = 0, count = 0, result = 0;
    s->QX_SnapshotInfoGet(AddressArg(&free_memory), AddressArg(&count), &result);
    if (!CheckResult(context.err, "QX_SnapshotInfoGet", result)) return kExitFailed;
    // An empty memory is success for all, but failure when a particular number was asked for.
    if (count == 0) {
        context.out << "the unit holds no snapshots\n";
        return all ? kExitOk : kExitFailed;
    }
    LONG cameras = 0xFF;
    s->QX_SearchCam(0, AddressArg(&cameras), &result);
    if (!CheckResult(context.err, "QX_SearchCam", result)) return kExitFailed;
    std::vector<std::string> folders;
    std::vector<int> before;
    // The JPEG count of each folder is taken before its QX_SaveJpg call, so the final report
    // counts only new files. A call that does not return S_OK stops the command before the stream
    // starts.
    for (int c = 0; c < kCameraCount; ++c) {
        folders.push_back(CameraFolder(root, c));
        before.push_back(CountJpegFiles(folders.back()));
        if (s->QX_SaveJpg(c, AddressArg(folders.back().c_str()), 2, &result) != win::S_OK) {
            context.err << "quorvex-cli: this control library cannot save snapshots\n";
            return kExitFailed;
        }
    }
    SnapshotEvents events;
    s.Sink().SetListener(&events);
    bool ok = CheckResult(context.err, "QX_StreamStart", s.StartStream());
    if (ok) LetTheStreamSettle(stop, s, events, cameras);
    // One at a time: each download streams its snapshot, which the control decodes and saves.
    const LONG first = all ? 0 : LONG(number), last = all ? count - 1 : LONG(number);
    for (LONG n = first; ok && n <= last && !stop.Requested(); ++n) {
        // A snapshot lost on the way (no free frame slot, a line error) is asked for again.
        const size_t before_this = events.Fotos().size();
        bool came = false;
        for (int attempt = 0; ok && !came && attempt < kAttempts && !stop.Requested(); ++attempt) {
            s->QX_SnapshotDownload(n, &result);
            ok = CheckResult(context.err, "QX_SnapshotDownload", result, {{11, "the unit refused (no such snapshot?)"}});
            // Each attempt waits seconds divided by kAttempts. A failing download request ends the
            // whole command at once instead of being retried.
            came = ok && WaitUntil(stop, s.Sink(), double(seconds) / kAttempts,
                                         [&] { return events.Fotos().size() > before_this; });
        }
        if (ok && !came) {
            context.err << "quorvex-cli: snapshot " << n << " did not come\n";
            ok = false;
        }
    }
    ok = CheckResult(context.err, "QX_StreamStop", s.StopStream()) && ok;
    s.Sink().SetListener(nullptr);
    // After the stream stops and the listener is cleared, QX_SaveJpg is called for every camera
    // with a null folder and the same mode 2 used above.
    for (int c = 0; c < kCameraCount; ++c) s->QX_SaveJpg(c, 0, 2, &result);
    for (const std::string& foto : events.Fotos()) context.out << "  received " << foto << "\n";
    for (int c = 0; c < kCameraCount; ++c) {
        // New files are counted from disk per folder, so the report shows what actually landed
        // there, whatever number of foto events arrived.
        const int saved = CountJpegFiles(folders[size_t(c)]) - before[size_t(c)];
        if (saved > 0) context.out << "  " << folders[size_t(c)] << "  " << saved << " new JPEG file(s)\n";
    }
    return ok ? kExitOk : kExitFailed;
}

// Dispatches on the first argument. delete and clear are handled here, and their arguments are
// checked before a session is opened, so a usage error never touches the unit.
int RunSnapshot(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kSnapshotCommand;
    if (args.empty()) return UsageError(context, me, "capture, list, download, delete or clear?");
    const std::string& what = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (what == "capture") return Capture(context, rest);
    if (what == "list") return List(context, rest);
    if (what == "download") return Download(context, rest);
    if (what != "delete" && what != "clear") return UsageError(context, me, "unknown sub-command \"" + what + "\"");
    int64_t number = 0;
    if (what == "delete" && (rest.size() != 1 || !ParseNumber(rest[0], 0, 255, &number)))
        return UsageError(context, me, "snapshot delete takes a snapshot number");
    if (what == "clear" && !rest.empty()) return UsageError(context, me, "snapshot clear takes no arguments");
    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    LONG result = 0;
    if (what == "delete") {
        (*session)->QX_SnapshotDelete(LONG(number), &result);
        if (!CheckResult(context.err, "QX_SnapshotDelete", result, {{11, "the unit refused (no such snapshot?)"}}))
            return kExitFailed;
        context.out << "snapshot " << number << " deleted\n";
    } else {
        (*session)->QX_SnapshotClearMem(&result);
        if (!CheckResult(context.err, "QX_SnapshotClearMem", result)) return kExitFailed;
        context.out << "snapshot memory cleared\n";
    }
    return kExitOk;
}

}  // namespace

// Registers the name snapshot with RunSnapshot as its handler, followed by the usage line, the
// one-line summary and the help text.
const Command kSnapshotCommand = {
    "snapshot", &RunSnapshot,
    "snapshot capture|list|download|delete|clear [ARGS]",
    "take, list, download and delete snapshots in the unit's image memory",
    "snapshot capture CAMERA [--scale L] [--quality Q] [--preview]\n"
    "snapshot list [--previews]\n"
    "snapshot download N|all [--out DIR] [--seconds S]\n"
    "snapshot delete N\n"
    "snapshot clear\n\n"
    "capture CAMERA      the unit takes a snapshot of camera 1 to 6 into its memory, at size level\n"
    "                    L (0 = 720 pixels wide, the default, to 5) and quality Q (default 1000);\n"
    "                    --preview asks for its thumbnail too\n"
    "list                how many snapshots the memory holds; --previews also streams their\n"
    "                    thumbnails and prints each one's camera and size level\n"
    "download N|all      streams snapshot N (numbered from 0, as list shows them; all: each in\n"
    "                    turn) and saves it as JPEG in DIR/Cam<N>/ (default ./quorvex-snapshots);\n"
    "                    --seconds S waits at most S seconds for each (default 60), asking\n"
    "                    again twice on the way\n"
    "delete N, clear     delete one snapshot, or all of them\n"};

}  // namespace quorvex::cli
