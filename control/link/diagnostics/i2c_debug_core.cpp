/*
 * Keeps a 256-byte image of one device's cells, with a hex-or-character flag per cell, and turns
 * the half being shown into box texts. Each action changes the image or the flags and then calls
 * Display, which rebuilds the texts and tells an attached window to pull them through BoxText.
 * Addressed devices go through I2CRead and I2CWrite. The DS1306 goes through the whole-memory
 * DSRead and QX_Write and stays on half 0. The flags are loaded from the settings key at
 * construction and saved at destruction.
 */
#include "control/link/diagnostics/i2c_debug_core.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "control/link/commands/unit_commands.h"
#include "control/link/diagnostics/diagnostics_values.h"

// The DS1306 buffers below have kDs1306Cells bytes and are handed whole to DSRead and QX_Write, so
// both sizes must agree.
static_assert(quorvex::diagnostics::kDs1306Cells == quorvex::link::kRtcMemoryBytes);

namespace quorvex::diagnostics {
namespace {

constexpr const char* kPresentationValue = "I2CPRESENTATION";
constexpr const char* kI2CCaption = "I2C Dialog Error";
constexpr const char* kTimerCaption = "Timer Memory Error";

// How each device's cells are read all at once.
enum class ReadAllWay { kBlock, kCellByCell, kUserMemory };
struct DeviceRow {
    uint8_t address;
    ReadAllWay read_all;
};
constexpr DeviceRow kDevices[kI2CDevices] = {
    {0xA0, ReadAllWay::kBlock},       // EEPROM
    {0xD8, ReadAllWay::kBlock},       // KS0127
    {0x4A, ReadAllWay::kCellByCell},  // SAA7113
    {0x00, ReadAllWay::kUserMemory},  // DS1306, not on the I2C bus
};

void ShowError(const char* text, const char* caption = kI2CCaption) { ShowErrorBox(text, caption); }

}  // namespace

I2CDebugCore::I2CDebugCore(link::UnitCommands& commands, std::string settings_key)
    : commands_(commands), settings_key_(std::move(settings_key)) {
    // A missing or wrongly sized value leaves every flag 0, so every cell starts as a character;
    // no window is attached yet, so Display only fills the boxes.
    ReadStoredBinary(settings_key_, kPresentationValue, presentation_.data(), sizeof presentation_);
    Display();
}

I2CDebugCore::~I2CDebugCore() {
    // Destroy makes the window forget its core before freeing it, so the window's teardown does
    // not call WindowClosed on this half-destroyed object.
    if (DiagnosticsWindow* window = std::exchange(window_, nullptr)) window->Destroy();
    WriteStoredBinary(settings_key_, kPresentationValue, presentation_.data(), sizeof presentation_);
}

bool I2CDebugCore::CellReadsAllowed() const { return device_ != kDeviceDs1306; }

void I2CDebugCore::ChooseDevice(int device) {
    if (device < 0 || device >= kI2CDevices) return;
    device_ = device;
    // All DS1306 cells lie in half 0, and SetHalf refuses to leave it while this device is chosen.
    if (device_ == kDeviceDs1306) half_ = 0;
    Display();
    // The new device's current half is read at once, so the grid does not show the previous
    // device's cells.
    ReadAll();
}

void I2CDebugCore::SetHalf(int half) {
    if (!CellReadsAllowed() || (half != 0 && half != 1)) return;
    half_ = half;
    Display();
}

void I2CDebugCore::SelectBox(int box) {
    if (box >= 0 && box < kI2CBoxes) selected_box_ = box;
}

std::string I2CDebugCore::BoxText(int box) const {
    return box >= 0 && box < kI2CBoxes ? boxes_[box] : std::string();
}

void I2CDebugCore::SetBoxText(int box, const std::string& text) {
    if (box >= 0 && box < kI2CBoxes) boxes_[box] = text;
}

bool I2CDebugCore::ParseBox(int box, uint8_t* value) const {
    const std::string& text = boxes_[box];
    // The flag of the shown cell decides the parse. For example, half 1 box 5 uses flag 133: in
    // hex "7f" gives 0x7F, while as a character "7f" gives '7' and the rest is ignored.
    if (HexCell(box + half_ * kI2CBoxes)) return ParseHexByte(text, value);
    if (text.empty()) return false;
    *value = static_cast<uint8_t>(text[0]);
    return true;
}

void I2CDebugCore::ReadAll() {
    const DeviceRow& row = kDevices[device_];
    const int first = half_ * kI2CBoxes;
    switch (row.read_all) {
        // A short answer leaves the cells as they were.
        case ReadAllWay::kUserMemory: {
            std::array<uint8_t, kDs1306Cells> memory{};
            if (!commands_.DSRead(memory.data())) {
                ShowError("Failed to read 96 bytes from DS1306!", kTimerCaption);
                return;
            }
            std::copy(memory.begin(), memory.end(), cells_.begin());
            break;
        }
        case ReadAllWay::kBlock: {
            std::array<uint8_t, kI2CBoxes> half{};
            // One frame reads the whole half, starting at register first (0 or 128), into scratch
            // space; it is copied only on success.
            if (!commands_.I2CRead(row.address, uint8_t(first), kI2CBoxes, half.data())) {
                ShowError("Failed to read all page (128 bytes)!");
                return;
            }
            std::copy(half.begin(), half.end(), cells_.begin() + first);
            break;
        }
        case ReadAllWay::kCellByCell:
            for (int cell = first; cell < first + kI2CBoxes; ++cell) {
                // One frame per cell goes straight into cells_. When a read fails, the cells read
                // before it keep their new values, but the boxes are not redrawn.
                if (!commands_.I2CRead(row.address, uint8_t(cell), 1, cells_.data() + cell)) {
                    ShowError("Failed to read all page (128 bytes)!");
                    return;
                }
            }
            break;
    }
    Display();
}

void I2CDebugCore::Read() {
    if (!CellReadsAllowed()) return;
    const int cell = SelectedCell();
    uint8_t value = 0;
    if (!commands_.I2CRead(kDevices[device_].address, uint8_t(cell), 1, &value)) {
        char text[64];
        std::snprintf(text, sizeof text, "Failed to read cell data! Addr: %d ", cell);
        ShowError(text);
        return;
    }
    cells_[cell] = value;
    Display();
}

void I2CDebugCore::Write() {
    char text[64];
    if (device_ == kDeviceDs1306) {
        std::array<uint8_t, kDs1306Cells> memory{};
        for (int box = 0; box < kDs1306Cells; ++box) {
            // half_ is 0 for the DS1306, so box i shows cell i; any bad box stops the write before
            // anything is sent.
            if (!ParseBox(box, &memory[box])) {
                std::snprintf(text, sizeof text, "Wrong value in cell %d!", box);
                ShowError(text, kTimerCaption);
                return;
            }
        }
        if (!commands_.QX_Write(memory.data())) {
            ShowError("Failed to write 96 bytes to DS1306!", kTimerCaption);
            return;
        }
        // cells_ changes only once the unit has taken the write, so the grid keeps showing what
        // the device holds.
        std::copy(memory.begin(), memory.end(), cells_.begin());
    } else {
        const int cell = SelectedCell();
        uint8_t value = 0;
        if (!ParseBox(selected_box_, &value)) {
            std::snprintf(text, sizeof text, "Wrong value in cell %d!", cell);
            ShowError(text);
            return;
        }
        if (!commands_.I2CWrite(kDevices[device_].address, uint8_t(cell), &value, 1)) {
            ShowError("Failed to write cell data!");
            return;
        }
        cells_[cell] = value;
    }
    Display();
}

void I2CDebugCore::SetPresentation(int32_t hex) {
    presentation_.fill(hex);
    Display();
}

void I2CDebugCore::ClearCells() {
    // Only the local image is zeroed; nothing goes to the device.
    cells_.fill(0);
    Display();
}

void I2CDebugCore::Display() {
    char text[4];
    for (int box = 0; box < kI2CBoxes; ++box) {
        const int cell = box + half_ * kI2CBoxes;
        if (device_ == kDeviceDs1306 && cell >= kDs1306Cells) {
            boxes_[box].clear();
        } else if (HexCell(cell)) {
            // Uppercase without padding: 0x0A shows "A" and 0xFF shows "FF", which fits in text
            // with its terminator.
            std::snprintf(text, sizeof text, "%X", cells_[cell]);
            boxes_[box] = text;
        } else {
            boxes_[box] = std::string(1, static_cast<char>(cells_[cell]));
        }
    }
    if (window_) window_->ContentChanged();
}

}  // namespace quorvex::diagnostics
