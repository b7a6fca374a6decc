#pragma once
// A connected control: QX30Control created by class identifier (libquorctl.so registered on
// first use), its message boxes on stderr, the CLI's event sink advised, the port opened, the
// unit's version read and the line speed switched as the options say. Closing stops a stream
// still running, closes the port and releases everything.
#include <memory>
#include <ostream>
#include <string>

#include "control/link/component/control_client.h"
#include "control/link/component/iqx30control.h"
#include "platform/com/com_ptr.h"
#include "tools/quorvex-cli/cli_command.h"
#include "tools/quorvex-cli/event_sink.h"

namespace quorvex::cli {

using control::CreateControl;
using control::FindControlLibrary;
using control::RegisterControlLibrary;

class Session {
public:
    // Null after writing the reason to context.err; *exit_status says why. With --modem the
    // link comes up through the dialler: a call to --number, or (wait-call) the unit's call
    // answered on the open line.
    static std::unique_ptr<Session> Open(CommandContext& context, int* exit_status);
    // The control alone, with no link (listing modems).
    static std::unique_ptr<Session> OpenControl(CommandContext& context, int* exit_status);
    // When the link was lost meanwhile, says so on err and marks the context.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    control::IQX30Control* operator->() const { return control_.Get(); }
    control::IQX30Control* Control() const { return control_.Get(); }
    EventSink& Sink() const { return *sink_; }
    int Port() const { return port_; }
    const std::string& Device() const { return device_; }
    // "COM1 (/dev/pts/3)", or "modem 1, number 555 at 33600 bit/s".
    std::string LineText() const;
    // The unit's version text without its line end, e.g. "MC3148".
    const std::string& Version() const { return version_; }
    // The speed switched to; 0 when the line stayed at the speed the port opened with.
    int LineSpeed() const { return line_speed_; }

    // Stream start/stop with the bookkeeping that lets closing stop a stream left running.
    int32_t StartStream();
    int32_t StopStream();

private:
    Session() = default;
    bool CreateControl(int* exit_status);
    bool OpenComPort(int* exit_status);
    bool Dial(int* exit_status);
    bool WaitForCall(int* exit_status);
    // Pumps the control's telephony messages until the link is up or the line went down;
    // false after timeout_ms (0: no limit).
    bool PumpUntilLinkUp(int timeout_ms);

    CommandContext* context_ = nullptr;
    win::ComPtr<control::IQX30Control> control_;
    EventSink* sink_ = nullptr;
    win::ComPtr<win::IConnectionPoint> point_;
    win::DWORD cookie_ = 0;
    int port_ = 0;
    bool open_ = false;
    bool on_modem_ = false;   // the dialler holds a line (a call, or the line waiting for one)
    bool streaming_ = false;
    std::string device_;
    std::string version_;
    int line_speed_ = 0;
    int rate_ = 0;            // of the modem's call
};

}  // namespace quorvex::cli
