#pragma once
// Polls a condition until it holds or the time runs out: for tests that watch another thread.
#include <chrono>
#include <thread>

namespace quorvex::testing {

template <class Pred>
bool WaitUntil(Pred pred, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace quorvex::testing
