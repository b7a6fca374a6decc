#pragma once
// TelephonyApi: every telephony call the dialler and its connection dialog make, one virtual
// per call with the shapes of platform/telephony/tapi.h. The dialler reaches telephony only
// through this seam, so tests drive it with a scripted fake.
//
// A call the back end does not provide answers LINEERR_OPERATIONUNAVAIL (the base class's
// answer for every call), as a function missing from the telephony library would; the error
// handler then gives up. SystemTelephony() forwards to quorvex::tapi.
//
// Threads: the dialler calls from its client's thread only; implementations may deliver the
// callback only through that thread's message queue (platform/telephony/message_queue.h).
#include <memory>

#include "platform/telephony/tapi.h"

namespace quorvex::dialler {

using tapi::DWORD;
using tapi::DWORD_PTR;
using tapi::HCALL;
using tapi::HLINE;
using tapi::HLINEAPP;
using tapi::LINECALLBACK;
using tapi::LONG;

class TelephonyApi {
public:
    virtual ~TelephonyApi() = default;

    virtual LONG lineInitialize(HLINEAPP* app, void* instance, LINECALLBACK callback, const char* app_name,
                                DWORD* num_devs);
    virtual LONG lineShutdown(HLINEAPP app);
    virtual LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD low, DWORD high, DWORD* version,
                                         void* extension_id);
    virtual LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD version, DWORD ext_version,
                                tapi::LINEDEVCAPS* caps);
    virtual LONG lineGetAddressCaps(HLINEAPP app, DWORD device, DWORD address, DWORD version, DWORD ext_version,
                                    tapi::LINEADDRESSCAPS* caps);
    virtual LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD version, DWORD ext_version,
                          DWORD_PTR instance, DWORD privileges, DWORD media_modes,
                          const tapi::LINECALLPARAMS* params);
    virtual LONG lineClose(HLINE line);
    virtual LONG lineSetStatusMessages(HLINE line, DWORD line_states, DWORD address_states);
    virtual LONG lineGetAddressStatus(HLINE line, DWORD address, tapi::LINEADDRESSSTATUS* status);
    virtual LONG lineSetDevConfig(DWORD device, const void* config, DWORD size, const char* device_class);
    virtual LONG lineGetDevConfig(DWORD device, tapi::VARSTRING* config, const char* device_class);
    virtual LONG lineMakeCall(HLINE line, HCALL* call, const char* dest_address, DWORD country_code,
                              const tapi::LINECALLPARAMS* params);
    virtual LONG lineDial(HCALL call, const char* dest_address, DWORD country_code);
    virtual LONG lineAnswer(HCALL call, const char* user_user_info, DWORD size);
    virtual LONG lineDrop(HCALL call, const char* user_user_info, DWORD size);
    virtual LONG lineDeallocateCall(HCALL call);
    virtual LONG lineGetCallStatus(HCALL call, tapi::LINECALLSTATUS* status);
    virtual LONG lineGetCallInfo(HCALL call, tapi::LINECALLINFO* info);
    virtual LONG lineGetID(HLINE line, DWORD address, HCALL call, DWORD select, tapi::VARSTRING* id,
                           const char* device_class);
    virtual LONG lineTranslateAddress(HLINEAPP app, DWORD device, DWORD version, const char* address_in, DWORD card,
                                      DWORD options, tapi::LINETRANSLATEOUTPUT* out);
    virtual LONG lineSetCurrentLocation(HLINEAPP app, DWORD location);
    // Dialogs of the telephony service; our back end has none of its own.
    virtual LONG lineTranslateDialog(HLINEAPP app, DWORD device, DWORD version, void* owner, const char* address_in);
};

// The real telephony (platform/telephony).
std::unique_ptr<TelephonyApi> SystemTelephony();

}  // namespace quorvex::dialler
