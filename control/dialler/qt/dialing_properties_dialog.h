#pragma once
// "Dialing Properties": the dialling locations (name, country, area code, outside-line prefix,
// tone or pulse dialling, calling card), edited through the model and saved one at a time.
#include <QDialog>

#include "control/dialler/connection_dialog_model.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace quorvex::dialler::qt {

class DialingPropertiesDialog : public QDialog {
public:
    DialingPropertiesDialog(IConnectionDialogModel& model, QWidget* parent = nullptr);

private:
    // Shows the location of the chosen row ("New Location" is the last row).
    void ShowLocation(int row);
    bool Save();
    void FillLocations(int select);

    IConnectionDialogModel& model_;
    QComboBox* locations_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* country_ = nullptr;
    QLineEdit* area_code_ = nullptr;
    QLineEdit* outside_prefix_ = nullptr;
    QRadioButton* tone_ = nullptr;
    QRadioButton* pulse_ = nullptr;
    QComboBox* card_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace quorvex::dialler::qt
