#pragma once
// What the two diagnostics windows and their cores see of each other. The cores live in the
// control library, the windows in the host (the library never needs a display), so they meet
// only through these interfaces: no types, statics or exceptions cross. Every call but
// DiagnosticsWindow::ContentChanged is made on the host's GUI thread.
#include <string>

namespace quorvex::diagnostics {

// A host's window over a core.
class DiagnosticsWindow {
public:
    // Any thread, as often as the content changes: the window re-reads its core later, on its
    // own thread. Must not block.
    virtual void ContentChanged() = 0;
    // Shows and raises a window that is already open.
    virtual void Raise() = 0;
    // Closes and frees the window without calling its core back (the core is going away).
    virtual void Destroy() = 0;

protected:
    ~DiagnosticsWindow() = default;
};

// Check boxes of the traffic window, in the order shown.
enum PtzSwitch : int { kSwitchAllData, kSwitchVideo, kSwitchCommands, kSwitchDataXchg, kSwitchAudio, kPtzSwitches };
constexpr int kPtzCommandBoxes = 32;

// The traffic window's core ("Debug"): hand-typed requests and the line's tap.
class PtzDebugModel {
public:
    virtual int BytesToSend() const = 0;
    virtual void SetBytesToSend(int count) = 0;
    // Box index 0..31; the text as typed (hex).
    virtual std::string CommandBox(int index) const = 0;
    virtual void SetCommandBox(int index, const std::string& text) = 0;
    virtual void Send() = 0;

    virtual bool Switch(int which) const = 0;
    virtual void SetSwitch(int which, bool on) = 0;  // "All data" is exclusive
    virtual bool AudioReceiving() const = 0;
    virtual void SetAudioReceiving(bool on) = 0;
    virtual bool SaveInFile() const = 0;
    virtual void SetSaveInFile(bool on) = 0;
    virtual std::string FilePath() const = 0;
    virtual void SetFilePath(const std::string& path) = 0;
    // Browse: the file "audio.shk" in the folder picked.
    virtual void SetFileFolder(const std::string& folder) = 0;
    virtual void Clear() = 0;
    // A copy of the display's text, labelled lines of hex bytes.
    virtual std::string RenderedText() const = 0;
    // The window is going away: the tap stops.
    virtual void WindowClosed() = 0;

protected:
    ~PtzDebugModel() = default;
};

enum I2CDevice : int { kDeviceEeprom, kDeviceKs0127, kDeviceSaa7113, kDeviceDs1306, kI2CDevices };
constexpr int kI2CBoxes = 128;  // one half of the 256 cells
constexpr int kDs1306Cells = 96;  // the clock's user memory: the first 96 boxes

// The I2C window's core ("I2C debug window").
class I2CDebugModel {
public:
    virtual int Device() const = 0;
    virtual void ChooseDevice(int device) = 0;  // and reads all
    virtual int Half() const = 0;               // 0: cells 00..7F, 1: 80..FF
    virtual void SetHalf(int half) = 0;
    // Read and the half buttons (off for DS1306).
    virtual bool CellReadsAllowed() const = 0;
    virtual int SelectedCell() const = 0;
    virtual void SelectBox(int box) = 0;
    // Empty for a box with no cell behind it (past the DS1306's 96).
    virtual std::string BoxText(int box) const = 0;
    virtual void SetBoxText(int box, const std::string& text) = 0;
    virtual void ReadAll() = 0;
    virtual void Read() = 0;
    virtual void Write() = 0;
    virtual void ShowHex() = 0;
    virtual void ShowSymbol() = 0;
    virtual void ClearCells() = 0;
    virtual void WindowClosed() = 0;

protected:
    ~I2CDebugModel() = default;
};

}  // namespace quorvex::diagnostics
