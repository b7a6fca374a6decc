#pragma once
// The core of the "Debug" window: up to 32 hand-typed bytes sent as one request, and a store
// of the last 3000 bytes of line traffic fed by the port's diagnostics tap, rendered as
// labelled hex lines and optionally copied to a file.
//
// Tap() runs on the port's reader thread and on the threads of callers that send requests;
// everything else on the GUI thread. One lock guards the store, the switches, the file and the
// window pointer; message boxes are shown after it is released. The window is only told that
// the content changed and pulls a copy of the text (RenderedText) on its own thread.
// Allocates its store once, at construction.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "control/link/diagnostics/diagnostics_models.h"

namespace quorvex::link {
class UnitLink;
}

namespace quorvex::diagnostics {

constexpr size_t kTrafficStoreBytes = 3000;
constexpr const char* kTrafficFileName = "audio.shk";

class PtzDebugCore final : public PtzDebugModel {
public:
    // Reads TRANSPTZCOMMAND and NUMBYTESTOSEND (missing: zeros) from settings_key.
    PtzDebugCore(link::UnitLink& link, std::string settings_key);
    // Destroys an open window, writes both values back, closes the file, stops the tap.
    ~PtzDebugCore();
    PtzDebugCore(const PtzDebugCore&) = delete;
    PtzDebugCore& operator=(const PtzDebugCore&) = delete;

    // The window now showing this core (null: none); the tap follows.
    void AttachWindow(DiagnosticsWindow* window);
    DiagnosticsWindow* Window() const;

    // The diagnostics tap (categories in wire_format.h).
    void Tap(int category, const uint8_t* bytes, size_t count);
    bool AutoRefresh() const;
    // The port's tap mask that this core needs now.
    uint32_t TapMask() const;
    // ~/audio.shk
    static std::string DefaultFilePath();

    // PtzDebugModel
    int BytesToSend() const override;
    void SetBytesToSend(int count) override;
    std::string CommandBox(int index) const override;
    void SetCommandBox(int index, const std::string& text) override;
    void Send() override;
    bool Switch(int which) const override;
    void SetSwitch(int which, bool on) override;
    bool AudioReceiving() const override;
    void SetAudioReceiving(bool on) override;
    bool SaveInFile() const override;
    void SetSaveInFile(bool on) override;
    std::string FilePath() const override;
    void SetFilePath(const std::string& path) override;
    void SetFileFolder(const std::string& folder) override;
    void Clear() override;
    std::string RenderedText() const override;
    void WindowClosed() override;

private:
    // Under the lock. Returns the text of a failure to show, or null.
    const char* AppendLocked(int category, const uint8_t* bytes, size_t count);
    const char* CopyToFileLocked(const uint8_t* bytes, size_t count);
    void CloseFileLocked();
    uint32_t TapMaskLocked() const;
    void ApplyTapMask();
    void NotifyLocked() const;

    link::UnitLink& link_;
    const std::string settings_key_;

    // GUI thread only.
    std::array<uint8_t, kPtzCommandBoxes> command_{};
    std::array<std::string, kPtzCommandBoxes> boxes_;
    int32_t bytes_to_send_ = 0;
    bool audio_receiving_ = false;

    mutable std::mutex mutex_;
    DiagnosticsWindow* window_ = nullptr;
    std::array<bool, kPtzSwitches> switches_{};
    bool auto_refresh_ = true;
    bool save_in_file_ = false;
    std::string file_path_;
    int file_ = -1;
    // The store: a ring of the last bytes with their line marks (category, 0: no new line).
    std::array<uint8_t, kTrafficStoreBytes> bytes_{};
    std::array<uint8_t, kTrafficStoreBytes> marks_{};
    size_t first_ = 0;
    size_t count_ = 0;
    int last_category_ = -1;
};

}  // namespace quorvex::diagnostics
