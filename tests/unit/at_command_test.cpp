/*
 * Checks that a destination is validated before it becomes part of a modem command, by comparing
 * both the verdict and the bytes built for each case.
 */
#include <gtest/gtest.h>

#include "modem/AtCommands.h"

using at_command::Destination;

TEST(AtCommand, OnlyACheckedDestinationReachesTheSubmitCommand) {
    // Surrounding spaces are trimmed, and 20 characters is the longest accepted value. Fifty zeros
    // with a command behind them count as NotAPhoneNumber, not TooLong, so the characters decide
    // before the length. That literal is split after \x1a because the A of ATD would otherwise be
    // read as another hex digit.
    const struct {
        QString destination;
        Destination check;
        QByteArray command;
    } cases[] = {
        {QStringLiteral("0722123456"), Destination::Valid, "AT+CMGS=\"0722123456\"\r"},
        {QStringLiteral(" 0722123456 "), Destination::Valid, "AT+CMGS=\"0722123456\"\r"},
        {QStringLiteral("*100#"), Destination::Valid, "AT+CMGS=\"*100#\"\r"},
        {QString(20, QLatin1Char('9')), Destination::Valid,
         "AT+CMGS=\"" + QByteArray(20, '9') + "\"\r"},
        {QString(21, QLatin1Char('9')), Destination::TooLong, ""},
        // The checks of the whole value: a long run of digits once hid what followed it.
        {QString(50, QLatin1Char('0')) + QStringLiteral("\",145\x1a"
                                                        "ATD0900999888;"),
         Destination::NotAPhoneNumber, ""},
        {QStringLiteral("0722\"\rATD1;"), Destination::NotAPhoneNumber, ""},
        {QStringLiteral("+40722123456"), Destination::NotAPhoneNumber, ""},
        {QString(), Destination::NotAPhoneNumber, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(at_command::checkDestination(c.destination), c.check)
            << c.destination.toStdString();
        EXPECT_EQ(at_command::submit(c.destination), c.command) << c.destination.toStdString();
    }
}
