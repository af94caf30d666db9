/*
 * Saves options into a running Gateway and checks that each takes effect at once: in the stored
 * parameters, the message limits, the poll timers, the listening servers and the autostart entry.
 * The fixture starts the gateway before a test body and closes it afterwards. Each test hands
 * saveSettings a list of key and value pairs plus a separate password, then compares the returned
 * problems with what was stored and applied. The server tests use real loopback sockets, so some
 * must run the event loop before they look. The serial device test needs no gateway and works on a
 * directory tree of its own.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "TempHome.h"
#include "engine/Gateway.h"
#include "intake/SubmissionText.h"
#include "modem/SerialDevices.h"
#include "settings/Autostart.h"

namespace {

using Values = QList<std::pair<QString, QVariant>>;

// Listening without naming a port makes the system choose an unused one. The probe closes when it
// goes out of scope, which frees the number for the server under test.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The system completes a connection as soon as something listens, even before the server's event
// loop has taken it. True therefore means the port is open, not that the gateway has registered a
// client.
bool accepts(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    return s.waitForConnected(2000);
}

// Keeps the order of the problems, so comparing the result with a list also checks the order in
// which they are reported.
QStringList keysOf(const QList<Gateway::SettingProblem>& problems) {
    QStringList keys;
    for (const auto& p : problems) keys << p.key;
    return keys;
}

// The gateway is built from the paths and database of home, so home must stay declared first:
// members are constructed in this order and destroyed in reverse.
struct OptionsApply : ::testing::Test {
    TempHome home;
    Gateway gateway{home.paths, home.db};
    void SetUp() override { gateway.start(); }
    void TearDown() override { gateway.FormClose({}); }
    // Reads the parameter itself, without the defaults that gateway.settings() fills in. The
    // marker tells a key that was never stored from one stored as an empty string.
    QString stored(const char* key) {
        return gateway.params().GetParam_String(QLatin1String(key), QStringLiteral("<none>"));
    }
};

TEST_F(OptionsApply, ACountryPrefixAndPartLengthsTakeEffectWithoutARestart) {
    gateway.saveSettings({{QStringLiteral("Authentification"), false}}, {});
    const auto destinationOf = [&](const QString& typed) {
        EXPECT_TRUE(
            gateway.submitNow(submission::tagged(typed, {}, {}, QStringLiteral("hi"))).queued);
        // The last row by CNP is taken to be the one just queued, so this relies on CNP growing
        // with each submission.
        const QList<MessageRow> rows = gateway.store().select(QStringLiteral("ORDER BY CNP"));
        return rows.isEmpty() ? QString() : rows.last().c3;
    };
    // Taken before the country code is saved, as the baseline. Without a prefix only the plus sign
    // changes, giving 0040722123456; once the prefix is 0040, the same typed number loses it and
    // gains a leading 0, giving 0722123456.
    const QString before = destinationOf(QStringLiteral("+40722123456"));
    EXPECT_TRUE(gateway
                    .saveSettings({{QStringLiteral("Country code"), QStringLiteral("+40")},
                                   {QStringLiteral("Length SMS"), true},
                                   {QStringLiteral("Length SMS1"), QStringLiteral("150")},
                                   {QStringLiteral("Length SMS2"), QStringLiteral("60")}},
                                  {})
                    .isEmpty());
    // The code is typed as +40 but stored as 0040, the form in which it can be compared with the
    // start of a converted number.
    EXPECT_EQ(stored("Country code"), QStringLiteral("0040"));
    EXPECT_EQ(gateway.countryPrefix(), QStringLiteral("0040"));
    EXPECT_EQ(before, QStringLiteral("0040722123456"));
    EXPECT_EQ(destinationOf(QStringLiteral("+40722123456")), QStringLiteral("0722123456"));
    EXPECT_EQ(gateway.smsLimits().plain, 150);
    EXPECT_EQ(gateway.smsLimits().wide, 60);
}

// A refused value keeps what is stored; everything else in the same save is
// still stored and applied.
TEST_F(OptionsApply, BadLengthsAreRefusedByNameAndTheRestIsSaved) {
    // Three values are bad in different ways: a number out of range, and text where a number
    // belongs, twice. Buffer sits between them to show that a refusal does not end the save.
    const auto problems =
        gateway.saveSettings({{QStringLiteral("Length SMS"), true},
                              {QStringLiteral("Length SMS1"), QStringLiteral("2000")},
                              {QStringLiteral("Length SMS2"), QStringLiteral("abc")},
                              {QStringLiteral("Buffer"), 55},
                              {QStringLiteral("Check SMS"), QStringLiteral("x")}},
                             {});
    EXPECT_EQ(keysOf(problems),
              (QStringList{QStringLiteral("Length SMS1"), QStringLiteral("Length SMS2"),
                           QStringLiteral("Check SMS")}));
    for (const auto& p : problems) EXPECT_FALSE(p.reason.isEmpty()) << p.key.toStdString();
    EXPECT_EQ(stored("Length SMS1"), QStringLiteral("<none>"));
    // Nothing was stored for this key, so the settings view falls back to its default of 70.
    // Likewise the plain limit below stays at 160 although the switch for custom lengths was
    // accepted.
    EXPECT_EQ(gateway.settings().string(QStringLiteral("Length SMS2")), QStringLiteral("70"));
    EXPECT_EQ(gateway.params().GetParam_Integer(QStringLiteral("Buffer"), -1), 55);
    EXPECT_EQ(gateway.smsLimits().plain, 160);
    EXPECT_TRUE(
        gateway.events().lines().join(QLatin1Char('\n')).contains(QLatin1String("Length SMS1")));
}

TEST_F(OptionsApply, AChangedRemotePortReopensItsServerAndPollIntervalsFollow) {
    const quint16 first = freePort();
    gateway.saveSettings({{QStringLiteral("MessageUsers"), true},
                          {QStringLiteral("MessageSocket2"), QString::number(first)},
                          {QStringLiteral("Check SMS"), 120},
                          {QStringLiteral("Check Mail"), 45}},
                         {});
    ASSERT_TRUE(gateway.remoteClients().listening());
    EXPECT_EQ(gateway.remoteClients().port(), first);
    // The options are in seconds and the timers in milliseconds: 120 becomes 120000, and 45
    // becomes 45000.
    EXPECT_EQ(gateway.timers().Timer7.interval(), 120000);
    EXPECT_EQ(gateway.timers().Timer6.interval(), 45000);

    const quint16 second = freePort();
    EXPECT_TRUE(
        gateway.saveSettings({{QStringLiteral("MessageSocket2"), QString::number(second)}}, {})
            .isEmpty());
    EXPECT_EQ(gateway.remoteClients().port(), second);
    EXPECT_TRUE(accepts(second));
    // Opening the new port is not enough; the old one must be closed as well, or clients could
    // still connect where the options no longer say.
    EXPECT_FALSE(accepts(first));
}

// Saving the options must not cut off a submitter in the middle of its text
// when nothing about the submission server changed.
TEST_F(OptionsApply, AnUnchangedSubmissionServerKeepsItsConnections) {
    const quint16 port = freePort();
    ASSERT_TRUE(gateway
                    .saveSettings({{QStringLiteral("MessageSocket"), true},
                                   {QStringLiteral("MessageSocket1"), QString::number(port)}},
                                  {})
                    .isEmpty());
    QTcpSocket submitter;
    submitter.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(submitter.waitForConnected(2000));
    // The client counts as connected before the server has accepted it. Waiting here runs the
    // event loop until the gateway lists the client; otherwise the count after the save would
    // prove nothing.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return gateway.submissionServer().Clients.Count() == 1; }, 2000));
    gateway.saveSettings({{QStringLiteral("Buffer"), 45}}, {});
    // A dropped connection only shows once its events are processed, so give them time to arrive
    // before checking that both ends still hold.
    QTest::qWait(100);
    EXPECT_EQ(gateway.submissionServer().Clients.Count(), 1);
    EXPECT_EQ(submitter.state(), QAbstractSocket::ConnectedState);

    const quint16 other = freePort();
    gateway.saveSettings({{QStringLiteral("MessageSocket1"), QString::number(other)}}, {});
    EXPECT_TRUE(accepts(other));
    // The count covers the old submitter, which the move to another port drops. The probe made by
    // accepts() is not in it, because waitForConnected does not run the event loop that would
    // accept it.
    EXPECT_EQ(gateway.submissionServer().Clients.Count(), 0);
}

TEST_F(OptionsApply, APortInUseIsReportedWithItsSettingWhileTheRestIsSaved) {
    // Holds the port on all addresses for the whole test, so the gateway cannot open it for either
    // server.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any));
    const QString port = QString::number(squatter.serverPort());
    for (const auto& [on, key] : {std::pair{"MessageSocket", "MessageSocket1"},
                                  std::pair{"MessageUsers", "MessageSocket2"}}) {
        SCOPED_TRACE(key);
        const auto problems = gateway.saveSettings(
            {{QLatin1String(on), true}, {QLatin1String(key), port}, {QStringLiteral("Buffer"), 35}},
            {});
        ASSERT_EQ(keysOf(problems), QStringList{QLatin1String(key)});
        EXPECT_TRUE(problems[0].reason.contains(port)) << problems[0].reason.toStdString();
        // Unlike a refused value, a well-formed port that cannot be opened is still stored; only
        // applying it failed.
        EXPECT_EQ(stored(key), port);
        EXPECT_EQ(gateway.params().GetParam_Integer(QStringLiteral("Buffer"), -1), 35);
        EXPECT_TRUE(gateway.events().lines().join(QLatin1Char('\n')).contains(QLatin1String(key)));
        // Switching the server off clears its problem. The second round needs this too, since it
        // expects its own key to be the only one reported.
        gateway.saveSettings({{QLatin1String(on), false}}, {});
        EXPECT_TRUE(gateway.settingProblems().isEmpty());
    }
}

TEST_F(OptionsApply, AnEmptyPasswordKeepsTheStoredOneAndTheSecretIsNeverStoredInClear) {
    gateway.saveSettings({}, QStringLiteral("s3cret"));
    EXPECT_EQ(gateway.settings().string(QStringLiteral("MessageMail2")), QStringLiteral("s3cret"));
    // settings() gives back the readable password, while the raw parameter must hold it in another
    // form.
    EXPECT_FALSE(stored("MessageMail2").contains(QLatin1String("s3cret")));
    // A password among the values (as a careless caller might pass it) changes nothing either.
    gateway.saveSettings({{QStringLiteral("MessageMail2"), QString()},
                          {QStringLiteral("MessageMail1"), QStringLiteral("ana")}},
                         {});
    EXPECT_EQ(gateway.settings().string(QStringLiteral("MessageMail2")), QStringLiteral("s3cret"));
    EXPECT_EQ(gateway.settings().string(QStringLiteral("MessageMail1")), QStringLiteral("ana"));
}

TEST_F(OptionsApply, AMissingDeviceIsReportedWithItsSetting) {
    // A path inside the temporary home that nothing creates, so the device is missing on whatever
    // machine runs the test.
    const QString missing = home.dir.filePath(QStringLiteral("no-such-tty"));
    const auto problems = gateway.saveSettings({{QStringLiteral("MessageSerial"), true},
                                                {QStringLiteral("Device Serial"), missing},
                                                {QStringLiteral("Modem GSM1"), true},
                                                {QStringLiteral("Device GSM1"), missing}},
                                               {});
    EXPECT_EQ(keysOf(problems),
              (QStringList{QStringLiteral("Device Serial"), QStringLiteral("Device GSM1")}));
    for (const auto& p : problems)
        EXPECT_TRUE(p.reason.contains(missing)) << p.reason.toStdString();
    EXPECT_EQ(stored("Device Serial"), missing);
}

TEST_F(OptionsApply, TheAutomaticStartIsAnXdgAutostartEntry) {
    QTemporaryDir config;
    // Sends the autostart entry to a temporary directory instead of the configuration of the user
    // running the tests.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // The path has a space, which needs quotes in an Exec line, and a percent sign, which must be
    // doubled there because a single one starts a field code. So 100% is expected as 100%%.
    gateway.autostartProgram = QStringLiteral("/opt/vel mora/100%/velmora");
    gateway.saveSettings({{QStringLiteral("Automatic"), true}}, {});
    QFile entry(config.filePath(QStringLiteral("autostart/velmora.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.startsWith(QLatin1String("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QLatin1String("\nExec=\"/opt/vel mora/100%%/velmora\"\n")))
        << text.toStdString();
    entry.close();
    gateway.saveSettings({{QStringLiteral("Automatic"), false}}, {});
    EXPECT_FALSE(entry.exists());
    qunsetenv("XDG_CONFIG_HOME");
}

// Stable names first, with the plain name they point at; plain devices that
// have no stable name after, in number order; built-in ports only with hardware.
TEST(SerialDevices, ListsStableNamesThenPlainDevicesWithHardware) {
    QTemporaryDir root;
    QDir dev(root.filePath(QStringLiteral("dev")));
    for (const char* n :
         {"ttyUSB0", "ttyUSB1", "ttyUSB10", "ttyUSB2", "ttyS0", "ttyS1", "tty0", "null"}) {
        // Ordinary files take the place of device nodes, so the listing has to go by name and not
        // by file type.
        QDir().mkpath(dev.path());
        QFile f(dev.filePath(QLatin1String(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(dev.mkpath(QStringLiteral("serial/by-id")));
    const QString stable = dev.filePath(QStringLiteral("serial/by-id/usb-Modem_1234-if00"));
    // The target is relative to the link's own directory: two levels up from serial/by-id is dev,
    // so it resolves to ttyUSB1 there.
    ASSERT_TRUE(QFile::link(QStringLiteral("../../ttyUSB1"), stable));
    // Only ttyS0 gets a driver directory, which is what marks a built-in port as having hardware.
    // ttyS1 has none and must be left out.
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("sys/class/tty/ttyS0/device/driver"))));

    QStringList seen;
    for (const auto& d : serial_devices::list(dev.path(), root.filePath(QStringLiteral("sys"))))
        seen << d.path + QLatin1Char('|') + d.plain;
    const QString p = dev.path() + QLatin1Char('/');
    // ttyUSB1 appears once, under its stable name, and not again among the plain devices. ttyUSB2
    // comes before ttyUSB10, which sorting by text would reverse, and tty0 and null are not
    // listed.
    EXPECT_EQ(
        seen,
        (QStringList{stable + QStringLiteral("|ttyUSB1"), p + QStringLiteral("ttyS0|ttyS0"),
                     p + QStringLiteral("ttyUSB0|ttyUSB0"), p + QStringLiteral("ttyUSB2|ttyUSB2"),
                     p + QStringLiteral("ttyUSB10|ttyUSB10")}));
    EXPECT_EQ(serial_devices::access(p + QStringLiteral("ttyUSB0")),
              serial_devices::Access::Usable);
    EXPECT_EQ(serial_devices::access(p + QStringLiteral("ttyUSB9")),
              serial_devices::Access::Missing);
}

}  // namespace
