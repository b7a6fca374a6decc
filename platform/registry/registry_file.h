#pragma once
// The text file that holds one registry root. Readable by people and exact for any bytes:
//
//   QUORVEX-REGISTRY 1
//   [software\Brennic\Quorvex]
//   class="CCurentSet"
//   "PATH_JPG"=sz:"/home/op/pictures/\x00\x00"
//   "BCS_SET"=hex:00,00,7f,80
//   "COMPORT"=hex(0):01,00,00,00
//   "COUNT"=dword:0000007b
//   @=sz:"default value"
//   END
//
// One section per key, parents before children; bytes of key names outside printable ASCII
// (and '%') are written %XX. Strings escape '\', '"' and every byte outside printable ASCII as
// \xNN. "END" marks a complete file, so a truncated one is recognised. Lines starting with ';'
// are comments.
#include <string>
#include <string_view>

#include "platform/registry/registry_tree.h"

namespace quorvex::win::registry_detail {

std::string FormatRegistryFile(const RegKey& root);

// Fills *root from the text. On failure *root is left empty and *error says where and why.
bool ParseRegistryFile(std::string_view text, RegKey* root, std::string* error);

}  // namespace quorvex::win::registry_detail
