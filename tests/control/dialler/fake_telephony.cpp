/*
 * Implements the scripted telephony back end and the recording host used by the dialler tests.
 * Many calls append a line to log, then answer from the public script fields or pop the next value
 * from a script deque. Asynchronous requests return a rising id at once and post LINE_REPLY,
 * followed by any scripted call states, to the thread's message queue through Post. Deliver runs
 * later, when the test pumps that queue, and forwards each message to the callback captured by
 * lineInitialize. It does so only while the fake still exists and its application handle matches
 * the one stamped when the message was posted. Structures with a variable part are filled through
 * Room, and RecordingHost simply appends whatever the dialler reports to it.
 */
#include "tests/control/dialler/fake_telephony.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/telephony/message_queue.h"

namespace quorvex::dialler::testing {

using namespace tapi;

namespace {

// A function-local static that every constructed fake joins and every destroyed one leaves.
// Deliver checks it before touching a queued message's target, so messages left in the queue after
// a Rebuild are dropped rather than delivered to a deleted fake.
std::set<const FakeTelephony*>& LiveFakes() {
    static std::set<const FakeTelephony*> live;
    return live;
}

// The variable part of a structure goes right after its fixed part; false (needed size set)
// when the caller's block is too small.
template <class T>
bool Room(T* s, size_t extra) {
    // Example: a LINEDEVCAPS block whose dwTotalSize is 200 with a needed size of 230 gets
    // dwUsedSize 200 and returns false. The callers still return 0, so the dialler sees
    // dwNeededSize exceed dwTotalSize and can retry with a larger block, as TAPI callers do.
    const DWORD needed = static_cast<DWORD>(sizeof(T) + extra);
    const DWORD total = s->dwTotalSize;
    // Zeroes everything after the three leading size DWORDs (total, needed, used), so dwTotalSize
    // survives while stale fields and offsets are cleared. The variable part past sizeof(T) is not
    // touched here.
    std::memset(reinterpret_cast<char*>(s) + 3 * sizeof(DWORD), 0, sizeof(T) - 3 * sizeof(DWORD));
    s->dwNeededSize = needed;
    s->dwUsedSize = std::min(total, needed);
    return total >= needed;
}

// An empty script means success, so tests only list the failures they want, front first.
LONG Pop(std::deque<LONG>* script) {
    if (script->empty()) return 0;
    const LONG front = script->front();
    script->pop_front();
    return front;
}

}  // namespace

FakeTelephony::FakeTelephony() { LiveFakes().insert(this); }

FakeTelephony::~FakeTelephony() {
    LiveFakes().erase(this);
    for (const int fd : open_fds_) ::close(fd);
}

bool FakeTelephony::Logged(const std::string& entry) const { return Count(entry) > 0; }

int FakeTelephony::Count(const std::string& entry) const {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

void FakeTelephony::Deliver(const win::MSG& msg) {
    auto* fake = static_cast<FakeTelephony*>(msg.target);
    // Post stamps sender with app_ at posting time. After lineShutdown sets app_ to 0, anything
    // still queued is discarded, as is anything aimed at a fake that is no longer live.
    if (!LiveFakes().count(fake) || fake->app_ == 0 || fake->app_ != msg.sender) return;  // shut down since
    fake->callback_(msg.device, msg.message, msg.instance, msg.param1, msg.param2, msg.param3);
}

// Every message carries the instance recorded by the last owner lineOpen, just as the layer hands
// back the line's instance.
void FakeTelephony::Post(DWORD message, DWORD_PTR device, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
    win::MSG m;
    m.message = message;
    m.device = device;
    m.instance = instance;
    m.param1 = p1;
    m.param2 = p2;
    m.param3 = p3;
    m.handler = &FakeTelephony::Deliver;
    m.target = this;
    m.sender = app_;
    win::ThreadQueue()->Post(m);
}

// Ids start at 1 and only grow, so they are always positive. kNoReply returns an id with no
// LINE_REPLY, which leaves the dialler's wait to time out. A non-zero reply posts the error alone.
// A zero reply posts LINE_REPLY first and then each state in order, so the reply is always pumped
// before those states.
LONG FakeTelephony::Request(LONG reply, std::vector<DWORD> states_after) {
    const LONG id = next_request_++;
    if (reply == kNoReply) return id;
    Post(LINE_REPLY, line, DWORD_PTR(id), DWORD_PTR(reply));
    if (reply == 0)
        for (const DWORD state : states_after) PostCallState(state);
    return id;
}

LONG FakeTelephony::lineInitialize(HLINEAPP* app, void*, LINECALLBACK callback, const char* app_name,
                                   DWORD* num_devs) {
    // Logged before init_result is checked, so failed attempts are counted too.
    log.push_back(std::string("lineInitialize ") + app_name);
    if (init_result != 0) return init_result;
    callback_ = callback;
    // A fixed non-zero handle; Deliver treats 0 as shut down.
    app_ = 0x77;
    *app = app_;
    *num_devs = devices;
    return 0;
}

LONG FakeTelephony::lineShutdown(HLINEAPP) {
    log.push_back("lineShutdown");
    app_ = 0;
    line = 0;
    return 0;
}

LONG FakeTelephony::lineNegotiateAPIVersion(HLINEAPP, DWORD device, DWORD, DWORD, DWORD* version, void*) {
    // The device index is checked before version_result, so an out-of-range device reports
    // LINEERR_BADDEVICEID even when a version failure is scripted.
    if (device >= devices) return LINEERR_BADDEVICEID;
    if (version_result != 0) return version_result;
    *version = kApiVersion;
    return 0;
}

LONG FakeTelephony::lineGetDevCaps(HLINEAPP, DWORD, DWORD, DWORD, LINEDEVCAPS* caps) {
    if (devcaps_result != 0) return devcaps_result;
    // Example: with has_name set and the default "Fake Modem", this gives 10 characters plus 1 for
    // name_terminated, so 11. With has_name cleared it is 0, and no name size or offset is set
    // because Room zeroed them.
    const size_t name_size = !has_name ? 0 : line_name.size() + (name_terminated ? 1 : 0);
    if (!Room(caps, name_size)) return 0;
    if (name_size != 0) {
        caps->dwLineNameSize = static_cast<DWORD>(name_size);
        caps->dwLineNameOffset = sizeof(LINEDEVCAPS);
        std::memcpy(reinterpret_cast<char*>(caps) + sizeof(LINEDEVCAPS), line_name.data(), line_name.size());
    }
    caps->dwBearerModes = bearer_modes;
    caps->dwMediaModes = media_modes;
    caps->dwLineFeatures = line_features;
    caps->dwDevCapFlags = dev_cap_flags;
    return 0;
}

LONG FakeTelephony::lineGetAddressCaps(HLINEAPP, DWORD, DWORD, DWORD, DWORD, LINEADDRESSCAPS* caps) {
    if (!Room(caps, 0)) return 0;
    caps->dwAddrCapFlags = addr_cap_flags;
    return 0;
}

LONG FakeTelephony::lineOpen(HLINEAPP, DWORD, HLINE* opened, DWORD, DWORD, DWORD_PTR inst, DWORD privileges,
                             DWORD, const LINECALLPARAMS*) {
    const bool owner = privileges == LINECALLPRIVILEGE_OWNER;
    // Logged before the scripted result is popped, so each failed open counts. The retry tests
    // rely on this for their "lineOpen owner" counts.
    log.push_back(owner ? "lineOpen owner" : "lineOpen monitor");
    if (const LONG r = Pop(&open_results); r != 0) return r;
    *opened = owner ? 0x300 : 0x301;
    if (!owner) ++monitor_lines;
    // Only an owner open records the line and the instance that later posts carry; monitor opens
    // only raise monitor_lines.
    if (owner) {
        line = *opened;
        instance = inst;
    }
    return 0;
}

LONG FakeTelephony::lineClose(HLINE closed) {
    // Handle 0x301 is the one lineOpen gives monitor lines. Closing the current owner line clears
    // line, so line is 0 whenever no owner line is open.
    log.push_back(closed == 0x301 ? "lineClose monitor" : "lineClose");
    if (closed == 0x301) --monitor_lines;
    if (closed == line) line = 0;
    return 0;
}

LONG FakeTelephony::lineSetStatusMessages(HLINE, DWORD line_states, DWORD address_states) {
    // Succeeds only for exactly these two masks; any other pair returns LINEERR_INVALPARAM.
    return line_states == 0xBFFFFF && address_states == 0x1FF ? 0 : LINEERR_INVALPARAM;
}

LONG FakeTelephony::lineGetAddressStatus(HLINE, DWORD, LINEADDRESSSTATUS* status) {
    if (!Room(status, 0)) return 0;
    status->dwAddressFeatures = address_features;
    return 0;
}

LONG FakeTelephony::lineSetDevConfig(DWORD, const void* config, DWORD size, const char* device_class) {
    log.push_back("lineSetDevConfig " + std::string(static_cast<const char*>(config), size) + " " + device_class);
    return 0;
}

LONG FakeTelephony::lineMakeCall(HLINE, HCALL* made, const char* dest_address, DWORD,
                                 const LINECALLPARAMS* params) {
    log.push_back(std::string("lineMakeCall ") + dest_address);
    // The displayable address is read as a terminated string at its offset inside the caller's
    // parameter block.
    if (params != nullptr && params->dwDisplayableAddressSize != 0)
        displayable = reinterpret_cast<const char*>(params) + params->dwDisplayableAddressOffset;
    // Handles count up from 0x501. call always holds the newest one, which lineAnswer and
    // PostCallState use.
    call = ++next_call_;
    *made = call;
    // states_after_call follow only when the popped reply is 0, since Request posts states only on
    // success.
    return Request(Pop(&make_call_replies), states_after_call);
}

LONG FakeTelephony::lineDial(HCALL, const char* dest_address, DWORD) {
    log.push_back(std::string("lineDial ") + dest_address);
    return Request(Pop(&dial_replies), states_after_call);
}

LONG FakeTelephony::lineAnswer(HCALL answered, const char*, DWORD) {
    log.push_back("lineAnswer");
    // Only the newest call handle can be answered; any other handle fails at once, with no request
    // id.
    return answered == call ? Request(0) : LINEERR_INVALCALLHANDLE;
}

LONG FakeTelephony::lineDrop(HCALL, const char*, DWORD) {
    log.push_back("lineDrop");
    // IDLE follows only when idle_after_drop is set and drop_reply is 0.
    return Request(drop_reply, idle_after_drop ? std::vector<DWORD>{LINECALLSTATE_IDLE} : std::vector<DWORD>{});
}

LONG FakeTelephony::lineDeallocateCall(HCALL) {
    log.push_back("lineDeallocateCall");
    return 0;
}

LONG FakeTelephony::lineGetCallStatus(HCALL, LINECALLSTATUS* status) {
    if (!Room(status, 0)) return 0;
    status->dwCallState = call_state;
    status->dwCallFeatures = call_features;
    return 0;
}

LONG FakeTelephony::lineGetCallInfo(HCALL, LINECALLINFO* info) {
    if (!Room(info, 0)) return 0;
    info->dwRate = rate;
    return 0;
}

LONG FakeTelephony::lineGetID(HLINE, DWORD, HCALL, DWORD select, VARSTRING* id, const char* device_class) {
    log.push_back(std::string("lineGetID ") + (select == LINECALLSELECT_CALL ? "call " : "line ") + device_class);
    if (get_id_result != 0) return get_id_result;
    // The extra room holds the 4-byte descriptor plus one more byte, matching dwStringSize below.
    if (!Room(id, sizeof(int32_t) + 1)) return 0;
    int ends[2];
    // The read end goes to the caller as the comm handle. The fake keeps only the write end,
    // closing it in its destructor.
    if (::pipe(ends) != 0) return LINEERR_OPERATIONFAILED;
    open_fds_.push_back(ends[1]);
    const int32_t fd = ends[0];
    id->dwStringFormat = STRINGFORMAT_BINARY;
    id->dwStringSize = sizeof fd + 1;
    id->dwStringOffset = sizeof(VARSTRING);
    std::memcpy(reinterpret_cast<char*>(id) + sizeof(VARSTRING), &fd, sizeof fd);
    return 0;
}

LONG FakeTelephony::lineTranslateDialog(HLINEAPP, DWORD, DWORD, void*, const char*) {
    // Only logged; the error handler test uses this entry to check that the dialog was opened.
    log.push_back("lineTranslateDialog");
    return 0;
}

// ---- RecordingHost ----

void RecordingHost::DiallerStatus(const std::string& text, LONG code) {
    statuses.push_back({text, code});
    order.push_back("Status " + std::to_string(code));
}

void RecordingHost::DiallerStatusLine(int16_t state) {
    status_lines.push_back(state);
    order.push_back("StatusLine " + std::to_string(state));
}

bool RecordingHost::AttachModemLine(int fd) {
    order.push_back("Attach");
    // "Attach" is recorded even when the line is refused (negative fd or accept_line cleared), but
    // attached counts only accepted lines.
    if (fd < 0 || !accept_line) return false;
    ++attached;
    return true;
}

void RecordingHost::CloseModemLink() {
    ++closed;
    order.push_back("Close");
}

bool RecordingHost::HasStatus(const std::string& text, LONG code) const {
    // Uses the defaulted ==, so both text and code must match.
    return std::find(statuses.begin(), statuses.end(), Status{text, code}) != statuses.end();
}

}  // namespace quorvex::dialler::testing
