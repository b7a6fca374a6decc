/*
 * Supplies the two behaviours of the TelephonyApi seam. SystemTelephonyApi passes each call
 * straight to the matching quorvex::tapi function with the same arguments and returns its code
 * unchanged, so all error handling stays with the caller. The base class's own bodies ignore their
 * arguments, write no out-parameter and answer kUnavailable, and a fake inherits that answer for
 * every call it does not override. SystemTelephony hands out a new forwarding object owned by its
 * caller.
 */
#include "control/dialler/telephony_api.h"

namespace quorvex::dialler {

namespace {
// The telephony layer's own code for an unavailable operation; every default body below returns
// it.
constexpr LONG kUnavailable = tapi::LINEERR_OPERATIONUNAVAIL;

// Forwards every call the telephony layer has.
class SystemTelephonyApi final : public TelephonyApi {
public:
    // The wrapper holds no state of its own: handles such as the one written to *app come from
    // tapi, and the caller passes them back into later calls.
    LONG lineInitialize(HLINEAPP* app, void* instance, LINECALLBACK callback, const char* app_name, DWORD* num_devs) override {
        return tapi::lineInitialize(app, instance, callback, app_name, num_devs);
    }
    LONG lineShutdown(HLINEAPP app) override {
        return tapi::lineShutdown(app);
    }
    LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD low, DWORD high, DWORD* version, void* extension_id) override {
        return tapi::lineNegotiateAPIVersion(app, device, low, high, version, extension_id);
    }
    LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD version, DWORD ext_version, tapi::LINEDEVCAPS* caps) override {
        return tapi::lineGetDevCaps(app, device, version, ext_version, caps);
    }
    LONG lineGetAddressCaps(HLINEAPP app, DWORD device, DWORD address, DWORD version, DWORD ext_version, tapi::LINEADDRESSCAPS* caps) override {
        return tapi::lineGetAddressCaps(app, device, address, version, ext_version, caps);
    }
    LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD version, DWORD ext_version, DWORD_PTR instance, DWORD privileges, DWORD media_modes, const tapi::LINECALLPARAMS* params) override {
        return tapi::lineOpen(app, device, line, version, ext_version, instance, privileges, media_modes, params);
    }
    LONG lineClose(HLINE line) override {
        return tapi::lineClose(line);
    }
    LONG lineSetStatusMessages(HLINE line, DWORD line_states, DWORD address_states) override {
        return tapi::lineSetStatusMessages(line, line_states, address_states);
    }
    LONG lineGetAddressStatus(HLINE line, DWORD address, tapi::LINEADDRESSSTATUS* status) override {
        return tapi::lineGetAddressStatus(line, address, status);
    }
    LONG lineSetDevConfig(DWORD device, const void* config, DWORD size, const char* device_class) override {
        return tapi::lineSetDevConfig(device, config, size, device_class);
    }
    // VARSTRING and the caps, status, info and translate structures are of variable size;
    // VariableBlock sets dwTotalSize and fetches again while dwNeededSize is larger.
    LONG lineGetDevConfig(DWORD device, tapi::VARSTRING* config, const char* device_class) override {
        return tapi::lineGetDevConfig(device, config, device_class);
    }
    LONG lineMakeCall(HLINE line, HCALL* call, const char* dest_address, DWORD country_code, const tapi::LINECALLPARAMS* params) override {
        return tapi::lineMakeCall(line, call, dest_address, country_code, params);
    }
    LONG lineDial(HCALL call, const char* dest_address, DWORD country_code) override {
        return tapi::lineDial(call, dest_address, country_code);
    }
    LONG lineAnswer(HCALL call, const char* user_user_info, DWORD size) override {
        return tapi::lineAnswer(call, user_user_info, size);
    }
    LONG lineDrop(HCALL call, const char* user_user_info, DWORD size) override {
        return tapi::lineDrop(call, user_user_info, size);
    }
    LONG lineDeallocateCall(HCALL call) override {
        return tapi::lineDeallocateCall(call);
    }
    LONG lineGetCallStatus(HCALL call, tapi::LINECALLSTATUS* status) override {
        return tapi::lineGetCallStatus(call, status);
    }
    LONG lineGetCallInfo(HCALL call, tapi::LINECALLINFO* info) override {
        return tapi::lineGetCallInfo(call, info);
    }
    LONG lineGetID(HLINE line, DWORD address, HCALL call, DWORD select, tapi::VARSTRING* id, const char* device_class) override {
        return tapi::lineGetID(line, address, call, select, id, device_class);
    }
    LONG lineTranslateAddress(HLINEAPP app, DWORD device, DWORD version, const char* address_in, DWORD card, DWORD options, tapi::LINETRANSLATEOUTPUT* out) override {
        return tapi::lineTranslateAddress(app, device, version, address_in, card, options, out);
    }
    LONG lineSetCurrentLocation(HLINEAPP app, DWORD location) override {
        return tapi::lineSetCurrentLocation(app, location);
    }
};

}  // namespace

// Each default leaves its out-parameters untouched, so after kUnavailable a caller must not read
// *app, *num_devs or any structure it passed in as if it had been filled.
LONG TelephonyApi::lineInitialize(HLINEAPP*, void*, LINECALLBACK, const char*, DWORD*) { return kUnavailable; }
LONG TelephonyApi::lineShutdown(HLINEAPP) { return kUnavailable; }
LONG TelephonyApi::lineNegotiateAPIVersion(HLINEAPP, DWORD, DWORD, DWORD, DWORD*, void*) { return kUnavailable; }
LONG TelephonyApi::lineGetDevCaps(HLINEAPP, DWORD, DWORD, DWORD, tapi::LINEDEVCAPS*) { return kUnavailable; }
LONG TelephonyApi::lineGetAddressCaps(HLINEAPP, DWORD, DWORD, DWORD, DWORD, tapi::LINEADDRESSCAPS*) { return kUnavailable; }
LONG TelephonyApi::lineOpen(HLINEAPP, DWORD, HLINE*, DWORD, DWORD, DWORD_PTR, DWORD, DWORD, const tapi::LINECALLPARAMS*) { return kUnavailable; }
LONG TelephonyApi::lineClose(HLINE) { return kUnavailable; }
LONG TelephonyApi::lineSetStatusMessages(HLINE, DWORD, DWORD) { return kUnavailable; }
LONG TelephonyApi::lineGetAddressStatus(HLINE, DWORD, tapi::LINEADDRESSSTATUS*) { return kUnavailable; }
LONG TelephonyApi::lineSetDevConfig(DWORD, const void*, DWORD, const char*) { return kUnavailable; }
LONG TelephonyApi::lineGetDevConfig(DWORD, tapi::VARSTRING*, const char*) { return kUnavailable; }
LONG TelephonyApi::lineMakeCall(HLINE, HCALL*, const char*, DWORD, const tapi::LINECALLPARAMS*) { return kUnavailable; }
LONG TelephonyApi::lineDial(HCALL, const char*, DWORD) { return kUnavailable; }
LONG TelephonyApi::lineAnswer(HCALL, const char*, DWORD) { return kUnavailable; }
LONG TelephonyApi::lineDrop(HCALL, const char*, DWORD) { return kUnavailable; }
LONG TelephonyApi::lineDeallocateCall(HCALL) { return kUnavailable; }
LONG TelephonyApi::lineGetCallStatus(HCALL, tapi::LINECALLSTATUS*) { return kUnavailable; }
LONG TelephonyApi::lineGetCallInfo(HCALL, tapi::LINECALLINFO*) { return kUnavailable; }
LONG TelephonyApi::lineGetID(HLINE, DWORD, HCALL, DWORD, tapi::VARSTRING*, const char*) { return kUnavailable; }
LONG TelephonyApi::lineTranslateAddress(HLINEAPP, DWORD, DWORD, const char*, DWORD, DWORD, tapi::LINETRANSLATEOUTPUT*) { return kUnavailable; }
LONG TelephonyApi::lineSetCurrentLocation(HLINEAPP, DWORD) { return kUnavailable; }
// SystemTelephonyApi does not override lineTranslateDialog, so this default also answers for the
// real telephony.
LONG TelephonyApi::lineTranslateDialog(HLINEAPP, DWORD, DWORD, void*, const char*) { return kUnavailable; }

// Each call makes a new object, which the returned unique_ptr owns and frees.
std::unique_ptr<TelephonyApi> SystemTelephony() { return std::make_unique<SystemTelephonyApi>(); }

}  // namespace quorvex::dialler
