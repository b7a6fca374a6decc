#pragma once
// Result codes of the control's commands, with their meaning in words.
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>

namespace quorvex::cli {

// A meaning a command gives a code in place of the general one.
struct ResultNote {
    int32_t code;
    const char* meaning;
};

// "1: link blocked (port not open)"; notes take precedence over the general meanings.
std::string DescribeResult(int32_t code, std::initializer_list<ResultNote> notes = {});

// For commands: true when result is 0; otherwise writes
//   "quorvex-cli: <method> failed with result <code>: <meaning>"
// to err and answers false.
bool CheckResult(std::ostream& err, const char* method, int32_t result, std::initializer_list<ResultNote> notes = {});

}  // namespace quorvex::cli
