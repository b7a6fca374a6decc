/*
 * Test doubles and a fixture for the connection dialog core. FakeDialler and FakeControl implement
 * the dialog's two collaborator interfaces: they store every input in public fields and return
 * answers the test sets beforehand. The fixture gives each test its own temporary QUORVEX_HOME,
 * resets the registry cache, installs a recording message-box presenter, and makes a Berlin
 * location current. Tests set the fakes' fields, call Open() to build a fresh core over the same
 * dialler_ and control_, and read the fields afterwards. StoreHistory and StoredHistory write and
 * read the DIALNUMn values under the settings key directly.
 */
#pragma once
// A dialler and a control that record what the connection dialog asks of them, a fresh
// $QUORVEX_HOME per test, the message-box recorder, and a known dialling location.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/dialler/connection_dialog_core.h"
#include "control/link/component/control_settings.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_testing.h"
#include "platform/ui/recording_presenter.h"

namespace quorvex::dialler::testing {

class FakeDialler : public ConnectionDialogDialler {
public:
    // One device per name; an empty list makes InitTelephony fail.
    std::vector<std::string> names{"Simulated Modem 1"};
    std::map<int, LineCheck> checks;  // devices not listed pass
    std::unique_ptr<TelephonyApi> api = SystemTelephony();
    std::vector<LONG> handled_errors;
    DialData data;
    // -2 means never selected, distinct from the -1 the dialog passes when it clears a selection.
    int selected = -2;
    // "-" tells "never set" apart from a dialable string that arrived empty.
    std::string dialable = "-", displayable = "-";
    int dial_calls = 0, shutdowns = 0;

    bool InitTelephony() override { return !names.empty(); }
    HLINEAPP LineApp() override { return 1; }
    TelephonyApi& Api() override { return *api; }
    int DeviceCount() override { return int(names.size()); }
    std::string LineName(int device) override { return names.at(size_t(device)); }
    LineCheck CheckLine(int device) override {
        const auto it = checks.find(device);
        return it == checks.end() ? LineCheck::kOk : it->second;
    }
    void SelectDevice(int device) override { selected = device; }
    void SetNumbers(const std::string& dial, const std::string& shown) override {
        dialable = dial;
        displayable = shown;
    }
    DialData& DialogData() override { return data; }
    // Records each error and never retries.
    bool RetryAfter(LONG result) override {
        handled_errors.push_back(result);
        return false;
    }
    // Counts the call and always reports success.
    bool DialCall() override { return ++dial_calls, true; }
    void ShutdownTelephony() override { ++shutdowns; }
};

class FakeControl : public ConnectionDialogControl {
public:
    bool modem = true;
    int port = 1, speed = 115200;
    bool port_opens = true;
    // Every port OpenComPort was asked for, in order.
    std::vector<int> opened;
    // One (func, state) pair per StatusLine call.
    std::vector<std::pair<int, int>> status_lines;

    bool ModemMode() override { return modem; }
    void SetModemMode(bool m) override { modem = m; }
    int ComPort() override { return port; }
    void SetComPort(int p) override { port = p; }
    int ComSpeed() override { return speed; }
    void SetComSpeed(int s) override { speed = s; }
    void StatusLine(int func, int state) override { status_lines.emplace_back(func, state); }
    // The answer is fixed by port_opens, whatever the port.
    bool OpenComPort(int p) override {
        opened.push_back(p);
        return port_opens;
    }
};

class ConnectionDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so after the call pattern holds the created
        // directory's path.
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_dialog_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        ::setenv("QUORVEX_HOME", home_.c_str(), 1);
        // Settings cached from an earlier test or case are dropped before this one reads any.
        win::registry_testing::DropCacheForTesting();
        // Berlin, tone dialling, no outside-line prefix, no card.
        tapi::Location here;
        here.id = 1;
        here.name = "Default Location";
        here.country_id = 49;
        here.area_code = "30";
        tapi::SetLocation(here);
        // Makes location id 1 current.
        tapi::lineSetCurrentLocation(0, 1);
    }
    void TearDown() override {
        win::registry_testing::DropCacheForTesting();
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
        ::unsetenv("QUORVEX_HOME");
    }

    // DIALNUMn values; nullptr leaves a value out.
    void StoreHistory(const std::vector<const char*>& numbers) {
        win::HKEY key = nullptr;
        // Creates the settings key if it does not exist yet.
        ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_CURRENT_USER, control::kSettingsKey, 0, nullptr, 0,
                                       win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  win::ERROR_SUCCESS);
        for (size_t i = 0; i < numbers.size(); ++i) {
            if (numbers[i] == nullptr) continue;
            const std::string name = "DIALNUM" + std::to_string(i + 1);
            // The stored size includes the terminating null.
            win::RegSetValueExA(key, name.c_str(), 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(numbers[i]),
                                win::DWORD(std::strlen(numbers[i]) + 1));
        }
        win::RegCloseKey(key);
    }

    // DIALNUM1..10 as stored ("<none>" for a missing value), with each value's size.
    std::vector<std::string> StoredHistory(std::vector<win::DWORD>* sizes = nullptr) {
        std::vector<std::string> out;
        win::HKEY key = nullptr;
        if (win::RegOpenKeyExA(win::HKEY_CURRENT_USER, control::kSettingsKey, 0, win::KEY_READ, &key) !=
            win::ERROR_SUCCESS)
            return out;
        for (int i = 1; i <= kHistorySize; ++i) {
            char value[256] = {};
            // One byte is held back, so the zeroed buffer always ends in a terminator.
            win::DWORD size = sizeof value - 1, type = 0;
            const std::string name = "DIALNUM" + std::to_string(i);
            if (win::RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<win::BYTE*>(value), &size) !=
                win::ERROR_SUCCESS) {
                out.push_back("<none>");
                continue;
            }
            out.push_back(value);
            if (sizes) sizes->push_back(size);
        }
        win::RegCloseKey(key);
        return out;
    }

    // Destroys any earlier core; the returned reference is valid only until the next Open.
    ConnectionDialogCore& Open() {
        core_ = std::make_unique<ConnectionDialogCore>(dialler_, control_);
        core_->Open();
        return *core_;
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& r : boxes_->Requests()) texts.push_back(r.text);
        return texts;
    }

    std::filesystem::path home_;
    std::shared_ptr<ui::RecordingMessageBoxPresenter> boxes_ = std::make_shared<ui::RecordingMessageBoxPresenter>();
    // Routes message boxes to boxes_ while the fixture lives; boxes_ is declared first, so it
    // exists when this member is built.
    ui::ScopedMessageBoxPresenter scoped_{boxes_};
    FakeDialler dialler_;
    FakeControl control_;
    // Declared last, so it is destroyed before dialler_ and control_, which it was given.
    std::unique_ptr<ConnectionDialogCore> core_;
};

}  // namespace quorvex::dialler::testing
