// microcode FILE: replaces the unit's microcode with a raw (.bin) or S-record (.bnm) image, as
// the viewer's update dialog does, with a progress line instead of the dialog. The file is
// checked before the unit is touched; once pages go out, Ctrl-C waits for the end, since a
// stopped update leaves the unit half written.
#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>

#include "control/link/component/control_host.h"
#include "control/link/microcode/microcode_image.h"
#include "platform/com/bstr.h"
#include "tools/quorvex-cli/commands.h"
#include "tools/quorvex-cli/session.h"
#include "tools/quorvex-cli/stop_signal.h"

namespace quorvex::cli {

using win::LONG;
using Clock = std::chrono::steady_clock;

namespace {

// Show counts 128 bytes per page when it works out the rate, so the 512 pages make up the
// 65536-byte raw image the help text mentions.
constexpr int kPages = 512;
constexpr int kRestartWaitMs = 60000;  // a restarting unit answers again within this

// What the console "dialog" works with: one update at a time, as the control runs it.
struct ConsoleUpdate {
    CommandContext* context = nullptr;
    std::string path;
    StopSignal* stop = nullptr;
    Clock::time_point started;
    int pages = 0;
    bool reprogramming = false;
    bool loaded = false;
    std::string refusal;  // why the file or the unit was refused before pages went out
};
// This is a global because the control is handed a plain function pointer (RunConsoleUpdate),
// which can reach the update state only through it. RunMicrocode sets it just before
// DoMicrocodeUpdate and clears it right after, so the view callbacks must only run inside that
// call.
ConsoleUpdate* g_update = nullptr;

// Rounds to the nearest second and clamps negative values to 0; for example, 125.6 becomes 126 and
// prints as "2:06".
std::string Duration(double seconds) {
    const int s = seconds < 0 ? 0 : static_cast<int>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

class ConsoleView final : public control::microcode::IMicrocodeView {
public:
    void SetStatus(const char* text) override {
        const std::string status = text;
        // rfind with position 0 is a prefix test. Once a status starts with "Flash Reprogramming",
        // all later progress is ignored. Statuses starting with "Loading", and empty ones, are
        // dropped; every other status goes to stderr.
        if (status.rfind("Flash Reprogramming", 0) == 0) {
            g_update->reprogramming = true;
            EndLine();
            g_update->context->out << "reprogramming the flash\n";
        } else if (!status.empty() && status.rfind("Loading", 0) != 0) {
            EndLine();
            g_update->context->err << "quorvex-cli: " << status;
            if (status.back() != '\n') g_update->context->err << "\n";
        }
    }
    void SetProgress(int position) override {
        // Progress only moves forward: a repeated or lower position is ignored, and so is any
        // position reported after reprogramming has begun.
        if (g_update->reprogramming || position <= g_update->pages) return;
        g_update->pages = position;
        Show();
    }
    void ShowPageAddress(const char*) override {}
    void HidePageAddress() override {}
    void EnableButtons(bool) override {}
    void Wait(int milliseconds) override {
        // The update is not abandoned when the stop signal's Wait returns true; the notice is
        // printed once, on the first such wait.
        if (g_update->stop->Wait(milliseconds) && !warned_) {
            warned_ = true;
            EndLine();
            g_update->context->err << "quorvex-cli: the update goes on: stopped now, the unit would be left "
                                      "half written\n";
        }
    }

private:
    void Show() {
        CommandContext& context = *g_update->context;
        const int pages = g_update->pages;
        const double seconds = std::chrono::duration<double>(Clock::now() - g_update->started).count();
        // For example, 256 pages after 64 s gives a rate of 512 B/s (0.5 KiB/s), 64 s left
        // ("1:04"), and 256 * 30 / 512 = 15 filled cells of the bar.
        const double rate = seconds > 0 ? pages * 128.0 / seconds : 0;
        const double left = pages > 0 ? seconds / pages * (kPages - pages) : 0;
        char line[160];
        const int width = 30, filled = pages * width / kPages;
        std::snprintf(line, sizeof line, "[%s%s] %3d/%d pages  %5.1f KiB/s  %s left",
                      std::string(size_t(filled), '#').c_str(), std::string(size_t(width - filled), '.').c_str(),
                      pages, kPages, rate / 1024.0, Duration(left).c_str());
        // On a terminal the bar is redrawn in place with \r, and the line is left open until the
        // last page. Otherwise only every 64th page prints a whole line, which is 8 lines for a
        // full image.
        if (context.out_is_terminal) {
            context.out << "\r" << line << std::flush;
            open_line_ = pages < kPages;
            if (!open_line_) context.out << "\n";
        } else if (pages % 64 == 0) {
            context.out << line << "\n";
        }
    }
    // Closes an open progress line before other text, so messages do not land on the end of the
    // bar.
    void EndLine() {
        if (open_line_) g_update->context->out << "\n";
        open_line_ = false;
    }
    bool open_line_ = false;
    bool warned_ = false;
};

// The host's dialog function: opens the control's model, takes the file given, runs the update.
LONG RunConsoleUpdate(void*, control::microcode::IMicrocodeDialogModel* model) {
    // Returning here leaves loaded false, so RunMicrocode reports "no update" with the refusal
    // recorded here.
    if (!model->Open()) {
        g_update->refusal = "the link is down";
        return 0;
    }
    bool box = false;
    const char* text = model->Load(g_update->path.c_str(), &box);
    if (!model->UpdateEnabled()) {
        // Load's text becomes the refusal when it is not empty; the box flag it fills is not used.
        g_update->refusal = *text ? text : "the file cannot be read";
        return 0;
    }
    g_update->loaded = true;
    // The clock starts only after the file has loaded, so connecting and loading do not count
    // toward the rate or the time left.
    g_update->started = Clock::now();
    ConsoleView view;
    return model->Update(&view);
}

// The unit's version text once it answers again after restarting; empty when it does not.
std::string VersionAfterRestart(Session& session, StopSignal& stop) {
    // Polls every 500 ms for up to kRestartWaitMs. A stop request returns "" at once. Trailing
    // line ends are stripped, and an empty version counts as no answer yet.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kRestartWaitMs);
    while (Clock::now() < deadline) {
        if (stop.Wait(500)) return "";
        win::BSTR text = nullptr;
        const bool answered = session->QX_GetVersion(&text) == win::S_OK;
        std::string version = answered ? win::Utf8FromBstr(text) : "";
        win::SysFreeString(text);
        while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
        if (!version.empty()) return version;
    }
    return "";
}

int RunMicrocode(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kMicrocodeCommand;
    if (args.size() != 1) return UsageError(context, me, "microcode takes the image file");
    // The file first: a refusal here touches nothing.
    control::microcode::MicrocodeImage image;
    // The image is checked before any session is opened, so a bad file never reaches the unit.
    const control::microcode::LoadOutcome checked = image.LoadFile(args[0]);
    if (!checked.Loaded()) {
        std::string why = checked.text;
        while (!why.empty() && why.back() == '\n') why.pop_back();
        // An outcome that gives no text of its own still gets a reason printed.
        if (why.empty()) why = "not a .bin or .bnm image, or it cannot be read";
        context.err << "quorvex-cli: " << args[0] << ": " << why << "\n";
        return kExitFailed;
    }
    StopSignal stop;
    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    context.out << "unit " << session->Version() << " on " << session->LineText() << "; sending " << args[0]
                << " (checksum 0x" << std::hex << image.Checksum() << std::dec << ")\n";

    ConsoleUpdate update;
    update.context = &context;
    update.path = args[0];
    update.stop = &stop;
    g_update = &update;
    // The console dialog is installed only for the duration of DoMicrocodeUpdate, and the control
    // is given nullptr again straight after.
    control::SetControlMicrocodeDialog(session->Control(), &RunConsoleUpdate);
    LONG result = -1;
    const win::HRESULT hr = (*session)->DoMicrocodeUpdate(0, &result);
    control::SetControlMicrocodeDialog(session->Control(), nullptr);
    g_update = nullptr;
    // Either a failed call or a file that never loaded counts as a refusal. A loaded update whose
    // result is not 1 is reported as a failed update instead.
    if (hr != win::S_OK || !update.loaded) {
        context.err << "quorvex-cli: no update: " << (update.refusal.empty() ? "the control cannot run it" : update.refusal)
                    << "\n";
        return kExitFailed;
    }
    if (result != 1) {
        context.err << "quorvex-cli: the update failed; the unit keeps running its old microcode until it is "
                       "updated again\n";
        return kExitFailed;
    }
    context.out << "microcode sent; the unit restarts\n";
    // The restart wait reuses the same session and stop signal, so Ctrl-C at this point ends the
    // wait early with kExitNoConnection.
    const std::string version = VersionAfterRestart(*session, stop);
    if (version.empty()) {
        context.err << "quorvex-cli: the unit did not answer after its restart\n";
        return kExitNoConnection;
    }
    context.out << "unit now " << version << "\n";
    return kExitOk;
}

}  // namespace

const Command kMicrocodeCommand = {
    "microcode", &RunMicrocode, "microcode FILE",
    "replace the unit's microcode with FILE (.bin raw image or .bnm S-records)",
    "Checks FILE first (a raw image of 65536 bytes, or S-records ending in S903), then sends it page\n"
    "by page (framed to units above 3141, raw to older ones), has the unit check and reprogram it,\n"
    "and waits for the restarted unit's version. A progress line shows pages, rate and time left.\n"
    "Ctrl-C does not stop an update under way. Exit status 0 when the unit answers again, 1 when\n"
    "the file or the update was refused, 3 when the unit does not answer after its restart.\n"};

}  // namespace quorvex::cli
