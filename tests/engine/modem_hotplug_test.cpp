#include <grp.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "ModemSimulator.h"
#include "TempHome.h"
#include "engine/Gateway.h"

namespace {

// The gateway with modem 1 on the simulated modem, configured by a stable name:
// a link in a folder that stands in for /dev/serial/by-id, which the simulated
// modem moves to its new device path when it is plugged back in.
struct ModemHotplug : ::testing::Test {
    TempHome home;
    QTemporaryDir byId;
    QString link;
    ModemSimulator sim;
    std::unique_ptr<Gateway> gateway;

    void SetUp() override {
        ASSERT_TRUE(byId.isValid());
        link = byId.filePath(QStringLiteral("usb-Velmora_Sim_Modem_0001-if00-port0"));
        ASSERT_TRUE(sim.setLink(link));
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        gateway = std::make_unique<Gateway>(home.paths, home.db);
        ParamStore& p = gateway->params();
        ASSERT_TRUE(p.SetParam_Boolean(QStringLiteral("Modem GSM1"), true));
        ASSERT_TRUE(p.SetParam_String(QStringLiteral("Device GSM1"), link));
    }
    void TearDown() override {
        if (gateway) gateway->FormClose({});
    }

    QString queue(const QString& text) {
        MessageRow row = gateway->store().append();
        row.c3 = QStringLiteral("0722123456");
        row.c6 = QStringLiteral("dispatch");
        row.c8 = text;
        row.c7n = state::SmsQueued;
        EXPECT_TRUE(gateway->store().post(row));
        gateway->wakeSendLoops(true);
        return row.cnp;
    }
    MessageRow row(const QString& key) { return gateway->store().find(key).value_or(MessageRow{}); }
    bool sent(const QString& key) { return row(key).c7n == state::SmsSent; }
    // How often the modem took this text.
    int copies(const QString& key) {
        const QString text = row(key).c8;
        int n = 0;
        for (const SentMessage& m : sim.sent()) n += m.text == text;
        return n;
    }
    QString t(const char* id) {
        const QString text = gateway->messageTexts().text(QLatin1String(id));
        EXPECT_FALSE(text.isEmpty()) << id;  // an empty text would match any line
        return text;
    }
    QStringList linesWith(const char* id) { return gateway->events().lines().filter(t(id)); }
    struct Way {
        bool watched;    // the link's folder is watched
        bool closeLine;  // "Close GSM line": the port is closed between messages
    };
    void pluggedBackUnderAnotherNode(Way way);
};

// Sending, the modem pulled out, a row queued meanwhile, the modem back under
// another device node: the operator hears once that it went and once that it is
// back, no row lost a try, and every row went out exactly once, without a
// restart.
void ModemHotplug::pluggedBackUnderAnotherNode(Way way) {
    gateway->reconnect(1).watchFolders = way.watched;
    ASSERT_TRUE(
        gateway->params().SetParam_Boolean(QStringLiteral("Close GSM line"), way.closeLine));
    gateway->start();
    const QString first = queue(QStringLiteral("Before"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(first); }, 20000));

    gateway->events().clear();
    const QString before = sim.devicePath();
    sim.vanish();
    // An open port hears the hang-up; a closed one finds the device gone when
    // the next message opens it.
    const QString during = queue(QStringLiteral("During"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !linesWith("ID0810").isEmpty(); }, 5000));
    // Several tries go by while nothing is there.
    QTest::qWait(3 * ModemReconnect::kRetryMs);
    EXPECT_EQ(row(during).c7n, state::SmsQueued);
    EXPECT_EQ(row(during).c9, 0);
    EXPECT_EQ(gateway->events().lines().size(), 1)
        << gateway->events().lines().join(QLatin1Char('\n')).toStdString();

    const qsizetype heard = sim.commands().size();
    ASSERT_TRUE(sim.plugBack());
    EXPECT_NE(sim.devicePath(), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(during); }, 20000));
    const QString after = queue(QStringLiteral("After"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(after); }, 20000));

    const QStringList back = linesWith("ID0811");
    ASSERT_EQ(back.size(), 1);
    // Which name it was found by, and which node that names now.
    EXPECT_TRUE(back[0].contains(link)) << back[0].toStdString();
    EXPECT_TRUE(back[0].contains(sim.devicePath())) << back[0].toStdString();
    EXPECT_EQ(linesWith("ID0810").size(), 1);
    // Nothing else about the modem than the outage and the two sends.
    EXPECT_EQ(gateway->events().lines().size(), 4)
        << gateway->events().lines().join(QLatin1Char('\n')).toStdString();
    for (const QString& key : {first, during, after}) {
        EXPECT_EQ(copies(key), 1) << row(key).c8.toStdString();
        EXPECT_EQ(row(key).c9, 0);
    }
    // A modem met anew gets its whole set-up again.
    const QStringList since = sim.commands().mid(heard);
    EXPECT_FALSE(since.filter(QStringLiteral("AT+CMGF=1")).isEmpty())
        << since.join(u' ').toStdString();
    EXPECT_FALSE(since.filter(QStringLiteral("AT+CNMI=")).isEmpty());
    EXPECT_EQ(gateway->modem(1).isOpen(), !way.closeLine);
}

TEST_F(ModemHotplug, PluggedBackUnderAnotherNodeItIsFoundByItsFolderChanging) {
    pluggedBackUnderAnotherNode({.watched = true, .closeLine = false});
}

// Where the folder cannot be watched, the tries every few seconds find it.
TEST_F(ModemHotplug, PluggedBackUnderAnotherNodeItIsFoundByTheTimerAlone) {
    pluggedBackUnderAnotherNode({.watched = false, .closeLine = false});
}

// Pulled out while its port was closed between messages: the next message
// finds it gone; once back, the port is closed again after use.
TEST_F(ModemHotplug, PulledOutWhileItsPortWasClosedItIsFoundGoneAndBack) {
    pluggedBackUnderAnotherNode({.watched = true, .closeLine = true});
}

// Pulled out in the middle of a message's dialogue: before its text went out
// the row costs no try and goes once when the modem is back; after, the modem
// may have sent it, so it goes once more, noted, as after any text whose fate
// the modem never told.
TEST_F(ModemHotplug, AModemPulledOutMidDialogueKeepsTheRulesOfATextOnItsWay) {
    gateway->start();
    const QString warmUp = queue(QStringLiteral("Warm-up"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(warmUp); }, 20000));
    const struct {
        const char* name;
        const char* command;  // pulled out when the modem hears this; else once it took the text
        int tries, copies;
        const char* note;  // empty: none
    } cases[] = {
        {"asking for the prompt", "AT+CMGS=", 0, 1, nullptr},
        {"after the text went out", nullptr, 1, 2, "ID0560"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gateway->events().clear();
        bool armed = true;
        const auto pullOut = [&] {
            if (!std::exchange(armed, false)) return;
            sim.vanish();
            QTimer::singleShot(1000, &sim, [this] { ASSERT_TRUE(sim.plugBack()); });
        };
        const QMetaObject::Connection pull =
            c.command ? QObject::connect(&sim, &ModemSimulator::commandReceived, &sim,
                                         [&](const QString& line) {
                                             if (line.startsWith(QLatin1String(c.command)))
                                                 pullOut();
                                         })
                      : QObject::connect(&sim, &ModemSimulator::messageSent, &sim, pullOut);
        const QString key = queue(QString::fromLatin1(c.name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent(key); }, 30000));
        QObject::disconnect(pull);
        EXPECT_FALSE(armed);
        EXPECT_EQ(row(key).c9, c.tries);
        EXPECT_EQ(copies(key), c.copies);
        EXPECT_EQ(row(key).c5, c.note ? t(c.note) : QString());
        EXPECT_EQ(linesWith("ID0810").size(), 1);
        EXPECT_EQ(linesWith("ID0811").size(), 1);
        EXPECT_TRUE(linesWith("ID0197").isEmpty());
    }
}

// A device that is back but refuses this user: the operator is told once, with
// the group to join, however many tries go by; once the user may open it, it is
// back. Tests run as root, whom no device refuses, so the check is the one
// thing played here; the group is the device's own.
TEST_F(ModemHotplug, ADeviceThatRefusesTheUserNamesItsGroupOnce) {
    const group* dialout = ::getgrnam("dialout");
    if (dialout == nullptr) GTEST_SKIP() << "no group dialout on this machine";
    ModemReconnect& reconnect = gateway->reconnect(1);
    reconnect.retryMs = 200;
    bool refused = true;
    reconnect.access = [&](const QString& path) {
        return refused ? serial_devices::Access::Denied : serial_devices::access(path);
    };
    gateway->start();
    const QString first = queue(QStringLiteral("Before"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(first); }, 20000));

    gateway->events().clear();
    ASSERT_TRUE(sim.plugBack());
    ASSERT_EQ(::chown(QFile::encodeName(sim.devicePath()).constData(), uid_t(-1), dialout->gr_gid),
              0);
    QTest::qWait(ModemReconnect::kSettleMs + 10 * reconnect.retryMs);
    const QStringList told = linesWith("ID0812");
    ASSERT_EQ(told.size(), 1) << gateway->events().lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told[0].contains(link)) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("sudo usermod -aG dialout")))
        << told[0].toStdString();
    EXPECT_TRUE(linesWith("ID0811").isEmpty());

    refused = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !linesWith("ID0811").isEmpty(); }, 5000));
    const QString next = queue(QStringLiteral("After"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(next); }, 20000));
    EXPECT_EQ(linesWith("ID0810").size(), 1);
    EXPECT_EQ(linesWith("ID0812").size(), 1);
}

}  // namespace
