/*
 * Maps the error codes the unit reports to their display texts, using a fixed table searched in
 * order. Any code not in the table gets the one shared unknown-error text.
 */
#include "control/link/unit_errors.h"

namespace quorvex::link {

namespace {

struct UnitErrorRow {
    int32_t code;
    std::string_view text;
};
// The codes are unique but not contiguous, so a missing code such as 9 or 15 falls through to the
// unknown text.
constexpr UnitErrorRow kUnitErrors[] = {
    {1, "QX ERROR IIC"},
    {2, "QX ERROR: failed in choosing camera when try to switch"},
    {3, "QX ERROR: lost video in fast swich"},
    {4, "QX ERROR: image buffer overflow"},
    {5, "QX ERROR: ADV601 hunging while capchuring field"},
    {6, "QX ERROR: Packet for EEPROM was not completely received"},
    {7, "QX ERROR: EEPROM reprogramm password error"},
    {8, "QX ERROR: Error in command code sequence(0x01,0x02,0x03)"},
    {12, "QX ERROR: ADV601 MEMORY error"},
    {13, "QX ERROR: ADV601 CCIR error"},
    {14, "QX ERROR: ADV601 FIFO error"},
    {16, "QX ERROR: No clean cells in image FAT"},
    {18, "QX ERROR: Unexpected EOF while preparing PREVIEW"},
    {20, "QX MESSAGE: Memory address wrap around. No free memory for photo!!!!"},
    {21, "QX ERROR: Internal Data Memory for image was about overflow while preparing PREVIEW!!!!"},
};
constexpr std::string_view kUnknownUnitError = "QX ERROR unknown!";

}  // namespace

// Scans the 15 rows linearly and returns the first match. The views point at string literals, so
// they stay valid for the whole run.
std::string_view UnitErrorText(int32_t code) {
    for (const UnitErrorRow& row : kUnitErrors)
        if (row.code == code) return row.text;
    return kUnknownUnitError;
}

}  // namespace quorvex::link
