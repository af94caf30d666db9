/*
 * Follows a modem's message listing from its raw lines to usable values. ReadSMSParam rewrites a
 * header as numbered fields, substr fetches one of them by number, and listingEntries joins each
 * header with the text lines below it. The remaining tests cover what is then done with the
 * values: time stamps, phone numbers, encoded texts and mail addresses.
 */
#include <gtest/gtest.h>

#include "modem/ListingParser.h"
#include "modem/ReceiveLoop.h"
#include "sms/SmsAddress.h"

TEST(Listing, HeadersBecomeTaggedFieldLists) {
    // Field n stands between the markers [n] and [n+1], so a closing marker follows the last
    // field. Quotes are dropped and a comma inside them does not split, which keeps date and time
    // together in one field.
    const std::pair<const char*, const char*> cases[] = {
        {"+CMGL: 1,\"REC UNREAD\",\"+40700000001\",,\"21/05/12,10:15:30+12\"",
         "[1]1[2]REC UNREAD[3]+40700000001[4][5]21/05/12,10:15:30+12[6]"},
        {"+CMGL: 7,\"REC READ\",6,57,\"0722123456\",129,\"21/05/12,10:15:30+12\","
         "\"21/05/12,10:15:40+12\",0",
         "[1]7[2]REC READ[3]6[4]57[5]0722123456[6]129[7]21/05/12,10:15:30+12[8]21/05/12,10:15:"
         "40+12[9]0[10]"},
        {"+CMGL: 2", "[1]2[2]"},
        {"+CMGL:", ""},
    };
    for (const auto& [header, tagged] : cases)
        EXPECT_EQ(ReadSMSParam(QLatin1String(header)), QLatin1String(tagged)) << header;
    const QString t = ReadSMSParam(QLatin1String(cases[0].first));
    EXPECT_EQ(substr(3, t), QStringLiteral("+40700000001"));
    // A field that is present but empty compares equal to one that is absent.
    EXPECT_EQ(substr(4, t), QString());
    EXPECT_EQ(substr(9, t), QString());  // absent
}

TEST(Listing, TimeStampsKeepTheirDateWhateverTheZone) {
    EXPECT_EQ(Conversiedataora(QStringLiteral("21/05/12,10:15:30")),
              QStringLiteral("2021-05-12 10:15:30"));
    // Text that does not have the exact shape is handed back unchanged instead of being lost.
    for (const char* odd :
         {"21-05-12,10:15:30", "21/05/12 10:15:30", "21/05/12,10:15", "", "garbage"})
        EXPECT_EQ(Conversiedataora(QLatin1String(odd)), QLatin1String(odd)) << odd;
    // The offset is cut off, not applied: all three zones must give the same local time.
    for (const char* zone : {"+12", "-16", "+00"}) {
        ListingEntry e;
        e.fields = QStringLiteral("[1]1[5]21/05/12,10:15:30") + QLatin1String(zone) +
                   QStringLiteral("[6]");
        EXPECT_EQ(e.time(5), QStringLiteral("2021-05-12 10:15:30")) << zone;
    }
}

TEST(Listing, EntriesFollowTheirHeadersAndACutListingKeepsItsLastEntryBack) {
    const QStringList lines{
        QStringLiteral("garbage before the listing"),
        QStringLiteral("+CMGL: 1,\"REC READ\",\"+40700000001\",,\"21/05/12,10:15:30+12\""),
        QStringLiteral("OK"),  // a text that is just "OK"
        QStringLiteral(
            "+CMGL: 2,\"REC "
            "READ\",6,57,\"0722\",129,\"21/05/12,10:15:30+12\",\"21/05/12,10:15:40+12\",0"),
        QStringLiteral(
            "+CMGL: x,\"REC READ\",\"0722\""),  // fewer fields, an index that is no number
        QStringLiteral("two"),
        QStringLiteral("lines"),
    };
    // True says that the listing is complete, so the last entry is included. The line before the
    // first header belongs to no entry.
    const QList<ListingEntry> all = listingEntries(lines, true);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].index, 1);
    EXPECT_FALSE(all[0].report);
    EXPECT_EQ(all[0].text, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(all[1].report);
    EXPECT_EQ(all[1].field(4), QStringLiteral("57"));
    // An index that cannot be read becomes -1, and the entry is still kept.
    EXPECT_EQ(all[2].index, -1);
    EXPECT_EQ(receivedText(all[2].text), QStringLiteral("two\rlines"));
    // Without the end of the listing more text lines could follow the third header, so only two
    // entries are given out.
    EXPECT_EQ(listingEntries(lines, false).size(), 2);
    EXPECT_TRUE(listingEntries({}, false).isEmpty());
}

TEST(Listing, ReceivedNumbersTextsAndDestinations) {
    // The plus becomes 00, giving 0040700000001, and the matching country prefix then becomes a
    // single 0. With prefix 0033 the first step alone remains.
    EXPECT_EQ(sms_address::localNumber(QStringLiteral("+40700000001"), QStringLiteral("0040")),
              QStringLiteral("0700000001"));
    EXPECT_EQ(sms_address::localNumber(QStringLiteral("+40700000001"), QStringLiteral("0033")),
              QStringLiteral("0040700000001"));
    EXPECT_EQ(sms_address::localNumber(QStringLiteral("0722123456"), QString()),
              QStringLiteral("0722123456"));
    EXPECT_EQ(sms_address::localNumber(QStringLiteral("57"), QStringLiteral("0040")),
              QStringLiteral("57"));
    // Groups of four hexadecimal digits are read as UTF-16 units: 0054, 0061, 0072, 0103 give T,
    // a, r, ă.
    EXPECT_EQ(receivedText({QStringLiteral("0054006100720103")}), QStringLiteral("Tară"));
    EXPECT_EQ(receivedText({QStringLiteral("a\tb")}), QStringLiteral("ab"));
    EXPECT_EQ(destinationIn(QStringLiteral("<desk@example.org> call back")),
              QStringLiteral("desk@example.org"));
    // The closing bracket must come after the opening one.
    EXPECT_EQ(destinationIn(QStringLiteral("a > b < c")), QString());
    EXPECT_EQ(destinationIn(QStringLiteral("no address")), QString());
}
