#pragma once
// JSON text that never throws: bytes that are not UTF-8 (a device path, a text from the unit)
// become U+FFFD instead of ending the request, or the program, with an exception.
#include <string>

#include <nlohmann/json.hpp>

namespace quorvex::bridge {

inline std::string JsonText(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quorvex::bridge
