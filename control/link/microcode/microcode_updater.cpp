/*
 * Replaces the unit's microcode from a page-split image. Open looks for the release's file when
 * the dialog opens and Load swaps in another, and both set loaded_, which gates Update. Update
 * picks one of two senders, chosen once in the constructor from the unit's version. UpdateFramed
 * sends each page as a command and then checks the checksum and starts reprogramming. UpdateRaw
 * writes each page through the pass-through, compares the unit's echo and ends with the reboot
 * frame. Both senders report through the view and stop with an "Error" message box that leaves the
 * dialog's end value at 0.
 */
#include "control/link/microcode/microcode_updater.h"

#include <cstdio>
#include <cstring>

#include "platform/ui/message_box.h"

namespace quorvex::control::microcode {
namespace {

constexpr uint8_t kCodePage = 0x27;
constexpr uint8_t kCodeChecksum = 0x28;
constexpr uint8_t kCodeReprogram = 0x29;
constexpr uint8_t kStatusDone = 0x30;
constexpr uint8_t kRawPageWrite = 0x72;  // 'r'
constexpr uint8_t kRawPageMarks[5] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
constexpr uint8_t kRebootFrame[4] = {0xD9, 0x01, 0x02, 0x03};
constexpr uint8_t kRebootAccepted = 0x31;  // the digit 1

constexpr int kFramedAttempts = 3;
constexpr int kRetryPauseMs = 1000;
constexpr int kAddressErrorPauseMs = 500;
constexpr int kReprogramEnd = 475;
constexpr int kReprogramStep = 25;
constexpr int kReprogramStepMs = 500;

constexpr char kLoading[] = "Loading Microcode File...\n";
constexpr char kNoResponse[] = "No packet responce from Quorvex unit\n";
constexpr char kPacketError[] = "Packet Error occured\n";
constexpr char kAborted[] = "Communications was aborted! Try to connect again.";
constexpr char kUnableToLoad[] = "Unable to load microcode file.";
constexpr char kNoChecksum[] = "Unable to receive microcode checksum.";
constexpr char kWrongChecksum[] = "Wrong microcode checksum received.";
constexpr char kReprogramming[] = "Flash Reprogramming...\n";
constexpr char kCannotReboot[] = "Can't initiate Quorvex rebooting\n";

std::string Format(const char* format, auto... values) {
    char text[160];
    // snprintf cuts any text longer than 159 characters, so the returned string is always
    // terminated.
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Byte offset of the page's first byte, kept to 16 bits; both senders send it high byte first.
uint16_t PageAddress(int page) { return static_cast<uint16_t>(page * static_cast<int>(kPageBytes)); }

}  // namespace

MicrocodeUpdater::MicrocodeUpdater(uint32_t unitVersion, uint32_t expectedVersion)
    : unitVersion_(unitVersion), expectedVersion_(expectedVersion), framed_(unitVersion >= kFirstFramedVersion) {}

OpeningState MicrocodeUpdater::Open(bool linkBlocked, bool updatePending, const std::string& folder) {
    OpeningState state;
    if (linkBlocked) {
        state.endAtOnce = true;
        return state;
    }
    // Adds a '/' unless the folder is empty or already ends in one, so folder "fw" gives
    // "fw/Qx3_mc3148.bin" for release 3148, and an empty folder gives the bare name.
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // The first extension whose file loads wins, so a .bin shadows a .bnm of the same release.
    for (const char* extension : {"bin", "bnm"}) {
        const std::string path = base + Format("Qx3_mc%u.%s", expectedVersion_, extension);
        if (image_.LoadFile(path).Loaded()) {
            loaded_ = true;
            state.path = path;
            break;
        }
    }
    if (loaded_) {
        // Without a pending update only the file of this release may be sent.
        state.showPathControls = updatePending;
        state.updateEnabled = true;
        state.status = Format("Detected microcode version: MC%u Version after update will be: MC%u", unitVersion_,
                              expectedVersion_);
    } else {
        state.path.clear();
        state.status = Format("Find file Qx3_mc%u.bnm in application folder. Detected microcode version: MC%u ",
                              expectedVersion_, unitVersion_);
    }
    return state;
}

LoadOutcome MicrocodeUpdater::Load(const std::string& path) {
    LoadOutcome outcome = image_.LoadFile(path);
    // A refused file leaves the last good image in place, but Update follows this choice.
    loaded_ = outcome.Loaded();
    return outcome;
}

UpdateOutcome MicrocodeUpdater::Update(MicrocodeLink& link, MicrocodeView& view) {
    // With nothing loaded nothing is sent, and the outcome is end 0 with UPDATE left alone.
    if (!loaded_) return {};
    return framed_ ? UpdateFramed(link, view) : UpdateRaw(link, view);
}

void MicrocodeUpdater::ResetDisplay(MicrocodeView& view) {
    // Puts the dialog back to idle: progress 0, Update and Cancel usable again, address hidden,
    // status blank.
    view.SetProgress(0);
    view.EnableButtons(true);
    view.HidePageAddress();
    view.SetStatus("");
}

UpdateOutcome MicrocodeUpdater::Stop(const char* text, bool errorIcon) {
    // The box has no owner window. The abort message gets no icon, while load and checksum
    // failures get the error icon.
    win::MessageBoxA(nullptr, text, "Error", win::MB_OK | (errorIcon ? win::MB_ICONERROR : 0));
    return {};
}

UpdateOutcome MicrocodeUpdater::UpdateFramed(MicrocodeLink& link, MicrocodeView& view) {
    view.EnableButtons(false);
    int failures = 0;
    // The page advances only on success, so a failed page is sent again. The link is checked
    // before every attempt, retries included.
    for (int page = 0; page < kPages;) {
        if (link.LinkBlocked()) {
            ResetDisplay(view);
            return Stop(kAborted, false);
        }
        // Frame layout: the command byte, the address high then low, then one whole page.
        uint8_t payload[3 + kPageBytes] = {kCodePage, static_cast<uint8_t>(PageAddress(page) >> 8),
                                           static_cast<uint8_t>(PageAddress(page) & 0xFF)};
        std::memcpy(payload + 3, image_.Page(page).data(), kPageBytes);
        uint8_t status = 0;
        const int32_t n = link.Request(payload, sizeof payload, &status, 1);
        // Success needs exactly one answer byte equal to kStatusDone. One other byte counts as a
        // packet error; any other count counts as no response.
        if (n == 1 && status == kStatusDone) {
            view.ShowPageAddress(Format("%X\n", PageAddress(page)));
            view.SetStatus(kLoading);
            view.SetProgress(page + 1);
            failures = 0;
            ++page;
            continue;
        }
        view.SetStatus(n == 1 ? kPacketError : kNoResponse);
        // failures counts consecutive misses on the current page and is reset on each success, so
        // the third miss in a row on one page ends the update.
        if (++failures >= kFramedAttempts) {
            ResetDisplay(view);
            return Stop(kUnableToLoad, true);
        }
        link.Sleep(kRetryPauseMs);
    }
    ResetDisplay(view);

    const uint8_t ask = kCodeChecksum;
    uint8_t sum[2] = {};
    // The unit's checksum must come back as exactly two bytes. It is compared big-endian with the
    // image's own.
    if (link.Request(&ask, 1, sum, 2) != 2) return Stop(kNoChecksum, true);
    const uint16_t expected = image_.Checksum();
    if (((sum[0] << 8) | sum[1]) != expected) return Stop(kWrongChecksum, true);

    const uint8_t reprogram[3] = {kCodeReprogram, static_cast<uint8_t>(expected >> 8),
                                  static_cast<uint8_t>(expected & 0xFF)};
    // The reprogram command carries the agreed checksum. No answer is awaited, and the result is
    // not looked at.
    link.Request(reprogram, sizeof reprogram, nullptr, 0);
    view.SetStatus(kReprogramming);
    // The bar steps 0, 25, …, 475, which is 20 steps of 500 ms. That gives the unit about ten
    // seconds before the dialog ends with 1.
    for (int position = 0; position <= kReprogramEnd; position += kReprogramStep) {
        view.SetProgress(position);
        link.Sleep(kReprogramStepMs);
    }
    return {1, false};
}

UpdateOutcome MicrocodeUpdater::UpdateRaw(MicrocodeLink& link, MicrocodeView& view) {
    view.EnableButtons(false);
    int attempts = 0, restarts = 0;
    for (int page = 0; page < kPages;) {
        if (link.LinkBlocked()) {
            ResetDisplay(view);
            return Stop(kAborted, false);
        }
        const uint16_t address = PageAddress(page);
        // Layout: 'r', the address high then low, the five mark bytes at 3..7, then the page from
        // byte 8.
        uint8_t frame[8 + kPageBytes] = {kRawPageWrite, static_cast<uint8_t>(address >> 8),
                                         static_cast<uint8_t>(address & 0xFF)};
        std::memcpy(frame + 3, kRawPageMarks, sizeof kRawPageMarks);
        std::memcpy(frame + 8, image_.Page(page).data(), kPageBytes);
        uint8_t echo[2 + kPageBytes] = {};
        const int32_t n = link.Raw(frame, sizeof frame, echo, sizeof echo);
        // The echo must be full length: the address big-endian followed by the page as the unit
        // holds it.
        if (n == static_cast<int32_t>(sizeof echo) && ((echo[0] << 8) | echo[1]) == address) {
            const uint8_t* sent = frame + 8;
            const uint8_t* read = echo + 2;
            size_t i = 0;
            while (i < kPageBytes && sent[i] == read[i]) ++i;
            if (i == kPageBytes) {
                view.ShowPageAddress(Format("%X\n", address));
                view.SetProgress(page + 1);
                attempts = 0;
                ++page;
                continue;
            }
            view.SetStatus(Format("Packet error byte %d written %d read %d page %d\n", static_cast<int>(i), sent[i],
                                  read[i], page));
        } else if (n == static_cast<int32_t>(sizeof echo)) {
            view.SetStatus(Format("Flash Page Address error on page %d \n", page));
            // restarts is never reset during a run, so with kRawRestarts 3 the fourth address
            // error stops the update.
            if (++restarts > kRawRestarts) {
                ResetDisplay(view);
                return Stop(kUnableToLoad, true);
            }
            link.Sleep(kAddressErrorPauseMs);
            // attempts is cleared as well, so page 0 gets its full count of tries again.
            page = 0;
            attempts = 0;
            continue;
        } else {
            view.SetStatus(kNoResponse);
            link.Sleep(kRetryPauseMs);
        }
        // This counts content mismatches, which retry at once, and missing echoes, which pause
        // 1000 ms. With kRawPageAttempts 10, the tenth failure in a row on one page stops the
        // update.
        if (++attempts >= kRawPageAttempts) {
            ResetDisplay(view);
            return Stop(kUnableToLoad, true);
        }
    }
    ResetDisplay(view);
    uint8_t answer = 0;
    // Only an accepted reboot yields clearUpdate true, which leaves clearing the control's UPDATE
    // setting to the caller.
    if (link.Raw(kRebootFrame, sizeof kRebootFrame, &answer, 1) == 1 && answer == kRebootAccepted) return {1, true};
    // The dialog ends here: a status line alone would vanish with it unread.
    view.SetStatus(kCannotReboot);
    return Stop(kCannotReboot, true);
}

}  // namespace quorvex::control::microcode
