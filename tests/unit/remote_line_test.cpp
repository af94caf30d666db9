#include <gtest/gtest.h>

#include "remote/RemoteLine.h"

namespace {

using namespace remote_line;

// Whatever a value holds, every field reads back as written and none moves.
TEST(RemoteLine, FieldsReadBackIntactWhateverTheyHold) {
    const QStringList values[] = {
        {QStringLiteral("plain"), QStringLiteral("")},
        {QStringLiteral("see [3] and [15]"), QStringLiteral("[2]")},
        {QStringLiteral("[1][2][3][4]"), QStringLiteral("[")},
        {QStringLiteral("&#91; is not a bracket"), QStringLiteral("&amp;&")},
        {QStringLiteral("two\r\nlines"), QStringLiteral("\n")},
        {QStringLiteral("ăîșț ünïcödé"), QStringLiteral("]")},
    };
    for (const QStringList& fields : values) {
        const QString line = build(kRefresh, fields);
        SCOPED_TRACE(line.toStdString());
        EXPECT_FALSE(line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')));
        EXPECT_TRUE(line.endsWith(QStringLiteral("[3]")));
        for (int k = 1; k <= fields.size(); ++k) EXPECT_EQ(field(line, k), fields.at(k - 1)) << k;
    }
}

// A reader that knows nothing of the escapes still finds every field where it
// belongs, and sees the brackets as a visible "&#91;".
TEST(RemoteLine, WrittenFormHasNoMarkerInsideAValue) {
    const QString line = build(kDelete, {QStringLiteral("a[2]b")});
    EXPECT_EQ(line, QStringLiteral("^C_STERGEDATA_[1]a&#91;2]b[2]"));
    EXPECT_EQ(build(kEvent, {QStringLiteral("ok")}), QStringLiteral("^C_EVENIMENT_[1]ok[2]"));
}

TEST(RemoteLine, AMissingMarkerGivesAnEmptyField) {
    const QString line = QStringLiteral("^C_AUTENTIFICARE_[1]user[2]secret");
    EXPECT_EQ(field(line, 1), QStringLiteral("user"));
    EXPECT_EQ(field(line, 2), QString());
    EXPECT_EQ(field(QStringLiteral("^C_AUTENTIFICARE_"), 1), QString());
}

}  // namespace
