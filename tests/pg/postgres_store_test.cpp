/*
 * Exercises opening, settings, translated texts and month archives against a live PostgreSQL
 * server through the same classes the program uses. The fixture opens a new database through
 * MainDatabase before a test body runs, and the stores under test then work on that connection,
 * given either as its name or as db.db(). Results are checked twice where it matters: through the
 * store's own calls, and by plain SQL against the tables or the server's catalogue. The last test
 * stands apart from the fixture and checks how a failed connection is reported.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <memory>

#include "PostgresServer.h"
#include "RecordingBroadcaster.h"
#include "core/EventLog.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "store/Archive.h"
#include "store/MainDatabase.h"
#include "store/MessageStore.h"
#include "store/ParamStore.h"
#include "store/RowKey.h"
#include "store/Schema.h"

// The store on a PostgreSQL server: the same tables, settings, texts and
// archives as in the SQLite files, reached by the same statements.

namespace {

// One server for the suite (initdb takes a while); one database per test.
struct ServerStore : ::testing::Test {
    // Static, because gtest builds a new fixture object for each test while the server and the
    // counter must outlive them. The counter is raised before use, so the databases are named
    // store1, store2 and so on.
    static inline std::unique_ptr<PostgresServer> server;
    static inline int databases = 0;

    static void SetUpTestSuite() {
        // A failure here would count against the suite, so with PostgreSQL absent the pointer just
        // stays null and SetUp skips each test with the reason.
        if (!PostgresServer::missing().isEmpty()) return;
        server = std::make_unique<PostgresServer>();
        if (!server->start()) ADD_FAILURE() << server->log().toStdString();
    }
    static void TearDownTestSuite() { server.reset(); }

    QString address;
    MainDatabase db;

    void SetUp() override {
        // The skip must come before the server pointer is checked, since a machine without
        // PostgreSQL leaves it null and would otherwise report failures.
        if (const QString why = PostgresServer::missing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(server);
        address = server->createDatabase(QStringLiteral("store%1").arg(++databases));
        ASSERT_FALSE(address.isEmpty()) << server->log().toStdString();
        QString problem;
        const auto where = DatabaseAddress::parse(address, &problem);
        ASSERT_TRUE(where) << problem.toStdString();
        const MainDatabase::Result r = db.openServer(*where);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }

    // Names come back sorted and as the server stores them, which is lower case for names written
    // without quotes. A schema that does not exist gives an empty list, as does a query that
    // fails.
    QStringList tables(const QString& schema = QStringLiteral("public")) {
        QSqlQuery q(db.db());
        q.prepare(
            QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                           "table_schema = ? ORDER BY table_name"));
        q.addBindValue(schema);
        QStringList out;
        if (q.exec())
            while (q.next()) out << q.value(0).toString();
        return out;
    }
};

TEST_F(ServerStore, EveryTableOfTheMainDatabaseIsMadeAndReopeningKeepsTheRows) {
    QStringList expected;
    // The expected list is built from the schema definition itself, so a table added there is
    // checked here without editing the test. Lower case is needed because PostgreSQL folds
    // unquoted names.
    for (const schema::Table& t : schema::mainTables())
        expected << QString::fromLatin1(t.name).toLower();
    expected.sort();
    EXPECT_EQ(tables(), expected);
    // The columns of "Messages" in their order, between the row number and the
    // workstation that holds a claim.
    QSqlQuery q(db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM Messages")));
    QStringList columns;
    for (int i = 0; i < q.record().count(); ++i) columns << q.record().fieldName(i);
    EXPECT_EQ(columns, (QStringList{"rowid", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c7n", "c8",
                                    "c9", "c10", "c11", "c12", "cnp", "claimant"}));
    // The index is looked up by its lower-case name for the same folding reason. pg_indexes gives
    // the definition as the server writes it out, so the check is on the column order and
    // directions inside that text.
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = 'cxcnp'")));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).toString().contains(QLatin1String("cnp DESC, c12 DESC, c9 DESC")));

    // This row is the marker for the reopening: if opening an existing database made its tables
    // afresh, the row would be gone.
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO BufferRetea (c0) VALUES ('kept')")));
    QString problem;
    // The result of parse is dereferenced unchecked because SetUp has already parsed this same
    // address successfully.
    const MainDatabase::Result again = db.openServer(*DatabaseAddress::parse(address, &problem));
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    QSqlQuery kept(db.db());
    ASSERT_TRUE(kept.exec(QStringLiteral("SELECT c0 FROM BufferRetea")) && kept.next());
    EXPECT_EQ(kept.value(0).toString(), QStringLiteral("kept"));
}

TEST_F(ServerStore, SettingsKeepTheirTypesAndNamesMatchWithoutRegardToCase) {
    ParamStore params(db.connectionName());
    // Written as "Delay" and read as "DELAY". The default passed to the read is 0, so getting 5
    // proves the row was found.
    ASSERT_TRUE(params.SetParam_Integer(QStringLiteral("Delay"), 5));
    EXPECT_EQ(params.GetParam_Integer(QStringLiteral("DELAY"), 0), 5);
    // The apostrophe in the name would end an SQL string literal early if the name were pasted
    // into the statement unescaped.
    ASSERT_TRUE(params.SetParam_String(QStringLiteral("Modem's name"), QStringLiteral("north")));
    EXPECT_EQ(params.GetParam_String(QStringLiteral("MODEM'S NAME"), {}), QStringLiteral("north"));
    // The row exists, its integer column is empty.
    EXPECT_EQ(params.GetParam_Integer(QStringLiteral("Modem's name"), 7), 0);
    // For a name with no row the caller's default comes back, unlike the case above where an
    // existing row gave 0 instead of 7. The next check shows that asking for it did not create the
    // row.
    EXPECT_TRUE(params.GetParam_Boolean(QStringLiteral("Absent"), true));
    EXPECT_FALSE(params.Param_Exists(QStringLiteral("Absent")));
    ASSERT_TRUE(params.SetParam_Boolean(QStringLiteral("Display colors"), true));
    EXPECT_TRUE(params.GetParam_Boolean(QStringLiteral("display colors"), false));
    ASSERT_TRUE(params.SetParam_Float(QStringLiteral("Ratio"), 2.5));
    EXPECT_DOUBLE_EQ(params.GetParam_Float(QStringLiteral("Ratio"), 0), 2.5);
    ASSERT_TRUE(params.SetParam_Date(QStringLiteral("Day"), QDate(2012, 10, 5)));
    EXPECT_EQ(params.GetParam_Date(QStringLiteral("Day"), {}), QDate(2012, 10, 5));
    // A second write changes the one row; the name stays as first written.
    ASSERT_TRUE(params.SetParam_Integer(QStringLiteral("DELAY"), 6));
    QSqlQuery q(db.db());
    // Of the settings written above, just the integer one fills cx2, so a single row is expected.
    // A second row would mean that "DELAY" had been inserted beside "Delay".
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT cxn, cx2 FROM SMSParameters WHERE cx2 IS NOT NULL")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Delay"));
    EXPECT_EQ(q.value(1).toInt(), 6);
    EXPECT_FALSE(q.next());
}

TEST_F(ServerStore, TheShippedTextsAreLoadedAndFoundInBothLanguages) {
    Translator texts(db.connectionName());
    ASSERT_TRUE(texts.loadShippedIfEmpty());
    ASSERT_TRUE(texts.open());
    texts.setLanguage(0);
    // The same identifier is read under both languages. The two results must differ, so falling
    // back from one language to the other would be noticed.
    const QString english = texts.GetTranslation(QStringLiteral("ID0057"));
    texts.setLanguage(1);
    const QString romanian = texts.GetTranslation(QStringLiteral("ID0057"));
    EXPECT_FALSE(english.isEmpty());
    EXPECT_FALSE(romanian.isEmpty());
    EXPECT_NE(english, romanian);
    // Loading again adds no second copy of any text.
    QSqlQuery q(db.db());
    // The two counts agree when no C0 value occurs twice and none is null, as count(DISTINCT)
    // leaves nulls out.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*), count(DISTINCT C0) FROM Translate")));
    ASSERT_TRUE(q.next());
    const int rows = q.value(0).toInt();
    EXPECT_EQ(rows, q.value(1).toInt());
    // Also returns true when the table is already filled, so callers can run it at each start.
    ASSERT_TRUE(texts.loadShippedIfEmpty());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Translate")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), rows);
}

// A month of the archive is a schema named as its file; its days are tables
// named as in the file.
TEST_F(ServerStore, ArchivedRowsGoToTheirMonthSchemaAndDayTableAndAreFoundThere) {
    QTemporaryDir folder;
    RowKey keys;
    RecordingBroadcaster remotes;
    MessageStore store(db.db(), keys, remotes);
    Translator translator(db.connectionName());
    ASSERT_TRUE(translator.loadShippedIfEmpty());
    translator.open();
    MessageTexts texts;
    texts.refresh(translator);
    EventLog events(remotes);
    // Declared after the objects it is given, so it is destroyed before them.
    Archive archive(folder.path() + QLatin1Char('/'), store, events, translator, texts);

    // Posts one sent message and returns it as read back from the store, not as filled in here.
    // Later comparisons with the archived copy are therefore between two stored rows. The CR LF in
    // c8 checks that line breaks survive the move.
    const auto add = [&](const QString& date, const QString& reference) {
        MessageRow r = store.append();
        r.c1 = date;
        r.c2 = QStringLiteral("10:20:30");
        r.c3 = QStringLiteral("0722000111");
        r.c4 = QStringLiteral("Ana");
        r.c5 = QStringLiteral("from the north desk");
        r.c7n = state::SmsSent;
        r.c8 = QStringLiteral("line one\r\nline two");
        r.c9 = 2;
        r.c10 = reference;
        r.c12 = 1;
        EXPECT_TRUE(store.post(r));
        return *store.find(r.cnp);
    };
    // Two dates in different months, so a single move has to fill two schemas: 2012-11-30 goes to
    // table sms20121130 in noiember_2012, and 2013-01-02 to sms20130102 in january_2013.
    const MessageRow november = add(QStringLiteral("2012-11-30"), QStringLiteral("17"));
    const MessageRow january = add(QStringLiteral("2013-01-02"), QStringLiteral("18"));
    ASSERT_EQ(archive.move({november, january}, Archive::Columns::All).moved, 2);
    // A moved row must leave the main table, or it would exist in both places.
    EXPECT_FALSE(store.find(november.cnp));
    EXPECT_FALSE(store.find(january.cnp));
    EXPECT_EQ(tables(QStringLiteral("noiember_2012")), QStringList{"sms20121130"});
    EXPECT_EQ(tables(QStringLiteral("january_2013")), QStringList{"sms20130102"});

    const QList<MessageRow> found =
        archive.findByReference(QStringLiteral("2012-11-30"), QStringLiteral("17"));
    ASSERT_EQ(found.size(), 1);
    // Compares the whole row, which is why the move above asked for all columns.
    EXPECT_EQ(found[0], november);
    // A delivery report that comes after the move finds the copy and changes it there.
    EXPECT_EQ(archive.updateFirstSent(QStringLiteral("2012-11-30"), QStringLiteral("10:00:00"),
                                      QStringLiteral("11:00:00"), QStringLiteral("17"), 1,
                                      [](MessageRow& r) {
                                          // The callback edits the row it is handed, and the
                                          // caller writes it back. The row was sent at 10:20:30,
                                          // inside the 10:00:00 to 11:00:00 span given above.
                                          r.c5 += QStringLiteral("; delivered");
                                          r.c7n = state::SmsDelivered;
                                      }),
              RowUpdate::Written);
    // Read again from the archive to see what was really written. The result must still be one
    // row, and c4, which the callback left alone, must be unchanged.
    const QList<MessageRow> reported =
        archive.findByReference(QStringLiteral("2012-11-30"), QStringLiteral("17"));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].c5, QStringLiteral("from the north desk; delivered"));
    EXPECT_EQ(reported[0].c4, QStringLiteral("Ana"));
    EXPECT_EQ(reported[0].c7n, int(state::SmsDelivered));
    // Looking in a month that has no archive makes none.
    EXPECT_TRUE(
        archive.findByReference(QStringLiteral("2012-12-01"), QStringLiteral("17")).isEmpty());
    EXPECT_TRUE(tables(QStringLiteral("december_2012")).isEmpty());
    // The main database's own tables are not in the month's schema.
    EXPECT_FALSE(tables(QStringLiteral("noiember_2012")).contains(QStringLiteral("messages")));
}

// Uses plain TEST, so no server is started for it. The address is well formed and parses, which
// places the failure in openServer. The error must contain the full address, and the database
// object must not count itself as open afterwards.
TEST(ServerUnreachable, OpeningSaysWhichDatabaseCouldNotBeReached) {
    if (const QString why = PostgresServer::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QString problem;
    // A port nobody listens on: the one a closed probe leaves.
    const auto where =
        DatabaseAddress::parse(QStringLiteral("postgresql://velmora@127.0.0.1:1/gone"), &problem);
    ASSERT_TRUE(where);
    MainDatabase db;
    const MainDatabase::Result r = db.openServer(*where);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("postgresql://velmora@127.0.0.1:1/gone")))
        << r.error.toStdString();
    EXPECT_FALSE(db.isOpen());
}

}  // namespace
