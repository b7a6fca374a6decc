#pragma once
// Text values in the registry as the object model stores them (REG_SZ with a terminator).
#include <string>

#include "platform/registry/registry.h"

namespace quorvex::win::com_detail {

// Creates root\sub_key as needed and sets its value (name null = default value).
LONG WriteRegistryText(HKEY root, const std::string& sub_key, const char* name,
                       const std::string& text);
// Reads a text value; trailing zero characters are dropped. ERROR_FILE_NOT_FOUND when the key
// or value is missing.
LONG ReadRegistryText(HKEY root, const std::string& sub_key, const char* name, std::string* text);

}  // namespace quorvex::win::com_detail
