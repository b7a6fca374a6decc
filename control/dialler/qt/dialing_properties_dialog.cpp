/*
 * Edits the model's dialling locations one at a time. The location list shows the model's
 * locations plus a trailing "New Location" row, and choosing a row copies that location into the
 * fields. Save writes the fields back through SaveLocation, then refills the list and reselects
 * the saved entry. OK saves and closes only when the save succeeded, Apply saves and stays open,
 * and Cancel closes without saving the shown fields, though locations applied earlier stay saved.
 */
#include "control/dialler/qt/dialing_properties_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quorvex::dialler::qt {
namespace {

QString FromModel(const char* text) { return QString::fromLocal8Bit(text ? text : ""); }

QLabel* Buddy(const QString& text, QWidget* field) {
    auto* label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

}  // namespace

DialingPropertiesDialog::DialingPropertiesDialog(IConnectionDialogModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(QStringLiteral("Dialing Properties"));
    locations_ = new QComboBox;
    locations_->setObjectName(QStringLiteral("locations"));
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("name"));
    country_ = new QComboBox;
    country_->setObjectName(QStringLiteral("country"));
    // Country rows follow the model's kIdCountry items, so a row index is what SaveLocation and
    // kLocationCountryRow exchange.
    for (int i = 0; i < model_.ItemCount(kIdCountry); ++i) country_->addItem(FromModel(model_.ItemText(kIdCountry, i)));
    area_code_ = new QLineEdit;
    area_code_->setObjectName(QStringLiteral("areaCode"));
    outside_prefix_ = new QLineEdit;
    outside_prefix_->setObjectName(QStringLiteral("outsidePrefix"));
    tone_ = new QRadioButton(QStringLiteral("&Tone"));
    pulse_ = new QRadioButton(QStringLiteral("P&ulse"));
    card_ = new QComboBox;
    card_->setObjectName(QStringLiteral("card"));
    // Row 0 is "None", so card row = model card index + 1; e.g. the model's card 0 is row 1, and
    // row 0 is sent as -1.
    card_->addItem(QStringLiteral("None"));
    for (int i = 0; i < model_.CardCount(); ++i) card_->addItem(FromModel(model_.CardName(i)));
    problem_ = new QLabel;

    auto* dialing = new QHBoxLayout;
    dialing->addWidget(tone_);
    dialing->addWidget(pulse_);
    dialing->addStretch(1);
    auto* form = new QFormLayout;
    form->addRow(Buddy(QStringLiteral("I am &dialing from:"), locations_), locations_);
    form->addRow(Buddy(QStringLiteral("&Name:"), name_), name_);
    form->addRow(Buddy(QStringLiteral("&Country:"), country_), country_);
    form->addRow(Buddy(QStringLiteral("&Area code:"), area_code_), area_code_);
    form->addRow(Buddy(QStringLiteral("To reach an &outside line, dial:"), outside_prefix_), outside_prefix_);
    form->addRow(QStringLiteral("Dial using:"), dialing);
    form->addRow(Buddy(QStringLiteral("Calling c&ard:"), card_), card_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Save()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { Save(); });
    // Switching rows discards any unsaved edits to the location that was shown.
    connect(locations_, &QComboBox::activated, this, [this](int row) { ShowLocation(row); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);

    // A negative location selection falls back to the first row.
    int current = model_.Selection(kIdLocation);
    FillLocations(current < 0 ? 0 : current);
}

void DialingPropertiesDialog::FillLocations(int select) {
    locations_->clear();
    for (int i = 0; i < model_.LocationCount(); ++i)
        locations_->addItem(FromModel(model_.LocationText(i, kLocationName)));
    // The extra row sits at index LocationCount(), which ShowLocation and Save take to mean a new
    // location.
    locations_->addItem(QStringLiteral("New Location"));
    locations_->setCurrentIndex(select);
    ShowLocation(select);
}

void DialingPropertiesDialog::ShowLocation(int row) {
    const bool existing = row < model_.LocationCount();
    name_->setText(existing ? FromModel(model_.LocationText(row, kLocationName)) : QString());
    // A new location keeps whatever country is shown, while its name, codes and card are cleared
    // and tone dialling is preset.
    country_->setCurrentIndex(existing ? model_.LocationValue(row, kLocationCountryRow) : country_->currentIndex());
    area_code_->setText(existing ? FromModel(model_.LocationText(row, kLocationAreaCode)) : QString());
    outside_prefix_->setText(existing ? FromModel(model_.LocationText(row, kLocationOutsidePrefix)) : QString());
    const bool tone = !existing || model_.LocationValue(row, kLocationToneDialing) != 0;
    tone_->setChecked(tone);
    pulse_->setChecked(!tone);
    card_->setCurrentIndex(existing ? model_.LocationValue(row, kLocationCardRow) + 1 : 0);
    problem_->clear();
}

bool DialingPropertiesDialog::Save() {
    const int row = locations_->currentIndex();
    const bool existing = row < model_.LocationCount();
    // Surrounding spaces are trimmed before saving, so " Home " is stored as "Home".
    const QByteArray name = name_->text().trimmed().toLocal8Bit();
    const QByteArray area = area_code_->text().trimmed().toLocal8Bit();
    const QByteArray prefix = outside_prefix_->text().trimmed().toLocal8Bit();
    // A new location is saved with row -1. A false result leaves the fields and list as they are,
    // so the user can correct them.
    if (!model_.SaveLocation(existing ? row : -1, name.constData(), country_->currentIndex(), area.constData(),
                             prefix.constData(), tone_->isChecked(), card_->currentIndex() - 1)) {
        problem_->setText(QStringLiteral("A location needs a name and a country."));
        return false;
    }
    // The saved location is found by its name again (a new one is added at the end).
    int saved = row;
    // The last location with the saved name wins; if none matches, the row that was shown stays
    // selected.
    for (int i = 0; i < model_.LocationCount(); ++i)
        if (FromModel(model_.LocationText(i, kLocationName)) == QString::fromLocal8Bit(name)) saved = i;
    // Refilled because a rename or a new location changes the list's text and length.
    FillLocations(saved);
    return true;
}

}  // namespace quorvex::dialler::qt
