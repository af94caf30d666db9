/*
 * Checks the copies made of received messages: a text file in a folder chosen by date, and the
 * address that a mail copy goes to. Files are written below a temporary folder and read back as
 * bytes; addresses come from a table of texts, where an empty result means no recipient.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "StoreRig.h"
#include "mail/SmtpConnection.h"
#include "modem/ReceivedCopies.h"
#include "settings/CurrentSettings.h"

namespace {

TEST(ReceivedCopies, TheFileGoesToTheDayFolderInUtf16WithItsNumberCutToDigits) {
    QTemporaryDir folder;
    const QDateTime at(QDate(2012, 10, 5), QTime(10, 15, 30));
    ASSERT_TRUE(ReceivedCopies::writeFile(folder.path(), at, 3, QStringLiteral("0700000001"),
                                          QStringLiteral("Ţară\rsecond line")));
    // The time 10:15:30 and the number 3 give 101530(3). The month folder is spelled this way on
    // disk, so the path must match it.
    QFile file(
        folder.filePath(QStringLiteral("Year_2012/Octomber/Day_05/101530(3)_Tel0700000001.sms")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Skips the two bytes of the little-endian byte order mark and halves the rest into 16-bit
    // units.
    const QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // The lone CR became CR LF, and a line end was added after the last line.
    EXPECT_EQ(text, QStringLiteral("Ţară\r\nsecond line\r\n"));

    // Whatever the network calls a number, the file stays in its day folder.
    ASSERT_TRUE(ReceivedCopies::writeFile(folder.path(), at, 4, QStringLiteral("../../+40 7/x"),
                                          QStringLiteral("x")));
    // Only the plus sign and digits are kept: "../../+40 7/x" becomes +407, with no separator left
    // to climb out by.
    EXPECT_TRUE(QFile::exists(
        folder.filePath(QStringLiteral("Year_2012/Octomber/Day_05/101530(4)_Tel+407.sms"))));
}

struct MailRecipientTest : StoreRig {
    CurrentSettings settings;
    SmtpConnection mail{QStringLiteral("Mailw")};
    ModemEvents modemEvents{translator, texts, events};
    ReceivedCopies copies{settings, texts, mail, modemEvents};
};

TEST_F(MailRecipientTest, TheMailCopyGoesOnlyToAnAddressThatPassesTheCheck) {
    settings.set(QStringLiteral("MessageMail7"), QStringLiteral("ops@example.org"));
    // A valid address in angle brackets wins whatever sendAll says. MessageMail7 serves only texts
    // without one, and only while sendAll is off. Brackets that fail the check give no recipient,
    // not the fallback; a line break let through inside them could start an SMTP command of its
    // own.
    const struct {
        const char* text;
        bool sendAll;
        const char* to;
    } cases[] = {
        {"<desk@example.org> call back", false, "desk@example.org"},
        {"<desk@example.org> call back", true, "desk@example.org"},
        {"no address", false, "ops@example.org"},
        {"no address", true, ""},
        {"<x@y.org>\r\nRCPT TO:<z@w.org>", false, "x@y.org"},
        {"<evil@x.org\r\nRCPT TO:z@w.org> hi", false, ""},
        {"<not an address> hi", false, ""},
    };
    for (const auto& c : cases) {
        settings.set(QStringLiteral("Send all messages"), c.sendAll);
        EXPECT_EQ(copies.mailRecipient(QString::fromLatin1(c.text)), QLatin1String(c.to)) << c.text;
    }
}

}  // namespace
