#include <gtest/gtest.h>

#include "engine/CommandLine.h"
#include "store/DatabaseAddress.h"

namespace {

struct Accepted {
    const char* text;
    const char* host;
    int port;
    const char* user;
    const char* name;
    const char* options;
};

TEST(DatabaseAddress, ReadsTheFormsASiteWrites) {
    const Accepted cases[] = {
        {"postgresql://gateway@db.site:5433/velmora", "db.site", 5433, "gateway", "velmora", ""},
        {"postgres://gateway@10.0.0.5/sms", "10.0.0.5", 5432, "gateway", "sms", ""},
        {"postgresql://db.site/sms", "db.site", 5432, "", "sms", ""},
        {"postgresql:///sms", "", 5432, "", "sms", ""},
        {"postgresql://g@h/sms?sslmode=verify-full&connect_timeout=5", "h", 5432, "g", "sms",
         "sslmode=verify-full;connect_timeout=5"},
    };
    for (const Accepted& c : cases) {
        QString problem;
        const auto a = DatabaseAddress::parse(QString::fromLatin1(c.text), &problem);
        ASSERT_TRUE(a.has_value()) << c.text << ": " << problem.toStdString();
        EXPECT_EQ(a->host, QLatin1String(c.host)) << c.text;
        EXPECT_EQ(a->port, c.port) << c.text;
        EXPECT_EQ(a->user, QLatin1String(c.user)) << c.text;
        EXPECT_EQ(a->name, QLatin1String(c.name)) << c.text;
        EXPECT_EQ(a->options, QLatin1String(c.options)) << c.text;
    }
}

// A password in the address is refused whatever its form, and the refusal says
// where it goes instead without repeating it.
TEST(DatabaseAddress, RefusesAPasswordAndSaysWhereItGoes) {
    for (const char* text :
         {"postgresql://gateway:Hunter2@db.site:5432/sms", "postgresql://gateway:@db.site/sms",
          "postgres://gateway:Hunter2@db.site/sms",
          "postgresql://gateway@db.site/sms?password=Hunter2",
          "postgresql://gateway:Hunter2@db.site"}) {
        QString problem;
        EXPECT_FALSE(DatabaseAddress::parse(QString::fromLatin1(text), &problem)) << text;
        EXPECT_TRUE(problem.contains(QLatin1String("password"))) << text;
        EXPECT_TRUE(problem.contains(QLatin1String(".pgpass"))) << text;
        EXPECT_TRUE(problem.contains(QLatin1String("PGPASSWORD"))) << text;
        EXPECT_FALSE(problem.contains(QLatin1String("Hunter2"))) << problem.toStdString();
    }
}

TEST(DatabaseAddress, RefusesWhatNamesNoDatabase) {
    for (const char* text :
         {"", "/var/lib/velmora/MainDatabase.dbe", "mysql://gateway@db.site/sms",
          "postgresql://gateway@db.site", "postgresql://gateway@db.site/", "postgresql://g@h/a/b",
          "postgresql://g@h/sms?sslmode=disable;host=evil", "postgresql://g@h/sms?hostaddr=1.2.3.4",
          "postgresql://g@h/sms?application_name=x%20host%3Devil"}) {
        QString problem;
        EXPECT_FALSE(DatabaseAddress::parse(QString::fromLatin1(text), &problem)) << text;
        EXPECT_FALSE(problem.isEmpty()) << text;
    }
}

TEST(DatabaseAddress, TheOptionGoesWithEveryActionAndNeedsItsValue) {
    const QString uri = QStringLiteral("postgresql://g@h/sms");
    const CommandLine list = CommandLine::parse(
        {QStringLiteral("--database"), uri, QStringLiteral("--get"), QStringLiteral("Buffer")});
    EXPECT_EQ(list.action, CommandLine::Action::Settings);
    EXPECT_EQ(list.database, uri);
    const CommandLine headless =
        CommandLine::parse({QStringLiteral("--headless"), QStringLiteral("--database"), uri});
    EXPECT_EQ(headless.action, CommandLine::Action::Start);
    EXPECT_TRUE(headless.headless);
    EXPECT_EQ(headless.database, uri);
    EXPECT_EQ(CommandLine::parse({QStringLiteral("--database")}).action,
              CommandLine::Action::Refused);
    EXPECT_TRUE(CommandLine::parse({}).database.isEmpty());
}

}  // namespace
