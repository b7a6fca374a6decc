// The S-record loader on arbitrary bytes: a refusal leaves the image as it was, a load keeps
// it at 65536 bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "control/link/microcode/microcode_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvex::control::microcode;
    // An exact-size copy so that ASan sees any read past the file.
    const std::vector<uint8_t> file(data, data + size);
    MicrocodeImage image;
    const uint16_t before = image.Checksum();
    const LoadOutcome outcome = image.LoadSRecords(file);
    if (image.Bytes().size() != kImageBytes) std::abort();
    if (!outcome.Loaded() && (image.Checksum() != before || outcome.text.empty())) std::abort();
    return 0;
}
