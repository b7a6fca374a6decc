// Answer checks on arbitrary bytes: a count never beyond what was accepted or received, and
// never 0 (an answer with no data bytes is no answer).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "control/link/answer_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t code = data[0];
    const int32_t accepted = data[1];
    // An exact-size copy so that ASan sees any read past the received bytes.
    std::vector<uint8_t> bytes(data + 2, data + size);
    const quorvex::link::LinkResult checked = quorvex::link::CheckAnswer(bytes.data(), bytes.size(), code, accepted);
    const int32_t n = checked.DataCount();
    if (checked.Ok() && (n == 0 || n > accepted || static_cast<size_t>(n) + 9 > bytes.size())) std::abort();
    if (checked.Code() < -7) std::abort();
    return 0;
}
