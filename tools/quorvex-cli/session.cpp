#include "tools/quorvex-cli/session.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "control/link/component/control_host.h"
#include "platform/com/com.h"
#include "platform/debug/debug_output.h"
#include "platform/serial/serial_line.h"
#include "tools/quorvex-cli/device_link.h"
#include "tools/quorvex-cli/result_codes.h"

namespace quorvex::cli {

using namespace quorvex::win;
using namespace quorvex::control;
namespace fs = std::filesystem;

namespace {

std::string HresultText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

fs::path ProgramDirectory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

}  // namespace

std::string FindControlLibrary() {
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("QUORCTL_LIBRARY"); env != nullptr && *env != '\0') candidates.emplace_back(env);
    const fs::path dir = ProgramDirectory();
    if (!dir.empty()) {
        candidates.push_back(dir / "libquorctl.so");
        candidates.push_back(dir / ".." / "lib" / "libquorctl.so");
    }
#ifdef QUORCTL_BUILD_PATH
    candidates.emplace_back(QUORCTL_BUILD_PATH);
#endif
    for (const fs::path& p : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return fs::canonical(p, ec).string();
    }
    return std::string();
}

bool RegisterControlLibrary(const std::string& path, std::string* error) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        *error = std::string("cannot load ") + path + ": " + ::dlerror();
        return false;
    }
    // The library stays loaded: creation loads the same file again.
    auto* entry = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
    if (entry == nullptr) {
        *error = path + " has no DllRegisterServer";
        return false;
    }
    const HRESULT hr = entry();
    if (FAILED(hr)) {
        *error = "DllRegisterServer of " + path + " failed with " + HresultText(hr);
        return false;
    }
    return true;
}

ComPtr<IQX30Control> CreateControl(std::string* error) {
    ComPtr<IQX30Control> control;
    HRESULT hr = CoCreateInstance(CLSID_QX30Control, nullptr, CLSCTX_INPROC_SERVER, IID_IQX30Control,
                                  control.GetVoidAddressOf());
    if (hr == REGDB_E_CLASSNOTREG || hr == CO_E_DLLNOTFOUND || hr == CO_E_ERRORINDLL) {
        const std::string library = FindControlLibrary();
        if (library.empty()) {
            *error = "QX30Control is not registered and libquorctl.so was not found (set QUORCTL_LIBRARY)";
            return {};
        }
        if (!RegisterControlLibrary(library, error)) return {};
        hr = CoCreateInstance(CLSID_QX30Control, nullptr, CLSCTX_INPROC_SERVER, IID_IQX30Control,
                              control.GetVoidAddressOf());
    }
    if (FAILED(hr) || !control) {
        *error = "cannot create QX30Control: " + HresultText(hr);
        return {};
    }
    return control;
}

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

    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = session->control_->QueryInterface(IID_IConnectionPointContainer, container.GetVoidAddressOf());
    if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(DIID__IQX30ControlEvents, session->point_.GetAddressOf());
    session->sink_ = new EventSink();
    if (SUCCEEDED(hr)) hr = session->point_->Advise(session->sink_, &session->cookie_);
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
