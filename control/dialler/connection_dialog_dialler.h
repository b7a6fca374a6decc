#pragma once
// The connection dialog on the control's dialler: the dialog's view of the Dialler, and the
// whole run of TP_Make_Call (core, the host's widgets, dialling after they close).
#include "control/dialler/connection_dialog_core.h"
#include "control/dialler/dialler.h"

namespace quorvex::dialler {

class DiallerForDialog final : public ConnectionDialogDialler {
public:
    explicit DiallerForDialog(Dialler& dialler) : dialler_(dialler) {}

    bool InitTelephony() override { return dialler_.InitTelephony(); }
    HLINEAPP LineApp() override { return dialler_.AppHandle(); }
    TelephonyApi& Api() override { return dialler_.Api(); }
    int DeviceCount() override { return int(dialler_.DeviceCount()); }
    std::string LineName(int device) override { return dialler_.ModemName(DWORD(device)); }
    LineCheck CheckLine(int device) override { return dialler_.CheckLine(DWORD(device)); }
    void SelectDevice(int device) override { dialler_.SelectDevice(device); }
    void SetNumbers(const std::string& dialable, const std::string& displayable) override {
        dialler_.SetDialableNumber(dialable);
        dialler_.SetDisplayableNumber(displayable);
    }
    DialData& DialogData() override { return dialler_.KeptDialData(); }
    bool RetryAfter(LONG result) override { return dialler_.RetryAfter(result); }
    bool DialCall() override { return dialler_.DialCall(); }
    void ShutdownTelephony() override { dialler_.ShutdownTelephony(); }

private:
    Dialler& dialler_;
};

// Opens the dialog through the host's function, and dials once it has closed when the modem
// was chosen. The dialler hears of the open dialog (hang-up, new devices, locations) meanwhile.
// Returns the dialog's result (ConnectionDialogResult).
int32_t RunConnectionDialog(Dialler& dialler, ConnectionDialogControl& control, HostConnectionDialogFunction show,
                            void* owner);

}  // namespace quorvex::dialler
