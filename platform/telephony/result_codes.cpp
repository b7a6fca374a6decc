/*
 * Turns one line of modem output into a row of the result-code table plus, for CONNECT, the line
 * rate. ParseResultLine trims the line, then reads it either as a numeric code of one or two
 * digits or as verbose text matched against each row's text in table order. The returned row
 * points into the static table, so it stays valid for the whole program. ResultCodeTable hands the
 * same rows to callers that want to walk them.
 */
#include "platform/telephony/result_codes.h"

#include <iterator>

#include "platform/telephony/tapi.h"

namespace quorvex::tapi {
namespace {

constexpr ResultCodeRow kRows[] = {
    {"NO DIALTONE", 6, ModemResult::NoDialtone, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE},
    {"NO DIAL TONE", 6, ModemResult::NoDialtone, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE},
    {"NO CARRIER", 3, ModemResult::NoCarrier, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL},
    {"NO ANSWER", 8, ModemResult::NoAnswer, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NOANSWER},
    {"CONNECT", 1, ModemResult::Connect, LINECALLSTATE_CONNECTED, 0},
    {"ERROR", 4, ModemResult::Error, 0, 0},
    {"BUSY", 7, ModemResult::Busy, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BUSY},
    {"RING", 2, ModemResult::Ring, LINECALLSTATE_OFFERING, 0},
    {"OK", 0, ModemResult::Ok, 0, 0},
};

// Strips spaces, tabs, carriage returns and line feeds from both ends; a line of only these
// becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The figure right after CONNECT ("CONNECT 33600/ARQ", "CONNECT 9600"); 0 when absent or absurd.
uint32_t RateAfter(std::string_view rest) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    uint64_t rate = 0;
    size_t digits = 0;
    // Digits are read only up to the first non-digit: " 33600/ARQ" gives 33600 after the leading
    // space is skipped.
    for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits) {
        rate = rate * 10 + uint64_t(rest[digits] - '0');
        // Stops before the sum can grow large, so a long run of digits yields 0 rather than a
        // wrapped value.
        if (rate > 100000000) return 0;
    }
    return digits ? uint32_t(rate) : 0;
}

}  // namespace

const ResultCodeRow* ResultCodeTable(size_t* count) {
    *count = std::size(kRows);
    return kRows;
}

ParsedResult ParseResultLine(std::string_view line) {
    line = Trim(line);
    ParsedResult parsed;
    if (line.empty()) return parsed;
    // Numeric results: the whole line is the number (ATV0), "1 9600"-style rates are not sent.
    if (line.size() <= 2 && line.find_first_not_of("0123456789") == std::string_view::npos) {
        // "1" gives 1 and "07" gives 7; a value no row holds, such as 99, leaves row null.
        const int n = line.size() == 1 ? line[0] - '0' : (line[0] - '0') * 10 + (line[1] - '0');
        // Several rows share a number (6 for both spellings of no dial tone); the first in the
        // table wins.
        for (const ResultCodeRow& row : kRows)
            if (row.numeric == n) {
                parsed.row = &row;
                return parsed;
            }
        return parsed;
    }
    for (const ResultCodeRow& row : kRows) {
        const std::string_view text(row.text);
        if (line.substr(0, text.size()) != text) continue;
        const std::string_view rest = line.substr(text.size());
        // A match must end the line or be followed by a space or '/', so "CONNECTED" or "OKAY" are
        // not taken for CONNECT or OK.
        if (!rest.empty() && rest.front() != ' ' && rest.front() != '/') continue;
        parsed.row = &row;
        if (row.result == ModemResult::Connect) parsed.rate = RateAfter(rest);
        return parsed;
    }
    return parsed;
}

}  // namespace quorvex::tapi
