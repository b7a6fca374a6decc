/*
 * Implements every IQX30Control method in memory so the connection flow runs without a unit.
 * Nearly all methods go through a few private helpers. Note formats the entry, Out logs it and
 * fills the result slot from results, Queued logs it and takes the next queued_results value, and
 * Unused logs "unexpected call" and returns E_NOTIMPL. Output pointers arriving as INT_PTR are
 * written from the public fields, so a test sets those fields before driving the flow and
 * afterwards inspects calls through Calls or Called.
 */
#pragma once
// A stand-in for QX30Control in the connection flow's tests: every call is written down as
// "Name(arg,...)" in order, results come from per-method settings (0 by default), and the
// few outputs the flow reads (version, camera search, snapshot memory, capture, password
// answers, connection dialog, updater) are fields a test sets.
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "control/link/component/iqx30control.h"
#include "platform/com/bstr.h"

namespace quorvex::viewer::testing {

using namespace quorvex::win;
using control::IQX30Control;

// Out and Queued write the result only through a non-null pointer, but QX_GetVersion,
// TP_Make_Call, QX_PasswordCheck and QX_PasswordChange write through theirs unconditionally, so
// callers of those must pass one.
class FakeControl : public IQX30Control {
public:
    // ---- what a test sets ----
    std::map<std::string, LONG> results;             // by method name; 0 when not set
    // Only the front is popped, and only while more than one entry remains. With {"A", "B"}, the
    // first QX_GetVersion answers A and every later one answers B. The deque must never be empty
    // when QX_GetVersion runs, because front() is read first.
    std::deque<std::string> versions{"MC3148\n\r"};  // one per QX_GetVersion; the last repeats
    // QX_SearchCam copies this into the caller's camera word; the call's own result still comes
    // from results.
    LONG search_answer = 0x3F00;                     // six PAL cameras
    // QX_SnapshotInfoGet always copies both values; QX_SnapshotCapture copies them only when its
    // configured result is 0 and writes 0 to both otherwise.
    LONG free_memory = 0, snapshot_count = 0;        // QX_SnapshotInfoGet, QX_SnapshotCapture
    // The comparison is exact, so a different case or a trailing space gets 49.
    std::string password = "lumpy";                  // QX_PasswordCheck answers 48 for it, else 49
    // Returned as TP_Make_Call's HRESULT after make_call_choice is already in the slot, so a test
    // can fail the call while the slot still holds a choice.
    HRESULT make_call_hr = S_OK;
    LONG make_call_choice = 2;
    // DoMicrocodeUpdate fills its slot from results["DoMicrocodeUpdate"] and then returns this.
    HRESULT update_hr = S_OK;
    // The call is logged with its on flag and the slot is filled from results even when this
    // HRESULT is a failure.
    HRESULT switch_hr = S_OK;                 // QX_SwitchToMotionDetection
    // Runs after the ComportOpen entry is logged, so anything the hook records follows it in
    // calls. An empty hook is skipped.
    std::function<void(LONG port)> on_open;   // runs inside ComportOpen
    std::function<void(LONG port)> on_close;  // runs inside ComportClose

    // ---- what a test reads ----
    std::vector<std::string> calls;
    // rfind(prefix, 0) can only match at position 0, so this is a starts-with filter kept in call
    // order. "ComportOpen(3" also matches ComportOpen(31), so include the closing parenthesis to
    // pin one argument.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // An empty prefix matches every entry, so Called("") is true once anything ran.
    bool Called(const std::string& prefix) const { return !Calls(prefix).empty(); }

    // ---- IUnknown, IDispatch ----
    HRESULT QueryInterface(REFIID riid, void** object) override {
        // All three IIDs hand back this same object and add a reference. Any other IID clears the
        // out pointer.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == control::IID_IQX30Control) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    // Only decrements; nothing is freed at zero, and refs_ starts at 1 for the test's own hold.
    ULONG Release() override { return --refs_; }  // lives on the test's stack
    // Reports zero type infos, and the next three IDispatch calls return E_NOTIMPL, so only the
    // vtable methods do anything.
    HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    // ---- the calls the flow makes, with their outputs ----
    HRESULT QX_GetVersion(BSTR* pVersion) override {
        // Logged before the deque is read, so each call leaves one entry even when it repeats the
        // last version.
        Note("QX_GetVersion", {});
        std::string text = versions.front();
        if (versions.size() > 1) versions.pop_front();
        // Pads or cuts the text to exactly 20 characters with zero fill. The 8-character default
        // gains 12 zeros, and a longer version is cut at 20.
        text.resize(20, '\0');
        *pVersion = BstrFromUtf8(text);
        return S_OK;
    }
    // The dial arguments are ignored, so the log shows just TP_Make_Call().
    HRESULT TP_Make_Call(LONG, INT_PTR, LONG* pResult) override {
        Note("TP_Make_Call", {});
        *pResult = make_call_choice;
        return make_call_hr;
    }
    HRESULT TP_Hang_Up() override { return Note("TP_Hang_Up", {}), S_OK; }
    HRESULT QX_SwitchToMotionDetection(LONG on, LONG* pResult) override {
        // The slot comes from results whatever switch_hr is.
        Out("QX_SwitchToMotionDetection", {on}, pResult);
        return switch_hr;
    }
    HRESULT ComportOpen(LONG port) override {
        Note("ComportOpen", {port});
        if (on_open) on_open(port);
        return S_OK;
    }
    HRESULT ComportClose(LONG port) override {
        Note("ComportClose", {port});
        if (on_close) on_close(port);
        return S_OK;
    }
    HRESULT QX_PasswordCheck(INT_PTR text, LONG* pResult) override {
        // The text is read before logging so the entry carries it, e.g. QX_PasswordCheck(lumpy).
        const std::string given = reinterpret_cast<const char*>(text);
        Note("QX_PasswordCheck", {}, given);
        *pResult = given == password ? 48 : 49;
        return S_OK;
    }
    HRESULT QX_PasswordChange(INT_PTR old_text, INT_PTR new_text, LONG* pResult) override {
        // Old and new texts are joined by a comma, e.g. QX_PasswordChange(lumpy,sesame).
        Note("QX_PasswordChange", {},
             std::string(reinterpret_cast<const char*>(old_text)) + "," + reinterpret_cast<const char*>(new_text));
        *pResult = Result("QX_PasswordChange", 48);
        return S_OK;
    }
    // The camera word is written before the call is logged and is written even when the configured
    // result is nonzero.
    HRESULT QX_SearchCam(LONG flag, INT_PTR pCameras, LONG* pResult) override {
        *reinterpret_cast<LONG*>(pCameras) = search_answer;
        return Out("QX_SearchCam", {flag}, pResult);
    }
    HRESULT QX_SnapshotInfoGet(INT_PTR pFree, INT_PTR pCount, LONG* pResult) override {
        *reinterpret_cast<LONG*>(pFree) = free_memory;
        *reinterpret_cast<LONG*>(pCount) = snapshot_count;
        return Out("QX_SnapshotInfoGet", {}, pResult);
    }
    HRESULT QX_SnapshotCapture(LONG camera, LONG scale, LONG quality, LONG preview, INT_PTR pFree, INT_PTR pCount,
                               LONG* pResult) override {
        // The result is read first because it decides whether the outputs get the fields or zeros.
        // For example, results["QX_SnapshotCapture"] = 3 leaves both at 0.
        const LONG result = Result("QX_SnapshotCapture");
        *reinterpret_cast<LONG*>(pFree) = result == 0 ? free_memory : 0;
        *reinterpret_cast<LONG*>(pCount) = result == 0 ? snapshot_count : 0;
        // Logs the four inputs in order, e.g. QX_SnapshotCapture(1,2,2000,0) for camera 1, scale
        // 2, quality 2000, no preview.
        return Out("QX_SnapshotCapture", {camera, scale, quality, preview}, pResult);
    }
    HRESULT DoMicrocodeUpdate(LONG, LONG* pResult) override {
        Out("DoMicrocodeUpdate", {}, pResult);
        return update_hr;
    }
    HRESULT QX_SetCamBlockSkipMask(LONG camera, INT_PTR masks, LONG* pResult) override {
        // The camera number is followed by the six masks Six reads, seven numbers in all.
        return Out("QX_SetCamBlockSkipMask", Six(camera, masks), pResult);
    }
    HRESULT QX_MotionDetectionStart(INT_PTR priorities, INT_PTR thresholds, LONG* pResult) override {
        // -1 makes Six add nothing in front, so the entry is twelve numbers: six priorities, then
        // six thresholds.
        std::vector<LONG> args = Six(-1, priorities);
        const std::vector<LONG> t = Six(-1, thresholds);
        args.insert(args.end(), t.begin(), t.end());
        return Out("QX_MotionDetectionStart", args, pResult);
    }
    HRESULT QX_MotionDetectionStop(INT_PTR priorities, LONG* pResult) override {
        return Out("QX_MotionDetectionStop", Six(-1, priorities), pResult);
    }
    HRESULT QX_SensorsRelaySettingsGet(INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR,
                                       LONG* pResult) override {
        // None of the eight output pointers is written, so the caller keeps what it had in them;
        // only the slot is filled.
        return Out("QX_SensorsRelaySettingsGet", {}, pResult);
    }
    HRESULT QX_SaveJpg(LONG camera, INT_PTR path, LONG mode, LONG* pResult) override {
        // A null path gives empty text, and Note then adds no comma, so the entry ends at the
        // mode: QX_SaveJpg(2,1).
        Note("QX_SaveJpg", {camera, mode}, path ? reinterpret_cast<const char*>(path) : "");
        // Always 0 here; results has no effect on this method.
        if (pResult) *pResult = 0;
        return S_OK;
    }

    // ---- plain calls: arguments and a result ----
    HRESULT QX_SetBaudRate(LONG speed, LONG flag, LONG* r) override { return Out("QX_SetBaudRate", {speed, flag}, r); }
    // Each of these logs its arguments in order and answers from results under its own name, e.g.
    // results["QX_StreamStart"] = 1 fails every stream start.
    HRESULT QX_StreamStart(LONG a, LONG* r) override { return Out("QX_StreamStart", {a}, r); }
    HRESULT QX_StreamStop(LONG a, LONG* r) override { return Out("QX_StreamStop", {a}, r); }
    HRESULT QX_CameraTouringStart(LONG c, LONG* r) override { return Out("QX_CameraTouringStart", {c}, r); }
    HRESULT QX_CameraTouringStop(LONG c, LONG* r) override { return Out("QX_CameraTouringStop", {c}, r); }
    HRESULT QX_SetCamBrightness(LONG c, LONG v, LONG* r) override { return Out("QX_SetCamBrightness", {c, v}, r); }
    HRESULT QX_SetCamContrast(LONG c, LONG v, LONG* r) override { return Out("QX_SetCamContrast", {c, v}, r); }
    HRESULT QX_SetCamSaturation(LONG c, LONG v, LONG* r) override { return Out("QX_SetCamSaturation", {c, v}, r); }
    HRESULT QX_SetCamQuality(LONG c, LONG v, LONG* r) override { return Out("QX_SetCamQuality", {c, v}, r); }
    HRESULT QX_SetCamImageSize(LONG c, LONG v, LONG* r) override { return Out("QX_SetCamImageSize", {c, v}, r); }
    HRESULT QX_SnapshotDownload(LONG n, LONG* r) override { return Out("QX_SnapshotDownload", {n}, r); }
    HRESULT QX_SnapshotDelete(LONG n, LONG* r) override { return Out("QX_SnapshotDelete", {n}, r); }
    HRESULT QX_SnapshotClearMem(LONG* r) override { return Out("QX_SnapshotClearMem", {}, r); }
    HRESULT QX_SnapshotPreviewsSend(LONG* r) override { return Out("QX_SnapshotPreviewsSend", {}, r); }

    // ---- sensors and relays ----
    HRESULT QX_SensorsRelaySettingsSet(LONG active, LONG defaults, INT_PTR cameras, INT_PTR, INT_PTR, INT_PTR, INT_PTR,
                                       LONG* pResult) override {
        // The entry is active and defaults followed by eight LONGs read from cameras, ten numbers
        // in all. The other four pointers are not read.
        std::vector<LONG> args{active, defaults};
        const LONG* marks = reinterpret_cast<const LONG*>(cameras);
        args.insert(args.end(), marks, marks + 8);
        return Out("QX_SensorsRelaySettingsSet", args, pResult);
    }
    HRESULT QX_RelayStateSet(LONG state, LONG* pResult) override { return Out("QX_RelayStateSet", {state}, pResult); }
    HRESULT QX_StreamSuspend(LONG* pResult) override { return Out("QX_StreamSuspend", {}, pResult); }
    HRESULT QX_StreamResume(LONG* pResult) override { return Out("QX_StreamResume", {}, pResult); }

    // ---- the property sheet's unit values ----
    LONG ring_count = 2;
    // Index i goes to the i-th output of QX_TimerGet, so clock[2] = 3 lands in h and clock[6] = 8
    // in y.
    LONG clock[7] = {5, 4, 3, 7, 2, 1, 8};  // seconds .. year as the unit answers
    // The matching Get copies this with strcpy, so the caller's buffer must hold the text and its
    // zero.
    std::string callback_number = "5551234";
    std::string init_string = "ATZ";
    // All seven property-sheet methods share this one deque. Queuing {0, 5} makes the first of
    // them answer 0 and the next 5, whichever methods they are, and every later call answers 0.
    std::deque<LONG> queued_results;  // taken first, one per call of the methods below
    HRESULT QX_RingCountGet(INT_PTR pCount, LONG* pResult) override {
        *reinterpret_cast<LONG*>(pCount) = ring_count;
        return Queued("QX_RingCountGet", {}, pResult);
    }
    HRESULT QX_RingCountSet(LONG count, LONG* pResult) override { return Queued("QX_RingCountSet", {count}, pResult); }
    HRESULT QX_TimerGet(INT_PTR s, INT_PTR mi, INT_PTR h, INT_PTR wd, INT_PTR d, INT_PTR mo, INT_PTR y,
                        LONG* pResult) override {
        // The seven pointers go into an array so one loop can write clock[i] through out[i].
        const INT_PTR out[7] = {s, mi, h, wd, d, mo, y};
        for (int i = 0; i < 7; ++i) *reinterpret_cast<LONG*>(out[i]) = clock[i];
        return Queued("QX_TimerGet", {}, pResult);
    }
    HRESULT QX_TimerSet(LONG s, LONG mi, LONG h, LONG wd, LONG d, LONG mo, LONG y, LONG* pResult) override {
        return Queued("QX_TimerSet", {s, mi, h, wd, d, mo, y}, pResult);
    }
    HRESULT QX_CallbackSettingsGet(INT_PTR pAttempts, INT_PTR pPause, INT_PTR pTone, INT_PTR buffer,
                                   LONG* pResult) override {
        *reinterpret_cast<LONG*>(pAttempts) = 3;
        *reinterpret_cast<LONG*>(pPause) = 10;
        *reinterpret_cast<LONG*>(pTone) = 0;
        std::strcpy(reinterpret_cast<char*>(buffer), callback_number.c_str());
        return Queued("QX_CallbackSettingsGet", {}, pResult);
    }
    HRESULT QX_CallbackSettingsSet(LONG attempts, LONG pause, LONG tone, INT_PTR number, LONG* pResult) override {
        // The entry is built here because the number is text, not a LONG. Queued then gets an
        // empty name so the call is not logged twice.
        calls.push_back("QX_CallbackSettingsSet(" + std::to_string(attempts) + "," + std::to_string(pause) + "," +
                        std::to_string(tone) + "," + reinterpret_cast<const char*>(number) + ")");
        return Queued("", {}, pResult);
    }
    HRESULT QX_ModemInitStringGet(INT_PTR pSpeed, INT_PTR pCr, INT_PTR pLf, INT_PTR buffer, LONG* pResult) override {
        *reinterpret_cast<LONG*>(pSpeed) = 38400;
        *reinterpret_cast<LONG*>(pCr) = 1;
        *reinterpret_cast<LONG*>(pLf) = 0;
        std::strcpy(reinterpret_cast<char*>(buffer), init_string.c_str());
        return Queued("QX_ModemInitStringGet", {}, pResult);
    }
    HRESULT QX_ModemInitStringSet(LONG speed, LONG cr, LONG lf, INT_PTR text, LONG* pResult) override {
        calls.push_back("QX_ModemInitStringSet(" + std::to_string(speed) + "," + std::to_string(cr) + "," +
                        std::to_string(lf) + "," + reinterpret_cast<const char*>(text) + ")");
        return Queued("", {}, pResult);
    }

    // ---- not used by the flow ----
    HRESULT QX_GetRateConnect(LONG* r) override { return Out("QX_GetRateConnect", {}, r); }
    HRESULT QX_DataToRS232andAnswer(LONG, INT_PTR, INT_PTR, INT_PTR) override { return Unused(); }
    HRESULT TP_Make_Call_Ex(LONG, INT_PTR) override { return Unused(); }
    HRESULT GetAmountModems(LONG*) override { return Unused(); }
    HRESULT GetModemName(LONG, BSTR*) override { return Unused(); }
    HRESULT CreateI2CDlg(INT_PTR, LONG*) override { return Unused(); }
    HRESULT CreateTransPTZDlg(INT_PTR, LONG*) override { return Unused(); }
    HRESULT QX_RelayStateGet(INT_PTR, LONG*) override { return Unused(); }
    HRESULT QX_MotionThresholdSet(INT_PTR, LONG*) override { return Unused(); }
    HRESULT QX_CyclePrioritySet(INT_PTR, LONG*) override { return Unused(); }
    HRESULT QX_SwitchCam(LONG, LONG*) override { return Unused(); }
    HRESULT QX_SnapshotPreviewAck(LONG, LONG*) override { return Unused(); }
    HRESULT QX_PTZDataTransfer(LONG, LONG, INT_PTR, INT_PTR, LONG*) override { return Unused(); }
    HRESULT QX_SnapshotPreviewEnable(LONG*) override { return Unused(); }
    HRESULT QX_SnapshotPreviewDisable(LONG*) override { return Unused(); }
    HRESULT QX_ResponceGet(LONG*) override { return Unused(); }

private:
    // Notes the call (unless name is empty) and answers from queued_results, else 0.
    HRESULT Queued(const std::string& name, const std::vector<LONG>& args, LONG* pResult) {
        // An empty name skips logging for callers that wrote their own entry.
        if (!name.empty()) Note(name, args);
        LONG result = 0;
        // Once the deque is exhausted, the answer is 0.
        if (!queued_results.empty()) {
            result = queued_results.front();
            queued_results.pop_front();
        }
        // A null result pointer still uses up a queued value.
        if (pResult) *pResult = result;
        return S_OK;
    }
    // otherwise lets one method choose its own default, as QX_PasswordChange does with 48.
    LONG Result(const std::string& name, LONG otherwise = 0) const {
        auto it = results.find(name);
        return it == results.end() ? otherwise : it->second;
    }
    // Numbers come first, then the text after a comma, or straight after the parenthesis when
    // there are no numbers. For example, {1, 4} with "x" gives name(1,4,x), and no numbers and no
    // text give name().
    void Note(const std::string& name, const std::vector<LONG>& args, const std::string& text = "") {
        std::string line = name + "(";
        for (size_t i = 0; i < args.size(); ++i) {
            if (i > 0) line += ',';
            line += std::to_string(args[i]);
        }
        if (!text.empty()) {
            if (!args.empty()) line += ',';
            line += text;
        }
        calls.push_back(line + ")");
    }
    // Logs before writing the result, and always returns S_OK, so failures reach the flow only
    // through the result value.
    HRESULT Out(const std::string& name, const std::vector<LONG>& args, LONG* pResult) {
        Note(name, args);
        if (pResult) *pResult = Result(name);
        return S_OK;
    }
    // Reads exactly six LONGs from values; a negative first adds nothing in front. Six(2, m)
    // yields seven numbers and Six(-1, m) yields six.
    static std::vector<LONG> Six(LONG first, INT_PTR values) {
        std::vector<LONG> out;
        if (first >= 0) out.push_back(first);
        const LONG* v = reinterpret_cast<const LONG*>(values);
        out.insert(out.end(), v, v + 6);
        return out;
    }
    HRESULT Unused() {
        // Logged without the method name, so every stray call looks the same in calls.
        calls.push_back("unexpected call");
        return E_NOTIMPL;
    }

    ULONG refs_ = 1;
};

}  // namespace quorvex::viewer::testing
