#pragma once
// Deterministic pseudo-random numbers for the simulated unit (splitmix64): the same seed gives
// the same stream of frames, packets and faults on every machine.
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvex::sim {

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n); 0 when n is 0.
    uint32_t Below(uint32_t n) { return uint32_t(((Next() >> 32) * uint64_t(n)) >> 32); }
    // Uniform in [lo, hi].
    uint32_t Between(uint32_t lo, uint32_t hi) { return lo + Below(hi - lo + 1); }
    // Uniform in [0, 1).
    double Unit() { return double(Next() >> 11) * 0x1.0p-53; }
    bool Chance(double p) { return p > 0 && Unit() < p; }
    // Trials up to and including the next success of probability p (geometric, at least 1);
    // effectively never when p is 0.
    uint64_t Gap(double p) {
        if (p <= 0) return std::numeric_limits<uint64_t>::max();
        if (p >= 1) return 1;
        const double u = 1.0 - Unit();  // (0, 1]
        const double g = std::floor(std::log(u) / std::log1p(-p)) + 1;
        return g >= 1e18 ? std::numeric_limits<uint64_t>::max() : uint64_t(g);
    }

private:
    uint64_t state_;
};

}  // namespace quorvex::sim
