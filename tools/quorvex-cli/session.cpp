#include "tools/quorvex-cli/session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "control/link/component/control_client.h"
#include "control/link/component/control_host.h"
#include "platform/com/com.h"
#include "platform/debug/debug_output.h"
#include "platform/serial/serial_line.h"
#include "tools/quorvex-cli/device_link.h"
#include "tools/quorvex-cli/result_codes.h"

namespace quorvex::cli {

using namespace quorvex::win;
using namespace quorvex::control;

std::unique_ptr<Session> Session::Open(CommandContext& context, int* exit_status) {
    *exit_status = kExitNoConnection;
    const GlobalOptions& options = context.options;
    std::unique_ptr<Session> session(new Session());
    session->context_ = &context;
    session->port_ = options.port;
    if (!options.device.empty()) {
        std::string error;
        session->port_ = LinkDeviceAsComPort(options.device, &error);
        if (session->port_ == 0) {
            context.err << "quorvex-cli: --device: " << error << "\n";
            *exit_status = kExitUsage;
            return {};
        }
    }
    session->device_ = serial::DevicePathForComPort(session->port_);
    if (options.verbose) {
        // The library keeps its own debug channel, configured from the environment.
        ::setenv("QUORVEX_DEBUG", "stderr", 1);
        debug::ReloadConfiguration();
    }

    std::string error;
    session->control_ = CreateControl(&error);
    if (!session->control_) {
        context.err << "quorvex-cli: " << error << "\n";
        return {};
    }
    RouteControlMessageBoxesToHost(session->control_.Get());

    session->sink_ = new EventSink();
    HRESULT hr = AdviseControlEvents(session->control_.Get(), session->sink_, &session->point_, &session->cookie_);
    if (FAILED(hr)) {
        context.err << "quorvex-cli: cannot connect to the control's events: " << HresultText(hr) << "\n";
        return {};
    }

    session->control_->ComportOpen(session->port_);
    session->open_ = true;
    if (!session->sink_->Connected()) {
        const std::string status = session->sink_->LastStatus();
        context.err << "quorvex-cli: cannot open COM" << session->port_ << " (" << session->device_ << ")"
                    << (status.empty() ? "" : ": " + status) << "\n";
        return {};
    }

    BSTR version = nullptr;
    hr = session->control_->QX_GetVersion(&version);
    std::string text = version != nullptr ? Utf8FromBstr(version) : std::string();
    SysFreeString(version);
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (hr != S_OK || text.empty()) {
        context.err << "quorvex-cli: no unit answers on COM" << session->port_ << " (" << session->device_
                    << "): no version text\n";
        return {};
    }
    session->version_ = text;

    LONG result = 0;
    if (options.change_baud) {
        session->control_->QX_SetBaudRate(options.baud, 1, &result);
        if (!CheckResult(context.err, "QX_SetBaudRate", result,
                         {{11, "unsupported speed"}, {2, "the unit refused the speed"}}))
            return {};
    }
    session->line_speed_ = options.change_baud ? options.baud : 0;
    *exit_status = kExitOk;
    return session;
}

int32_t Session::StartStream() {
    LONG result = 0;
    control_->QX_StreamStart(0, &result);
    // A refusal leaves the port in video mode, so stop on the way out all the same.
    if (result == 0 || result == 2) streaming_ = true;
    return result;
}

int32_t Session::StopStream() {
    LONG result = 0;
    control_->QX_StreamStop(0, &result);
    streaming_ = false;
    return result;
}

Session::~Session() {
    if (sink_ != nullptr && sink_->LinkLost()) {
        context_->err << "quorvex-cli: " << sink_->LostReason() << " (COM" << port_ << ", " << device_ << ")\n";
        context_->link_lost = true;
    }
    if (control_) {
        if (streaming_) StopStream();
        if (open_) control_->ComportClose(port_);
        if (point_ && cookie_ != 0) point_->Unadvise(cookie_);
    }
    point_.Reset();
    control_.Reset();
    if (sink_ != nullptr) sink_->Release();
}

}  // namespace quorvex::cli
