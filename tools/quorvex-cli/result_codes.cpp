/*
 * Turns the numeric result codes of the control's commands into text. DescribeResult looks first
 * in the caller's notes, then in a fixed table of general meanings, and for codes in neither it
 * falls back on a byte-count wording for positive codes or "unknown failure" for the rest.
 * CheckResult builds on it to report any nonzero result on an error stream and to tell the caller
 * whether to go on.
 */
#include "tools/quorvex-cli/result_codes.h"

#include <ostream>

namespace quorvex::cli {
namespace {

// Answers nullptr for any code not listed, which is what lets DescribeResult fall back on its own
// wording.
const char* GeneralMeaning(int32_t code) {
    switch (code) {
        case 0: return "done";
        case 1: return "link blocked (port not open)";
        case 2: return "the unit refused, or answered something else";
        case 3: return "motion detection start or stop refused";
        case 11: return "argument out of range, or refused by the unit";
        case 12: return "string of a bad length, or the unit holds no such setting";
        case -1: return "buffers could not be allocated";
        case -2: return "link blocked; nothing sent";
        case -3: return "no answer from the unit (time-out, or fewer than 10 bytes)";
        case -4: return "wrong checksum of the unit's answer";
        case -5: return "wrong packet format of the unit's answer";
        case -6: return "the answer belongs to another command";
        case -7: return "more answer data than the command accepts";
        default: return nullptr;
    }
}

}  // namespace

std::string DescribeResult(int32_t code, std::initializer_list<ResultNote> notes) {
    const char* meaning = nullptr;
    // The loop does not stop at the first match, so when notes repeat a code the last of them
    // wins.
    for (const ResultNote& note : notes)
        if (note.code == code) meaning = note.meaning;
    if (meaning == nullptr) meaning = GeneralMeaning(code);
    std::string text = std::to_string(code) + ": ";
    if (meaning != nullptr) return text + meaning;
    // An unlisted positive code reads as a byte count: 7 gives "7: the unit answered 7 bytes, not
    // the number the command needs", while an unlisted -9 gives "-9: unknown failure".
    if (code > 0) return text + "the unit answered " + std::to_string(code) + " bytes, not the number the command needs";
    return text + "unknown failure";
}

bool CheckResult(std::ostream& err, const char* method, int32_t result, std::initializer_list<ResultNote> notes) {
    // Only 0 counts as success, and then nothing is written.
    if (result == 0) return true;
    err << "quorvex-cli: " << method << " failed with result " << DescribeResult(result, notes) << "\n";
    return false;
}

}  // namespace quorvex::cli
