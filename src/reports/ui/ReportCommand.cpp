/*
 * Runs a report from the command line without a window. run() checks the options and fills a
 * ReportFilter, opens the database for the texts and the language, gathers the period into a
 * scratch database, and builds an OrderedReport on it. That report then goes through report_output
 * for CSV and HTML or through ReportPainter for PDF, and report_pages writes the file. Every
 * failure on the way leaves through refuse(), so one message and status 2 come out; main() merely
 * supplies the application object and the streams.
 */
#include "reports/ui/ReportCommand.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>

#include "core/AppPaths.h"
#include "i18n/Translator.h"
#include "reports/OrderedReport.h"
#include "reports/ReportGatherer.h"
#include "reports/ReportOutput.h"
#include "reports/ui/ReportPages.h"
#include "reports/ui/ReportPainter.h"
#include "store/ArchiveNames.h"
#include "store/MainDatabase.h"
#include "store/ParamStore.h"

namespace report_command {
namespace {

// A moment in exactly "yyyy-MM-dd hh:mm:ss", a real day of the calendar.
std::optional<QDateTime> moment(const QString& text) {
    // The length is tested first, so at(10) is within the text. In "2012-01-31 10:00:00" the first
    // ten characters are the date, index 10 is the space, and the time starts at index 11.
    if (text.size() != 19 || text.at(10) != QLatin1Char(' ')) return std::nullopt;
    const std::optional<QDate> date = archive_names::parseDate(text.left(10));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss"));
    if (!date || !time.isValid()) return std::nullopt;
    return QDateTime(*date, time);
}

// Returns the exit status, so that a caller can report and leave in a single statement.
int refuse(QTextStream& err, const QString& why) {
    err << "velmora: " << why << '\n';
    return 2;
}

}  // namespace

int run(const CommandLine::ReportOptions& o, QTextStream& out, QTextStream& err) {
    ReportFilter filter;
    bool number = false;
    // toInt gives 0 for text that is not a number, and the flag tells that apart from a typed 0.
    // The same flag is used again for the state.
    filter.report = o.report.toInt(&number);
    if (!number || filter.report < 1 || filter.report > 3)
        return refuse(err, QStringLiteral("--report takes 1, 2 or 3, not \"%1\"").arg(o.report));
    const std::optional<QDateTime> from = moment(o.from), to = moment(o.to);
    if (!from)
        return refuse(err, QStringLiteral("--from \"%1\" is not a date and time in the form "
                                          "yyyy-MM-dd hh:mm:ss")
                               .arg(o.from));
    if (!to)
        return refuse(err, QStringLiteral("--to \"%1\" is not a date and time in the form "
                                          "yyyy-MM-dd hh:mm:ss")
                               .arg(o.to));
    // The window passes a reversed period on as chosen; a script that swapped
    // its dates more likely wants to hear so than to get the two edge days.
    if (*from > *to)
        return refuse(err, QStringLiteral("--from %1 is after --to %2").arg(o.from, o.to));
    // Without --state the filter's state stays unset, which selection() treats as no condition on
    // the state. That differs from 0, which is a state to match.
    if (!o.state.isEmpty()) {
        const int state = o.state.toInt(&number);
        if (!number || state < 0 || state > 13)
            return refuse(err, QStringLiteral("--state takes a state number from 0 to 13, "
                                              "not \"%1\"")
                                   .arg(o.state));
        filter.state = state;
    }
    // Upper and lower case are both accepted, so "PDF" works; the comparisons further down rely on
    // this lowered copy, while the message quotes what was typed.
    const QString format = o.format.toLower();
    if (format != QLatin1String("pdf") && format != QLatin1String("csv") &&
        format != QLatin1String("html"))
        return refuse(err,
                      QStringLiteral("--format takes pdf, csv or html, not \"%1\"").arg(o.format));
    if (o.output.isEmpty()) return refuse(err, QStringLiteral("--output FILE is missing"));
    filter.startDate = from->date();
    filter.startTime = from->time();
    filter.endDate = to->date();
    filter.endTime = to->time();
    filter.phone = o.phone;
    filter.name = o.name;
    filter.content = o.text;

    const AppPaths paths = AppPaths::fromEnvironment();
    // The reports gather the live table and the archives into a scratch
    // SQLite database, which reads the SQLite files only.
    if (!paths.database.isEmpty())
        return refuse(err, QStringLiteral("reports are written from the SQLite files only, not yet "
                                          "from a PostgreSQL database (VELMORA_DATABASE or "
                                          "--database)"));
    if (!QFileInfo::exists(paths.databaseFile()))
        return refuse(err, QStringLiteral("there is no database in %1 (%2 does not exist); check "
                                          "the folder or VELMORA_HOME")
                               .arg(paths.appDir, paths.databaseFile()));
    MainDatabase db;
    const MainDatabase::Result opened = db.open(paths.databaseFile());
    if (!opened.ok) return refuse(err, opened.error);
    // The translator works on the connection of db. Being declared after db, it is also destroyed
    // before it.
    Translator texts(db.connectionName());
    texts.loadShippedIfEmpty();
    texts.open();
    texts.setLanguage(
        ParamStore(db.connectionName()).GetParam_Integer(QStringLiteral("Language"), 0));

    ReportGatherer gatherer(paths.databaseFile(), paths.archiveDir);
    // The period is cut from the option texts themselves. This is sound because moment() has
    // already held both to the 19-character layout, so left(10) is the date and mid(11) the time.
    const ReportGatherer::Period period{o.from.left(10), o.from.mid(11), o.to.left(10),
                                        o.to.mid(11)};
    if (!gatherer.Culegedate(period)) return refuse(err, gatherer.error());
    // Whoever may read the database file from a terminal sees what it holds.
    auto rows = std::make_shared<OrderedReport>(gatherer.memory());
    QString error;
    const bool selected = rows->build(filter, /*hideContacts=*/false, &error);
    // finish() comes before the check so that it runs whether or not the selection succeeded. The
    // message of a failed build is kept in error meanwhile.
    gatherer.finish();
    if (!selected) return refuse(err, error);

    const QString title = report_output::title(filter, texts);
    const QDateTime now = QDateTime::currentDateTime();
    bool written = false;
    if (format == QLatin1String("csv")) {
        // writeText owns the file and supplies the sink; the lambda passes that sink on to the
        // writer of the chosen format. The rows are thus written as they are read.
        written = report_pages::writeText(
            [&](const report_output::Sink& sink) {
                return report_output::writeCsv(*rows, texts, sink);
            },
            o.output, &error);
    } else if (format == QLatin1String("html")) {
        written = report_pages::writeText(
            [&](const report_output::Sink& sink) {
                return report_output::writeHtml(*rows, filter, texts, now, sink);
            },
            o.output, &error);
    } else {
        ReportPainter pages(rows, filter, texts, now);
        written = report_pages::writePdf(pages, o.output, title, &error);
    }
    // All three branches put their reason into the same error string, so one message serves them
    // all.
    if (!written) return refuse(err, QStringLiteral("cannot write %1: %2").arg(o.output, error));
    out << "velmora: " << title << ": " << rows->count() << " messages written to " << o.output
        << '\n';
    return 0;
}

// The platform has to be set before QGuiApplication is constructed, because it is chosen there. A
// value already in the environment is kept. No event loop is started: run() does its work directly
// and returns the exit status.
int main(int argc, char** argv, const CommandLine& line) {
    // Pages are laid out with fonts, which need a GUI application but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return run(line.report, out, err);
}

}  // namespace report_command
