#pragma once
// The "Establishing connection" dialog: thin widgets over the control's dialog model. Every
// control carries its id as object name ("1005" for Connect), so tests find it. After each of
// the user's actions the widgets are read back from the model; a timer runs the model's
// telephony messages and picks up changes it made on its own. The dialog closes with the
// model's result once the model has ended.
//
// ShowConnectionDialog is the function a host hands the control (SetControlConnectionDialog):
// it runs the dialog modally over owner (a QWidget*, or null).
#include <QDialog>
#include <QPointer>

#include "control/dialler/connection_dialog_model.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QLineEdit;

namespace quorvex::dialler::qt {

class ConnectionDialog : public QDialog {
public:
    ConnectionDialog(IConnectionDialogModel& model, QWidget* parent = nullptr);

    // Reads every control's state from the model.
    void Refresh();

private:
    void Build();
    void Connect();
    // After an action: refresh, and close once the model has ended.
    void Sync();
    void OpenDialingProperties();
    void OpenConfigureLine();
    void reject() override;

    IConnectionDialogModel& model_;
    uint32_t shown_revision_ = 0;
    QTimer* idle_ = nullptr;
    QRadioButton* modem_radio_ = nullptr;
    QRadioButton* com_radio_ = nullptr;
    QComboBox* lines_ = nullptr;
    QLabel* line_icon_ = nullptr;
    QPushButton* configure_ = nullptr;
    QPushButton* wait_call_ = nullptr;
    QSpinBox* com_port_ = nullptr;
    QComboBox* speed_ = nullptr;
    QComboBox* country_ = nullptr;
    QLineEdit* area_code_ = nullptr;
    QComboBox* number_ = nullptr;
    QPushButton* delete_number_ = nullptr;
    QCheckBox* use_country_ = nullptr;
    QComboBox* location_ = nullptr;
    QLabel* calling_card_ = nullptr;
    QPushButton* dialing_properties_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// HostConnectionDialogFunction for Qt hosts.
int32_t ShowConnectionDialog(void* owner, IConnectionDialogModel* model);

}  // namespace quorvex::dialler::qt
