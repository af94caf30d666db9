/*
 * Checks the two ends of talking to a modem: the settings string that describes the serial port,
 * and the reading of what the modem answers. PortParams turns a fixed-width string into values and
 * back, and devicePath makes a device name from the port number. On the answer side, classify
 * decides whether a line ends a reply, after picks a value out of a finished reply, and
 * DurataAsteptare sets how long to wait for one.
 */
#include <gtest/gtest.h>

#include "modem/AtResponse.h"
#include "settings/PortParams.h"

TEST(PortSettings, StringsSetEveryParameterAndBuildBackTheSameString) {
    // Read by position: four digits of port (0003), two of baud rate index (13, which is 115200),
    // then one character for each other setting, 17 in all.
    const PortParams p = PortParams::fromString(QStringLiteral("00031340011000000"));
    EXPECT_EQ(p.port, 3);
    EXPECT_EQ(p.baudRate(), 115200);
    EXPECT_EQ(p.dataBitsIndex, 4);
    EXPECT_EQ(p.parity, 0);
    EXPECT_EQ(p.stopBits, 0);
    EXPECT_EQ(p.dtr, 1);
    EXPECT_EQ(p.rts, 1);
    EXPECT_FALSE(p.dsrSensitivity || p.ctsOutFlow || p.xonXoffIn || p.xonXoffOut);
    EXPECT_EQ(p.toString(), QStringLiteral("00031340011000000"));

    // The numeric positions must survive with digits other than 0 and 1.
    for (const char* s : {"00010740011000000", "12341523421111111", "00000000000101010"})
        EXPECT_EQ(PortParams::fromString(QLatin1String(s)).toString(), QLatin1String(s)) << s;
}

TEST(PortSettings, PositionsThatAreNotNumbersTakeTheirFallbacks) {
    struct Case {
        const char* text;
        PortParams expected;
    };
    // Built from the same string with 07 where the case has XX, so only the baud rate fallback is
    // under test.
    PortParams xxBaud = PortParams::fromString(QStringLiteral("00010740011000000"));
    PortParams shortString;  // numeric positions fall back, flags off
    shortString.port = 12;
    PortParams flagsOnlyForOne = PortParams::fromString(QStringLiteral("00010740011000000"));
    flagsOnlyForOne.dsrSensitivity = true;
    const Case cases[] = {
        {"0001XX40011000000", xxBaud},  // 9600, the fallback index
        {"0012", shortString},
        {"00010740011120000", flagsOnlyForOne},  // "2" is not "1": off
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortParams::fromString(QLatin1String(c.text)), c.expected) << c.text;
    EXPECT_EQ(PortParams::fromString(QStringLiteral("0001XX40011000000")).baudRate(), 9600);
    // The minus sign must not yield a negative port.
    EXPECT_EQ(PortParams::fromString(QStringLiteral("-001074001100000")).port, 1);
    PortParams out;
    // A fifth digit would push every later position along, so the whole default string is written
    // instead.
    out.port = 12345;  // cannot be written in four digits
    EXPECT_EQ(out.toString(), QLatin1String(PortParams::kDefault));
}

TEST(PortSettings, DeviceSettingIsAPathOrAPatternForThePortNumber) {
    // Only a setting with %d uses the port number; a plain path ignores it. Port 0 is a valid
    // number.
    EXPECT_EQ(devicePath(QStringLiteral("/dev/ttyUSB%d"), 0), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(devicePath(QStringLiteral("/dev/ttyUSB%d"), 3), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(devicePath(QStringLiteral("/dev/pts/7"), 3), QStringLiteral("/dev/pts/7"));
}

TEST(AtResponse, AResultIsAWholeLineThatIsExactlyItsCode) {
    using at_response::LineKind;
    // Message texts and echoed commands can contain "OK" or "ERROR", so finding the code somewhere
    // in a line is not enough: "TOKEN" and "+CMGS: 5 OK" must not end a reply.
    const std::pair<const char*, LineKind> cases[] = {
        {"OK", LineKind::Ok},
        {" OK ", LineKind::Ok},  // padding around the code
        {"ERROR", LineKind::Error},
        {"+CMS ERROR: 38", LineKind::CmsError},
        {"+CME ERROR: 10", LineKind::CmeError},
        {"+CMTI: \"SM\",3", LineKind::Indication},
        {"+CDSI: \"SM\",4", LineKind::Indication},
        {"TOKEN", LineKind::Other},
        {"OKAY", LineKind::Other},
        {"NOT OK", LineKind::Other},
        {"ERRORS", LineKind::Other},
        {"+CMGS: 5 OK", LineKind::Other},
        {"AT+CMGF=1", LineKind::Other},
        {"+CMGL: 1,\"REC UNREAD\"", LineKind::Other},
    };
    for (const auto& [line, kind] : cases)
        EXPECT_EQ(at_response::classify(QString::fromLatin1(line)), kind) << line;
    EXPECT_TRUE(at_response::isPrompt(u"> "));
    EXPECT_FALSE(at_response::isPrompt(u"+CMGS"));
}

TEST(AtResponse, TheReferenceAndTheErrorNumberAreReadFromTheirLines) {
    // The members are how the reply ended, the lines before the end, and the final line itself.
    const AtReply sent{AtReply::End::Ok, {QStringLiteral("+CMGS: 57 ")}, QStringLiteral("OK")};
    EXPECT_EQ(sent.after(QLatin1String("+CMGS:")), QStringLiteral("57"));
    const AtReply refused{AtReply::End::CmsError, {}, QStringLiteral("+CMS ERROR: 38")};
    // There are no lines in between here, so the number has to come from the final line.
    EXPECT_EQ(refused.after(QLatin1String("+CMS ERROR:")), QStringLiteral("38"));
    EXPECT_FALSE(refused.after(QLatin1String("+CMGS:")).has_value());
}

TEST(AtResponse, LongerBodiesGetLongerWaits) {
    const auto plain = [](int n) { return QString(n, QLatin1Char('a')); };
    const auto wide = [](int n) { return QString(n, QChar(0x0103)); };  // ă
    // Two messages' worth, 320 plain or 140 wide characters, waits 20 seconds, and each further
    // 160 or 70 begun adds 10. So 321 plain characters wait 30 seconds and 801 wait 60.
    const std::pair<QString, int> cases[] = {
        {plain(0), 20000},   {plain(320), 20000}, {plain(321), 30000}, {plain(481), 40000},
        {plain(641), 50000}, {plain(801), 60000}, {wide(140), 20000},  {wide(141), 30000},
        {wide(211), 40000},  {wide(281), 50000},  {wide(351), 60000},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(DurataAsteptare(text), ms) << text.size();
    // Tabs and line feeds count: the length is that of the text as given.
    EXPECT_EQ(DurataAsteptare(plain(300) + QString(21, QLatin1Char('\n'))), 30000);
}
