/*
 * Builds the connection dialog's widgets, ties each one to a model id, and keeps them as a mirror
 * of IConnectionDialogModel. Every user action goes to the model through a handler that then calls
 * Sync. Sync either closes the dialog with the model's result or rereads all widgets in Refresh,
 * with signals blocked so the rereading is not sent back as new actions. A timer, started last,
 * gives the model regular Idle turns and resyncs only when the model's revision differs from the
 * one Refresh recorded. ShowConnectionDialog picks a parent, focuses the model's chosen control,
 * runs the dialog modally and maps an unfinished model to kDialogCancelled.
 */
#include "control/dialler/qt/connection_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "control/dialler/qt/configure_line_dialog.h"
#include "control/dialler/qt/dialing_properties_dialog.h"

namespace quorvex::dialler::qt {
namespace {

// Timer period for the model's Idle turns, about 20 a second while the dialog is open.
constexpr int kIdlePeriodMs = 50;

// Gives a widget its model id as object name, e.g. 1005 becomes "1005". Connect, Refresh and
// ShowConnectionDialog read the id back with toInt, so a widget left unnamed would read as id 0.
template <class W>
W* Named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// Model text is in the local 8-bit encoding and may be null; null is shown as an empty string.
QString FromModel(const char* text) { return QString::fromLocal8Bit(text ? text : ""); }

// Fills a list from the model when its items differ; keeps the model's selection.
void RefreshList(QComboBox* box, IConnectionDialogModel& model, int id) {
    // Blocked so that clear, addItems and the selection changes below do not emit activated or
    // editTextChanged, which Connect would send back to the model.
    const QSignalBlocker block(box);
    QStringList items;
    for (int i = 0; i < model.ItemCount(id); ++i) items << FromModel(model.ItemText(id, i));
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    // Items are rebuilt only when they differ, so a periodic refresh does not reset an open popup
    // or the edit text of an editable list.
    if (items != shown) {
        box->clear();
        box->addItems(items);
    }
    // Editable lists (phone number, speed) mirror the model's text, set only when it differs so
    // the user's cursor stays put while typing; other lists take the model's selection index.
    if (box->isEditable()) {
        const QString text = FromModel(model.Text(id));
        if (box->currentText() != text) box->setEditText(text);
    } else {
        box->setCurrentIndex(model.Selection(id));
    }
    box->setEnabled(model.Enabled(id));
}

// The buddy lets the label's & mnemonic focus the field, and lets Refresh enable or disable the
// label along with it.
QLabel* Label(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// Order matters: widgets must exist before Connect wires them and Refresh fills them, and the
// timer starts only after the first Refresh has set shown_revision_.
ConnectionDialog::ConnectionDialog(IConnectionDialogModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(QStringLiteral("Establishing connection"));
    Build();
    Connect();
    Refresh();
    idle_ = new QTimer(this);
    idle_->setInterval(kIdlePeriodMs);
    // Idle lets the model handle its pending telephony work; a refresh follows only when the
    // revision changed, so an unchanged model costs no widget updates.
    connect(idle_, &QTimer::timeout, this, [this] {
        model_.Idle();
        if (model_.Revision() != shown_revision_) Sync();
    });
    idle_->start();
}

void ConnectionDialog::Build() {
    // Connection through a modem.
    modem_radio_ = Named(new QRadioButton(QStringLiteral("Modem:")), kIdModemRadio);
    lines_ = Named(new QComboBox, kIdLineList);
    lines_->setMinimumContentsLength(28);
    line_icon_ = Named(new QLabel, kIdLineIcon);
    line_icon_->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(24, 24));
    configure_ = Named(new QPushButton(QStringLiteral("Con&figure Line...")), kIdConfigureLine);
    wait_call_ = Named(new QPushButton(QStringLiteral("Wait incoming call")), kIdWaitIncomingCall);

    // Direct connection.
    com_radio_ = Named(new QRadioButton(QStringLiteral("COM-port:")), kIdComRadio);
    com_port_ = Named(new QSpinBox, kIdComPortEdit);
    // The port range is kFirstComPort..kLastComPort; QSpinBox clamps any value set outside it.
    com_port_->setRange(kFirstComPort, kLastComPort);
    com_port_->setDisplayIntegerBase(10);
    speed_ = Named(new QComboBox, kIdSpeed);
    speed_->setEditable(true);
    // NoInsert keeps typed text out of the item list, so the items come only from the model
    // through RefreshList.
    speed_->setInsertPolicy(QComboBox::NoInsert);

    auto* way = new QGroupBox(QStringLiteral("Connect through"));
    auto* way_grid = new QGridLayout(way);
    way_grid->addWidget(modem_radio_, 0, 0);
    way_grid->addWidget(lines_, 0, 1, 1, 3);
    way_grid->addWidget(line_icon_, 0, 4);
    way_grid->addWidget(configure_, 1, 1);
    way_grid->addWidget(wait_call_, 1, 2, 1, 2);
    way_grid->addWidget(com_radio_, 2, 0);
    way_grid->addWidget(com_port_, 2, 1);
    way_grid->addWidget(Label(QStringLiteral("At Speed:"), speed_), 2, 2, Qt::AlignRight);
    way_grid->addWidget(speed_, 2, 3);
    way_grid->setColumnStretch(3, 1);

    // The number and its dialling rules.
    country_ = Named(new QComboBox, kIdCountry);
    area_code_ = Named(new QLineEdit, kIdAreaCode);
    number_ = Named(new QComboBox, kIdPhoneNumber);
    number_->setEditable(true);
    number_->setInsertPolicy(QComboBox::NoInsert);
    delete_number_ = Named(new QPushButton(QStringLiteral("Delete Phone Number")), kIdDeleteNumber);
    use_country_ = Named(new QCheckBox(QStringLiteral("&Use Country Code and Area Code")), kIdUseCountryAndArea);
    location_ = Named(new QComboBox, kIdLocation);
    calling_card_ = Named(new QLabel, kIdCallingCard);
    dialing_properties_ = Named(new QPushButton(QStringLiteral("Dialing P&roperties...")), kIdDialingProperties);

    auto* number_box = new QGroupBox(QStringLiteral("Phone number"));
    auto* grid = new QGridLayout(number_box);
    grid->addWidget(Label(QStringLiteral("&Country Code:"), country_), 0, 0);
    grid->addWidget(country_, 0, 1, 1, 2);
    grid->addWidget(Label(QStringLiteral("&Area Code:"), area_code_), 1, 0);
    grid->addWidget(area_code_, 1, 1);
    grid->addWidget(Label(QStringLiteral("&Phone Number:"), number_), 2, 0);
    grid->addWidget(number_, 2, 1);
    grid->addWidget(delete_number_, 2, 2);
    grid->addWidget(use_country_, 3, 0, 1, 3);
    grid->addWidget(Label(QStringLiteral("&Your Location:"), location_), 4, 0);
    grid->addWidget(location_, 4, 1);
    grid->addWidget(dialing_properties_, 4, 2);
    grid->addWidget(calling_card_, 5, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    connect_ = Named(new QPushButton(QStringLiteral("&Connect")), kIdConnect);
    connect_->setDefault(true);
    cancel_ = Named(new QPushButton(QStringLiteral("Cancel")), kIdCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(connect_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(way);
    layout->addWidget(number_box);
    layout->addLayout(buttons);
    setSizeGripEnabled(false);
}

void ConnectionDialog::Connect() {
    // act wraps a handler so that every user action is followed by Sync, since any action may end
    // the model or change other controls.
    const auto act = [this](auto&& fn) {
        return [this, fn](auto&&... args) {
            fn(args...);
            Sync();
        };
    };
    // Switching radios toggles both buttons; only the one turned on reports, so the model sees one
    // SetChecked per switch.
    connect(modem_radio_, &QRadioButton::toggled, this, act([this](bool on) {
                if (on) model_.SetChecked(kIdModemRadio, true);
            }));
    connect(com_radio_, &QRadioButton::toggled, this, act([this](bool on) {
                if (on) model_.SetChecked(kIdComRadio, true);
            }));
    connect(use_country_, &QCheckBox::toggled, this,
            act([this](bool on) { model_.SetChecked(kIdUseCountryAndArea, on); }));
    const std::pair<QComboBox*, int> lists[] = {{lines_, kIdLineList},
                                                {country_, kIdCountry},
                                                {location_, kIdLocation},
                                                {number_, kIdPhoneNumber},
                                                {speed_, kIdSpeed}};
    for (const auto& [box, id] : lists) {
        // activated fires only for the user's choice, not for the setCurrentIndex calls in
        // Refresh.
        connect(box, &QComboBox::activated, this, act([this, id = id](int index) { model_.Select(id, index); }));
    }
    // For the two editable lists, each keystroke goes to the model as text in the local 8-bit
    // encoding.
    for (const auto& [box, id] : {std::pair{number_, int(kIdPhoneNumber)}, std::pair{speed_, int(kIdSpeed)}}) {
        connect(box, &QComboBox::editTextChanged, this,
                act([this, id = id](const QString& text) { model_.SetText(id, text.toLocal8Bit().constData()); }));
    }
    // textEdited, unlike textChanged, is not emitted by setText, so Refresh needs no signal
    // blocker for this field.
    connect(area_code_, &QLineEdit::textEdited, this,
            act([this](const QString& text) { model_.SetText(kIdAreaCode, text.toLocal8Bit().constData()); }));
    // The model keeps the port as text, so the number is sent in decimal, e.g. 3 as "3".
    connect(com_port_, &QSpinBox::valueChanged, this,
            act([this](int value) { model_.SetText(kIdComPortEdit, QByteArray::number(value).constData()); }));
    for (QPushButton* button : {connect_, cancel_, wait_call_, delete_number_}) {
        // Button ids are read back from the object names set by Named.
        const int id = button->objectName().toInt();
        connect(button, &QPushButton::clicked, this, act([this, id](bool) { model_.Press(id); }));
    }
    // The two sub-dialogs open here rather than through a press in the model; act still syncs
    // after they close.
    connect(configure_, &QPushButton::clicked, this, act([this](bool) { OpenConfigureLine(); }));
    connect(dialing_properties_, &QPushButton::clicked, this, act([this](bool) { OpenDialingProperties(); }));
}

void ConnectionDialog::Refresh() {
    // Recorded first, so the timer compares against the revision that these widgets now show.
    shown_revision_ = model_.Revision();
    for (QRadioButton* radio : {modem_radio_, com_radio_}) {
        const QSignalBlocker block(radio);
        radio->setChecked(model_.Checked(radio->objectName().toInt()));
    }
    {
        const QSignalBlocker block(use_country_);
        use_country_->setChecked(model_.Checked(kIdUseCountryAndArea));
    }
    RefreshList(lines_, model_, kIdLineList);
    RefreshList(country_, model_, kIdCountry);
    RefreshList(location_, model_, kIdLocation);
    RefreshList(number_, model_, kIdPhoneNumber);
    RefreshList(speed_, model_, kIdSpeed);
    {
        const QSignalBlocker block(com_port_);
        // Text that is not a number gives 0, which the spin box clamps to its lowest port.
        com_port_->setValue(QString::fromLatin1(model_.Text(kIdComPortEdit)).toInt());
    }
    // The text is set only when it differs, so the cursor stays in place while the user types.
    if (area_code_->text() != FromModel(model_.Text(kIdAreaCode)))
        area_code_->setText(FromModel(model_.Text(kIdAreaCode)));
    calling_card_->setText(FromModel(model_.Text(kIdCallingCard)));
    // Each widget's enabled state comes from the model by the id in its object name. The radios
    // are never disabled here, and the lists are enabled in RefreshList.
    for (QWidget* w :
         std::initializer_list<QWidget*>{com_port_, line_icon_, configure_, wait_call_, area_code_, delete_number_,
                                         use_country_, calling_card_, dialing_properties_, connect_, cancel_})
        w->setEnabled(model_.Enabled(w->objectName().toInt()));
    // The labels follow their fields.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() != nullptr) label->setEnabled(label->buddy()->isEnabled());
}

void ConnectionDialog::Sync() {
    // Once the model has ended, the timer stops before done so no further Idle tick runs, and the
    // widgets are not refreshed again.
    if (model_.Ended()) {
        idle_->stop();
        done(model_.Result());
        return;
    }
    Refresh();
}

void ConnectionDialog::OpenDialingProperties() {
    DialingPropertiesDialog properties(model_, this);
    properties.exec();
    // Pressed however the properties dialog closed, whether by OK or Cancel; act's Sync then shows
    // whatever the model changed.
    model_.Press(kIdDialingProperties);
}

void ConnectionDialog::OpenConfigureLine() {
    ConfigureLineDialog configure(model_, this);
    configure.exec();
}

void ConnectionDialog::reject() {
    // Escape and the window's close button are Cancel.
    model_.Press(kIdCancel);
    Sync();
    if (!model_.Ended()) QDialog::reject();
}

int32_t ShowConnectionDialog(void* owner, IConnectionDialogModel* model) {
    // With no model there is nothing to show, so the host gets kDialogCancelled.
    if (model == nullptr) return kDialogCancelled;
    QWidget* parent = nullptr;
    // owner is only compared with live top-level widgets and never dereferenced, so a pointer that
    // matches none falls back to the active window, which may itself be null.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (static_cast<void*>(w) == owner) parent = w;
    if (parent == nullptr) parent = QApplication::activeWindow();
    ConnectionDialog dialog(*model, parent);
    const QString focus = QString::number(model->Focus());
    // The model names the control to focus by its id, matching the object names set by Named; an
    // unknown id focuses nothing.
    if (QWidget* w = dialog.findChild<QWidget*>(focus)) w->setFocus();
    dialog.exec();
    // A dialog closed without the model ending, such as by Escape when Cancel did not end it,
    // counts as cancelled.
    return model->Ended() ? model->Result() : int32_t{kDialogCancelled};
}

}  // namespace quorvex::dialler::qt
