#pragma once
// Message boxes as QMessageBox dialogs. A box asked for on another thread is shown by the
// GUI thread while the caller waits for the answer, so the GUI thread must keep serving its
// event loop meanwhile (it must not be waiting for that caller). Without a QApplication the
// box goes to stderr instead; so does a box whose hand-over the application can no longer
// serve (it is being torn down), which then answers with its default button.
#include <memory>

#include "platform/ui/message_box.h"

namespace quorvex::ui {

std::shared_ptr<MessageBoxPresenter> MakeQtMessageBoxPresenter();

// Routes every later MessageBoxA of the process to Qt.
void InstallQtMessageBoxPresenter();

}  // namespace quorvex::ui
