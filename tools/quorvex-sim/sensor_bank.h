#pragma once
// The unit's eight sensor inputs and the alarm rules it keeps for them, in the 22-byte layout
// of the sensor settings commands:
//
//   0       active sensors, one bit each
//   1       normal (no alarm) level of each input, one bit each
//   2..9    per sensor: relay bits (0..3) in the high nibble, camera 1..6 (0 none) in the low
//   10..17  per sensor: number of images in the high nibble, delay in seconds in the low
//   18..21  per relay: index into the relay time-out list
//
// The inputs follow a pattern in time: in every other period one sensor after the other sits
// at the opposite of its normal level, so alarms come and go on their own.
#include <algorithm>
#include <array>
#include <cstdint>

namespace quorvex::sim {

constexpr int kSensorCount = 8;
constexpr int kRelayCount = 4;
constexpr size_t kSensorRulesBytes = 22;

// Seconds a relay stays on after an alarm switched it, by time-out index; 0 for as long as
// nobody switches it off.
int RelayTimeoutSeconds(uint8_t index);

class SensorBank {
public:
    const std::array<uint8_t, kSensorRulesBytes>& Rules() const { return rules_; }
    void SetRules(const uint8_t* bytes) { std::copy(bytes, bytes + kSensorRulesBytes, rules_.begin()); }

    uint8_t Active() const { return rules_[0]; }
    uint8_t NormalLevels() const { return rules_[1]; }
    uint8_t RelaysOf(int sensor) const { return rules_[size_t(2 + sensor)] >> 4; }
    int CameraOf(int sensor) const;  // 0..5, or -1 for none
    int ImagesOf(int sensor) const { return rules_[size_t(10 + sensor)] >> 4; }
    int DelayOf(int sensor) const { return rules_[size_t(10 + sensor)] & 0x0F; }
    uint8_t TimeoutIndexOf(int relay) const { return rules_[size_t(18 + relay)]; }

    // The input byte at elapsed_ms since the unit started, for a pattern period (0: every
    // input stays at its normal level).
    uint8_t PatternAt(uint64_t elapsed_ms, uint32_t period_ms) const;
    // Takes the inputs; returns the sensors whose alarm began with them.
    uint8_t Update(uint8_t inputs);
    uint8_t Inputs() const { return inputs_; }
    // Active sensors whose input is off its normal level.
    uint8_t Alarms() const { return uint8_t(Active() & (inputs_ ^ NormalLevels())); }

private:
    std::array<uint8_t, kSensorRulesBytes> rules_{};
    uint8_t inputs_ = 0;
    uint8_t alarms_ = 0;
};

}  // namespace quorvex::sim
