#pragma once
// The texts of the unit's error reports (unit command 3, one data byte: the code), for every
// client that shows or logs them. Plain data, no allocation, callable from any thread.
#include <cstdint>
#include <string_view>

namespace quorvex::link {

// The report's text without a line end; the unknown-error text for codes the unit does not
// define.
std::string_view UnitErrorText(int32_t code);

}  // namespace quorvex::link
