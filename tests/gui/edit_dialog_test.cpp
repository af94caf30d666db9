/*
 * Takes message rows of a real store through the edit dialog and checks what is stored afterwards.
 * Opening a row puts it into an editing state, reject() gives back the state it had, and an
 * accepted EditeazaClick() writes the new fields and queues the row. A refused click leaves the
 * row in its editing state and the dialog usable for another try. Results are read back from the
 * store by cnp, or from lastError().
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include "StoreRig.h"
#include "app/TEditeaza.h"

namespace {

struct EditDialogTest : StoreRig {
    // The dialog is declared after the commands it works with, so it is destroyed before them.
    QueueCommands commands{store, texts};
    std::unique_ptr<TEditeaza> dialog;

    void SetUp() override {
        loadTexts();
        dialog = std::make_unique<TEditeaza>(commands, texts);
        dialog->applyLanguage(translator);
        // Error display is replaced by a function that does nothing; the tests read the message
        // from lastError() instead.
        dialog->showError = [](const QString&) {};
    }
    MessageRow row(int c7n, const QString& dest, const QString& text) {
        MessageRow r = store.append();
        r.c7n = c7n;
        // The marker text in c7 and the non-zero c9 make it visible whether the dialog restores
        // the one and resets the other.
        r.c7 = QStringLiteral("state before");
        r.c3 = dest;
        r.c8 = text;
        r.c9 = 3;
        EXPECT_TRUE(store.post(r));
        return r;
    }
};

TEST_F(EditDialogTest, CancellingPutsAMailRowBackAndEditingQueuesIt) {
    const MessageRow mail =
        row(state::MailFailed, QStringLiteral("ana@example.test"), QStringLiteral("body"));
    ASSERT_TRUE(dialog->edit(mail));
    EXPECT_EQ(store.find(mail.cnp)->c7n, state::MailEditing);
    dialog->reject();  // "Renunţă"
    EXPECT_EQ(store.find(mail.cnp)->c7n, state::MailFailed);
    EXPECT_EQ(store.find(mail.cnp)->c7, QStringLiteral("state before"));

    // The row is read again from the store, since the local copy was taken before the first edit
    // and does not follow later changes.
    ASSERT_TRUE(dialog->edit(*store.find(mail.cnp)));
    dialog->destinationBox()->setText(QStringLiteral("ion@example.test"));
    dialog->EditeazaClick();
    const MessageRow after = *store.find(mail.cnp);
    EXPECT_EQ(after.c7n, state::MailQueued);
    EXPECT_EQ(after.c3, QStringLiteral("ion@example.test"));
    // Queuing the row again sets c9 from the 3 given by row() back to 0.
    EXPECT_EQ(after.c9, 0);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(EditDialogTest, LineBreaksShowAsLinesAndAreStoredAsCarriageReturns) {
    const MessageRow sms =
        row(state::SmsFailed, QStringLiteral("0722"), QStringLiteral("one\r\ntwo\tthree"));
    ASSERT_TRUE(dialog->edit(sms));
    // The pair "\r\n" becomes a single line break and the TAB is dropped, which leaves 3 + 1 + 3 +
    // 5 = 12 characters.
    EXPECT_EQ(dialog->textBox()->toPlainText(), QStringLiteral("one\ntwothree"));
    // Stored and sent as "one\rtwothree": the line break counts.
    EXPECT_EQ(dialog->lengthLine(),
              texts.text(QStringLiteral("ID0416")) + QStringLiteral(" 12 / 160"));
    dialog->textBox()->setPlainText(QStringLiteral("first\nsecond"));
    dialog->EditeazaClick();
    // The editor's "\n" is written to the store as "\r".
    EXPECT_EQ(store.find(sms.cnp)->c8, QStringLiteral("first\rsecond"));
    EXPECT_EQ(store.find(sms.cnp)->c7n, state::SmsQueued);
}

TEST_F(EditDialogTest, AMultiLineTextAtTheLimitFitsAndGoesOutWhole) {
    const MessageRow sms = row(state::SmsFailed, QStringLiteral("0722"), QStringLiteral("x"));
    ASSERT_TRUE(dialog->edit(sms));
    // 158 letters on three lines: with its two line breaks, exactly one part.
    const QString atLimit =
        QStringList{QString(52, QLatin1Char('a')), QString(53, QLatin1Char('b')),
                    QString(53, QLatin1Char('c'))}
            .join(QLatin1Char('\n'));
    const QString id0416 = texts.text(QStringLiteral("ID0416"));

    // 52 + 53 + 53 letters and two line breaks make 160; one more letter makes 161 and must be
    // refused.
    dialog->textBox()->setPlainText(atLimit + QLatin1Char('c'));
    EXPECT_EQ(dialog->lengthLine(), id0416 + QStringLiteral(" 161 / 160"));
    dialog->EditeazaClick();
    EXPECT_EQ(dialog->lastError(), texts.text(QStringLiteral("ID0418")));
    EXPECT_EQ(store.find(sms.cnp)->c7n, state::SmsEditing);

    // The refused text is replaced in the same open dialog, without another call of edit().
    dialog->textBox()->setPlainText(atLimit);
    EXPECT_EQ(dialog->lengthLine(), id0416 + QStringLiteral(" 160 / 160"));
    dialog->EditeazaClick();
    const MessageRow after = *store.find(sms.cnp);
    ASSERT_EQ(after.c7n, state::SmsQueued);
    EXPECT_EQ(after.c8.size(), 160);
    EXPECT_EQ(after.c8.count(QLatin1Char('\r')), 2);
    // Nothing of it is cut on the way to the modem: 160 codes and the closing Ctrl-Z.
    EXPECT_EQ(prepareSubmission(after.c8, 0, false, SmsLimits{}).body.size(), 161);
}

TEST_F(EditDialogTest, BadInputKeepsTheDialogOpenWithTheRightMessage) {
    const MessageRow sms = row(state::SmsQueued, QStringLiteral("0722"), QStringLiteral("hello"));
    ASSERT_TRUE(dialog->edit(sms));
    // Each case breaks one rule: a text one character over the limit, no destination, no text.
    const std::tuple<QString, QString, const char*> cases[] = {
        {QStringLiteral("0722"), QString(161, QLatin1Char('a')), "ID0418"},
        {QString(), QStringLiteral("text"), "ID0125"},
        {QStringLiteral("0722"), QString(), "ID0126"},
    };
    for (const auto& [dest, text, error] : cases) {
        dialog->destinationBox()->setText(dest);
        dialog->textBox()->setPlainText(text);
        dialog->EditeazaClick();
        EXPECT_EQ(dialog->lastError(), texts.text(QLatin1String(error))) << error;
        EXPECT_EQ(store.find(sms.cnp)->c7n, state::SmsEditing) << error;
    }
    dialog->reject();
    // After three refusals, cancelling still gives back the state from before the edit, not the
    // editing state.
    EXPECT_EQ(store.find(sms.cnp)->c7n, state::SmsQueued);
    // A message already sent cannot be opened for editing, so edit() returns false.
    EXPECT_FALSE(dialog->edit(row(state::SmsSent, QStringLiteral("0722"), QStringLiteral("x"))));
}

}  // namespace
