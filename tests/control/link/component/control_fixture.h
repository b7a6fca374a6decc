#pragma once
// Tests of QX30Control as a client meets it: libquorctl.so registered in a fresh
// $QUORVEX_HOME, the control created by its class identifier, its message boxes routed to a
// recorder that shares a timeline with the event sinks.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/link/component/iqx30control.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "tests/control/link/component/recording_sink.h"

namespace quorvex::control::testing {

struct QuorctlEntries {
    win::HRESULT (*DllRegisterServer)();
    win::HRESULT (*DllUnregisterServer)();
    win::HRESULT (*DllCanUnloadNow)();
};
// The library loaded by path, as a registration tool would.
const QuorctlEntries& Quorctl();
std::string QuorctlPath();

using ControlPtr = win::ComPtr<IQX30Control>;

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // CoCreateInstance(CLSID_QX30Control) with the boxes routed to this test's recorder.
    ControlPtr CreateControl();
    // A new recording sink advised on the control's connection point; returns the cookie.
    win::DWORD Connect(IQX30Control* control, int sink_id = 1);
    // Any sink advised on the control's connection point (which takes its own reference).
    win::DWORD Advise(IQX30Control* control, win::IDispatch* sink);
    void Disconnect(IQX30Control* control, win::DWORD cookie);

public:
    // Values under HKEY_CURRENT_USER\software\Brennic\Quorvex.
    static void WriteSetting(const char* name, win::DWORD type, const void* data, win::DWORD size);
    static void WriteSettingInt(const char* name, int32_t value, win::DWORD type = win::REG_BINARY);
    // False when the value is missing.
    static bool ReadSetting(const char* name, win::DWORD* type, std::vector<uint8_t>* data);
    static void DeleteSettingsKey();

protected:

    // $QUORVEX_HOME/devices/com<port> -> target.
    void LinkComPort(int port, const std::string& target);

    std::string home_;
    Timeline timeline_;
    std::shared_ptr<TimelinePresenter> presenter_;
    std::unique_ptr<ui::ScopedMessageBoxPresenter> scoped_presenter_;
};

// Builds a VARIANT argument array in dispatch (reverse) order from arguments in parameter
// order, and calls Invoke.
class DispatchCall {
public:
    DispatchCall& Long(win::LONG value);
    DispatchCall& Address(const void* address);
    DispatchCall& Text(const std::string& utf8);
    win::HRESULT Invoke(win::IDispatch* target, win::DISPID id, win::VARIANT* result);
    ~DispatchCall();

private:
    std::vector<win::VARIANT> args_;  // parameter order
};

}  // namespace quorvex::control::testing
