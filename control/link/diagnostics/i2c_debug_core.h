#pragma once
// The core of the "I2C debug window": the 256 cells of one of the unit's I2C devices (or the
// 96 bytes of DS1306 user memory), shown 128 at a time as hex or as characters, read and
// written through the control's I2C access frames, DSRead and QX_Write.
// GUI thread only; every read and write is a blocking exchange under the request lock.
#include <array>
#include <cstdint>
#include <string>

#include "control/link/diagnostics/diagnostics_models.h"

namespace quorvex::link {
class UnitCommands;
}

namespace quorvex::diagnostics {

constexpr int kI2CCells = 256;

class I2CDebugCore final : public I2CDebugModel {
public:
    // Reads I2CPRESENTATION (missing: every cell a character) from settings_key.
    I2CDebugCore(link::UnitCommands& commands, std::string settings_key);
    // Destroys an open window and writes I2CPRESENTATION back.
    ~I2CDebugCore();
    I2CDebugCore(const I2CDebugCore&) = delete;
    I2CDebugCore& operator=(const I2CDebugCore&) = delete;

    void AttachWindow(DiagnosticsWindow* window) { window_ = window; }
    DiagnosticsWindow* Window() const { return window_; }

    uint8_t Cell(int index) const { return cells_[static_cast<size_t>(index) & 0xFF]; }
    bool HexCell(int index) const { return presentation_[static_cast<size_t>(index) & 0xFF] != 0; }

    // I2CDebugModel
    int Device() const override { return device_; }
    void ChooseDevice(int device) override;
    int Half() const override { return half_; }
    void SetHalf(int half) override;
    bool CellReadsAllowed() const override;
    int SelectedCell() const override { return selected_box_ + half_ * kI2CBoxes; }
    void SelectBox(int box) override;
    std::string BoxText(int box) const override;
    void SetBoxText(int box, const std::string& text) override;
    void ReadAll() override;
    void Read() override;
    void Write() override;
    void ShowHex() override { SetPresentation(1); }
    void ShowSymbol() override { SetPresentation(0); }
    void ClearCells() override;
    void WindowClosed() override { window_ = nullptr; }

private:
    bool ParseBox(int box, uint8_t* value) const;  // by the presentation of the cell it shows
    void SetPresentation(int32_t hex);
    void Display();  // boxes from cells, then the window is told

    link::UnitCommands& commands_;
    const std::string settings_key_;
    DiagnosticsWindow* window_ = nullptr;
    int device_ = kDeviceSaa7113;
    int half_ = 0;
    int selected_box_ = 0;
    std::array<uint8_t, kI2CCells> cells_{};
    std::array<int32_t, kI2CCells> presentation_{};  // 1 hex, 0 character
    std::array<std::string, kI2CBoxes> boxes_;
};

}  // namespace quorvex::diagnostics
