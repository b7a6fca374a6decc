// The "Establishing connection" widgets over the dialog's logic: controls, captions and
// mnemonics, the mode radios, the results, the two small dialogs. QUORVEX_SCREENSHOT_DIR set:
// pictures of the dialog in both modes are written there.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "control/dialler/qt/configure_line_dialog.h"
#include "control/dialler/qt/connection_dialog.h"
#include "control/dialler/qt/dialing_properties_dialog.h"
#include "tests/control/dialler/connection_dialog_fakes.h"

namespace quorvex::dialler::testing {
namespace {

// A fresh QApplication is built for each test on top of the dialog-logic fixture. Two numbers are
// stored in the history first, so the phone-number combo opens filled.
class ConnectionDialogWidgetTest : public ConnectionDialogTest {
protected:
    void SetUp() override {
        ConnectionDialogTest::SetUp();
        // Created after the base SetUp, because the widgets built in Show need an existing
        // QApplication.
        app_ = std::make_unique<QApplication>(argc_, argv_);
        StoreHistory({"5551234", "5550000"});
    }
    void TearDown() override {
        // The dialog is destroyed before the QApplication, since no widget may outlive the
        // application object.
        dialog_.reset();
        app_.reset();
        ConnectionDialogTest::TearDown();
    }

    qt::ConnectionDialog& Show() {
        // Open() supplies the model the widget is built over. The test waits for the window to be
        // exposed so that clicks and grab() act on a mapped window.
        dialog_ = std::make_unique<qt::ConnectionDialog>(Open());
        dialog_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        return *dialog_;
    }
    // Widgets are looked up by an objectName equal to their id in decimal. A missing one fails the
    // test and yields nullptr, which the caption loop guards against.
    template <class W = QWidget>
    W* Find(int id) {
        W* w = dialog_->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    void Click(int id) { QTest::mouseClick(Find<QAbstractButton>(id), Qt::LeftButton); }

    // Does nothing unless QUORVEX_SCREENSHOT_DIR is set. Otherwise it grabs the given widget, or
    // the whole dialog, and saves it under that directory; the file extension picks the image
    // format.
    void Screenshot(const char* name, QWidget* widget = nullptr) {
        const char* dir = std::getenv("QUORVEX_SCREENSHOT_DIR");
        if (dir == nullptr) return;
        QWidget* shown = widget ? widget : dialog_.get();
        EXPECT_TRUE(shown->grab().save(QString::fromLocal8Bit(dir) + "/" + name));
    }

    std::unique_ptr<qt::ConnectionDialog> dialog_;

private:
    // Kept as members because QApplication requires argc and argv to stay valid for its whole
    // lifetime.
    int argc_ = 1;
    // Gives argv a writable string of its own rather than pointing it at a literal.
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

TEST_F(ConnectionDialogWidgetTest, EveryControlWithItsCaption) {
    qt::ConnectionDialog& dialog = Show();
    EXPECT_EQ(dialog.windowTitle(), "Establishing connection");
    const std::pair<int, const char*> buttons[] = {
        {kIdModemRadio, "Modem:"},
        {kIdConfigureLine, "Con&figure Line..."},
        {kIdWaitIncomingCall, "Wait incoming call"},
        {kIdComRadio, "COM-port:"},
        {kIdDeleteNumber, "Delete Phone Number"},
        {kIdUseCountryAndArea, "&Use Country Code and Area Code"},
        {kIdDialingProperties, "Dialing P&roperties..."},
        {kIdConnect, "&Connect"},
        {kIdCancel, "Cancel"},
    };
    for (const auto& [id, caption] : buttons) {
        if (auto* b = Find<QAbstractButton>(id)) {
            EXPECT_EQ(b->text(), caption) << id;
        }
    }
    // Being the default button, Connect is triggered by Enter.
    EXPECT_TRUE(Find<QPushButton>(kIdConnect)->isDefault());
    // Labelled fields: the label's caption and mnemonic lead to the field.
    const std::pair<int, const char*> labelled[] = {
        {kIdSpeed, "At Speed:"},          {kIdCountry, "&Country Code:"},
        {kIdAreaCode, "&Area Code:"},     {kIdPhoneNumber, "&Phone Number:"},
        {kIdLocation, "&Your Location:"},
    };
    // A field counts as labelled when some QLabel names it as buddy; the & in the label's caption
    // then moves focus to that field.
    for (const auto& [id, caption] : labelled) {
        QWidget* field = Find(id);
        bool found = false;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->buddy() == field) {
                found = true;
                EXPECT_EQ(label->text(), caption) << id;
            }
        EXPECT_TRUE(found) << id;
    }
    // These controls have no caption to compare, so Find only checks that they exist.
    for (int id : {kIdLineList, kIdLineIcon, kIdComPortEdit, kIdCallingCard}) Find(id);
    auto* port = Find<QSpinBox>(kIdComPortEdit);
    // The COM-port spin box is limited to 1..15 and shows decimal values.
    EXPECT_EQ(port->minimum(), 1);
    EXPECT_EQ(port->maximum(), 15);
    EXPECT_EQ(port->displayIntegerBase(), 10);
    EXPECT_EQ(Find<QComboBox>(kIdLineList)->currentText(), "Simulated Modem 1");
    // The first stored history number is shown, and both stored numbers are listed.
    EXPECT_EQ(Find<QComboBox>(kIdPhoneNumber)->currentText(), "5551234");
    EXPECT_EQ(Find<QComboBox>(kIdPhoneNumber)->count(), 2);
    EXPECT_EQ(Find<QComboBox>(kIdCountry)->currentText(), "Germany (49)");
    EXPECT_EQ(Find<QLabel>(kIdCallingCard)->text(), "Calling Card: None");
}

TEST_F(ConnectionDialogWidgetTest, ModeRadiosEnableTheirGroups) {
    // Set before Show. Even with 2400 configured, the speed combo shows "115200" once COM mode is
    // chosen, as checked below.
    control_.speed = 2400;
    Show();
    Screenshot("connection_dialog_modem.png");
    const int com[] = {kIdComPortEdit, kIdSpeed};
    const int modem[] = {kIdLineList, kIdPhoneNumber, kIdWaitIncomingCall, kIdConfigureLine, kIdUseCountryAndArea};
    // The dialog opens in modem mode, with the COM group disabled and the modem group enabled.
    for (int id : com) EXPECT_FALSE(Find(id)->isEnabled()) << id;
    for (int id : modem) EXPECT_TRUE(Find(id)->isEnabled()) << id;
    // Country, area code and location follow the check box.
    EXPECT_FALSE(Find(kIdCountry)->isEnabled());
    Click(kIdUseCountryAndArea);
    EXPECT_TRUE(Find(kIdCountry)->isEnabled());
    EXPECT_TRUE(Find(kIdLocation)->isEnabled());

    // Clicking the COM radio swaps which group is enabled; clicking the modem radio swaps it back.
    Click(kIdComRadio);
    for (int id : com) EXPECT_TRUE(Find(id)->isEnabled()) << id;
    for (int id : modem) EXPECT_FALSE(Find(id)->isEnabled()) << id;
    EXPECT_EQ(Find<QComboBox>(kIdSpeed)->currentText(), "115200");
    Screenshot("connection_dialog_com.png");
    Click(kIdModemRadio);
    for (int id : com) EXPECT_FALSE(Find(id)->isEnabled()) << id;
}

TEST_F(ConnectionDialogWidgetTest, ConnectWithATypedNumberDials) {
    qt::ConnectionDialog& dialog = Show();
    // Typing into the editable combo's line edit reaches the core at once, before Connect is
    // pressed.
    QLineEdit* edit = Find<QComboBox>(kIdPhoneNumber)->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, "0301234");
    EXPECT_STREQ(core_->Text(kIdPhoneNumber), "0301234");
    Click(kIdConnect);
    EXPECT_FALSE(dialog.isVisible());
    // Connect hides the dialog with the modem result; the dialling itself happens in AfterClose.
    EXPECT_EQ(dialog.result(), kDialogModem);
    core_->AfterClose();
    EXPECT_EQ(dialler_.dial_calls, 1);
    // The dialled form carries a leading "T", and the typed number becomes the newest history
    // entry.
    EXPECT_EQ(dialler_.dialable, "T0301234");
    EXPECT_EQ(StoredHistory().at(0), "0301234");
}

TEST_F(ConnectionDialogWidgetTest, AnEmptiedNumberWithCountryCodeDisablesConnect) {
    Show();
    Click(kIdUseCountryAndArea);
    // Boxes are cleared so that only the box raised by emptying the number is counted.
    boxes_->Clear();
    Find<QComboBox>(kIdPhoneNumber)->lineEdit()->clear();
    // With country codes in use, an empty number cannot be translated: Connect is disabled and
    // exactly one box appears.
    EXPECT_FALSE(Find(kIdConnect)->isEnabled());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unable to translate phone number"});
}

TEST_F(ConnectionDialogWidgetTest, ComPortChoiceOpensThePort) {
    // With modem false the dialog opens in COM mode. The port set on the spin box is the one
    // opened on Connect.
    control_.modem = false;
    qt::ConnectionDialog& dialog = Show();
    Find<QSpinBox>(kIdComPortEdit)->setValue(9);
    Click(kIdConnect);
    EXPECT_EQ(dialog.result(), kDialogComPort);
    EXPECT_EQ(control_.opened, std::vector<int>{9});
}

TEST_F(ConnectionDialogWidgetTest, HostFunctionReturnsTheResult) {
    // The same button-to-result pairs as the host test, this time through ShowConnectionDialog,
    // which runs the dialog modally.
    const std::pair<int, int> cases[] = {
        {kIdWaitIncomingCall, kDialogWaitCall}, {kIdCancel, kDialogCancelled}, {0, kDialogCancelled}};
    for (const auto& [button, result] : cases) {
        ConnectionDialogCore& core = Open();
        // A zero-delay timer fires only once the modal loop inside ShowConnectionDialog is
        // running. The init-capture copies `button` because a structured binding cannot be
        // captured directly before C++20.
        QTimer::singleShot(0, [button = button] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // An ASSERT inside the lambda returns from the lambda only, not from the test.
            ASSERT_NE(dialog, nullptr);
            if (button == 0) {
                dialog->close();  // the window's close button
            } else {
                QTest::mouseClick(dialog->findChild<QAbstractButton*>(QString::number(button)), Qt::LeftButton);
            }
        });
        EXPECT_EQ(qt::ShowConnectionDialog(nullptr, &core), result) << button;
        // The core reports that it has ended for every way of leaving, including the window's
        // close button.
        EXPECT_TRUE(core.Ended());
    }
}

TEST_F(ConnectionDialogWidgetTest, SmallDialogsEditThroughTheModel) {
    Show();
    {
        // Accepting with "M0" is refused and the dialog stays open. Accepting with "ATM0" succeeds
        // and stores the text with a terminating zero, five bytes in all.
        qt::ConfigureLineDialog configure(*core_);
        auto* text = configure.findChild<QLineEdit*>("initText");
        ASSERT_NE(text, nullptr);
        text->setText("M0");
        configure.accept();
        Screenshot("configure_line.png", &configure);
        EXPECT_EQ(configure.result(), QDialog::Rejected);  // refused, still open
        text->setText("ATM0");
        configure.accept();
        EXPECT_EQ(configure.result(), QDialog::Accepted);
        EXPECT_EQ(dialler_.data.device_config, (std::vector<uint8_t>{'A', 'T', 'M', '0', 0}));
    }
    {
        qt::DialingPropertiesDialog properties(*core_);
        auto* prefix = properties.findChild<QLineEdit*>("outsidePrefix");
        ASSERT_NE(prefix, nullptr);
        // The area-code field is filled from the current location.
        EXPECT_EQ(properties.findChild<QLineEdit*>("areaCode")->text(), "30");
        prefix->setText("9,");
        Screenshot("dialing_properties.png", &properties);
        QTest::mouseClick(properties.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_EQ(properties.result(), QDialog::Accepted);
    }
    // The outside-prefix field writes the location's local_prefix, so the dialable number becomes
    // "T", then "9,", then the number.
    EXPECT_EQ(tapi::Locations().at(0).local_prefix, "9,");
    EXPECT_STREQ(core_->Text(kIdDialableNumber), "T9,5551234");
    // Clears the prefix again so that later tests start from a location without it.
    tapi::Location here = tapi::Locations().at(0);
    here.local_prefix.clear();
    tapi::SetLocation(here);
}

}  // namespace
}  // namespace quorvex::dialler::testing
