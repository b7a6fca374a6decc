/*
 * Helpers for the unit's remembered state: cameras follow their PTZ views, the microcode image
 * yields its version and checksum, and the I2C devices get their power-on contents.
 */
#include "tools/quorvex-sim/unit_state.h"

namespace quorvex::sim {

void UnitState::FollowPtzCameras(Clock::time_point now) {
    for (size_t c = 0; c < kCameraCount; ++c)
        if (ptz_cameras[c]) cameras[c].picture.view = ptz_cameras[c]->ViewAt(now);
}

uint32_t UnitState::MicrocodeVersion() const {
    // The first MC followed by four digits wins, so MC3148 gives 3148; an MC with fewer digits is
    // passed over and the search goes on.
    for (size_t i = 0; i + 6 <= microcode.size(); ++i) {
        if (microcode[i] != 'M' || microcode[i + 1] != 'C') continue;
        uint32_t version = 0;
        size_t d = 2;
        for (; d < 6 && microcode[i + d] >= '0' && microcode[i + d] <= '9'; ++d) version = version * 10 + (microcode[i + d] - '0');
        if (d == 6) return version;
    }
    return 0;
}

uint16_t UnitState::MicrocodeChecksum() const {
    uint32_t sum = 0;
    // A fully erased image, 65536 bytes of 0xFF, sums to 0xFF0000 and so checksums to 0.
    for (uint8_t b : microcode) sum += b;
    return uint16_t(sum);
}

std::map<uint8_t, std::array<uint8_t, 256>> InitialI2cCells() {
    std::map<uint8_t, std::array<uint8_t, 256>> cells;
    // EEPROM: a unit identity at the start, the rest erased.
    auto& eeprom = cells[kEepromAddress];
    eeprom.fill(0xFF);
    const char identity[] = "QX30 SIM 0001";
    // The identity text goes in without its terminating zero.
    for (size_t i = 0; i < sizeof identity - 1; ++i) eeprom[i] = uint8_t(identity[i]);
    // Video decoders: register files with a recognisable power-on pattern.
    auto& ks = cells[kKs0127Address];
    auto& saa = cells[kSaa7113Address];
    for (size_t i = 0; i < 256; ++i) {
        ks[i] = uint8_t(i < 0x40 ? (i * 7 + 0x10) : 0x00);
        saa[i] = uint8_t(i < 0x20 ? (0x80 ^ i) : 0x00);
    }
    return cells;
}

}  // namespace quorvex::sim
