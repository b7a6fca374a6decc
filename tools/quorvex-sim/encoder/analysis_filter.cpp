#include "tools/quorvex-sim/encoder/analysis_filter.h"

namespace quorvex::encoder {
namespace {

constexpr int kPad = 4;

// Whole-sample mirror of an index into 0..n-1 (any distance from the line).
int Mirror(int i, int n) {
    if (n == 1) return 0;
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - i;
}

}  // namespace

void AnalyseLine(float* line, int n, std::ptrdiff_t stride) {
    if (n < 2) return;  // a single sample is its own low-pass value
    double ext[kMaxLine + 2 * kPad];
    for (int i = -kPad; i < n + kPad; ++i) ext[i + kPad] = line[Mirror(i, n) * stride];
    const double* s = ext + kPad;

    const int low_count = (n + 1) / 2;
    for (int j = 0; j < low_count; ++j) {
        const int m = 2 * j;
        double v = kLowAnalysis[0] * s[m];
        for (int k = 1; k < 5; ++k) v += kLowAnalysis[k] * (s[m - k] + s[m + k]);
        line[j * stride] = static_cast<float>(v);
    }
    for (int j = 0; j < n / 2; ++j) {
        const int m = 2 * j + 1;
        double v = kHighAnalysis[0] * s[m];
        for (int k = 1; k < 4; ++k) v += kHighAnalysis[k] * (s[m - k] + s[m + k]);
        line[(low_count + j) * stride] = static_cast<float>(v);
    }
}

}  // namespace quorvex::encoder
