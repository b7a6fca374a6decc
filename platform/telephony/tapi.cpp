// The line devices, applications, lines and calls of the telephony layer.
#include "platform/telephony/tapi.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/debug/debug_output.h"
#include "platform/home/quorvex_home.h"
#include "platform/serial/serial_line.h"
#include "platform/telephony/at_channel.h"
#include "platform/telephony/message_queue.h"
#include "platform/telephony/modem_line.h"

namespace quorvex::tapi {
namespace {

using detail::ModemLine;

// One modem link found under the devices directory; its index in Telephony::devices is the device
// id the API uses.
struct Device {
    int number = 0;      // N of devices/modem<N>
    std::string link;    // $QUORVEX_HOME/devices/modem<N>
    std::string path;    // the device the link points to
    std::string name;    // from ATI
    std::string config;  // extra initialisation ("comm/datamodem" device configuration)
};

// The application's callback and the message queue of the thread that initialised it; line
// messages are posted there.
struct App {
    LINECALLBACK callback = nullptr;
    std::shared_ptr<win::MessageQueue> queue;
};

// All telephony state, guarded by mutex: applications, open lines with their owner and instance
// value, and which line each call handle belongs to.
struct Telephony {
    std::mutex mutex;
    std::vector<Device> devices;
    std::map<HLINEAPP, App> apps;
    std::map<HLINE, std::shared_ptr<ModemLine>> lines;
    std::map<HLINE, HLINEAPP> line_owner;
    std::map<HLINE, DWORD_PTR> line_instance;
    std::map<HCALL, HLINE> calls;
    // Application, line and call handles all come from this one counter, so no two handles of any
    // kind are equal.
    uintptr_t next_handle = 0x10000;
    LONG next_request = 1;

    uintptr_t NewHandle() { return ++next_handle; }
    // Request ids run from 1 to INT32_MAX and wrap back to 1, so an id is always positive and
    // never mistaken for a negative LINEERR code.
    LONG NewRequest() {
        const LONG id = next_request;
        next_request = next_request == INT32_MAX ? 1 : next_request + 1;
        return id;
    }
};

Telephony& State() {
    static Telephony* t = new Telephony();  // outlives every thread that may still post
    return *t;
}

// Delivers a message on the application's thread, unless the application has shut down since.
void Deliver(const win::MSG& m) {
    // The callback is fetched under the lock and called after it is released, so a callback that
    // calls back into the API does not deadlock.
    LINECALLBACK callback = nullptr;
    {
        Telephony& t = State();
        std::lock_guard<std::mutex> lock(t.mutex);
        // The message's sender is the application handle set in lineOpen's post function; once
        // lineShutdown has erased it, queued messages are dropped here.
        const auto app = t.apps.find(HLINEAPP(m.sender));
        if (app == t.apps.end()) return;
        callback = app->second.callback;
    }
    if (callback) callback(m.device, m.message, m.instance, m.param1, m.param2, m.param3);
}

// modem<N> links under $QUORVEX_HOME/devices, in the order of N.
std::vector<Device> ScanDevices() {
    std::vector<Device> found;
    const std::string dir = home::QuorvexHome() + "/devices";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return found;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // Takes "modem" followed by one to three characters, which the next line requires to be
        // digits: modem1 to modem999.
        if (name.rfind("modem", 0) != 0 || name.size() == 5 || name.size() > 8) continue;
        if (name.find_first_not_of("0123456789", 5) != std::string::npos) continue;
        Device dev;
        dev.number = std::stoi(name.substr(5));
        // modem0 and modem00 parse to 0 and are skipped.
        if (dev.number < 1) continue;
        const std::string link = dir + "/" + name;
        // When the link cannot be resolved, the link itself is used as the path.
        char* resolved = ::realpath(link.c_str(), nullptr);
        dev.link = link;
        dev.path = resolved ? resolved : link;
        std::free(resolved);
        found.push_back(dev);
    }
    ::closedir(d);
    // readdir gives no order, so devices are sorted by number; modem2 comes before modem10.
    std::sort(found.begin(), found.end(), [](const Device& a, const Device& b) { return a.number < b.number; });
    return found;
}

// The modem's identification: the first text line ATI gives.
std::string AskName(const Device& dev) {
    auto line = serial::SerialLine::Open(dev.path);
    if (!line || !line->Configure(115200)) return std::string();
    AtChannel at(line.get());
    at.DiscardInput();
    // A second AT is tried once before giving up, which lets a modem that missed the first command
    // still answer.
    if (at.Exchange("AT", 1000) != ModemResult::Ok && at.Exchange("AT", 1000) != ModemResult::Ok) return std::string();
    // Echo off and verbose results, so ATI's text is not mixed with the echoed command.
    at.Exchange("ATE0V1", 1000);
    std::string info;
    if (at.Exchange("ATI", 2000, &info) != ModemResult::Ok) return std::string();
    const std::string first = info.substr(0, info.find('\n'));
    std::string clean;
    for (const char c : first)
        if (c >= 0x20 && c < 0x7f) clean += c;
    // Control and non-ASCII bytes from the modem are dropped and the name is capped at 80
    // characters.
    return clean.substr(0, 80);
}

// The caller must hold t.mutex; the returned shared pointer keeps the line alive after the lock is
// released.
std::shared_ptr<ModemLine> FindLine(Telephony& t, HLINE line) {
    const auto it = t.lines.find(line);
    return it == t.lines.end() ? nullptr : it->second;
}

std::shared_ptr<ModemLine> LineOfCall(Telephony& t, HCALL call) {
    const auto it = t.calls.find(call);
    return it == t.calls.end() ? nullptr : FindLine(t, it->second);
}

// The same lookups for callers that do not hold the lock.
std::shared_ptr<ModemLine> LockedLine(HLINE line) {
    Telephony& t = State();
    std::lock_guard<std::mutex> lock(t.mutex);
    return FindLine(t, line);
}

std::shared_ptr<ModemLine> LockedLineOfCall(HCALL call) {
    Telephony& t = State();
    std::lock_guard<std::mutex> lock(t.mutex);
    return LineOfCall(t, call);
}

// Sets error and returns false by the comma operator; the application is checked before the device
// index.
bool ValidDevice(Telephony& t, HLINEAPP app, DWORD device, LONG* error) {
    if (!t.apps.count(app)) return *error = LINEERR_INVALAPPHANDLE, false;
    if (device >= t.devices.size()) return *error = LINEERR_BADDEVICEID, false;
    return true;
}

// Copies bytes into the variable part of a structure; false when it does not fit (the needed
// size is recorded either way).
template <class S>
bool PutVariable(S* s, const void* data, DWORD size, DWORD* size_field, DWORD* offset_field) {
    // Variable data goes after whatever is already used: with a 40-byte fixed part and a 4-byte
    // name, offset 40 and needed size 44; if dwTotalSize is 42 the copy is skipped but 44 is still
    // recorded.
    const DWORD offset = std::max<DWORD>(s->dwUsedSize, sizeof(S));
    s->dwNeededSize = std::max<DWORD>(s->dwNeededSize, offset + size);
    if (offset + size > s->dwTotalSize) return false;
    std::memcpy(reinterpret_cast<char*>(s) + offset, data, size);
    *size_field = size;
    *offset_field = offset;
    s->dwUsedSize = offset + size;
    return true;
}

// Checks the caller's size and clears the structure; false when not even the fixed part fits.
template <class S>
bool Prepare(S* s) {
    if (!s) return false;
    const DWORD total = s->dwTotalSize;
    if (total < sizeof(S)) return false;
    // Clears the whole caller block, not just the fixed part, so no stale bytes remain in the
    // variable area.
    std::memset(reinterpret_cast<char*>(s), 0, total);
    s->dwTotalSize = total;
    s->dwNeededSize = s->dwUsedSize = sizeof(S);
    return true;
}

}  // namespace

LONG lineInitialize(HLINEAPP* app, void*, LINECALLBACK callback, const char*, DWORD* num_devs) {
    if (!app || !num_devs || !callback) return LINEERR_INVALPOINTER;
    // Asking the modems takes a moment each; it runs outside the lock. A modem open on a line
    // here cannot be asked and keeps the name it gave before; a device configuration stays
    // with its link number.
    std::vector<Device> devices = ScanDevices();
    Telephony& t = State();
    std::map<int, Device> known;
    std::set<std::string> open_paths;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // Copies of the current list are taken so the slow modem queries below run without the
        // lock.
        for (const Device& d : t.devices) known[d.number] = d;
        for (const auto& [handle, line] : t.lines) open_paths.insert(line->DevicePath());
    }
    for (Device& d : devices) {
        const auto k = known.find(d.number);
        if (k != known.end()) d.config = k->second.config;
        // A modem already open on a line cannot be queried, so it keeps its old name, but only if
        // its number still leads to the same path.
        if (open_paths.count(d.path) && k != known.end() && k->second.path == d.path) d.name = k->second.name;
        else d.name = AskName(d);
        // A modem that gives no name is called "modem<N>" after its link number.
        if (d.name.empty()) d.name = "modem" + std::to_string(d.number);
    }
    std::lock_guard<std::mutex> lock(t.mutex);
    // Lines open on the old list keep their device index; a list that changed while they are
    // open would renumber them, so it stays until they close.
    if (t.lines.empty()) t.devices = std::move(devices);
    const HLINEAPP handle = t.NewHandle();
    // Messages for this application are posted to the queue of the thread calling lineInitialize.
    t.apps[handle] = App{callback, win::ThreadQueue()};
    *app = handle;
    *num_devs = DWORD(t.devices.size());
    return 0;
}

LONG lineInitializeEx(HLINEAPP* app, void* instance, LINECALLBACK callback, const char* app_name, DWORD* num_devs,
                      DWORD* api_version, LINEINITIALIZEEXPARAMS* params) {
    if (!api_version) return LINEERR_INVALPOINTER;
    if (*api_version < kApiVersion) return LINEERR_INCOMPATIBLEAPIVERSION;
    // Only the hidden-window notification option is accepted; a params block smaller than its own
    // type is refused.
    if (params && (params->dwTotalSize < sizeof *params || params->dwOptions != LINEINITIALIZEEXOPTION_USEHIDDENWINDOW))
        return LINEERR_INVALPARAM;
    const LONG r = lineInitialize(app, instance, callback, app_name, num_devs);
    // The version is written back only on success.
    if (r == 0) *api_version = kApiVersion;
    return r;
}

LONG lineShutdown(HLINEAPP app) {
    std::vector<std::shared_ptr<ModemLine>> closing;
    {
        Telephony& t = State();
        std::lock_guard<std::mutex> lock(t.mutex);
        // Erasing the application first makes Deliver drop any of its messages still queued.
        if (!t.apps.erase(app)) return LINEERR_INVALAPPHANDLE;
        for (auto it = t.line_owner.begin(); it != t.line_owner.end();) {
            if (it->second != app) {
                ++it;
                continue;
            }
            // Each line is kept alive in closing so its destructor does not run while t.mutex is
            // held.
            if (auto line = FindLine(t, it->first)) closing.push_back(line);
            t.lines.erase(it->first);
            t.line_instance.erase(it->first);
            // Call handles on the closed line are forgotten too, so later requests on them fail
            // with an invalid call handle.
            for (auto c = t.calls.begin(); c != t.calls.end();)
                c = c->second == it->first ? t.calls.erase(c) : std::next(c);
            it = t.line_owner.erase(it);
        }
    }
    closing.clear();  // joins the workers, outside the lock they post under
    return 0;
}

LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD low, DWORD high, DWORD* version, void* extension_id) {
    Telephony& t = State();
    std::lock_guard<std::mutex> lock(t.mutex);
    LONG error = 0;
    if (!ValidDevice(t, app, device, &error)) return error;
    if (!version) return LINEERR_INVALPOINTER;
    // Only kApiVersion exists, so the range must include it; low 0 with high 0xFFFFFFFF would
    // succeed.
    if (low > kApiVersion || high < kApiVersion) return LINEERR_INCOMPATIBLEAPIVERSION;
    *version = kApiVersion;
    // The extension id is 16 bytes and is cleared, as no extension is offered.
    if (extension_id) std::memset(extension_id, 0, 16);
    return 0;
}

LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD version, DWORD, LINEDEVCAPS* caps) {
    Telephony& t = State();
    std::lock_guard<std::mutex> lock(t.mutex);
    LONG error = 0;
    if (!ValidDevice(t, app, device, &error)) return error;
    if (version != kApiVersion) return LINEERR_INCOMPATIBLEAPIVERSION;
    if (!Prepare(caps)) return LINEERR_STRUCTURETOOSMALL;
    // The permanent id is the link number N, which stays the same when the device list is scanned
    // again.
    caps->dwPermanentLineID = DWORD(t.devices[device].number);
    caps->dwBearerModes = LINEBEARERMODE_VOICE;
    caps->dwMaxRate = 115200;
    caps->dwMediaModes = LINEMEDIAMODE_DATAMODEM;
    // A Hayes modem waits for a dial tone (W) and for quiet answer (@) itself.
    caps->dwDevCapFlags = LINEDEVCAPFLAGS_CLOSEDROP | LINEDEVCAPFLAGS_DIALDIALTONE | LINEDEVCAPFLAGS_DIALQUIET;
    caps->dwNumAddresses = 1;
    caps->dwLineFeatures = LINEFEATURE_MAKECALL;
    caps->dwLineStates = LINEDEVSTATE_RINGING | LINEDEVSTATE_DISCONNECTED | LINEDEVSTATE_REINIT;
    const std::string& name = t.devices[device].name;
    // The name is stored with its terminating NUL; if it does not fit, the call still succeeds and
    // dwNeededSize tells the caller how much to allocate.
    PutVariable(caps, name.c_str(), DWORD(name.size() + 1), &caps->dwLineNameSize, &caps->dwLineNameOffset);
    return 0;
}

LONG lineGetAddressCaps(HLINEAPP app, DWORD device, DWORD address, DWORD version, DWORD, LINEADDRESSCAPS* caps) {
    Telephony& t = State();
    std::lock_guard<std::mutex> lock(t.mutex);
    LONG error = 0;
    if (!ValidDevice(t, app, device, &error)) return error;
    if (address != 0) return LINEERR_INVALADDRESS;
    if (version != kApiVersion) return LINEERR_INCOMPATIBLEAPIVERSION;
    if (!Prepare(caps)) return LINEERR_STRUCTURETOOSMALL;
    caps->dwLineDeviceID = device;
    caps->dwAddrCapFlags = LINEADDRCAPFLAGS_PARTIALDIAL;
    caps->dwCallFeatures = LINECALLFEATURE_ANSWER | LINECALLFEATURE_DIAL | LINECALLFEATURE_DROP;
    caps->dwMaxNumActiveCalls = 1;
    return 0;
}

LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD version, DWORD, DWORD_PTR instance, DWORD privileges,
              DWORD media_modes, const LINECALLPARAMS*) {
    if (!line) return LINEERR_INVALPOINTER;
    Telephony& t = State();
    HLINE handle = 0;
    std::string path, config;
    std::shared_ptr<win::MessageQueue> queue;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        LONG error = 0;
        if (!ValidDevice(t, app, device, &error)) return error;
        if (version != kApiVersion) return LINEERR_INCOMPATIBLEAPIVERSION;
        // At least one of the three privilege bits must be set.
        if (!(privileges & (LINECALLPRIVILEGE_NONE | LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER)))
            return LINEERR_INVALPARAM;
        if ((privileges & LINECALLPRIVILEGE_OWNER) && !(media_modes & LINEMEDIAMODE_DATAMODEM))
            return LINEERR_INVALPARAM;
        // A device can be open on only one line, whatever application holds it.
        for (const auto& [h, l] : t.lines)
            if (l->Device() == device) return LINEERR_ALLOCATED;
        handle = t.NewHandle();
        // The link, not its resolved path, is handed to the modem, so ModemLine can follow it
        // again when it reopens a device.
        path = t.devices[device].link;
        config = t.devices[device].config;
        queue = t.apps[app].queue;
    }
    // Captures the queue by shared pointer and the application handle, so messages carry the owner
    // for Deliver to check.
    auto post = [queue, app, instance](DWORD message, DWORD_PTR dev, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
        win::MSG m;
        m.message = message;
        m.device = dev;
        m.instance = instance;
        m.param1 = p1;
        m.param2 = p2;
        m.param3 = p3;
        m.handler = Deliver;
        m.sender = app;
        queue->Post(m);
    };
    // Registers incoming call handles under this line in t.calls, taking t.mutex itself, so it
    // must not be called with that lock held.
    auto new_call = [handle] {
        Telephony& tt = State();
        std::lock_guard<std::mutex> lock(tt.mutex);
        const HCALL call = tt.NewHandle();
        tt.calls[call] = handle;
        return call;
    };
    auto modem = std::make_shared<ModemLine>(handle, device, post, new_call);
    // Opening and initialising the modem talks to the device and runs without t.mutex.
    if (const LONG r = modem->Open(path, config); r != 0) return r;
    std::lock_guard<std::mutex> lock(t.mutex);
    // If the application shut down during Open, the new modem is released when this function
    // returns.
    if (!t.apps.count(app)) return LINEERR_INVALAPPHANDLE;  // shut down meanwhile
    t.lines[handle] = modem;
    t.line_owner[handle] = app;
    t.line_instance[handle] = instance;
    *line = handle;
    return 0;
}

LONG lineClose(HLINE line) {
    std::shared_ptr<ModemLine> modem;
    {
        Telephony& t = State();
        std::lock_guard<std::mutex> lock(t.mutex);
        modem = FindLine(t, line);
        if (!modem) return LINEERR_INVALLINEHANDLE;
        t.lines.erase(line);
        t.line_owner.erase(line);
        t.line_instance.erase(line);
        // Every call on the line is erased along with it.
        for (auto c = t.calls.begin(); c != t.calls.end();) c = c->second == line ? t.calls.erase(c) : std::next(c);
    }
    // Drops this reference outside the lock; if no other caller holds a copy, the destructor stops
    // the worker here.
    modem.reset();
    return 0;
}

LONG lineSetStatusMessages(HLINE line, DWORD, DWORD) {
    Telephony& t = State();
    std::lock_guard<std::mutex> lock(t.mutex);
    return FindLine(t, line) ? 0 : LINEERR_INVALLINEHANDLE;
}

LONG lineGetAddressStatus(HLINE line, DWORD address, LINEADDRESSSTATUS* status) {
    const auto modem = LockedLine(line);
    if (!modem) return LINEERR_INVALLINEHANDLE;
    if (address != 0) return LINEERR_INVALADDRESS;
    if (!Prepare(status)) return LINEERR_STRUCTURETOOSMALL;
    const auto call = modem->Call();
    status->dwNumInUse = 1;
    // A call counts as active only while it is not idle; an idle call that was not deallocated
    // still blocks a new one.
    status->dwNumActiveCalls = call.call && call.state != LINECALLSTATE_IDLE ? 1 : 0;
    status->dwAddressFeatures = call.call ? 0 : LINEADDRFEATURE_MAKECALL;
    return 0;
}

LONG lineSetDevConfig(DWORD device, const void* config, DWORD size, const char* device_class) {
    if (!device_class || std::strcmp(device_class, "comm/datamodem") != 0) return LINEERR_INVALDEVICECLASS;
    if (size && !config) return LINEERR_INVALPOINTER;
    // Only the text up to the first NUL is kept: "ATM0" followed by a NUL and other bytes becomes
    // "ATM0".
    std::string text(static_cast<const char*>(config), size);
    text = text.substr(0, text.find('\0'));
    // The configuration becomes a command line of its own: one AT command, printable only.
    if (text.size() > 120) return LINEERR_INVALPARAM;
    for (const char c : text)
        if (c < 0x20 || c > 0x7e) return LINEERR_INVALPARAM;
    // An empty configuration is allowed and clears it; otherwise it must begin with "AT" or "at".
    if (!text.empty() && (text.size() < 2 || (text.compare(0, 2, "AT") != 0 && text.compare(0, 2, "at") != 0)))
        return LINEERR_INVALPARAM;
    Telephony& t = State();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (device >= t.devices.size()) return LINEERR_BADDEVICEID;
    // lineOpen copies the configuration, so the change applies to lines opened afterwards, not to
    // one already open.
    t.devices[device].config = text;
    return 0;
}

LONG lineGetDevConfig(DWORD device, VARSTRING* config, const char* device_class) {
    if (!device_class || std::strcmp(device_class, "comm/datamodem") != 0) return LINEERR_INVALDEVICECLASS;
    if (!Prepare(config)) return LINEERR_STRUCTURETOOSMALL;
    Telephony& t = State();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (device >= t.devices.size()) return LINEERR_BADDEVICEID;
    const std::string& text = t.devices[device].config;
    config->dwStringFormat = STRINGFORMAT_BINARY;
    // Returned with its NUL; too small a block still succeeds and only raises dwNeededSize.
    PutVariable(config, text.c_str(), DWORD(text.size() + 1), &config->dwStringSize, &config->dwStringOffset);
    return 0;
}

namespace {

// Queues an asynchronous request on the call's line; the request id, or the error.
LONG Request(HCALL call, ModemLine::JobKind kind, const std::string& number) {
    Telephony& t = State();
    std::shared_ptr<ModemLine> modem;
    LONG id;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        modem = LineOfCall(t, call);
        if (!modem) return LINEERR_INVALCALLHANDLE;
        // The id is taken under the lock, but Submit runs after it is released.
        id = t.NewRequest();
    }
    const LONG r = modem->Submit(kind, id, call, number);
    // Submit's LINEERR codes are negative and ids positive, so the caller tells them apart by
    // sign.
    return r ? r : id;
}

}  // namespace

LONG lineMakeCall(HLINE line, HCALL* call, const char* dest_address, DWORD, const LINECALLPARAMS* params) {
    if (!call) return LINEERR_INVALPOINTER;
    // A media mode of 0 is accepted; any other must include the data modem mode.
    if (params && params->dwMediaMode && !(params->dwMediaMode & LINEMEDIAMODE_DATAMODEM)) return LINEERR_INVALPARAM;
    const std::string number = dest_address ? dest_address : "";
    if (!detail::DialStringAcceptable(number)) return LINEERR_INVALADDRESS;
    Telephony& t = State();
    std::shared_ptr<ModemLine> modem;
    HCALL handle;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        modem = FindLine(t, line);
        if (!modem) return LINEERR_INVALLINEHANDLE;
        // The handle is allocated, claimed on the modem and recorded in t.calls under one lock, so
        // no other caller sees a half-made call.
        handle = t.NewHandle();
        if (!modem->BeginCall(handle)) return LINEERR_CALLUNAVAIL;
        t.calls[handle] = line;
    }
    // An empty address takes the line off hook for dialling with lineDial later.
    const LONG r = Request(handle, ModemLine::JobKind::Dial, number.empty() ? ";" : number);
    // If queueing fails, the claimed call is released and forgotten so the line can make another
    // call.
    if (r < 0) {
        std::lock_guard<std::mutex> lock(t.mutex);
        modem->Deallocate(handle);
        t.calls.erase(handle);
        return r;
    }
    *call = handle;
    return r;
}

LONG lineDial(HCALL call, const char* dest_address, DWORD) {
    const std::string number = dest_address ? dest_address : "";
    // Unlike lineMakeCall, an empty address is refused here.
    if (number.empty() || !detail::DialStringAcceptable(number)) return LINEERR_INVALADDRESS;
    return Request(call, ModemLine::JobKind::Dial, number);
}

LONG lineAnswer(HCALL call, const char*, DWORD) { return Request(call, ModemLine::JobKind::Answer, ""); }

LONG lineDrop(HCALL call, const char*, DWORD) { return Request(call, ModemLine::JobKind::Drop, ""); }

LONG lineDeallocateCall(HCALL call) {
    Telephony& t = State();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto modem = LineOfCall(t, call);
    if (!modem) return LINEERR_INVALCALLHANDLE;
    // The handle is kept in t.calls when the call is not idle, so it stays usable.
    if (!modem->Deallocate(call)) return LINEERR_INVALCALLSTATE;
    t.calls.erase(call);
    return 0;
}

LONG lineGetCallStatus(HCALL call, LINECALLSTATUS* status) {
    const auto modem = LockedLineOfCall(call);
    if (!modem) return LINEERR_INVALCALLHANDLE;
    if (!Prepare(status)) return LINEERR_STRUCTURETOOSMALL;
    const auto s = modem->Call();
    status->dwCallState = s.state;
    status->dwCallStateMode = s.mode;
    // The caller is always reported as owner of the call.
    status->dwCallPrivilege = LINECALLPRIVILEGE_OWNER;
    status->dwCallFeatures = s.features;
    return 0;
}

LONG lineGetCallInfo(HCALL call, LINECALLINFO* info) {
    const auto modem = LockedLineOfCall(call);
    if (!modem) return LINEERR_INVALCALLHANDLE;
    if (!Prepare(info)) return LINEERR_STRUCTURETOOSMALL;
    const auto s = modem->Call();
    info->dwLineDeviceID = modem->Device();
    info->dwBearerMode = LINEBEARERMODE_VOICE;
    info->dwRate = s.rate;
    info->dwMediaMode = LINEMEDIAMODE_DATAMODEM;
    info->dwCallStates = LINECALLSTATE_IDLE | LINECALLSTATE_OFFERING | LINECALLSTATE_ACCEPTED | LINECALLSTATE_DIALING |
                         LINECALLSTATE_PROCEEDING | LINECALLSTATE_CONNECTED | LINECALLSTATE_DISCONNECTED;
    return 0;
}

LONG lineGetID(HLINE line, DWORD, HCALL call, DWORD select, VARSTRING* id, const char* device_class) {
    if (!device_class || std::strcmp(device_class, "comm/datamodem") != 0) return LINEERR_INVALDEVICECLASS;
    Telephony& t = State();
    std::shared_ptr<ModemLine> modem;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // LINECALLSELECT_CALL looks the line up through the call, LINECALLSELECT_LINE uses the
        // line handle; any other selection is refused.
        if (select == LINECALLSELECT_CALL) modem = LineOfCall(t, call);
        else if (select == LINECALLSELECT_LINE) modem = FindLine(t, line);
        else return LINEERR_INVALPARAM;
    }
    if (!modem) return select == LINECALLSELECT_CALL ? LINEERR_INVALCALLHANDLE : LINEERR_INVALLINEHANDLE;
    if (!Prepare(id)) return LINEERR_STRUCTURETOOSMALL;
    id->dwStringFormat = STRINGFORMAT_BINARY;
    const std::string& path = modem->DevicePath();
    // A 4-byte descriptor, then the path with its NUL: "/dev/ttyS0" needs 4 + 11 = 15 bytes after
    // the VARSTRING header.
    const DWORD size = DWORD(sizeof(int32_t) + path.size() + 1);
    const DWORD offset = sizeof(VARSTRING);
    id->dwNeededSize = offset + size;
    // The hand-over happens only once the block is large enough, so a first call that only asks
    // for the size leaves the worker on the line.
    if (offset + size > id->dwTotalSize) return 0;  // the caller grows the block and asks again
    const int fd = modem->HandOver();
    if (fd < 0) return LINEERR_OPERATIONFAILED;
    char* out = reinterpret_cast<char*>(id) + offset;
    const int32_t handle = fd;
    // Copied by memcpy since the variable area need not be aligned for an int32_t.
    std::memcpy(out, &handle, sizeof handle);
    std::memcpy(out + sizeof handle, path.c_str(), path.size() + 1);
    id->dwStringSize = size;
    id->dwStringOffset = offset;
    id->dwUsedSize = offset + size;
    return 0;
}

const char* LineErrorName(LONG result) {
    static const std::map<LONG, const char*> names = {
        {LINEERR_ALLOCATED, "LINEERR_ALLOCATED"},
        {LINEERR_BADDEVICEID, "LINEERR_BADDEVICEID"},
        {LINEERR_CALLUNAVAIL, "LINEERR_CALLUNAVAIL"},
        {LINEERR_DIALBILLING, "LINEERR_DIALBILLING"},
        {LINEERR_DIALDIALTONE, "LINEERR_DIALDIALTONE"},
        {LINEERR_DIALPROMPT, "LINEERR_DIALPROMPT"},
        {LINEERR_DIALQUIET, "LINEERR_DIALQUIET"},
        {LINEERR_INCOMPATIBLEAPIVERSION, "LINEERR_INCOMPATIBLEAPIVERSION"},
        {LINEERR_INIFILECORRUPT, "LINEERR_INIFILECORRUPT"},
        {LINEERR_INUSE, "LINEERR_INUSE"},
        {LINEERR_INVALADDRESS, "LINEERR_INVALADDRESS"},
        {LINEERR_INVALAPPHANDLE, "LINEERR_INVALAPPHANDLE"},
        {LINEERR_INVALCALLHANDLE, "LINEERR_INVALCALLHANDLE"},
        {LINEERR_INVALCALLSTATE, "LINEERR_INVALCALLSTATE"},
        {LINEERR_INVALCARD, "LINEERR_INVALCARD"},
        {LINEERR_INVALCOUNTRYCODE, "LINEERR_INVALCOUNTRYCODE"},
        {LINEERR_INVALDEVICECLASS, "LINEERR_INVALDEVICECLASS"},
        {LINEERR_INVALLINEHANDLE, "LINEERR_INVALLINEHANDLE"},
        {LINEERR_INVALLOCATION, "LINEERR_INVALLOCATION"},
        {LINEERR_INVALPARAM, "LINEERR_INVALPARAM"},
        {LINEERR_INVALPOINTER, "LINEERR_INVALPOINTER"},
        {LINEERR_NODEVICE, "LINEERR_NODEVICE"},
        {LINEERR_NODRIVER, "LINEERR_NODRIVER"},
        {LINEERR_NOMEM, "LINEERR_NOMEM"},
        {LINEERR_OPERATIONFAILED, "LINEERR_OPERATIONFAILED"},
        {LINEERR_OPERATIONUNAVAIL, "LINEERR_OPERATIONUNAVAIL"},
        {LINEERR_RESOURCEUNAVAIL, "LINEERR_RESOURCEUNAVAIL"},
        {LINEERR_STRUCTURETOOSMALL, "LINEERR_STRUCTURETOOSMALL"},
        {LINEERR_UNINITIALIZED, "LINEERR_UNINITIALIZED"},
        {LINEERR_REINIT, "LINEERR_REINIT"},
        {LINEERR_NOMULTIPLEINSTANCE, "LINEERR_NOMULTIPLEINSTANCE"}};
    const auto it = names.find(result);
    // Codes not in the table give an empty name.
    return it == names.end() ? "" : it->second;
}

}  // namespace quorvex::tapi
