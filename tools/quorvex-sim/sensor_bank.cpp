/*
 * Maps relay time-out indices to seconds and derives camera choice, the sensor input pattern and
 * newly begun alarms from the 22-byte rules.
 */
#include "tools/quorvex-sim/sensor_bank.h"

namespace quorvex::sim {

int RelayTimeoutSeconds(uint8_t index) {
    static const int seconds[] = {0, 1, 2, 3, 4, 5, 10, 20, 30, 60, 120, 300, 600};
    // Any index past the 13 entries gives 0.
    return index < sizeof seconds / sizeof seconds[0] ? seconds[index] : 0;
}

int SensorBank::CameraOf(int sensor) const {
    const int c = rules_[size_t(2 + sensor)] & 0x0F;
    // A low nibble of 1..6 gives camera 0..5; 0 or 7..15 gives -1.
    return c >= 1 && c <= 6 ? c - 1 : -1;
}

uint8_t SensorBank::PatternAt(uint64_t elapsed_ms, uint32_t period_ms) const {
    if (period_ms == 0) return NormalLevels();
    const uint64_t step = elapsed_ms / period_ms;
    if (step % 2 == 0) return NormalLevels();
    // Example: a period of 1000 ms at 3500 ms is step 3, which is odd, so sensor (3 / 2) % 8 = 1
    // is flipped.
    return uint8_t(NormalLevels() ^ (1u << ((step / 2) % kSensorCount)));
}

uint8_t SensorBank::Update(uint8_t inputs) {
    inputs_ = inputs;
    const uint8_t now = Alarms();
    // Only alarms set now and not set at the last update count as begun.
    const uint8_t began = uint8_t(now & ~alarms_);
    alarms_ = now;
    return began;
}

}  // namespace quorvex::sim
