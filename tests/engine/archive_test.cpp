#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "SmallDisk.h"
#include "StoreRig.h"
#include "core/ShutdownFlag.h"
#include "store/Archive.h"
#include "store/ArchiveMover.h"
#include "store/QueueCommands.h"

namespace {

using Selection = ArchiveMover::Selection;

const QStringList kColumnNames{"C1",  "C2", "C3", "C4",  "C5",  "C6",  "C7",
                               "C7n", "C8", "C9", "C10", "C11", "C12", "CNP"};

unsigned modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Reads an archive file on a connection of its own, as a report would.
struct Peek {
    explicit Peek(const QString& file)
        : name(QStringLiteral("peek%1").arg(++opened_)),
          db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name)) {
        db.setDatabaseName(file);
        opened = QFileInfo::exists(file) && db.open();
    }
    ~Peek() {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    QSqlQuery query(const QString& sql) {
        QSqlQuery q(db);
        if (opened) q.exec(sql);
        return q;
    }
    QStringList keys(const QString& table) {
        QStringList keys;
        QSqlQuery q = query(QStringLiteral("SELECT CNP FROM \"%1\" ORDER BY rowid").arg(table));
        while (q.next()) keys << q.value(0).toString();
        return keys;
    }
    static inline int opened_ = 0;
    QString name;
    QSqlDatabase db;
    bool opened = false;
};

// The live table, the archive of one installation and the bulk mover.
struct ArchiveTest : StoreRig {
    explicit ArchiveTest(const QString& under = {}, const QString& archiveDir = {})
        : StoreRig(under),
          archive(archiveDir.isEmpty() ? home.paths.archiveDir : archiveDir, store, events,
                  translator, texts) {}

    Archive archive;
    ShutdownFlag closing;
    ArchiveMover mover{archive, store, closing};

    void SetUp() override { loadTexts(); }

    QString add(int c7n, const QString& date = QStringLiteral("2012-10-05"),
                const QString& reference = QStringLiteral("17")) {
        MessageRow r = store.append();
        r.c1 = date;
        r.c2 = QStringLiteral("10:20:30");
        r.c3 = QStringLiteral("0722000111");
        r.c4 = QStringLiteral("Ana");
        r.c5 = QStringLiteral("note");
        r.c6 = QStringLiteral("Dispatcher");
        r.c7 = QStringLiteral("state text");
        r.c7n = c7n;
        r.c8 = QStringLiteral("line one\r\nline two");
        r.c9 = 2;
        r.c10 = reference;
        r.c11 = QStringLiteral("2012-10-05 10:21:00");
        r.c12 = 1;
        EXPECT_TRUE(store.post(r));
        return r.cnp;
    }
    bool live(const QString& cnp) const { return store.find(cnp).has_value(); }
    QString file(const QString& month) const { return archive.folder() + month; }
    // Runs a bulk move to its end; the moved rows.
    int run(Selection selection, int limit) {
        if (!mover.start(selection, limit)) return 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !mover.running(); }, 30000));
        return mover.outcome().moved;
    }
    int marks() {
        QSqlQuery q(home.db.db());
        return q.exec(QStringLiteral("SELECT count(*) FROM ArchiveMoves")) && q.next()
                   ? q.value(0).toInt()
                   : -1;
    }
    qsizetype eventsWith(const char* id) const {
        return events.lines().filter(texts.text(QLatin1String(id))).size();
    }
    // Moves every row of "Messages" in a child process on connections of its
    // own, killed at the chosen step as a power cut or a kill -9 would stop
    // the program.
    void killMoveAt(Archive::Stage stage) {
        GTEST_FLAG_SET(death_test_style, "fast");
        EXPECT_EXIT(
            {
                MainDatabase db;
                if (!db.open(home.paths.databaseFile(), QStringLiteral("child")).ok) std::_Exit(1);
                MessageStore childStore(db.db(), keys, remotes);
                Archive child(archive.folder(), childStore, events, translator, texts);
                child.reached = [stage](Archive::Stage at) {
                    if (at == stage) ::kill(::getpid(), SIGKILL);
                };
                child.move(childStore.select(), Archive::Columns::WithoutTriesAndModem);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
    }
};

struct LimitCase {
    int rows, finished, limit, moved;
    int keptBack;  // finished rows the limit leaves in the table
};

struct ArchiveLimitTest : ArchiveTest, ::testing::WithParamInterface<LimitCase> {};

// The hourly move takes finished rows, oldest first, until the table holds no
// more rows than the limit; it does not start unless the table holds more.
TEST_P(ArchiveLimitTest, TheHourlyMoveLeavesNoMoreRowsThanTheLimit) {
    const LimitCase c = GetParam();
    const int unfinished[] = {0, 1, 3, 5, 10, 11, 12, 13};
    const int finished[] = {2, 4, 6, 7, 8, 9};
    QStringList finishedKeys, otherKeys;
    for (int i = 0; i < c.rows; ++i) {
        // The finished rows are spread evenly among the others.
        if (i * c.finished / c.rows != (i + 1) * c.finished / c.rows)
            finishedKeys << add(finished[i % 6]);
        else
            otherKeys << add(unfinished[i % 8]);
    }
    ASSERT_EQ(finishedKeys.size(), c.finished);
    EXPECT_EQ(mover.start(Selection::Finished, c.limit), c.rows > c.limit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mover.running(); }, 30000));
    EXPECT_EQ(mover.outcome().moved, c.moved);
    EXPECT_EQ(mover.plan().keptBack(), c.keptBack);
    EXPECT_EQ(store.count(), c.rows - c.moved);
    for (const QString& k : otherKeys) EXPECT_TRUE(live(k));
    Peek peek(file(QStringLiteral("Year_2012/Octomber_2012.dbe")));
    EXPECT_EQ(peek.keys(QStringLiteral("SMS20121005")), finishedKeys.mid(0, c.moved));
    for (const QString& k : finishedKeys.mid(c.moved)) EXPECT_TRUE(live(k));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveLimitTest,
    ::testing::Values(LimitCase{80, 80, 100, 0, 80}, LimitCase{150, 30, 100, 30, 0},
                      LimitCase{150, 80, 100, 50, 30}, LimitCase{101, 60, 100, 1, 59},
                      LimitCase{40, 25, 0, 25, 0}, LimitCase{100, 0, 100, 0, 0}));

TEST_F(ArchiveTest, EachSaveCommandTakesOnlyItsStates) {
    const std::pair<Selection, QSet<int>> commands[] = {
        {Selection::Finished, {2, 4, 6, 7, 8, 9}},
        {Selection::Sent, {2, 6, 7, 8}},
        {Selection::Failed, {3, 10}},
        {Selection::Received, {4, 9}},
        {Selection::Cancelled, {0, 11}},
    };
    for (const auto& [selection, expected] : commands) {
        QHash<QString, int> stateOf;
        for (int s = 0; s <= 13; ++s) stateOf.insert(add(s), s);
        run(selection, 0);
        QSet<int> moved;
        for (auto it = stateOf.cbegin(); it != stateOf.cend(); ++it) {
            if (!live(it.key())) moved.insert(it.value());
            store.remove(it.key());
        }
        EXPECT_EQ(moved, expected) << int(selection);
    }
}

TEST_F(ArchiveTest, ACopyGoesToItsMonthFileAndDayTableWithTheColumnsOfMessages) {
    const QString november = add(state::SmsDelivered, QStringLiteral("2012-11-30"));
    const QString january = add(state::MailSent, QStringLiteral("2013-01-02"));
    const MessageRow before = *store.find(november);
    ASSERT_EQ(run(Selection::Finished, 0), 2);

    EXPECT_FALSE(live(november));
    EXPECT_EQ(remotes.deletes, (QStringList{november, january}));
    const QString month = file(QStringLiteral("Year_2012/Noiember_2012.dbe"));
    Peek peek(month);
    ASSERT_TRUE(peek.opened);
    QSqlQuery info = peek.query(QStringLiteral("PRAGMA table_info(\"SMS20121130\")"));
    QStringList names;
    while (info.next()) names << info.value(1).toString();
    EXPECT_EQ(names, kColumnNames);
    EXPECT_FALSE(
        peek.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index'")).next());
    QSqlQuery copy = peek.query(
        QStringLiteral("SELECT C1, C2, C3, C4, C5, C6, C7, C7n, C8, C9, C10, C11, C12, CNP FROM "
                       "SMS20121130"));
    ASSERT_TRUE(copy.next());
    MessageRow expected = before;
    expected.c9 = 0;
    expected.c12 = 0;
    EXPECT_EQ(MessageStore::fromRecord(copy.record()), expected);
    // The bulk moves leave the tries and the modem empty.
    EXPECT_TRUE(copy.isNull(9));
    EXPECT_TRUE(copy.isNull(12));
    EXPECT_FALSE(copy.next());
    EXPECT_EQ(Peek(file(QStringLiteral("Year_2013/January_2013.dbe"))).keys("SMS20130102"),
              QStringList{january});
    // The archives hold what the main database holds: for the program's user only.
    EXPECT_EQ(modeOf(month), 0600u);
    EXPECT_EQ(modeOf(archive.folder() + QStringLiteral("Year_2012")), 0700u);
    EXPECT_EQ(modeOf(archive.folder()), 0700u);
}

TEST_F(ArchiveTest, TheOneRowSaveKeepsEveryColumn) {
    const QString key = add(state::SmsSent);
    const MessageRow row = *store.find(key);
    ASSERT_EQ(archive.move({row}, Archive::Columns::All).moved, 1);
    archive.close();
    EXPECT_FALSE(live(key));
    Peek peek(file(QStringLiteral("Year_2012/Octomber_2012.dbe")));
    QSqlQuery copy = peek.query(
        QStringLiteral("SELECT C1, C2, C3, C4, C5, C6, C7, C7n, C8, C9, C10, C11, C12, CNP FROM "
                       "SMS20121005"));
    ASSERT_TRUE(copy.next());
    EXPECT_EQ(MessageStore::fromRecord(copy.record()), row);
}

TEST_F(ArchiveTest, ARowWhoseDateIsNotADateStaysWithOneEvent) {
    const QString good = add(state::SmsSent);
    const QStringList bad{add(state::SmsSent, QStringLiteral("2012-13-01")),
                          add(state::SmsReceived, QString()),
                          add(state::MailSent, QStringLiteral("../../x"))};
    EXPECT_EQ(run(Selection::Finished, 0), 1);
    EXPECT_FALSE(live(good));
    for (const QString& k : bad) EXPECT_TRUE(live(k));
    EXPECT_EQ(mover.outcome().badDates, 3);
    EXPECT_EQ(eventsWith("ID0521"), 3);
    EXPECT_EQ(events.lines().filter(QStringLiteral("2012-13-01")).size(), 1);
    // Only the good row's month exists under the archive folder.
    EXPECT_EQ(QDir(archive.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"Year_2012"});
    EXPECT_EQ(QDir(archive.folder() + QStringLiteral("Year_2012")).entryList(QDir::Files),
              QStringList{"Octomber_2012.dbe"});
    // The next archiving does not report them again.
    add(state::SmsSent);
    EXPECT_EQ(run(Selection::Finished, 0), 1);
    EXPECT_EQ(eventsWith("ID0521"), 3);
}

TEST_F(ArchiveTest, FindByReferenceReadsOneDayTableAndMakesNoFile) {
    const QString first = add(state::SmsSent, QStringLiteral("2012-10-05"), QStringLiteral("17"));
    add(state::SmsSent, QStringLiteral("2012-10-05"), QStringLiteral("18"));
    const QString second =
        add(state::SmsDelivered, QStringLiteral("2012-10-05"), QStringLiteral("17"));
    add(state::SmsSent, QStringLiteral("2012-10-06"), QStringLiteral("17"));
    ASSERT_EQ(run(Selection::Finished, 0), 4);

    QStringList found;
    for (const MessageRow& r : archive.findByReference(QStringLiteral("2012-10-05"), "17"))
        found << r.cnp;
    EXPECT_EQ(found, (QStringList{first, second}));
    EXPECT_TRUE(archive.findByReference(QStringLiteral("2012-10-07"), "17").isEmpty());
    EXPECT_TRUE(archive.findByReference(QStringLiteral("2012-12-01"), "17").isEmpty());
    EXPECT_TRUE(archive.findByReference(QStringLiteral("2012-10-5"), "17").isEmpty());
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("Year_2012/December_2012.dbe"))));
    Peek peek(file(QStringLiteral("Year_2012/Octomber_2012.dbe")));
    EXPECT_FALSE(peek.query(QStringLiteral("SELECT 1 FROM SMS20121007")).isActive());
}

// A delivery report that comes after the move changes the copy's own columns:
// its note gains the status, and nothing else moves into it.
TEST_F(ArchiveTest, AReportAfterTheMoveAddsItsStatusToTheCopysNote) {
    add(state::SmsSent);
    ASSERT_EQ(run(Selection::Finished, 0), 1);
    EXPECT_EQ(archive.updateFirstSent(QStringLiteral("2012-10-05"), QStringLiteral("10:00:00"),
                                      QStringLiteral("11:00:00"), QStringLiteral("17"), 1,
                                      [](MessageRow& r) {
                                          r.c5 += QStringLiteral("; delivered");
                                          r.c7n = state::SmsDelivered;
                                      }),
              RowUpdate::Written);
    const QList<MessageRow> copies =
        archive.findByReference(QStringLiteral("2012-10-05"), QStringLiteral("17"));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].c5, QStringLiteral("note; delivered"));
    EXPECT_EQ(copies[0].c4, QStringLiteral("Ana"));
    EXPECT_EQ(copies[0].c7n, int(state::SmsDelivered));
}

// Between batches the event loop runs: other timers fire, and the closing flag
// stops the move with every row in exactly one place.
TEST_F(ArchiveTest, TheBulkMoveLetsTheWindowRunBetweenBatchesAndStopsOnClosing) {
    QStringList sent;
    for (int i = 0; i < 200; ++i) sent << add(state::SmsSent);
    ASSERT_TRUE(mover.start(Selection::Finished, 0));
    // Another timer of the window, which closes it once some rows have moved.
    int movedAtFirstTurn = -1;
    bool runningThen = false;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] {
        if (mover.outcome().moved == 0 || closing.isSet()) return;
        movedAtFirstTurn = mover.outcome().moved;
        runningThen = mover.running();
        closing.raise();
    });
    other.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mover.running(); }, 30000));
    EXPECT_TRUE(runningThen);
    EXPECT_GT(movedAtFirstTurn, 0);
    EXPECT_LT(movedAtFirstTurn, 200);
    EXPECT_EQ(mover.outcome().moved, movedAtFirstTurn);
    const QStringList archived =
        Peek(file(QStringLiteral("Year_2012/Octomber_2012.dbe"))).keys("SMS20121005");
    EXPECT_EQ(archived, sent.mid(0, movedAtFirstTurn));
    for (const QString& k : sent.mid(movedAtFirstTurn)) EXPECT_TRUE(live(k));
}

// A move is killed at one of its steps; the next archiving, whatever it is
// asked to move, leaves every row exactly once.
struct ArchiveStopTest : ArchiveTest, ::testing::WithParamInterface<Archive::Stage> {};

TEST_P(ArchiveStopTest, AKilledMoveLeavesEveryRowOnceAfterTheNextRun) {
    const QStringList moving{add(state::SmsSent), add(state::SmsSent), add(state::SmsReceived)};
    const Archive::Stage stage = GetParam();
    killMoveAt(stage);

    const QString month = file(QStringLiteral("Year_2012/Octomber_2012.dbe"));
    const QStringList copiedBeforeTheKill = Peek(month).keys(QStringLiteral("SMS20121005"));
    EXPECT_EQ(copiedBeforeTheKill, stage == Archive::Stage::Copied ? moving : QStringList{});
    for (const QString& k : moving) EXPECT_TRUE(live(k));
    EXPECT_EQ(marks(), 3);

    // A delivery report reaches the first row before the next run.
    MessageRow delivered = *store.find(moving[0]);
    delivered.c7n = state::SmsDelivered;
    delivered.c11 = QStringLiteral("2012-10-05 10:30:00");
    ASSERT_TRUE(store.post(delivered));

    // The next run moves only cancelled rows and there are none, yet it settles
    // what the killed one left.
    run(Selection::Cancelled, 0);
    EXPECT_EQ(marks(), 0);
    const QStringList afterRecovery = Peek(month).keys(QStringLiteral("SMS20121005"));
    EXPECT_EQ(afterRecovery, copiedBeforeTheKill);
    for (const QString& k : moving) EXPECT_NE(live(k), afterRecovery.contains(k));

    // And an ordinary run moves whatever is left, once.
    run(Selection::Finished, 0);
    Peek peek(month);
    QStringList archived = peek.keys(QStringLiteral("SMS20121005"));
    archived.sort();
    QStringList expected = moving;
    expected.sort();
    EXPECT_EQ(archived, expected);
    EXPECT_EQ(store.count(), 0);
    // The copy holds what the row held last.
    QSqlQuery q = peek.query(
        QStringLiteral("SELECT C7n, C11 FROM SMS20121005 WHERE CNP = '%1'").arg(moving[0]));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), state::SmsDelivered);
    EXPECT_EQ(q.value(1).toString(), delivered.c11);
}

// A move is killed after copying its rows; before the next archiving an
// operator works on some of them. A row queued again, edited, cancelled or
// sent again since is the operator's row now: it stays as the operator left
// it and its copy is taken back. The row left as it was is moved.
TEST_F(ArchiveTest, AHalfMovedRowThatAnOperatorChangedStaysAndLosesItsCopy) {
    const QString requeued = add(state::SmsFailed), edited = add(state::MailFailed),
                  cancelled = add(state::SmsFailed), sentAgain = add(state::SmsSent),
                  unchanged = add(state::SmsFailed);
    killMoveAt(Archive::Stage::Copied);
    ASSERT_EQ(marks(), 5);

    QueueCommands commands(store, texts);
    MessageRow row = *store.find(requeued);
    ASSERT_TRUE(commands.process(row));
    row = *store.find(edited);
    ASSERT_FALSE(commands.beginEdit(row).isEmpty());
    row = *store.find(cancelled);
    ASSERT_TRUE(commands.cancel(row));
    // Cancelled, queued again and sent two days later: a sent row once more.
    row = *store.find(sentAgain);
    row.c1 = QStringLiteral("2012-10-07");
    ASSERT_TRUE(store.post(row));

    // The hourly move settles the marks first, then takes the finished rows.
    run(Selection::Finished, 0);
    EXPECT_EQ(marks(), 0);
    const auto stateOf = [&](const QString& key) {
        const std::optional<MessageRow> r = store.find(key);
        return r ? r->c7n : -1;
    };
    EXPECT_EQ(stateOf(requeued), state::SmsQueued);
    EXPECT_EQ(stateOf(edited), state::MailEditing);
    EXPECT_EQ(stateOf(cancelled), state::SmsCancelled);
    EXPECT_EQ(stateOf(unchanged), -1);
    EXPECT_EQ(stateOf(sentAgain), -1);
    Peek peek(file(QStringLiteral("Year_2012/Octomber_2012.dbe")));
    EXPECT_EQ(peek.keys(QStringLiteral("SMS20121005")), QStringList{unchanged});
    EXPECT_EQ(peek.keys(QStringLiteral("SMS20121007")), QStringList{sentAgain});
}

INSTANTIATE_TEST_SUITE_P(Steps, ArchiveStopTest,
                         ::testing::Values(Archive::Stage::Marked, Archive::Stage::Copied),
                         [](const ::testing::TestParamInfo<Archive::Stage>& step) {
                             return step.param == Archive::Stage::Marked ? "AfterMarking"
                                                                         : "AfterCopying";
                         });

// The archive folder cannot take the copy: the rows stay, an event tells why,
// and nothing is left half done.
struct ArchiveUnwritableTest : ArchiveTest {
    explicit ArchiveUnwritableTest(const QString& archiveDir = {}) : ArchiveTest({}, archiveDir) {}
    void expectNothingMoved(const QStringList& keys) {
        const qsizetype announced = remotes.deletes.size();
        EXPECT_EQ(run(Selection::Finished, 0), 0);
        EXPECT_TRUE(mover.outcome().failed);
        for (const QString& k : keys) EXPECT_TRUE(live(k));
        EXPECT_EQ(marks(), 0);
        EXPECT_EQ(eventsWith("ID0522"), 1);
        EXPECT_EQ(remotes.deletes.size(), announced);
    }
};

// A file stands where the archive folder should be: no user, root included, can
// make the folder.
struct Blocker {
    QTemporaryDir dir;
    QString folderUnderAFile() {
        QFile blocker(dir.path() + QStringLiteral("/blocker"));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return blocker.fileName() + QStringLiteral("/Messages/");
    }
};
struct ArchiveUnderAFileTest : Blocker, ArchiveUnwritableTest {
    ArchiveUnderAFileTest() : ArchiveUnwritableTest(Blocker::folderUnderAFile()) {}
};

TEST_F(ArchiveUnderAFileTest, TheRowsStayAndAnEventSaysWhy) {
    expectNothingMoved({add(state::SmsSent), add(state::SmsReceived)});
}

// A month file exists, then its folder turns read-only (a read-only mount when
// running as root, who is not stopped by permissions).
struct ArchiveReadOnlyTest : SmallDisk, ArchiveUnwritableTest {
    ArchiveReadOnlyTest()
        : SmallDisk(4 * 1024 * 1024), ArchiveUnwritableTest(SmallDisk::folder()) {}
    void SetUp() override {
        if (::geteuid() == 0 && !mounted()) GTEST_SKIP() << why().toStdString();
        ArchiveUnwritableTest::SetUp();
    }
    bool makeReadOnly() {
        if (::geteuid() != 0)
            return ::chmod(QFile::encodeName(SmallDisk::folder()).constData(), 0500) == 0 &&
                   ::chmod(QFile::encodeName(SmallDisk::folder() + "/Year_2012").constData(),
                           0500) == 0;
        return ::mount("tmpfs", QFile::encodeName(SmallDisk::folder()).constData(), "tmpfs",
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ArchiveReadOnlyTest() override {
        ::chmod(QFile::encodeName(SmallDisk::folder() + "/Year_2012").constData(), 0700);
        ::chmod(QFile::encodeName(SmallDisk::folder()).constData(), 0700);
    }
};

TEST_F(ArchiveReadOnlyTest, TheRowsStayAndAnEventSaysWhy) {
    add(state::SmsSent);
    ASSERT_EQ(run(Selection::Finished, 0), 1);
    ASSERT_TRUE(makeReadOnly());
    expectNothingMoved({add(state::SmsSent), add(state::SmsReceived)});
}

// The archive's disk runs full while the main database still has room.
struct ArchiveFullDiskTest : SmallDisk, ArchiveTest {
    ArchiveFullDiskTest() : SmallDisk(4 * 1024 * 1024), ArchiveTest({}, SmallDisk::folder()) {}
    void SetUp() override {
        if (!mounted()) GTEST_SKIP() << why().toStdString();
        ArchiveTest::SetUp();
    }
};

TEST_F(ArchiveFullDiskTest, TheRowsStayUntilThereIsRoomAndThenMoveOnce) {
    QStringList sent{add(state::SmsSent)};
    ASSERT_EQ(run(Selection::Finished, 0), 1);
    ASSERT_TRUE(fill());
    for (int i = 0; i < 50; ++i) sent << add(state::SmsSent);
    EXPECT_EQ(run(Selection::Finished, 0), 0);
    EXPECT_TRUE(mover.outcome().failed);
    EXPECT_EQ(eventsWith("ID0522"), 1);
    EXPECT_TRUE(events.lines().last().contains(QLatin1String("full")))
        << events.lines().last().toStdString();
    EXPECT_EQ(store.count(), 50);
    EXPECT_EQ(marks(), 0);

    free();
    EXPECT_EQ(run(Selection::Finished, 0), 50);
    EXPECT_EQ(Peek(file(QStringLiteral("Year_2012/Octomber_2012.dbe"))).keys("SMS20121005"), sent);
    EXPECT_EQ(store.count(), 0);
}

}  // namespace
