#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include "StoreRig.h"
#include "app/TEditeaza.h"

namespace {

struct EditDialogTest : StoreRig {
    QueueCommands commands{store, texts};
    std::unique_ptr<TEditeaza> dialog;

    void SetUp() override {
        loadTexts();
        dialog = std::make_unique<TEditeaza>(commands, texts);
        dialog->applyLanguage(translator);
        dialog->showError = [](const QString&) {};
    }
    MessageRow row(int c7n, const QString& dest, const QString& text) {
        MessageRow r = store.append();
        r.c7n = c7n;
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

    ASSERT_TRUE(dialog->edit(*store.find(mail.cnp)));
    dialog->destinationBox()->setText(QStringLiteral("ion@example.test"));
    dialog->EditeazaClick();
    const MessageRow after = *store.find(mail.cnp);
    EXPECT_EQ(after.c7n, state::MailQueued);
    EXPECT_EQ(after.c3, QStringLiteral("ion@example.test"));
    EXPECT_EQ(after.c9, 0);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(EditDialogTest, LineBreaksShowAsLinesAndAreStoredAsCarriageReturns) {
    const MessageRow sms =
        row(state::SmsFailed, QStringLiteral("0722"), QStringLiteral("one\r\ntwo\tthree"));
    ASSERT_TRUE(dialog->edit(sms));
    EXPECT_EQ(dialog->textBox()->toPlainText(), QStringLiteral("one\ntwothree"));
    EXPECT_EQ(dialog->lengthLine(),
              texts.text(QStringLiteral("ID0416")) + QStringLiteral(" 11 / 160"));
    dialog->textBox()->setPlainText(QStringLiteral("first\nsecond"));
    dialog->EditeazaClick();
    EXPECT_EQ(store.find(sms.cnp)->c8, QStringLiteral("first\rsecond"));
    EXPECT_EQ(store.find(sms.cnp)->c7n, state::SmsQueued);
}

TEST_F(EditDialogTest, BadInputKeepsTheDialogOpenWithTheRightMessage) {
    const MessageRow sms = row(state::SmsQueued, QStringLiteral("0722"), QStringLiteral("hello"));
    ASSERT_TRUE(dialog->edit(sms));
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
    EXPECT_EQ(store.find(sms.cnp)->c7n, state::SmsQueued);
    EXPECT_FALSE(dialog->edit(row(state::SmsSent, QStringLiteral("0722"), QStringLiteral("x"))));
}

}  // namespace
