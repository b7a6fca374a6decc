/*
 * Faults are applied by counting down, for each kind of fault, the bytes left until the next one.
 * When a count reaches zero, the fault fires and a new gap is drawn from the one seeded generator.
 * Because the draws always happen in the same order, the same seed and input give the same faults.
 */
#include "tools/quorvex-sim/fault_injector.h"

#include <algorithm>
#include <cmath>

namespace quorvex::sim {

// The byte error rate is 1 − (1 − p)^8, computed with expm1 and log1p so that small p keeps its
// precision; p is capped at 0.5. For example, p = 0.01 gives about 0.077.
FaultInjector::FaultInjector(const FaultRates& rates, uint64_t seed)
    : rates_(rates),
      // A byte carries an error when any of its 8 bits does.
      byte_error_rate_(rates.bit_error_rate > 0 ? -std::expm1(8 * std::log1p(-std::min(rates.bit_error_rate, 0.5)))
                                                : 0),
      random_(seed ^ 0xFA017u),
      to_flip_(random_.Gap(byte_error_rate_)),
      to_drop_(random_.Gap(rates.drop_rate)),
      to_insert_(random_.Gap(rates.insert_rate)) {}

bool FaultInjector::Apply(const uint8_t* data, size_t count, std::vector<uint8_t>* out) {
    // With no faults configured the bytes are copied as they are, and no random draws are made.
    if (!rates_.Any()) {
        out->insert(out->end(), data, data + count);
        return false;
    }
    bool touched = false;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = data[i];
        // A byte whose bit was flipped can still be dropped after the flip.
        if (--to_flip_ == 0) {
            b ^= uint8_t(1u << random_.Below(8));
            to_flip_ = random_.Gap(byte_error_rate_);
            ++bit_errors_;
            touched = true;
        }
        // A dropped byte skips the insertion countdown, so stray bytes only ever follow bytes that
        // are kept.
        if (--to_drop_ == 0) {
            to_drop_ = random_.Gap(rates_.drop_rate);
            ++dropped_;
            touched = true;
            continue;
        }
        out->push_back(b);
        if (--to_insert_ == 0) {
            out->push_back(uint8_t(random_.Next()));
            to_insert_ = random_.Gap(rates_.insert_rate);
            ++inserted_;
            touched = true;
        }
    }
    return touched;
}

}  // namespace quorvex::sim
