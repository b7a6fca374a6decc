#pragma once
// The microcode dialog's face across the library boundary. libquorctl.so holds the updater;
// the widgets live in the host, which the control hands this model when DoMicrocodeUpdate runs.
// Plain types only (the two sides are built apart). The host's view also waits: the updater's
// pauses between retries run the host's events, so the dialog stays alive.
#include <cstdint>

#include "platform/win_types.h"

namespace quorvex::control::microcode {

class IMicrocodeView {
public:
    virtual void SetStatus(const char* text) = 0;
    virtual void SetProgress(int position) = 0;  // 0..512
    virtual void ShowPageAddress(const char* text) = 0;
    virtual void HidePageAddress() = 0;
    virtual void EnableButtons(bool enabled) = 0;  // Update and Cancel
    virtual void Wait(int milliseconds) = 0;       // keeps the host's events running

protected:
    ~IMicrocodeView() = default;
};

class IMicrocodeDialogModel {
public:
    // Opening: false when the dialog must end at once (the link is blocked).
    virtual bool Open() = 0;
    virtual bool UpdateEnabled() = 0;
    virtual bool ShowPathControls() = 0;
    virtual const char* Path() = 0;
    virtual const char* Status() = 0;
    // Browse: loads path; the status-line text (possibly empty) after it. *box is set when the
    // text must also be shown in a warning box titled "Error".
    virtual const char* Load(const char* path, bool* box) = 0;
    // Update: the dialog's end value (1 updated, 0 not).
    virtual int Update(IMicrocodeView* view) = 0;

protected:
    ~IMicrocodeDialogModel() = default;
};

using HostMicrocodeDialogFunction = win::LONG (*)(void* owner, IMicrocodeDialogModel* model);

}  // namespace quorvex::control::microcode
