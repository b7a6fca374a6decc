#include "control/dialler/connection_dialog_dialler.h"

namespace quorvex::dialler {

int32_t RunConnectionDialog(Dialler& dialler, ConnectionDialogControl& control, HostConnectionDialogFunction show,
                            void* owner) {
    DiallerForDialog port(dialler);
    ConnectionDialogCore core(port, control, owner);
    dialler.SetDialogHooks(&core);
    core.Open();
    show(owner, &core);
    dialler.SetDialogHooks(nullptr);
    // A window closed without Connect, Wait or Cancel counts as Cancel.
    core.CancelDialog();
    core.AfterClose();
    return core.Result();
}

}  // namespace quorvex::dialler
