#pragma once
// The telephony calls a dialler makes, in the Win32 TAPI 1.4 shape, over Hayes AT modems on
// serial devices linked as $QUORVEX_HOME/devices/modem<N> (N from 1; one line device each, in
// the order of N). lineInitialize asks every modem for its name (ATI).
//
// Threads: lineInitialize binds the application to the calling thread's message queue
// (platform/telephony/message_queue.h). Asynchronous requests (lineMakeCall, lineDial,
// lineAnswer, lineDrop) return a positive request id at once; each open line has a worker
// thread that talks to its modem and posts LINE_REPLY for the request and LINE_CALLSTATE for
// every state of the call. The callback runs when that thread dispatches its messages, never
// on the worker. Every function may be called from any thread; handles are plain numbers that
// stay invalid once closed.
//
// Variable-size structures follow TAPI: the caller sets dwTotalSize; a structure too small gets
// dwNeededSize filled and the fixed part only, the caller grows it and calls again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace quorvex::tapi {

using win::DWORD;
using win::LONG;
using HLINEAPP = uintptr_t;
using HLINE = uintptr_t;
using HCALL = uintptr_t;
using DWORD_PTR = uintptr_t;
using LINECALLBACK = void (*)(DWORD_PTR hDevice, DWORD dwMessage, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                              DWORD_PTR dwParam2, DWORD_PTR dwParam3);

constexpr DWORD kApiVersion = 0x00010004;  // TAPI 1.4, the only version offered

// ---- errors ----
constexpr LONG LINEERR_ALLOCATED = LONG(0x80000001);
constexpr LONG LINEERR_BADDEVICEID = LONG(0x80000002);
constexpr LONG LINEERR_CALLUNAVAIL = LONG(0x80000005);
constexpr LONG LINEERR_DIALBILLING = LONG(0x80000008);
constexpr LONG LINEERR_DIALDIALTONE = LONG(0x80000009);
constexpr LONG LINEERR_DIALPROMPT = LONG(0x8000000A);
constexpr LONG LINEERR_DIALQUIET = LONG(0x8000000B);
constexpr LONG LINEERR_INCOMPATIBLEAPIVERSION = LONG(0x8000000C);
constexpr LONG LINEERR_INIFILECORRUPT = LONG(0x8000000E);
constexpr LONG LINEERR_INUSE = LONG(0x8000000F);
constexpr LONG LINEERR_INVALADDRESS = LONG(0x80000010);
constexpr LONG LINEERR_INVALAPPHANDLE = LONG(0x80000014);
constexpr LONG LINEERR_INVALCALLHANDLE = LONG(0x80000018);
constexpr LONG LINEERR_INVALCALLSTATE = LONG(0x8000001C);
constexpr LONG LINEERR_INVALCARD = LONG(0x8000001E);
constexpr LONG LINEERR_INVALCOUNTRYCODE = LONG(0x80000022);
constexpr LONG LINEERR_INVALDEVICECLASS = LONG(0x80000023);
constexpr LONG LINEERR_INVALLINEHANDLE = LONG(0x8000002B);
constexpr LONG LINEERR_INVALLOCATION = LONG(0x8000002D);
constexpr LONG LINEERR_INVALPARAM = LONG(0x80000032);
constexpr LONG LINEERR_INVALPOINTER = LONG(0x80000035);
constexpr LONG LINEERR_NODEVICE = LONG(0x80000042);
constexpr LONG LINEERR_NODRIVER = LONG(0x80000043);
constexpr LONG LINEERR_NOMEM = LONG(0x80000044);
constexpr LONG LINEERR_OPERATIONFAILED = LONG(0x80000048);
constexpr LONG LINEERR_OPERATIONUNAVAIL = LONG(0x80000049);
constexpr LONG LINEERR_RESOURCEUNAVAIL = LONG(0x8000004B);
constexpr LONG LINEERR_STRUCTURETOOSMALL = LONG(0x8000004D);
constexpr LONG LINEERR_UNINITIALIZED = LONG(0x80000050);
constexpr LONG LINEERR_REINIT = LONG(0x80000052);
constexpr LONG LINEERR_NOMULTIPLEINSTANCE = LONG(0x80000056);

// ---- messages ----
constexpr DWORD LINE_CALLSTATE = 2;
constexpr DWORD LINE_CLOSE = 3;
constexpr DWORD LINE_LINEDEVSTATE = 8;
constexpr DWORD LINE_REPLY = 12;
constexpr DWORD LINE_CREATE = 19;

// ---- call states, disconnect modes, privileges ----
constexpr DWORD LINECALLSTATE_IDLE = 0x1;
constexpr DWORD LINECALLSTATE_OFFERING = 0x2;
constexpr DWORD LINECALLSTATE_ACCEPTED = 0x4;
constexpr DWORD LINECALLSTATE_DIALTONE = 0x8;
constexpr DWORD LINECALLSTATE_DIALING = 0x10;
constexpr DWORD LINECALLSTATE_RINGBACK = 0x20;
constexpr DWORD LINECALLSTATE_BUSY = 0x40;
constexpr DWORD LINECALLSTATE_SPECIALINFO = 0x80;
constexpr DWORD LINECALLSTATE_CONNECTED = 0x100;
constexpr DWORD LINECALLSTATE_PROCEEDING = 0x200;
constexpr DWORD LINECALLSTATE_DISCONNECTED = 0x4000;
constexpr DWORD LINECALLSTATE_UNKNOWN = 0x8000;

constexpr DWORD LINEDISCONNECTMODE_NORMAL = 0x2;
constexpr DWORD LINEDISCONNECTMODE_BUSY = 0x20;
constexpr DWORD LINEDISCONNECTMODE_NOANSWER = 0x40;
constexpr DWORD LINEDISCONNECTMODE_BADADDRESS = 0x80;
constexpr DWORD LINEDISCONNECTMODE_UNAVAIL = 0x800;
constexpr DWORD LINEDISCONNECTMODE_NODIALTONE = 0x1000;

constexpr DWORD LINECALLPRIVILEGE_NONE = 0x1;
constexpr DWORD LINECALLPRIVILEGE_MONITOR = 0x2;
constexpr DWORD LINECALLPRIVILEGE_OWNER = 0x4;

constexpr DWORD LINEDEVSTATE_RINGING = 0x2;
constexpr DWORD LINEDEVSTATE_DISCONNECTED = 0x8;
constexpr DWORD LINEDEVSTATE_REINIT = 0x40000;

// ---- capabilities ----
constexpr DWORD LINEBEARERMODE_VOICE = 0x1;
constexpr DWORD LINEMEDIAMODE_DATAMODEM = 0x10;
constexpr DWORD LINEFEATURE_MAKECALL = 0x8;
constexpr DWORD LINEADDRFEATURE_MAKECALL = 0x2;
constexpr DWORD LINEDEVCAPFLAGS_CLOSEDROP = 0x20;
constexpr DWORD LINEDEVCAPFLAGS_DIALBILLING = 0x40;
constexpr DWORD LINEDEVCAPFLAGS_DIALQUIET = 0x80;
constexpr DWORD LINEDEVCAPFLAGS_DIALDIALTONE = 0x100;
constexpr DWORD LINEADDRCAPFLAGS_PARTIALDIAL = 0x01000000;
constexpr DWORD LINECALLFEATURE_ANSWER = 0x1;
constexpr DWORD LINECALLFEATURE_DIAL = 0x40;
constexpr DWORD LINECALLFEATURE_DROP = 0x100;
constexpr DWORD LINECALLSELECT_LINE = 0x1;
constexpr DWORD LINECALLSELECT_CALL = 0x4;
constexpr DWORD LINETRANSLATEOPTION_CARDOVERRIDE = 0x1;

// ---- structures (fixed part, then variable data inside dwTotalSize) ----
struct VARSTRING {
    DWORD dwTotalSize, dwNeededSize, dwUsedSize;
    DWORD dwStringFormat;  // STRINGFORMAT_BINARY
    DWORD dwStringSize, dwStringOffset;
};
constexpr DWORD STRINGFORMAT_BINARY = 4;
// "comm/datamodem" gives a COMM_DATAMODEM_ID: the descriptor, then the device path. The caller
// owns the descriptor (it is a duplicate of the line's) and closes it or hands it on.
struct COMM_DATAMODEM_ID {
    int32_t hComm;
    char szDeviceName[1];
};

struct LINEDEVCAPS {
    DWORD dwTotalSize, dwNeededSize, dwUsedSize;
    DWORD dwLineNameSize, dwLineNameOffset;  // the modem's name from ATI, NUL included
    DWORD dwPermanentLineID;
    DWORD dwBearerModes, dwMaxRate, dwMediaModes;
    DWORD dwDevCapFlags;
    DWORD dwNumAddresses;
    DWORD dwLineFeatures;
    DWORD dwLineStates;
};

struct LINEADDRESSCAPS {
    DWORD dwTotalSize, dwNeededSize, dwUsedSize;
    DWORD dwLineDeviceID;
    DWORD dwAddrCapFlags;
    DWORD dwCallFeatures;
    DWORD dwMaxNumActiveCalls;
};

struct LINEADDRESSSTATUS {
    DWORD dwTotalSize, dwNeededSize, dwUsedSize;
    DWORD dwNumInUse, dwNumActiveCalls;
    DWORD dwAddressFeatures;
};

struct LINECALLSTATUS {
    DWORD dwTotalSize, dwNeededSize, dwUsedSize;
    DWORD dwCallState, dwCallStateMode;
    DWORD dwCallPrivilege;
    DWORD dwCallFeatures;
};

struct LINECALLINFO {
    DWORD dwTotalSize, dwNeededSize, dwUsedSize;
    DWORD dwLineDeviceID;
    DWORD dwBearerMode, dwRate, dwMediaMode;
    DWORD dwCallStates;
};

struct LINECALLPARAMS {
    DWORD dwTotalSize;
    DWORD dwBearerMode, dwMinRate, dwMaxRate, dwMediaMode;
    DWORD dwCallParamFlags, dwAddressMode, dwAddressID;
    DWORD dwDisplayableAddressSize, dwDisplayableAddressOffset;
};

struct LINETRANSLATEOUTPUT {
    DWORD dwTotalSize, dwNeededSize, dwUsedSize;
    DWORD dwDialableStringSize, dwDialableStringOffset;
    DWORD dwDisplayableStringSize, dwDisplayableStringOffset;
    DWORD dwCurrentCountry, dwDestCountry;
    DWORD dwTranslateResults;
};
constexpr DWORD LINETRANSLATERESULT_CANONICAL = 0x1;
constexpr DWORD LINETRANSLATERESULT_INTERNATIONAL = 0x2;
constexpr DWORD LINETRANSLATERESULT_LONGDISTANCE = 0x4;
constexpr DWORD LINETRANSLATERESULT_LOCAL = 0x8;

struct LINEINITIALIZEEXPARAMS {
    DWORD dwTotalSize, dwNeededSize, dwUsedSize;
    DWORD dwOptions;
};
// Messages reach the callback through the initialising thread's queue; the event and
// completion-port ways of TAPI 2 are not offered.
constexpr DWORD LINEINITIALIZEEXOPTION_USEHIDDENWINDOW = 0x1;

// ---- the calls ----
LONG lineInitialize(HLINEAPP* app, void* instance, LINECALLBACK callback, const char* app_name, DWORD* num_devs);
// *api_version: in, the highest version the caller knows; out, the version offered.
LONG lineInitializeEx(HLINEAPP* app, void* instance, LINECALLBACK callback, const char* app_name, DWORD* num_devs,
                      DWORD* api_version, LINEINITIALIZEEXPARAMS* params);
LONG lineShutdown(HLINEAPP app);
LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD low, DWORD high, DWORD* version, void* extension_id);
LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD version, DWORD ext_version, LINEDEVCAPS* caps);
LONG lineGetAddressCaps(HLINEAPP app, DWORD device, DWORD address, DWORD version, DWORD ext_version,
                        LINEADDRESSCAPS* caps);
LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD version, DWORD ext_version, DWORD_PTR instance,
              DWORD privileges, DWORD media_modes, const LINECALLPARAMS* params);
LONG lineClose(HLINE line);
LONG lineSetStatusMessages(HLINE line, DWORD line_states, DWORD address_states);
LONG lineGetAddressStatus(HLINE line, DWORD address, LINEADDRESSSTATUS* status);
// The device configuration of "comm/datamodem" is the modem's extra initialisation text
// (e.g. "ATM0"; at most 120 bytes), sent after the standard initialisation when a call starts.
LONG lineSetDevConfig(DWORD device, const void* config, DWORD size, const char* device_class);
LONG lineGetDevConfig(DWORD device, VARSTRING* config, const char* device_class);
// Asynchronous (positive request id, or an error): dial with ";" at the end to dial in parts.
LONG lineMakeCall(HLINE line, HCALL* call, const char* dest_address, DWORD country_code, const LINECALLPARAMS* params);
LONG lineDial(HCALL call, const char* dest_address, DWORD country_code);
LONG lineAnswer(HCALL call, const char* user_user_info, DWORD size);
LONG lineDrop(HCALL call, const char* user_user_info, DWORD size);
LONG lineDeallocateCall(HCALL call);
LONG lineGetCallStatus(HCALL call, LINECALLSTATUS* status);
LONG lineGetCallInfo(HCALL call, LINECALLINFO* info);
// "comm/datamodem" with LINECALLSELECT_CALL (or _LINE): a duplicate of the open line.
LONG lineGetID(HLINE line, DWORD address, HCALL call, DWORD select, VARSTRING* id, const char* device_class);
LONG lineTranslateAddress(HLINEAPP app, DWORD device, DWORD version, const char* address_in, DWORD card, DWORD options,
                          LINETRANSLATEOUTPUT* out);

// ---- locations and countries (what the translate caps and country list hold) ----
struct Location {
    DWORD id = 0;
    std::string name;
    DWORD country_id = 0;              // row of the country list
    std::string area_code;             // the location's own area code
    std::string local_prefix;          // e.g. "9," to reach an outside line from here
    std::string long_distance_prefix;  // empty: the country's
    bool tone_dialing = true;
    DWORD preferred_card = 0;
};
struct CallingCard {
    DWORD id = 0;
    std::string name;
    std::string number;  // dialled after the destination when the card is used: "$" + number
};
struct Country {
    DWORD id;    // TAPI's country id (equal to the code except where shared)
    DWORD code;  // international dialling code
    const char* name;
    const char* long_distance;  // prefix before an area code inside the country
    const char* international;  // prefix before a country code
};

const std::vector<Country>& Countries();  // built in, sorted by name
const Country* FindCountry(DWORD id);
std::vector<Location> Locations();
DWORD CurrentLocationId();
// Adds or replaces a location (matched by id; id 0 gets a new id); returns its id.
DWORD SetLocation(const Location& location);
LONG lineSetCurrentLocation(HLINEAPP app, DWORD location);
std::vector<CallingCard> CallingCards();
DWORD SetCallingCard(const CallingCard& card);

// The result's name ("LINEERR_BUSY"-style), or "" for a code outside the table.
const char* LineErrorName(LONG result);

}  // namespace quorvex::tapi
