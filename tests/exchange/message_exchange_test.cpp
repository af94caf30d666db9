/*
 * Runs imports and exports against a real message table and checks the rows, the reported result
 * and the progress. Starting an import or export hands the work to the event loop, so the
 * fixture's helpers clear the last result, start the run and spin the loop until the finished
 * signal stores a new one. The tests cover the round trip, skipped lines, junk input, stopping
 * midway and a refused commit. In each case the counts in the result have to agree with what the
 * table or the exported text holds.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>

#include "CommitRefusal.h"
#include "StoreRig.h"
#include "exchange/MessageExchange.h"
#include "sms/SmsText.h"

namespace {

const QString kHeader = QStringLiteral("Telefon\tNume");

// The import and export on a real database file, with the shipped texts.
struct MessageExchangeTest : StoreRig {
    SmsLimits limits;
    bool active = false;
    // Members are built in order of declaration, so limits and active have to stand above this
    // one. The exchange keeps active raised while it runs.
    MessageExchange exchange{{store, texts, translator, events, limits, active}};
    std::optional<MessageExchange::Result> result;
    QList<std::pair<int, int>> progress;
    SenderIdentity who;

    void SetUp() override {
        loadTexts();
        QObject::connect(&exchange, &MessageExchange::finished,
                         [this](const MessageExchange::Result& r) { result = r; });
        QObject::connect(&exchange, &MessageExchange::progressed, [this](int row, int total) {
            progress.append({row, total});
        });
        who.displayName = [] { return QStringLiteral("Chief"); };
    }
    // Waits at most two minutes and returns at once if the result is already there. On a timeout
    // the test is marked failed and a default Result comes back, so callers can go on reading its
    // fields.
    MessageExchange::Result wait() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 120000));
        EXPECT_FALSE(active);
        return result.value_or(MessageExchange::Result{});
    }
    MessageExchange::Result import(const QString& text) {
        // Cleared before the start: otherwise wait would take the previous result for this one,
        // and clearing later could wipe out a run that finished at once.
        result.reset();
        EXPECT_TRUE(exchange.startImport(text, kHeader, who));
        return wait();
    }
    MessageExchange::Result exportAll() {
        result.reset();
        EXPECT_TRUE(exchange.startExport());
        return wait();
    }
    // Phone, name and text of every row, in the table's order.
    QStringList rows() {
        QStringList out;
        for (const MessageRow& r : store.select())
            out << r.c3 + QLatin1Char('|') + r.c4 + QLatin1Char('|') + r.c8;
        return out;
    }
    void clear() {
        QSqlQuery q(store.db());
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM Messages")));
    }
    // For n = 2 this gives 0722, N1, Text 1 and 0722, N2, Text 2, separated by TABs. There is no
    // break after the last line, so a caller that appends more has to add one.
    static QString numbered(int n, const QString& phone = QStringLiteral("0722")) {
        QStringList lines;
        for (int i = 1; i <= n; ++i) lines << phone + QStringLiteral("\tN%1\tText %1").arg(i);
        return lines.join(QStringLiteral("\r\n"));
    }
};

TEST_F(MessageExchangeTest, ExportThenImportGivesBackTheSameMessages) {
    const QString part = texts.text(QStringLiteral("ID0189"));
    const QString long200(200, QLatin1Char('a'));
    const MessageExchange::Result first =
        import(QStringLiteral("0722000111\tIon Pop\t\"Two\nlines\"\r\n"
                              "0733000222\tAna\t\"Ştefan ţară Привет\"\r\n"
                              "0744000333\tDan\t\"He said \"\"hi\"\"\"\r\n"
                              "0755000444\tEva\t") +
               long200);
    EXPECT_EQ(first.messages, 4);
    EXPECT_EQ(first.rows, 5);
    const QStringList before = rows();
    ASSERT_EQ(before.size(), 5);
    EXPECT_EQ(before[0], QStringLiteral("0722000111|Ion Pop|Two\rlines"));
    EXPECT_EQ(before[1], QStringLiteral("0733000222|Ana|Ştefan ţară Привет"));
    EXPECT_EQ(before[2], QStringLiteral("0744000333|Dan|He said \"hi\""));
    // 200 plain characters are two numbered parts.
    EXPECT_TRUE(
        before[3].startsWith(QStringLiteral("0755000444|Eva|") + part + QStringLiteral(" 1\r")));
    EXPECT_TRUE(
        before[4].startsWith(QStringLiteral("0755000444|Eva|") + part + QStringLiteral(" 2\r")));
    // 15 is the length of the phone and name with their bars. Each part then starts with the word,
    // a blank, a digit and CR, which is part.size() + 3, so the rest must add up to the 200
    // characters sent.
    EXPECT_EQ(before[3].size() - 15 + before[4].size() - 15, 200 + 2 * (part.size() + 3));

    const MessageExchange::Result out = exportAll();
    EXPECT_FALSE(out.stopped);
    EXPECT_EQ(out.written, 5);
    EXPECT_TRUE(out.text.contains(QStringLiteral("\"Two\nlines\"")));
    // Breaks inside texts are exported as bare LF, so CRLF counts just the four gaps between five
    // rows.
    EXPECT_EQ(out.text.count(QStringLiteral("\r\n")), 4);

    clear();
    const MessageExchange::Result again = import(out.text);
    // Each part was exported as a line of its own and still fits one row, so five messages come in
    // where there were four.
    EXPECT_EQ(again.messages, 5);
    EXPECT_EQ(again.skipped, 0);
    EXPECT_EQ(rows(), before);
    for (const MessageRow& r : store.select()) {
        // An exported line holds only phone, name and text; the columns checked here are filled
        // anew by the import.
        EXPECT_EQ(r.c7n, state::SmsQueued);
        EXPECT_EQ(r.c7, texts.text(QStringLiteral("ID0061")));
        EXPECT_EQ(r.c6, QStringLiteral("Chief"));
        EXPECT_EQ(r.c9, 0);
        EXPECT_EQ(r.c12, 0);
        EXPECT_FALSE(r.c1.isEmpty());
    }
}

TEST_F(MessageExchangeTest, TheSignatureIsAddedWhenItIsInForce) {
    who.signatureInForce = [] { return true; };
    import(QStringLiteral("0722\tIon\tHello"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("0722|Ion|Hello\r\rChief.")});
}

TEST_F(MessageExchangeTest, SkippedLinesAreCountedAndNamedAndQueueNothing) {
    const MessageExchange::Result r =
        import(QStringLiteral("Hello\r\n\r\n0722\tIon\t\"\"\r\n0722\tIon\tA\r\n0733\x07\tX\tB"));
    EXPECT_EQ(r.messages, 1);
    EXPECT_EQ(r.skipped, 3);
    EXPECT_EQ(r.skippedLines, (QList<int>{1, 3, 5}));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("0722|Ion|A")});
}

TEST_F(MessageExchangeTest, BinaryJunkQueuesNothingAndNeverSetsTheFlag) {
    QByteArray junk(4096, Qt::Uninitialized);
    QRandomGenerator gen(26);
    for (char& c : junk) c = char(gen.bounded(256));
    // With NUL bytes it is no text: refused whole, at once.
    junk[100] = 0;
    MessageExchange::Result r = import(QString::fromUtf8(junk));
    EXPECT_TRUE(r.notText);
    EXPECT_EQ(store.count(), 0);
    EXPECT_TRUE(progress.isEmpty());
    // Without them, each line that holds a control character is refused, and
    // no row holds anything a decoder could not read.
    junk.replace('\0', 'z');
    // The good line comes last, to show that reading goes on after the junk.
    r = import(QString::fromUtf8(junk) + QStringLiteral("\r\n0722\tIon\tfine"));
    EXPECT_FALSE(r.notText);
    EXPECT_GT(r.skipped, 0);
    for (const MessageRow& row : store.select()) {
        for (QChar c : row.c3 + row.c4 + row.c8)
            EXPECT_TRUE(c == QLatin1Char('\r') ||
                        (c.category() != QChar::Other_Control && c != QChar::ReplacementCharacter))
                << int(c.unicode());
    }
    EXPECT_TRUE(rows().contains(QStringLiteral("0722|Ion|fine")));
}

TEST_F(MessageExchangeTest, ALargeImportShowsProgressAndCommitsInSteps) {
    const MessageExchange::Result r = import(numbered(3000));
    EXPECT_EQ(r.messages, 3000);
    EXPECT_EQ(store.count(), 3000);
    ASSERT_GE(progress.size(), 3000 / MessageExchange::kRowsPerStep);
    EXPECT_EQ(progress.last(), (std::pair{3000, 3000}));
    for (int i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
}

TEST_F(MessageExchangeTest, StoppingKeepsWhatWasQueuedAndTheNextImportStartsAfresh) {
    exchange.stepMs = 1;
    QObject::connect(&exchange, &MessageExchange::progressed, [this](int row, int) {
        // This handler stays connected for the later imports too. The last one has 10 rows, so it
        // cannot reach 500 and be stopped by it.
        if (row > 500 && active) exchange.stop();
    });
    MessageExchange::Result r = import(numbered(20000));
    EXPECT_TRUE(r.stopped);
    EXPECT_GT(r.messages, 500);
    EXPECT_LT(r.messages, 20000);
    EXPECT_EQ(store.count(), r.rows);
    // Stopped at once: a new import may start before the old step comes round.
    result.reset();
    ASSERT_TRUE(exchange.startImport(numbered(3000, QStringLiteral("0799")), kHeader, who));
    ASSERT_TRUE(exchange.stop());
    // The result is there without the event loop having run, so stop reports it before returning.
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->stopped);
    result.reset();
    ASSERT_TRUE(exchange.startImport(numbered(10, QStringLiteral("0788")), kHeader, who));
    r = wait();
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.messages, 10);
    QSqlQuery q(store.db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Messages WHERE C3 = '0788'")) &&
                q.next());
    // Exactly 10 shows that a step left over from the stopped import neither repeated nor replaced
    // rows of the new one.
    EXPECT_EQ(q.value(0).toInt(), 10);
    // Stopping when nothing runs does nothing.
    EXPECT_FALSE(exchange.stop());
}

TEST_F(MessageExchangeTest, AStepTheDatabaseRefusesEndsTheImportAndKeepsTheStepsBefore) {
    // The refusal comes at commit, after the step's rows are inserted, so the whole step holding
    // 0799 is rolled back, good rows included.
    refuseCommitsWhen(store.db(), QStringLiteral("Messages"), QStringLiteral("NEW.C3 = '0799'"));
    QString text = numbered(1000);
    text += QStringLiteral("\r\n0799\tX\tbad\r\n") + numbered(10, QStringLiteral("0788"));
    const MessageExchange::Result r = import(text);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(store.count(), r.rows);
    EXPECT_LE(r.rows, 1000);
    EXPECT_GT(r.line, 0);
    // The bad line is number 1001, but its step may begin earlier, so the reported line is only
    // held to a range.
    EXPECT_LE(r.line, 1001);
    QSqlQuery q(store.db());
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT count(*) FROM Messages WHERE C3 IN ('0799', '0788')")) &&
        q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_TRUE(events.lines()
                    .join(QLatin1Char('\n'))
                    .contains(translator.GetTranslation(QStringLiteral("ID0792"))));
    // Rows taken back by the rollback were never announced to the remote clients.
    EXPECT_EQ(remotes.rows.size(), r.rows);
    expectConnectionUsable(store.db());
}

TEST_F(MessageExchangeTest, ExportOfAnEmptyTableCopiesNothing) {
    const MessageExchange::Result r = exportAll();
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_EQ(r.written, 0);
}

TEST_F(MessageExchangeTest, AStoppedExportKeepsTheLinesBuiltSoFar) {
    import(numbered(3000));
    // Set after the import, like the handler below, which would otherwise stop the import as well.
    exchange.stepMs = 0;
    QObject::connect(&exchange, &MessageExchange::progressed, [this](int, int) {
        if (active) exchange.stop();
    });
    const MessageExchange::Result r = exportAll();
    EXPECT_TRUE(r.stopped);
    EXPECT_GT(r.written, 0);
    EXPECT_LT(r.written, 3000);
    // One separator fewer than rows written: a stopped export ends on a whole line, with no CRLF
    // after it.
    EXPECT_EQ(r.text.count(QStringLiteral("\r\n")) + 1, r.written);
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("0722\tN1\t\"Text 1\"")));
}

}  // namespace
