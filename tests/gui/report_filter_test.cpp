/*
 * Drives the report filter dialog through a running event loop and checks what comes out of it:
 * rows handed to the showReport callback, text on the clipboard, or a printed PDF. The usual path
 * is to open the dialog, set the dates, start with Filtreaza or Exporta, wait for reportDone, and
 * then look at what the callback left in the fixture. The dialog is reused between runs, so
 * several tests check that a finished or cancelled run leaves nothing behind for the next. The
 * final test stands outside the fixture and renders a preview from made-up rows into a picture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimeEdit>

#include "ReportRig.h"
#include "TempHome.h"
#include "reports/ui/TFiltru.h"
#include "reports/ui/TRaportSMS.h"

namespace {

class ReportFilterWindow : public Reports {
protected:
    void SetUp() override {
        Reports::SetUp();
        // The base SetUp has to run first, so that whatever it prepares in home and the translator
        // is in place when the dialog is built from them.
        dialog =
            std::make_unique<TFiltru>(home.paths.databaseFile(), home.paths.archiveDir, translator);
        dialog->showReport = [this](std::shared_ptr<const ReportRowSource> rows,
                                    const ReportFilter&) {
            // The source is kept as well as its rows, so a test can page through it again or hold
            // it past the next report.
            source = rows;
            shown = rows->rows(0, int(rows->count()));
            ++reportsShown;
        };
    }
    void choosePeriod(QDate from, QDate to) {
        dialog->startCalendar()->setSelectedDate(from);
        dialog->endCalendar()->setSelectedDate(to);
    }
    // Runs the event loop until the report is shown, copied or stopped.
    bool waitForReport() {
        // The spy is made after the run was started, so this works only while reportDone comes
        // from the event loop and not from inside Filtreaza or Exporta. A stopped run and the 20
        // second timeout both give false.
        QSignalSpy done(dialog.get(), &TFiltru::reportDone);
        return done.wait(20000) && done.first().first().toBool();
    }

    std::unique_ptr<TFiltru> dialog;
    std::shared_ptr<const ReportRowSource> source;
    QList<ReportRow> shown;
    // Counts calls of the callback, which shows both a report that came twice and one that should
    // not have come; an export leaves it at 0.
    int reportsShown = 0;
};

TEST_F(ReportFilterWindow, OpeningAgainResetsEveryChoice) {
    dialog->open(1, "Detailed report", true, false);
    choosePeriod(QDate(2012, 1, 1), QDate(2012, 1, 2));
    dialog->startTimeBox()->setTime(QTime(10, 0));
    dialog->nameBox()->setText("Ana");
    dialog->stateList()->setCurrentIndex(4);
    dialog->hide();

    dialog->open(2, "By contact", true, false);
    EXPECT_EQ(dialog->windowTitle(), "By contact");
    EXPECT_EQ(dialog->startCalendar()->selectedDate(), QDate::currentDate());
    EXPECT_EQ(dialog->endCalendar()->selectedDate(), QDate::currentDate());
    EXPECT_EQ(dialog->startTimeBox()->time(), QTime(0, 0, 0));
    // Together with the start at 00:00:00 this makes the default period the whole of the current
    // day.
    EXPECT_EQ(dialog->endTimeBox()->time(), QTime(23, 59, 59));
    EXPECT_TRUE(dialog->nameBox()->text().isEmpty());
    EXPECT_EQ(dialog->stateList()->currentIndex(), 0);
    // The list index serves as the state number: the export test picks index 10 and finds 10 in
    // filter().state.
    EXPECT_EQ(dialog->stateList()->itemText(10), "E-MAIL FAILED");
}

TEST_F(ReportFilterWindow, FilterGathersOverTheEventLoopAndShowsTheReport) {
    live({"2012-01-31", "10:00:00", "0722", "Ana", "live"});
    archived({"2012-01-15", "10:00:00", "0733", "Bob", "archived"});
    dialog->open(1, "Detailed report", true, false);
    choosePeriod(QDate(2012, 1, 1), QDate(2012, 1, 31));

    dialog->Filtreaza();
    // Nothing is read yet: the steps run on the event loop, with the progress.
    EXPECT_TRUE(dialog->gathering());
    EXPECT_TRUE(dialog->progress()->isVisible());
    // 1 to 31 January, both ends included, is 31 days; the bar counts one step more than the days.
    EXPECT_EQ(dialog->progress()->maximum(), 32);
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(reportsShown, 1);
    // The archived row was added second but is dated the 15th, so it stands before the live row of
    // the 31st.
    EXPECT_EQ(texts(shown), QStringList({"archived", "live"}));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ReportFilterWindow, AReportOnScreenKeepsItsRowsWhenTheNextOneIsMade) {
    live({"2012-01-31", "10:00:00", "0722", "Ana", "first"});
    live({"2012-02-01", "10:00:00", "0733", "Bob", "second"});
    dialog->open(1, "Detailed report", true, false);
    choosePeriod(QDate(2012, 1, 31), QDate(2012, 1, 31));
    dialog->Filtreaza();
    ASSERT_TRUE(waitForReport());
    // This second owner keeps the first source alive when the callback overwrites the fixture's
    // pointer.
    const std::shared_ptr<const ReportRowSource> onScreen = source;

    dialog->open(1, "Detailed report", true, false);
    choosePeriod(QDate(2012, 2, 1), QDate(2012, 2, 1));
    dialog->Filtreaza();
    ASSERT_TRUE(waitForReport());
    // Ten rows are asked for and one comes back: a range past the end is cut to what there is.
    EXPECT_EQ(texts(source->rows(0, 10)), QStringList({"second"}));
    EXPECT_EQ(texts(onScreen->rows(0, 10)), QStringList({"first"}));
}

TEST_F(ReportFilterWindow, CancelStopsAGatheringBetweenDays) {
    dialog->open(1, "Detailed report", true, false);
    // Twelve years make 4384 days with both ends counted, so the gathering is still under way
    // after the 20 ms wait below.
    choosePeriod(QDate(2000, 1, 1), QDate(2012, 1, 1));
    QSignalSpy done(dialog.get(), &TFiltru::reportDone);
    dialog->Filtreaza();
    QTest::qWait(20);
    dialog->Renunta();
    // No events run between Renunta and this check, so reportDone must be emitted inside the call
    // itself.
    ASSERT_EQ(done.size(), 1);
    EXPECT_FALSE(done.first().first().toBool());
    EXPECT_FALSE(dialog->gathering());
    EXPECT_LT(dialog->progress()->value(), dialog->progress()->maximum());
    // Gives any step still queued from the stopped run the chance to show a report by mistake.
    QTest::qWait(20);
    EXPECT_EQ(reportsShown, 0);
    EXPECT_TRUE(dialog->isVisible()) << "the dialog keeps its inputs for another try";
}

TEST_F(ReportFilterWindow, CancelWhileALongReportIsPutInOrderShowsNothingAndCanRunAgain) {
    QSqlQuery fill(home.db.db());
    // One recursive statement makes 60000 rows, i from 0 to 59999, with the same date and time.
    // Only the text and CNP differ, and the large number keeps the ordering busy long enough to be
    // cancelled.
    ASSERT_TRUE(fill.exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59999) "
        "INSERT INTO Messages (C1, C2, C3, C4, C6, C7, C7n, C8, CNP) "
        "SELECT '2012-01-31', '10:00:00', '0722', 'Ana', 'ana', 'x', 2, 'bulk ' || i, i FROM n"));
    dialog->open(2, "By contact", true, false);
    choosePeriod(QDate(2012, 1, 31), QDate(2012, 1, 31));
    QSignalSpy done(dialog.get(), &TFiltru::reportDone);
    dialog->Filtreaza();
    // Gathered; the ordering runs on its worker while the window goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->progress()->maximum() == 0; }, 20000));
    // A maximum of 0 is how the bar shows that the day steps are over and work of unknown length
    // is running. The run still counts as gathering, so Renunta has something to stop.
    ASSERT_TRUE(dialog->gathering());
    dialog->Renunta();
    ASSERT_EQ(done.size(), 1);
    EXPECT_FALSE(done.first().first().toBool());
    QTest::qWait(50);
    EXPECT_EQ(reportsShown, 0);

    // Every bulk row carries this name, so the second run must bring all 60000 again, with nothing
    // lost to the cancelled one.
    dialog->nameBox()->setText("ana");
    dialog->Filtreaza();
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(reportsShown, 1);
    EXPECT_EQ(source->count(), 60000);
}

TEST_F(ReportFilterWindow, ExportCopiesOnlyTheChosenStateAndStaysOpen) {
    live({"2012-01-31", "10:00:00", "a@b.ro", "Ana", "mail failed\r\nsecond line", 10});
    live({"2012-01-31", "11:00:00", "0722", "Bob", "sms sent", 2});
    dialog->open(1, "Detailed report", true, false);
    choosePeriod(QDate(2012, 1, 31), QDate(2012, 1, 31));
    dialog->stateList()->setCurrentIndex(10);  // E-MAIL FAILED
    dialog->Exporta();
    ASSERT_TRUE(waitForReport());
    // Phone, name and text are parted by tabs. The text has a line break, so it is quoted to stay
    // one field, and its \r\n has become \n.
    EXPECT_EQ(QApplication::clipboard()->text(), "a@b.ro\tAna\t\"mail failed\nsecond line\"");
    EXPECT_EQ(dialog->filter().state, 10);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(reportsShown, 0);

    // Nothing matches: the clipboard keeps what it had.
    dialog->stateList()->setCurrentIndex(6);
    dialog->Exporta();
    // A search that finds nothing still ends with reportDone(true); false is left for a run that
    // was stopped or failed.
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(QApplication::clipboard()->text(), "a@b.ro\tAna\t\"mail failed\nsecond line\"");
}

TEST_F(ReportFilterWindow, RestrictedUserHasNoPhoneFilterNoExportAndNoContactsInTheReport) {
    live({"2012-01-31", "10:00:00", "0722123456", "Ion Secret", "hello"});
    dialog->open(1, "Detailed report", /*manageRights=*/false, /*restricted=*/true);
    EXPECT_FALSE(dialog->phoneBox()->isEnabled());
    EXPECT_FALSE(dialog->exportButton()->isVisible());
    choosePeriod(QDate(2012, 1, 31), QDate(2012, 1, 31));
    // The content filter ignores case and matches part of a text: HELL finds hello.
    dialog->contentBox()->setText("HELL");
    dialog->Filtreaza();
    ASSERT_TRUE(waitForReport());
    ASSERT_EQ(shown.size(), 1);

    // The preview is given no restriction flag of its own; it has only the source, the filter and
    // the translator to go by.
    TRaportSMS preview(source, dialog->filter(), translator);
    const QString pdf = home.dir.filePath("restricted.pdf");
    QString error;
    ASSERT_TRUE(preview.saveAs(pdf, &error)) << error.toStdString();
    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // Checked first, because the two absences below would also hold for an empty page.
    EXPECT_TRUE(printed.contains("hello")) << printed.toStdString();
    EXPECT_FALSE(printed.contains("0722123456"));
    EXPECT_FALSE(printed.contains("Ion Secret"));
}

}  // namespace

// The picture of a report preview in docs/, written only when
// VELMORA_SCREENSHOTS names the folder (scripts/screenshots.sh).
TEST(Screenshots, ReportPreview) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "VELMORA_SCREENSHOTS names no folder";
    TempHome home;
    Translator texts{QString::fromLatin1(MainDatabase::kConnection)};
    ASSERT_TRUE(texts.loadShippedIfEmpty());
    texts.open();
    ReportFilter filter;
    filter.report = 2;
    filter.startDate = QDate(2026, 11, 1);
    filter.endDate = QDate(2026, 11, 30);
    QList<ReportRow> rows;
    // Index i / 7 gives the first seven rows to one person and the last seven to the other, so
    // each forms one unbroken group in report 2.
    const char* people[][2] = {{"0722000111", "Ana Popescu"}, {"0722000112", "Mihai Ionescu"}};
    for (int i = 0; i < 14; ++i) {
        ReportRow r;
        r.c1 = QDate(2026, 11, 3 + i).toString("yyyy-MM-dd");
        // Steps of 32 min 11 s from 08:15:00 put the last row, i = 13, at 15:13:23, so no time
        // wraps past midnight.
        r.c2 = QTime(8, 15).addSecs(i * 1931).toString("hh:mm:ss");
        r.c3 = people[i / 7][0];
        r.c4 = people[i / 7][1];
        r.c6 = "dispatcher";
        r.c7 = i % 5 == 4 ? "MESSAGE FAILED" : "MESSAGE DELIVERED";
        r.c8 = QStringLiteral("Vehicle %1 leaves gate %2 at %3")
                   .arg(10 + i)
                   .arg(1 + i % 4)
                   .arg(r.c2.left(5));
        rows << r;
    }
    TRaportSMS preview(std::make_shared<ReportRowList>(rows, filter.report), filter, texts);
    // The preview lives on the stack, so Qt must not delete it when it closes.
    preview.setAttribute(Qt::WA_DeleteOnClose, false);
    preview.resize(1366, 768);
    preview.findChild<QComboBox*>("zoom")->setCurrentText("100%");  // a whole page in view
    preview.show();
    QTest::qWait(500);
    const QImage picture = preview.grab().toImage();
    // A grabbed picture is measured in device pixels, so a screen scaled by 2 would give 2732 x
    // 1536 and stop here before anything is written.
    ASSERT_EQ(picture.size(), QSize(1366, 768));
    ASSERT_TRUE(picture.save(folder + "/report-preview.png"));
}
