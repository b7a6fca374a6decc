#pragma once
// The debugger output channel: traces that an operator never sees unless asked for.
// QUORVEX_DEBUG selects the destinations, comma separated:
//   unset or "0"   nothing (the default, like a program run without a debugger)
//   "1", "stderr"  standard error
//   any other item a file path, appended to
// Tests capture the channel with debug::Capture regardless of QUORVEX_DEBUG.
#include <string>
#include <string_view>

namespace quorvex::debug {

// Writes text exactly as given; callers include their own line ends.
void Output(std::string_view text);

// printf-style convenience over Output.
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Re-reads QUORVEX_DEBUG (it is read once on first use otherwise).
void ReloadConfiguration();

// Collects everything written to the channel while it lives (nesting allowed).
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::string Text() const;
    bool Contains(std::string_view needle) const;
    void Clear();

    struct Impl;

private:
    Impl* impl_;
};

}  // namespace quorvex::debug
