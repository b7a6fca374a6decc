#pragma once
// Spoils bytes on their way to the line, as a bad line would: flipped bits, lost bytes and
// stray bytes, each at its own rate, from a seeded generator.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/quorvex-sim/sim_random.h"

namespace quorvex::sim {

struct FaultRates {
    double bit_error_rate = 0;  // per bit
    double drop_rate = 0;       // per byte
    double insert_rate = 0;     // per byte (a random byte after it)
    bool Any() const { return bit_error_rate > 0 || drop_rate > 0 || insert_rate > 0; }
};

class FaultInjector {
public:
    FaultInjector(const FaultRates& rates, uint64_t seed);

    // Appends data to out with faults applied; true when any byte was changed, lost or added.
    bool Apply(const uint8_t* data, size_t count, std::vector<uint8_t>* out);

    uint64_t BitErrors() const { return bit_errors_; }
    uint64_t BytesDropped() const { return dropped_; }
    uint64_t BytesInserted() const { return inserted_; }

private:
    FaultRates rates_;
    double byte_error_rate_;
    Random random_;
    uint64_t to_flip_, to_drop_, to_insert_;  // bytes until the next fault of each kind
    uint64_t bit_errors_ = 0, dropped_ = 0, inserted_ = 0;
};

}  // namespace quorvex::sim
