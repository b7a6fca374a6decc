#pragma once
// A scripted telephony back end for dialler tests, and a host that records what the dialler
// tells its control. The fake answers requests with positive ids and delivers LINE_REPLY and
// call states through the calling thread's message queue, as the real layer does; the test
// thread pumps them (the dialler's waits do). Single-threaded: the test's thread only.
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "control/dialler/dialler.h"
#include "control/dialler/telephony_api.h"
#include "platform/telephony/message_queue.h"

namespace quorvex::dialler::testing {

class FakeTelephony final : public TelephonyApi {
public:
    FakeTelephony();
    ~FakeTelephony() override;

    // ---- the script ----
    LONG init_result = 0;
    DWORD devices = 1;
    LONG version_result = 0;
    LONG devcaps_result = 0;
    bool has_name = true;
    std::string line_name = "Fake Modem";
    bool name_terminated = true;
    DWORD bearer_modes = tapi::LINEBEARERMODE_VOICE;
    DWORD media_modes = tapi::LINEMEDIAMODE_DATAMODEM;
    DWORD line_features = tapi::LINEFEATURE_MAKECALL;
    DWORD dev_cap_flags = tapi::LINEDEVCAPFLAGS_DIALBILLING | tapi::LINEDEVCAPFLAGS_DIALDIALTONE |
                          tapi::LINEDEVCAPFLAGS_DIALQUIET;
    DWORD addr_cap_flags = tapi::LINEADDRCAPFLAGS_PARTIALDIAL;
    DWORD address_features = tapi::LINEADDRFEATURE_MAKECALL;
    std::deque<LONG> open_results;  // front first; 0 once empty
    LONG get_id_result = 0;
    DWORD rate = 28800;
    // Replies to lineMakeCall / lineDial requests, front first; 0 once empty. kNoReply: none.
    static constexpr LONG kNoReply = 0x7fffffff;
    std::deque<LONG> make_call_replies;
    std::deque<LONG> dial_replies;
    LONG drop_reply = 0;
    bool idle_after_drop = true;  // a LINE_CALLSTATE IDLE follows a successful drop
    // Call states posted after a successful lineMakeCall reply (e.g. PROCEEDING, CONNECTED).
    std::vector<DWORD> states_after_call;
    DWORD call_state = tapi::LINECALLSTATE_DIALING;  // what lineGetCallStatus reports
    DWORD call_features = tapi::LINECALLFEATURE_DIAL;

    // ---- what happened ----
    // "lineMakeCall 123;", "lineDial 456", "lineOpen owner", "lineDrop", "lineAnswer",
    // "lineDeallocateCall", "lineClose", "lineShutdown", "lineSetDevConfig ATM0",
    // "lineTranslateDialog", ...
    std::vector<std::string> log;
    bool Logged(const std::string& entry) const;
    int Count(const std::string& entry) const;
    std::string displayable;  // from the last lineMakeCall's parameters
    HCALL call = 0;           // the last call handle given
    HLINE line = 0;           // the open owner line (0 when closed)
    DWORD_PTR instance = 0;   // of the last lineOpen
    int monitor_lines = 0;    // open with monitor privilege

    // Posts a message to the application as the layer would (the line's instance).
    void Post(DWORD message, DWORD_PTR device, DWORD_PTR p1, DWORD_PTR p2 = 0, DWORD_PTR p3 = 0);
    void PostCallState(DWORD state, DWORD mode = 0, DWORD privilege = 0) {
        Post(tapi::LINE_CALLSTATE, call, state, mode, privilege);
    }

    // ---- TelephonyApi ----
    LONG lineInitialize(HLINEAPP* app, void* instance, LINECALLBACK callback, const char* app_name,
                        DWORD* num_devs) override;
    LONG lineShutdown(HLINEAPP app) override;
    LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD low, DWORD high, DWORD* version,
                                 void* extension_id) override;
    LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD version, DWORD ext_version,
                        tapi::LINEDEVCAPS* caps) override;
    LONG lineGetAddressCaps(HLINEAPP app, DWORD device, DWORD address, DWORD version, DWORD ext_version,
                            tapi::LINEADDRESSCAPS* caps) override;
    LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD version, DWORD ext_version, DWORD_PTR instance,
                  DWORD privileges, DWORD media_modes, const tapi::LINECALLPARAMS* params) override;
    LONG lineClose(HLINE line) override;
    LONG lineSetStatusMessages(HLINE line, DWORD line_states, DWORD address_states) override;
    LONG lineGetAddressStatus(HLINE line, DWORD address, tapi::LINEADDRESSSTATUS* status) override;
    LONG lineSetDevConfig(DWORD device, const void* config, DWORD size, const char* device_class) override;
    LONG lineMakeCall(HLINE line, HCALL* call, const char* dest_address, DWORD country_code,
                      const tapi::LINECALLPARAMS* params) override;
    LONG lineDial(HCALL call, const char* dest_address, DWORD country_code) override;
    LONG lineAnswer(HCALL call, const char* user_user_info, DWORD size) override;
    LONG lineDrop(HCALL call, const char* user_user_info, DWORD size) override;
    LONG lineDeallocateCall(HCALL call) override;
    LONG lineGetCallStatus(HCALL call, tapi::LINECALLSTATUS* status) override;
    LONG lineGetCallInfo(HCALL call, tapi::LINECALLINFO* info) override;
    LONG lineGetID(HLINE line, DWORD address, HCALL call, DWORD select, tapi::VARSTRING* id,
                   const char* device_class) override;
    LONG lineTranslateDialog(HLINEAPP app, DWORD device, DWORD version, void* owner, const char* address_in) override;

private:
    static void Deliver(const win::MSG& msg);
    LONG Request(LONG reply, std::vector<DWORD> states_after = {});

    LINECALLBACK callback_ = nullptr;
    HLINEAPP app_ = 0;
    LONG next_request_ = 1;
    HCALL next_call_ = 0x500;
    std::vector<int> open_fds_;  // the ends of the pipes handed out as comm handles
};

// Records the dialler's events and answers the link's hand-over.
class RecordingHost final : public DiallerHost {
public:
    struct Status {
        std::string text;
        LONG code;
        bool operator==(const Status&) const = default;
    };
    std::vector<Status> statuses;
    std::vector<int16_t> status_lines;
    std::vector<std::string> order;  // "Status <code>", "StatusLine <state>", "Attach", "Close"
    bool accept_line = true;
    int attached = 0, closed = 0;

    void DiallerStatus(const std::string& text, LONG code) override;
    void DiallerStatusLine(int16_t state) override;
    bool AttachModemLine(int fd) override;
    void CloseModemLink() override;
    bool HasStatus(const std::string& text, LONG code) const;
};

}  // namespace quorvex::dialler::testing
