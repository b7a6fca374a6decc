// Registry files come from disk and may have been edited or damaged: parsing any bytes must
// end cleanly, and whatever parses must survive a write and re-read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry/registry_file.h"

using quorvex::win::registry_detail::FormatRegistryFile;
using quorvex::win::registry_detail::ParseRegistryFile;
using quorvex::win::registry_detail::RegKey;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    RegKey root;
    std::string error;
    if (!ParseRegistryFile(text, &root, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    std::string written = FormatRegistryFile(root);
    RegKey again;
    if (!ParseRegistryFile(written, &again, &error)) std::abort();
    if (!(again == root)) std::abort();
    if (FormatRegistryFile(again) != written) std::abort();
    return 0;
}
