// The modem's lines come from a device we do not control: any bytes must parse cleanly, every
// match must be a row of the table, and only CONNECT may carry a rate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/telephony/result_codes.h"

using quorvex::tapi::ModemResult;
using quorvex::tapi::ParseResultLine;
using quorvex::tapi::ResultCodeTable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t rows = 0;
    const auto* table = ResultCodeTable(&rows);
    // The input as the channel splits it: one call per line.
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const auto parsed = ParseResultLine(text.substr(start, end - start));
        if (parsed.row && (parsed.row < table || parsed.row >= table + rows)) std::abort();
        if (parsed.rate && (!parsed.row || parsed.row->result != ModemResult::Connect)) std::abort();
        start = end + 1;
    }
    return 0;
}
