/*
 * Records line traffic seen by the port's diagnostics tap, and sends hand-typed bytes as one
 * request. AttachWindow stores the window under the lock and pushes a tap mask to the link: zero
 * with no window, otherwise the exchange categories plus those of the switches that are on. Tap
 * filters each chunk by the switches, appends it to a ring with a category mark on each byte that
 * starts a line, and may copy it to a file. RenderedText turns the ring into labelled hex lines.
 * Send parses the command boxes and sends them under the link's request lock.
 */
#include "control/link/diagnostics/ptz_debug_core.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "control/link/diagnostics/diagnostics_values.h"
#include "control/link/unit_link.h"
#include "control/link/wire_format.h"
#include "platform/ui/message_box.h"

namespace quorvex::diagnostics {
namespace {

using namespace quorvex::win;

constexpr const char* kCommandValue = "TRANSPTZCOMMAND";
constexpr const char* kCountValue = "NUMBYTESTOSEND";
constexpr const char* kErrorCaption = "Debug Dialog Error";

// Tap categories shown by each check box.
constexpr uint32_t kSwitchCategories[kPtzSwitches] = {
    1u << link::kTapIncoming,
    1u << link::kTapVideoByte,
    1u << link::kTapUnitCommand,
    (1u << link::kTapAnswer) | (1u << link::kTapRequest),
    1u << link::kTapAudio,
};
// Always tapped while the window is open: a request starting and an exchange ending switch
// the automatic redraw off and on.
constexpr uint32_t kExchangeCategories = (1u << link::kTapRequest) | (1u << link::kTapExchangeEnd);

// Line labels by category; category 0 starts no line.
constexpr const char* kLabels[] = {"", "VIDEO:", "CMD FROM QX:", "ANSW FROM:", "AUDIO:", "SEND TO:"};
// There are six labels, so Tap drops any category of 6 or above before it can index kLabels.
constexpr int kLabelledCategories = sizeof kLabels / sizeof kLabels[0];

void ShowError(const char* text) { ShowErrorBox(text, kErrorCaption); }

std::string HexText(uint8_t b) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

std::string InFolder(std::string folder) {
    // The slash is added only when missing, so "/tmp" and "/tmp/" both give "/tmp/audio.shk", and
    // an empty folder gives "/audio.shk".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + kTrafficFileName;
}

}  // namespace

PtzDebugCore::PtzDebugCore(link::UnitLink& link, std::string settings_key)
    : link_(link), settings_key_(std::move(settings_key)), file_path_(DefaultFilePath()) {
    ReadStoredBinary(settings_key_, kCommandValue, command_.data(), command_.size());
    ReadStoredBinary(settings_key_, kCountValue, &bytes_to_send_, sizeof bytes_to_send_);
    for (int i = 0; i < kPtzCommandBoxes; ++i) boxes_[i] = HexText(command_[i]);
    // No tap mask is set here; the audio switch only takes effect once a window is attached.
    switches_[kSwitchAudio] = true;
}

PtzDebugCore::~PtzDebugCore() {
    // The tap lets go of the window before it is freed.
    DiagnosticsWindow* window = Window();
    // Nulls window_ under the lock and sets a zero tap mask, so a Tap running on another thread
    // returns early instead of reaching the window that Destroy frees.
    AttachWindow(nullptr);
    if (window) window->Destroy();
    WriteStoredBinary(settings_key_, kCommandValue, command_.data(), command_.size());
    WriteStoredBinary(settings_key_, kCountValue, &bytes_to_send_, sizeof bytes_to_send_);
    std::lock_guard<std::mutex> lock(mutex_);
    CloseFileLocked();
}

std::string PtzDebugCore::DefaultFilePath() { return InFolder(HomeDirectory()); }

void PtzDebugCore::AttachWindow(DiagnosticsWindow* window) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window_ = window;
    }
    ApplyTapMask();
}

DiagnosticsWindow* PtzDebugCore::Window() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return window_;
}

void PtzDebugCore::WindowClosed() { AttachWindow(nullptr); }

uint32_t PtzDebugCore::TapMaskLocked() const {
    // With no window the mask is zero, so the port taps nothing. For example, only the audio
    // switch on gives the request, exchange-end and audio bits.
    if (window_ == nullptr) return 0;
    uint32_t mask = kExchangeCategories;
    for (int i = 0; i < kPtzSwitches; ++i)
        if (switches_[i]) mask |= kSwitchCategories[i];
    return mask;
}

uint32_t PtzDebugCore::TapMask() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return TapMaskLocked();
}

void PtzDebugCore::ApplyTapMask() { link_.SetTapMask(TapMask()); }

void PtzDebugCore::NotifyLocked() const {
    if (window_) window_->ContentChanged();
}

// ---- the tap ----

void PtzDebugCore::Tap(int category, const uint8_t* bytes, size_t count) {
    const char* failure = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (window_ == nullptr) return;
        // An exchange end turns automatic redraw back on and sends one notice, so the window
        // catches up on bytes added while redraw was off.
        if (category == link::kTapExchangeEnd) {
            auto_refresh_ = true;
            NotifyLocked();
            return;
        }
        // A request chunk still goes on to be stored below when a switch covers it; only the
        // redraw stops until the exchange ends.
        if (category == link::kTapRequest) auto_refresh_ = false;
        if (category < 0 || category >= kLabelledCategories || count == 0 || bytes == nullptr) return;
        bool shown = false;
        for (int i = 0; i < kPtzSwitches; ++i) shown = shown || (switches_[i] && (kSwitchCategories[i] & (1u << category)));
        if (!shown) return;
        failure = AppendLocked(category, bytes, count);
    }
    // failure points at a string literal, so it stays valid after the lock is released.
    if (failure) ShowError(failure);
}

const char* PtzDebugCore::AppendLocked(int category, const uint8_t* bytes, size_t count) {
    // The file copy comes before the size check, so an oversized chunk still reaches the file;
    // when both fail, only the size text is returned.
    const char* failure = save_in_file_ ? CopyToFileLocked(bytes, count) : nullptr;
    if (count > kTrafficStoreBytes) return "To much data came! NumBytesToAdd > INPUT_BUFF_SIZE!!!";

    // A change of category starts a line, and every unit-command and request chunk starts its own
    // line, even right after one of the same kind.
    const bool new_line = category != last_category_ || category == link::kTapUnitCommand ||
                          category == link::kTapRequest;
    last_category_ = category;
    for (size_t i = 0; i < count; ++i) {
        // Only the chunk's first byte carries the mark; for example, a 3-byte chunk on a new line
        // gets the marks category, 0, 0.
        const uint8_t mark = (i == 0 && new_line) ? static_cast<uint8_t>(category) : 0;
        size_t at;
        if (count_ < kTrafficStoreBytes) {
            // While there is room, the byte goes after the last one: first_ 2990 and count_ 20 put
            // the next byte at 10.
            at = (first_ + count_++) % kTrafficStoreBytes;
        } else {  // the oldest byte makes room
            // When full, the new byte overwrites the oldest one and first_ moves on, so count_
            // stays 3000; a mark overwritten this way drops that line's label from the rendered
            // text.
            at = first_;
            first_ = (first_ + 1) % kTrafficStoreBytes;
        }
        bytes_[at] = bytes[i];
        marks_[at] = mark;
    }
    // While a request is being exchanged no notices are sent; the exchange end sends one.
    if (auto_refresh_) NotifyLocked();
    return failure;
}

const char* PtzDebugCore::CopyToFileLocked(const uint8_t* bytes, size_t count) {
    // The file is opened lazily on the first chunk and kept open, appending to any existing file.
    if (file_ < 0) file_ = ::open(file_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ssize_t written = -1;
    if (file_ >= 0) {
        do written = ::write(file_, bytes, count);
        while (written < 0 && errno == EINTR);
    }
    // A short write also counts as a failure and gives the second text.
    if (written == static_cast<ssize_t>(count)) return nullptr;
    // One box per failure, not one per chunk: copying stops until it is switched on again.
    CloseFileLocked();
    save_in_file_ = false;
    // Tells the window, so its save check box shows copying as off.
    NotifyLocked();
    return written < 0 ? "Write file operation failed!!!" : "Cant write all data in file!!!";
}

void PtzDebugCore::CloseFileLocked() {
    if (file_ >= 0) ::close(file_);
    file_ = -1;
}

bool PtzDebugCore::AutoRefresh() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return auto_refresh_;
}

std::string PtzDebugCore::RenderedText() const {
    std::string text;
    std::lock_guard<std::mutex> lock(mutex_);
    text.reserve(count_ * 4 + 64);
    char hex[4];
    for (size_t i = 0; i < count_; ++i) {
        const size_t at = (first_ + i) % kTrafficStoreBytes;
        if (const uint8_t mark = marks_[at]) {
            // A mark starts a new line with its label; there is no break before the very first
            // byte.
            if (i != 0) text += '\n';
            text += kLabels[mark];
        }
        std::snprintf(hex, sizeof hex, " %02X", bytes_[at]);
        text += hex;
    }
    return text;
}

void PtzDebugCore::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The bytes stay in the arrays but cannot be reached once count_ is 0.
    first_ = count_ = 0;
    // The next chunk starts a labelled line of its own.
    last_category_ = -1;
    NotifyLocked();
}

// ---- sending ----

int PtzDebugCore::BytesToSend() const { return bytes_to_send_; }
void PtzDebugCore::SetBytesToSend(int count) { bytes_to_send_ = count; }

std::string PtzDebugCore::CommandBox(int index) const {
    return index >= 0 && index < kPtzCommandBoxes ? boxes_[index] : std::string();
}

void PtzDebugCore::SetCommandBox(int index, const std::string& text) {
    if (index >= 0 && index < kPtzCommandBoxes) boxes_[index] = text;
}

void PtzDebugCore::Send() {
    const int count = bytes_to_send_;
    if (count == 0) {
        MessageBoxA(nullptr, "First set number of bytes to send!!!", "Debug Dialog Warning:", MB_OK | MB_ICONWARNING);
        return;
    }
    char text[64];
    // Only 32 boxes exist: a larger count (a stored value) would send bytes nobody typed.
    if (count < 0 || count > kPtzCommandBoxes) {
        std::snprintf(text, sizeof text, "Error value of bytes to send: %d ", count);
        ShowError(text);
        return;
    }
    std::array<uint8_t, kPtzCommandBoxes> bytes{};
    // Only the first count boxes are parsed; box numbers in the message start at 1.
    for (int i = 0; i < count; ++i) {
        if (!ParseHexByte(boxes_[i], &bytes[i])) {
            std::snprintf(text, sizeof text, "Error value in byte box %d: not a hex byte!", i + 1);
            ShowError(text);
            return;
        }
    }
    // command_ changes only after all boxes have parsed, and its bytes past count keep their old
    // values; command_ is what the destructor stores.
    std::copy(bytes.begin(), bytes.begin() + count, command_.begin());
    // The request lock is held for the whole exchange. Tap runs for it on this thread and takes
    // only mutex_, which Send does not hold.
    std::lock_guard<std::mutex> lock(link_.RequestLock());
    link_.SendRequestGetAnswer(command_.data(), count, 0, nullptr);
}

// ---- switches and file ----

bool PtzDebugCore::Switch(int which) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return which >= 0 && which < kPtzSwitches && switches_[which];
}

void PtzDebugCore::SetSwitch(int which, bool on) {
    if (which < 0 || which >= kPtzSwitches) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The all-data switch excludes the others: turning it on clears them, and turning any
        // other switch on clears it. Turning a switch off touches no other switch.
        if (on && which == kSwitchAllData) switches_.fill(false);
        if (on && which != kSwitchAllData) switches_[kSwitchAllData] = false;
        switches_[which] = on;
    }
    ApplyTapMask();
}

bool PtzDebugCore::AudioReceiving() const { return audio_receiving_; }
void PtzDebugCore::SetAudioReceiving(bool on) { audio_receiving_ = on; }

bool PtzDebugCore::SaveInFile() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return save_in_file_;
}

void PtzDebugCore::SetSaveInFile(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    save_in_file_ = on;
    // Switching off closes the file, so switching on again reopens it and appends.
    if (!on) CloseFileLocked();
}

std::string PtzDebugCore::FilePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_path_;
}

void PtzDebugCore::SetFilePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The same path keeps the open file; a new path closes it.
    if (path == file_path_) return;
    file_path_ = path;
    CloseFileLocked();  // the next chunk goes to the new file
}

void PtzDebugCore::SetFileFolder(const std::string& folder) { SetFilePath(InFolder(folder)); }

}  // namespace quorvex::diagnostics
