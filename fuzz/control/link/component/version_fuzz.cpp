// The unit's version text on arbitrary bytes: never reads past them, always 0..9999.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "control/link/component/unit_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy so that ASan sees any read past the bytes.
    const std::vector<uint8_t> bytes(data, data + size);
    const int32_t version = quorvex::control::UnitVersionFromText(bytes.data(), bytes.size());
    if (version < 0 || version > 9999) std::abort();
    return 0;
}
