/*
 * Lets the user edit the extra initialisation text of the line selected in the connection dialog
 * model. The constructor reads the line's name and its current text from the model. accept hands
 * the edited text back and closes only when the model takes it; otherwise it shows the rule and
 * stays open.
 */
#include "control/dialler/qt/configure_line_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvex::dialler::qt {

ConfigureLineDialog::ConfigureLineDialog(IConnectionDialogModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(QStringLiteral("Configure Line"));
    const int line = model_.Selection(kIdLineList);
    auto* name = new QLabel(QString::fromLocal8Bit(model_.ItemText(kIdLineList, line)));
    init_text_ = new QLineEdit(QString::fromLocal8Bit(model_.LineConfiguration()));
    init_text_->setObjectName(QStringLiteral("initText"));
    // The 120-character limit matches the rule shown in the problem text.
    init_text_->setMaxLength(120);
    init_text_->setPlaceholderText(QStringLiteral("e.g. ATM0"));
    problem_ = new QLabel;
    problem_->setObjectName(QStringLiteral("problem"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Line:"), name);
    auto* label = new QLabel(QStringLiteral("&Extra initialisation:"));
    label->setBuddy(init_text_);
    form->addRow(label, init_text_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
}

void ConfigureLineDialog::accept() {
    // The text goes to the model as Latin-1 bytes. A rejected text leaves the dialog open with the
    // problem label filled in.
    if (!model_.SetLineConfiguration(init_text_->text().toLatin1().constData())) {
        problem_->setText(QStringLiteral("One AT command of printable characters, at most 120, or nothing."));
        return;
    }
    QDialog::accept();
}

}  // namespace quorvex::dialler::qt
