#pragma once
// "Configure Line": the selected line's extra modem initialisation text (an AT command sent
// after the standard initialisation when a call starts), kept by the model for the next call.
#include <QDialog>

#include "control/dialler/connection_dialog_model.h"

class QLabel;
class QLineEdit;

namespace quorvex::dialler::qt {

class ConfigureLineDialog : public QDialog {
public:
    ConfigureLineDialog(IConnectionDialogModel& model, QWidget* parent = nullptr);
    void accept() override;

private:
    IConnectionDialogModel& model_;
    QLineEdit* init_text_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace quorvex::dialler::qt
