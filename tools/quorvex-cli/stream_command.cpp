// stream: live video from the unit, pictures saved as JPEG files per camera, with a progress
// line per camera, until a time, a count or Ctrl-C.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>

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

// Sleep per round of RunStream's loop. It also sets how often count mode can save a picture.
constexpr int kPollMs = 50;
// A terminal gets the progress block redrawn in place every 0.5 s. Any other output gets a new
// block appended every 5 s.
constexpr int kTerminalRedrawMs = 500;
constexpr int kLogLineMs = 5000;

// What the reader and decoder threads tell about each camera.
class StreamCounters final : public EventListener {
public:
    // Counts a frame start only for a report whose data is 0. It is called from the control's
    // threads, hence the atomics.
    void OnProgressData2(int32_t camera, int32_t data, int32_t) override {
        if (Valid(camera) && data == 0) cameras_[size_t(camera)].frames_started.fetch_add(1);
    }
    // Each decoded live picture raises the camera's picture count and records its compressed size
    // for the progress line.
    void OnDecompressed(int32_t camera, int32_t compressed_size) override {
        if (!Valid(camera)) return;
        cameras_[size_t(camera)].pictures.fetch_add(1);
        cameras_[size_t(camera)].last_size.store(compressed_size);
    }
    int Pictures(int camera) const { return cameras_[size_t(camera)].pictures.load(); }
    int FramesStarted(int camera) const { return cameras_[size_t(camera)].frames_started.load(); }
    int LastSize(int camera) const { return cameras_[size_t(camera)].last_size.load(); }

private:
    static bool Valid(int32_t camera) { return camera >= 0 && camera < kCameraCount; }
    // The counters are separate atomics because the main thread reads them while reader and
    // decoder threads write, and no two of them need to agree with each other.
    struct Camera {
        std::atomic<int> frames_started{0};
        std::atomic<int> pictures{0};
        std::atomic<int> last_size{0};
    };
    std::array<Camera, kCameraCount> cameras_;
};

// Settings from the command line. The defaults hold when an option is absent.
struct StreamPlan {
    std::string root;
    double seconds = 10;  // a limit too when counting
    int count = 0;        // pictures per camera; 0 saves every picture for the time given
    int scale = 1;
    // Bit c stands for camera c+1, so 0x3F sets bits 0 to 5, which are cameras 1 to 6.
    LONG wanted = 0x3F;   // camera bits
};

// Per-camera bookkeeping, touched only by the main thread.
struct CameraState {
    bool streaming = false;  // found and wanted
    LONG standard = 0;
    std::string folder;
    int files_before = 0;
    int saved = 0;        // count mode: saves made
    int pictures_seen = 0;  // count mode: pictures already considered
};

std::string ProgressLine(const CameraState& cam, int c, const StreamCounters& counters, const StreamPlan& plan,
                         double elapsed) {
    char line[160];
    char of_count[16] = "";
    if (plan.count > 0) std::snprintf(of_count, sizeof of_count, "/%d", plan.count);
    const int pictures = counters.Pictures(c);
    const int saved = plan.count > 0 ? cam.saved : pictures;
    std::snprintf(line, sizeof line, "  Cam #%d %-4s %3dx%-3d  pictures %5d  %5.1f/s  last frame %5d bytes  saved %5d%s",
                  c + 1, cam.standard == 4 ? "NTSC" : "PAL", PictureWidth(plan.scale),
                  PictureHeight(plan.scale, cam.standard), pictures, elapsed > 0 ? pictures / elapsed : 0.0,
                  counters.LastSize(c), saved, of_count);
    return line;
}

// Draws the progress block either as a terminal block redrawn in place or as log blocks appended
// one after another. On a terminal, ESC[nF moves up to the first line of the previous block, and
// ESC[K clears the rest of each rewritten line so shorter text leaves nothing behind.
class ProgressView {
public:
    ProgressView(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

    void Show(const std::array<CameraState, kCameraCount>& cams, const StreamCounters& counters, const StreamPlan& plan,
              double elapsed, bool final) {
        const auto now = Clock::now();
        const int interval = terminal_ ? kTerminalRedrawMs : kLogLineMs;
        // Non-final calls are dropped until the interval has passed since the last block. The
        // first call and the final one always draw.
        if (!final && shown_ && now - last_ < std::chrono::milliseconds(interval)) return;
        last_ = now;
        if (terminal_ && lines_ > 0) out_ << "\033[" << lines_ << "F";  // back to the block's first line
        if (!terminal_) {
            char head[64];
            std::snprintf(head, sizeof head, "after %.1f s%s\n", elapsed, final ? " (done)" : "");
            out_ << head;
        }
        // lines_ is recounted on every draw, including the tail line, so the next redraw climbs
        // exactly as many lines as were written.
        lines_ = 0;
        for (int c = 0; c < kCameraCount; ++c) {
            if (!cams[size_t(c)].streaming) continue;
            out_ << ProgressLine(cams[size_t(c)], c, counters, plan, elapsed) << (terminal_ ? "\033[K\n" : "\n");
            ++lines_;
        }
        char tail[64];
        // The tail is printed only on a terminal. In log mode the head line carries the time
        // instead.
        std::snprintf(tail, sizeof tail, "  %.1f s%s", elapsed, final ? "" : "  (Ctrl-C stops)");
        if (terminal_) {
            out_ << tail << "\033[K\n";
            ++lines_;
        }
        out_.flush();
        shown_ = true;
    }

private:
    std::ostream& out_;
    const bool terminal_;
    bool shown_ = false;
    int lines_ = 0;
    Clock::time_point last_{};
};

// Fills plan from the options. On failure, error holds the message and plan may be only partly
// filled.
bool ParsePlan(const std::vector<std::string>& args, StreamPlan* plan, std::string* error) {
    ParsedArgs p;
    if (!ParseArgs(args, {{"--out", true}, {"--seconds", true}, {"--count", true}, {"--scale", true}, {"--cameras", true}},
                   &p, error))
        return false;
    if (!p.positional.empty()) {
        *error = "unexpected \"" + p.positional[0] + "\"";
        return false;
    }
    plan->root = p.Has("--out") ? p.Value("--out") : "quorvex-pictures";
    int64_t count = 0, seconds = 0, scale = 0;
    if (!NumberOption(p, "--count", 1, 100000, 0, &count, error)) return false;
    // The default for --seconds depends on the count just parsed: 60 with --count, 10 without.
    if (!NumberOption(p, "--seconds", 1, 24 * 3600, count > 0 ? 60 : 10, &seconds, error)) return false;
    // The scale starts at 1 here, unlike snapshot capture, whose level 0 is the full 720-pixel
    // width.
    if (!NumberOption(p, "--scale", 1, 5, 1, &scale, error)) return false;
    plan->count = int(count);
    plan->seconds = double(seconds);
    plan->scale = int(scale);
    if (p.Has("--cameras")) {
        plan->wanted = 0;
        std::string list = p.Value("--cameras");
        // Splits the list on commas. The condition uses <= so the piece after the last comma is
        // parsed too. For example, "1,3" sets bits 0 and 2, giving wanted 0x5, and a repeated
        // camera only sets the same bit again.
        for (size_t start = 0; start <= list.size();) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            int64_t camera = 0;
            if (!ParseNumber(list.substr(start, comma - start), 1, kCameraCount, &camera)) {
                *error = "--cameras takes camera numbers 1 to 6 separated by commas, not \"" + list + "\"";
                return false;
            }
            plan->wanted |= LONG{1} << (camera - 1);
            start = comma + 1;
        }
    }
    return true;
}

int RunStream(CommandContext& context, const std::vector<std::string>& args) {
    StreamPlan plan;
    std::string error;
    if (!ParsePlan(args, &plan, &error)) return UsageError(context, kStreamCommand, error);

    // Blocks the stop signals before Session::Open, so threads the control starts inherit the
    // blocked mask.
    StopSignal stop;  // before the control's threads exist
    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    Session& s = *session;

    LONG found = 0xFF, result = 0;
    s->QX_SearchCam(0, AddressArg(&found), &result);
    if (!CheckResult(context.err, "QX_SearchCam", result)) return kExitFailed;
    std::array<CameraState, kCameraCount> cams;
    int streaming = 0;
    for (int c = 0; c < kCameraCount; ++c) {
        CameraState& cam = cams[size_t(c)];
        cam.standard = CameraStandard(found, c);
        // A camera streams only when the search reported a standard for it and its bit is set in
        // plan.wanted.
        cam.streaming = cam.standard != 0 && ((plan.wanted >> c) & 1);
        if (!cam.streaming) continue;
        ++streaming;
        // The size level is placed in bits 8 and up, so level 1 is sent as 0x100.
        s->QX_SetCamImageSize(c, LONG(plan.scale) << 8, &result);
        if (!CheckResult(context.err, "QX_SetCamImageSize", result)) return kExitFailed;
        cam.folder = CameraFolder(plan.root, c);
        std::error_code ec;
        std::filesystem::create_directories(cam.folder, ec);
        cam.files_before = CountJpegFiles(cam.folder);
        // Without --count, the control saves every picture into the folder itself. With --count,
        // the main loop below saves one picture at a time.
        if (plan.count == 0) {
            const win::HRESULT hr = s->QX_SaveJpg(c, AddressArg(cam.folder.c_str()), 1, &result);
            if (hr != win::S_OK) {
                context.err << "quorvex-cli: QX_SaveJpg refused automatic saving (HRESULT " << std::hex << hr
                            << std::dec << "): this control library cannot save pictures\n";
                return kExitFailed;
            }
        }
    }
    // Reached when the search found none of the wanted cameras. The message is narrowed when
    // --cameras was given.
    if (streaming == 0) {
        context.err << "quorvex-cli: no camera to stream: the unit found none"
                    << (plan.wanted != 0x3F ? " of those asked for" : "") << "\n";
        return kExitFailed;
    }

    context.out << "Streaming " << streaming << " camera" << (streaming == 1 ? "" : "s") << " from " << s.LineText()
                << ", unit " << s.Version() << "; pictures go to "
                << std::filesystem::absolute(plan.root).lexically_normal().string() << "/Cam<N>/\n";
    context.out.flush();

    StreamCounters counters;
    s.Sink().SetListener(&counters);
    result = s.StartStream();
    if (!CheckResult(context.err, "QX_StreamStart", result)) {
        s.Sink().SetListener(nullptr);
        return kExitFailed;
    }
    // The clock starts only once the stream runs, so the time limit and the picture rates leave
    // out setup time.
    const auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    ProgressView view(context.out, context.out_is_terminal);
    const char* ended = "time is up";
    for (;;) {
        // Wait also serves as the loop's sleep of kPollMs.
        if (stop.Wait(kPollMs)) {
            ended = "stopped by signal";
            break;
        }
        if (s.Sink().LinkLost()) {
            ended = "the link was lost";
            break;
        }
        // The time limit ends count mode too, where it defaults to 60 s.
        if (elapsed() >= plan.seconds) break;
        if (plan.count > 0) {
            // Save the newest picture of each camera that has a new one, from this thread (the
            // control's save takes the image lock the picture events are fired under).
            bool all_done = true;
            for (int c = 0; c < kCameraCount; ++c) {
                CameraState& cam = cams[size_t(c)];
                if (!cam.streaming || cam.saved >= plan.count) continue;
                const int pictures = counters.Pictures(c);
                // At most one save per camera per round. However many pictures came since the last
                // round, only one save of the newest is made.
                if (pictures > cam.pictures_seen) {
                    cam.pictures_seen = pictures;
                    // The control names files by the second with one repeat counter for all
                    // cameras, so a save may replace an earlier file: count only new files.
                    const int before = CountJpegFiles(cam.folder);
                    s->QX_SaveJpg(c, AddressArg(cam.folder.c_str()), 0, &result);
                    if (CountJpegFiles(cam.folder) > before) ++cam.saved;
                }
                if (cam.saved < plan.count) all_done = false;
            }
            if (all_done) {
                ended = "every camera has its pictures";
                break;
            }
        }
        view.Show(cams, counters, plan, elapsed(), false);
    }

    // Read once, so the choice to skip StopStream and the exit code agree even if the link drops
    // later.
    const bool lost = s.Sink().LinkLost();
    // A lost link takes no more requests; the session says why on the way out.
    const LONG stop_result = lost ? 0 : s.StopStream();
    s.Sink().SetListener(nullptr);
    // QX_SaveJpg is called with a null folder only for the cameras that had automatic saving set
    // up above.
    for (int c = 0; c < kCameraCount; ++c)
        if (cams[size_t(c)].streaming && plan.count == 0) s->QX_SaveJpg(c, 0, 1, &result);
    // The final call always draws, whatever the time since the last block.
    view.Show(cams, counters, plan, elapsed(), true);

    int saved_total = 0, pictures_total = 0;
    context.out << "\nStream ended (" << ended << "). Pictures saved:\n";
    for (int c = 0; c < kCameraCount; ++c) {
        const CameraState& cam = cams[size_t(c)];
        if (!cam.streaming) continue;
        // The totals come from the folders, not from cam.saved, so both modes report the files
        // actually added.
        const int saved = CountJpegFiles(cam.folder) - cam.files_before;
        saved_total += saved;
        pictures_total += counters.Pictures(c);
        context.out << "  " << cam.folder << "  " << saved << " new JPEG file" << (saved == 1 ? "" : "s") << "\n";
    }
    context.out << "  " << saved_total << " in all, from " << pictures_total << " decoded pictures\n";
    // The note appears only in automatic mode, and only when fewer files resulted than pictures
    // were decoded.
    if (plan.count == 0 && saved_total < pictures_total)
        context.out << "  (files are named by the second: a camera's later picture within the same second\n"
                       "  can replace an earlier one when other cameras were saved in between)\n";
    // A lost link gives its own exit code and skips checking stop_result.
    if (lost) return kExitNoConnection;
    bool ok = CheckResult(context.err, "QX_StreamStop", stop_result);
    // A stream that decoded nothing fails even if it started and stopped cleanly.
    if (pictures_total == 0) {
        context.err << "quorvex-cli: no picture was decoded\n";
        ok = false;
    }
    return ok ? kExitOk : kExitFailed;
}

}  // namespace

// Registers the name stream with RunStream as its handler, followed by the usage line, the summary
// and the help text.
const Command kStreamCommand = {
    "stream", &RunStream, "stream [--out DIR] [--seconds S] [--count N] [--scale L] [--cameras LIST]",
    "stream live video and save the pictures as JPEG files",
    "Searches the cameras, sets their picture size, starts the stream and saves live pictures as\n"
    "JPEG files in DIR/Cam1/ .. DIR/Cam6/ (default ./quorvex-pictures), showing a progress line\n"
    "per camera. Ctrl-C stops the stream cleanly; the port is closed on the way out.\n"
    "  --seconds S    stream for S seconds (default 10; with --count, a limit of default 60)\n"
    "  --count N      save N pictures per camera, each a newly decoded one, then stop\n"
    "                 (without it every decoded picture is saved)\n"
    "  --scale L      picture size level 1 to 5: 360, 180, 90, 45 or 23 pixels wide (default 1)\n"
    "  --cameras LIST only these cameras, e.g. 1,3 (default every camera found)\n"};

}  // namespace quorvex::cli
