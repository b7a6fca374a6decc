#pragma once
// The Hayes modem's result codes, verbose ("CONNECT 33600/ARQ") or numeric ("1"), as one table:
// the text, its number, and what it means for the call (the state it leads to and, for a call
// that ends, the disconnect mode). Bytes from the modem are untrusted: any line parses.
#include <cstdint>
#include <string_view>

namespace quorvex::tapi {

enum class ModemResult { None, Ok, Connect, Ring, NoCarrier, Error, NoDialtone, Busy, NoAnswer };

struct ResultCodeRow {
    const char* text;  // verbose form; a line must equal it or continue with a space or '/'
    int numeric;       // the ATV0 form
    ModemResult result;
    uint32_t call_state;       // LINECALLSTATE_* the result leads to; 0: none
    uint32_t disconnect_mode;  // LINEDISCONNECTMODE_* when the call ends with it; 0: none
};

// Every row, longest texts first so that "NO DIALTONE" is not read as something shorter.
const ResultCodeRow* ResultCodeTable(size_t* count);

struct ParsedResult {
    const ResultCodeRow* row = nullptr;  // null: not a result code (echo, information text)
    uint32_t rate = 0;                   // CONNECT's figure, 0 when it gave none
};

// One line as the modem sent it, without its line end; leading and trailing blanks are ignored.
ParsedResult ParseResultLine(std::string_view line);

}  // namespace quorvex::tapi
