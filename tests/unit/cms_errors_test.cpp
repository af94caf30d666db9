#include <gtest/gtest.h>

#include "modem/CmsErrors.h"

TEST(CmsErrors, EveryCodeFindsItsTextAndAnythingElseTheUnknownErrorText) {
    const std::pair<const char*, const char*> cases[] = {
        {"1", "ID0269"},
        {"38", "ID0277"},
        {"127", "ID0290"},
        {"128", "ID0291"},
        {"193", "ID0303"},
        {"194", "ID0304"},
        {"255", "ID0315"},
        {"300", "ID0316"},
        {"305", "ID0321"},
        {"310", "ID0322"},
        {"330", "ID0334"},
        {"340", "ID0337"},
        // Compared as text: no code of its own, or not written the way the modem does.
        {"500", "ID0338"},
        {"0", "ID0338"},
        {"038", "ID0338"},
        {" 38", "ID0338"},
        {"", "ID0338"},
        {"abc", "ID0338"},
    };
    for (const auto& [code, id] : cases)
        EXPECT_EQ(cmsErrorTextId(QString::fromLatin1(code)), QLatin1String(id)) << code;
}
