#include <gtest/gtest.h>

#include "modem/AtResponse.h"
#include "modem/PortSettings.h"

TEST(PortSettings, StringsSetEveryParameterAndBuildBackTheSameString) {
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

    for (const char* s : {"00010740011000000", "12341523421111111", "00000000000101010"})
        EXPECT_EQ(PortParams::fromString(QLatin1String(s)).toString(), QLatin1String(s)) << s;
}

TEST(PortSettings, PositionsThatAreNotNumbersTakeTheirFallbacks) {
    struct Case {
        const char* text;
        PortParams expected;
    };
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
    EXPECT_EQ(PortParams::fromString(QStringLiteral("-001074001100000")).port, 1);
    PortParams out;
    out.port = 12345;  // cannot be written in four digits
    EXPECT_EQ(out.toString(), QLatin1String(PortParams::kDefault));
}

TEST(PortSettings, DeviceSettingIsAPathOrAPatternForThePortNumber) {
    EXPECT_EQ(devicePath(QStringLiteral("/dev/ttyUSB%d"), 0), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(devicePath(QStringLiteral("/dev/ttyUSB%d"), 3), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(devicePath(QStringLiteral("/dev/pts/7"), 3), QStringLiteral("/dev/pts/7"));
}

TEST(AtResponse, OnlyFinalResultsRightAfterALineBreakEndAWait) {
    const std::pair<const char*, bool> cases[] = {
        {"\r\nOK\r\n", true},
        {"\r\nERROR\r\n", true},
        {"\r\n+CMS ERROR: 38\r\n", true},
        {"\r\n+CMS ERROR: 3", false},  // its number is still arriving
        {"\rOK", true},
        {"\r\n+CME ERROR: 10\r\n", false},
        {"AT+CMGF=1", false},
        {"BLOCKED", false},
        {"+CMGS: 5 OK", false},  // not after a line break
        {"", false},
    };
    for (const auto& [text, final] : cases)
        EXPECT_EQ(at_response::hasFinalResult(QString::fromLatin1(text)), final) << text;
    EXPECT_TRUE(at_response::hasPrompt(u"\r\n> "));
    EXPECT_TRUE(at_response::hasNewMessageIndication(u"\r\n+CMTI: \"SM\",3\r\n"));
    EXPECT_TRUE(at_response::hasNewMessageIndication(u"\r\n+CDSI: \"SM\",4\r\n"));
    EXPECT_FALSE(at_response::hasNewMessageIndication(u"\r\n+CMGL: 1\r\n"));
}

TEST(AtResponse, LongerBodiesGetLongerWaits) {
    const auto plain = [](int n) { return QString(n, QLatin1Char('a')); };
    const auto wide = [](int n) { return QString(n, QChar(0x0103)); };  // ă
    const std::pair<QString, int> cases[] = {
        {plain(0), 20000},   {plain(320), 20000}, {plain(321), 30000}, {plain(481), 40000},
        {plain(641), 50000}, {plain(801), 60000}, {wide(140), 20000},  {wide(141), 30000},
        {wide(211), 40000},  {wide(281), 50000},  {wide(351), 60000},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(DurataAsteptare(text), ms) << text.size();
    // Tabs and line feeds count: the length is that of the text as given.
    EXPECT_EQ(DurataAsteptare(plain(300) + QString(21, QLatin1Char('\n'))), 30000);
}
