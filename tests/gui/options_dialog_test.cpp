/*
 * Checks the options dialog against a real Gateway on a temporary home, from the control the
 * operator touches down to the stored parameter. Values travel from the store into the controls at
 * open(), and back through Salveaza(), which refuses bad fields one by one; Renunta() drops the
 * edits. The line settings dialog is the exception, as it stores as soon as it is accepted.
 * Controls are looked up by their setting key, so the tests and the dialog share the key names and
 * nothing else about the layout.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "TempHome.h"
#include "engine/Gateway.h"
#include "settings/PortParams.h"
#include "settings/SettingCheck.h"
#include "settings/ui/TOptiuni.h"
#include "settings/ui/TPortSettings.h"

namespace {

// Members are built in the order they stand and destroyed in reverse: the gateway needs the home's
// paths and database, and the dialog needs the gateway, so the order must stay. SetUp() starts the
// gateway before open() fills the controls.
struct OptionsDialog : ::testing::Test {
    TempHome home;
    Gateway gateway{home.paths, home.db};
    TOptiuni dialog{gateway};

    void SetUp() override {
        gateway.start();
        dialog.applyLanguage(gateway.texts());
        dialog.open();
    }
    void TearDown() override { gateway.FormClose({}); }

    // The cast gives null when the key belongs to another kind of control, and the tests use the
    // result unchecked, so a wrong key crashes the test instead of failing it.
    QLineEdit* edit(const char* key) {
        return qobject_cast<QLineEdit*>(dialog.control(QLatin1String(key)));
    }
    QCheckBox* box(const char* key) {
        return qobject_cast<QCheckBox*>(dialog.control(QLatin1String(key)));
    }
    QSpinBox* spin(const char* key) {
        return qobject_cast<QSpinBox*>(dialog.control(QLatin1String(key)));
    }
};

TEST_F(OptionsDialog, AFreshDatabaseShowsEveryInitialValueWithTheServersClosed) {
    EXPECT_EQ(dialog.pages().count(), 4);
    EXPECT_EQ(dialog.pages().currentIndex(), 0);
    EXPECT_EQ(spin("Check Mail")->value(), 30);
    EXPECT_EQ(spin("Check SMS")->value(), 60);
    EXPECT_EQ(spin("Buffer")->value(), 100);
    EXPECT_EQ(spin("Column3")->value(), 25);
    EXPECT_EQ(edit("Length SMS1")->text(), QStringLiteral("160"));
    EXPECT_EQ(edit("Length SMS2")->text(), QStringLiteral("70"));
    EXPECT_EQ(edit("MessageSocket1")->text(), QStringLiteral("0"));
    EXPECT_EQ(edit("MessageMail5")->text(), QStringLiteral("110"));
    EXPECT_TRUE(box("Delivery confirmation")->isChecked());
    EXPECT_TRUE(box("MessageMail13")->isChecked());
    EXPECT_FALSE(box("MessageSocket")->isChecked());
    EXPECT_EQ(
        qobject_cast<QComboBox*>(dialog.control(QStringLiteral("Device Serial")))->currentText(),
        QStringLiteral("/dev/ttyS%d"));
    // Dependent fields follow their switch.
    EXPECT_FALSE(edit("MessageSocket1")->isEnabled());
    EXPECT_FALSE(edit("Length SMS1")->isEnabled());
    box("Length SMS")->setChecked(true);
    EXPECT_TRUE(edit("Length SMS1")->isEnabled());
    EXPECT_FALSE(gateway.submissionServer().SocketState() == TSocketState::ssListening);
    EXPECT_FALSE(gateway.remoteClients().listening());
    // Saving a fresh dialog unchanged stores the initial values and reports nothing.
    EXPECT_TRUE(dialog.Salveaza());
    // The fallback is an empty string, so "0" can only come from a value that Salveaza() really
    // wrote.
    EXPECT_EQ(gateway.params().GetParam_String(QStringLiteral("MessageSocket2"), {}),
              QStringLiteral("0"));
}

// Whatever the arrows of a number field reach is a value that can be stored.
TEST_F(OptionsDialog, NumberFieldsReachOnlyValuesThatAreAccepted) {
    for (QSpinBox* s : dialog.findChildren<QSpinBox*>()) {
        // findChildren() searches the whole tree, including child dialogs; window() tells which
        // top-level window a field sits in.
        if (s->window() != &dialog) continue;  // the line settings' own dialog
        const settings::Key* key = settings::find(s->objectName());
        ASSERT_NE(key, nullptr) << s->objectName().toStdString();
        // Testing both ends of the range ties the widget's limits to the rule in
        // settings::refusal(): widening one without the other fails here.
        for (const int v : {s->minimum(), s->maximum()})
            EXPECT_TRUE(settings::refusal(*key, v).isEmpty())
                << key->name.toStdString() << " " << v;
        EXPECT_TRUE(settings::refusal(*key, s->value()).isEmpty()) << key->name.toStdString();
    }
}

TEST_F(OptionsDialog, BadLengthsAreRefusedWithAClearMessageAndTheRestIsSaved) {
    box("Length SMS")->setChecked(true);
    edit("Length SMS1")->setText(QStringLiteral("2000"));
    edit("Length SMS2")->setText(QStringLiteral("abc"));
    edit("Country code")->setText(QStringLiteral("+40"));
    // False means that at least one field was refused, not that nothing was saved: the country
    // code below is stored in the same call.
    EXPECT_FALSE(dialog.Salveaza());
    EXPECT_TRUE(dialog.isVisible()) << "stays open so the values can be corrected";
    const QString shown = dialog.problemsShown();
    EXPECT_TRUE(shown.contains(QLatin1String("\"Length SMS1\""))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("\"Length SMS2\""))) << shown.toStdString();
    // The refused fields show their earlier values again, while the accepted "+40" is rewritten to
    // the international prefix "0040".
    EXPECT_EQ(edit("Length SMS1")->text(), QStringLiteral("160"));
    EXPECT_EQ(edit("Length SMS2")->text(), QStringLiteral("70"));
    EXPECT_EQ(gateway.countryPrefix(), QStringLiteral("0040"));
    EXPECT_EQ(edit("Country code")->text(), QStringLiteral("0040"));
}

TEST_F(OptionsDialog, ThePasswordFieldNeverShowsTheSecretAndEmptyKeepsIt) {
    box("MessageMail")->setChecked(true);
    dialog.mailPassword().setText(QStringLiteral("s3cret"));
    ASSERT_TRUE(dialog.Salveaza());
    dialog.open();
    EXPECT_TRUE(dialog.mailPassword().text().isEmpty());
    // With the text empty, the placeholder is what tells the operator that a password is stored.
    EXPECT_FALSE(dialog.mailPassword().placeholderText().isEmpty());
    // This save runs with the field empty and must leave "s3cret" in place, so an empty field
    // cannot be used to erase the password.
    ASSERT_TRUE(dialog.Salveaza());
    EXPECT_EQ(gateway.settings().string(QStringLiteral("MessageMail2")), QStringLiteral("s3cret"));
}

TEST_F(OptionsDialog, SslAndImapSwitchBothMailPortsToTheUsualOnes) {
    box("MessageMail")->setChecked(true);
    struct Case {
        bool ssl, imap;
        const char *incoming, *smtp;
    };
    // Each case differs from the one before it in one switch, so each step shows what that switch
    // alone does. From SSL with IMAP, turning SSL off moves the incoming port from 993 to 143 and
    // SMTP from 465 to 25. The mail switch goes on first because click() has no effect on a
    // disabled button.
    for (const Case c : {Case{true, false, "995", "465"}, Case{true, true, "993", "465"},
                         Case{false, true, "143", "25"}, Case{false, false, "110", "25"}}) {
        // A click on whichever switch differs, as the operator makes it.
        if (box("MessageMail10")->isChecked() != c.ssl) box("MessageMail10")->click();
        if (box("MessageMail11")->isChecked() != c.imap) box("MessageMail11")->click();
        EXPECT_EQ(edit("MessageMail5")->text(), QLatin1String(c.incoming)) << c.ssl << c.imap;
        EXPECT_EQ(edit("MessageMail6")->text(), QLatin1String(c.smtp)) << c.ssl << c.imap;
    }
}

TEST_F(OptionsDialog, ResetTouchesTheVisiblePageOnlyAndCancelStoresNothing) {
    edit("Country code")->setText(QStringLiteral("40"));
    ASSERT_TRUE(dialog.Salveaza());
    dialog.open();
    dialog.pages().setCurrentIndex(2);
    box("MessageSocket")->setChecked(true);
    spin("Buffer")->setValue(50);  // on another page
    dialog.pages().setCurrentIndex(2);
    // Resets the page at index 2, so the socket switch goes off while the Buffer edit of 50 on the
    // other page survives.
    dialog.Initializeaza();
    EXPECT_FALSE(box("MessageSocket")->isChecked());
    EXPECT_EQ(spin("Buffer")->value(), 50);
    dialog.Renunta();
    EXPECT_FALSE(dialog.isVisible());
    // Each fallback differs from the expected result (-1 against 100, true against false), so a
    // missing parameter would fail rather than pass as unchanged.
    EXPECT_EQ(gateway.params().GetParam_Integer(QStringLiteral("Buffer"), -1), 100);
    EXPECT_FALSE(gateway.params().GetParam_Boolean(QStringLiteral("MessageSocket"), true));
    dialog.open();
    EXPECT_EQ(spin("Buffer")->value(), 100);
    EXPECT_EQ(edit("Country code")->text(), QStringLiteral("0040"));
}

TEST_F(OptionsDialog, AMissingDeviceSaysSoBesideItsField) {
    auto* device = qobject_cast<QComboBox*>(dialog.control(QStringLiteral("Device GSM1")));
    device->setEditText(home.dir.filePath(QStringLiteral("no-such-tty")));
    EXPECT_FALSE(dialog.deviceAdvice(QStringLiteral("Device GSM1")).text().isEmpty());
    // /dev/null exists on any Unix system, which makes it a path that clears the advice without
    // real hardware.
    device->setEditText(QStringLiteral("/dev/null"));
    EXPECT_TRUE(dialog.deviceAdvice(QStringLiteral("Device GSM1")).text().isEmpty());
}

// The line settings dialog edits a port's settings string as choices; what it
// accepts is stored and applied at once, and the field shows the new string.
TEST_F(OptionsDialog, TheLineSettingsDialogStoresItsChoicesAtOnce) {
    box("Modem GSM1")->setChecked(true);
    auto* pick = dialog.findChild<QPushButton*>(QStringLiteral("Settings GSM1 pick"));
    ASSERT_NE(pick, nullptr);
    EXPECT_TRUE(pick->isEnabled());
    auto* line = dialog.findChild<TPortSettings*>();
    ASSERT_NE(line, nullptr);
    // Sets a combo box by its index, as the dialog stores choices and not texts. A misspelt name
    // gives a null pointer here.
    const auto choose = [&](const char* name, int index) {
        line->findChild<QComboBox*>(QLatin1String(name))->setCurrentIndex(index);
    };
    pick->click();
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->params(), PortParams::fromString(edit("Settings GSM1")->text()));
    // Index 13 of the list is expected to read back as 115200 baud, and index 2 as parity 2, so
    // reordering either list would change what stored choices mean.
    choose("Baud", 13);
    choose("Parity", 2);
    // No Salveaza() follows: accepting must by itself reach the parameter store, the gateway's
    // settings in use and the text of the field, which are checked in turn.
    line->accept();
    const QString stored = gateway.params().GetParam_String(QStringLiteral("Settings GSM1"), {});
    const PortParams p = PortParams::fromString(stored);
    EXPECT_EQ(p.baudRate(), 115200);
    EXPECT_EQ(p.parity, 2);
    EXPECT_EQ(edit("Settings GSM1")->text(), stored);
    EXPECT_EQ(gateway.settings().string(QStringLiteral("Settings GSM1")), stored);

    // Cancelled, nothing changes.
    pick->click();
    // A different baud index is chosen first, so that reject() has a real change to discard.
    choose("Baud", 7);
    line->reject();
    EXPECT_EQ(gateway.params().GetParam_String(QStringLiteral("Settings GSM1"), {}), stored);
    EXPECT_EQ(edit("Settings GSM1")->text(), stored);
    // The button follows its modem's switch.
    box("Modem GSM1")->setChecked(false);
    EXPECT_FALSE(pick->isEnabled());
}

}  // namespace
