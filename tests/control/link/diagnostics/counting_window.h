#pragma once
// A stand-in for a host's diagnostics window: it counts what its core tells it.
#include <atomic>

#include "control/link/diagnostics/diagnostics_models.h"

namespace quorvex::diagnostics::testing {

class CountingWindow final : public DiagnosticsWindow {
public:
    void ContentChanged() override { ++changes; }
    void Raise() override { ++raised; }
    void Destroy() override { destroyed = true; }
    std::atomic<int> changes{0};
    std::atomic<int> raised{0};
    std::atomic<bool> destroyed{false};
};

}  // namespace quorvex::diagnostics::testing
