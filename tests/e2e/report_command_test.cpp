/*
 * Runs the report command as a separate process, without a display, and checks its exit status,
 * its printed output and the file it writes. The tests fill the database through the fixture's
 * live() and archived(), build a valid command line with reportArgs() and alter single arguments
 * where a case needs it. PDF files are read back with pdfinfo and pdftotext, so those tools must
 * be installed; CSV and HTML are checked as text.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "ReportRig.h"

namespace {

struct Outcome {
    int status = -1;
    QString out, err;
};

// velmora --report as a script would run it: no display of any kind.
class ReportCommand : public Reports {
protected:
    // Exit status and both streams are collected after the process has ended. The inherited
    // environment loses the three display variables, and VELMORA_HOME points the program at the
    // fixture's folder instead of the user's own.
    Outcome velmora(const QStringList& args, const char* binary = VELMORA_BINARY) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("VELMORA_HOME"), home.paths.appDir);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.dir.path());
        p.setProcessEnvironment(env);
        p.start(QString::fromLatin1(binary), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // The period crosses a month end and closes at an earlier time of day than it opens, so date
    // and time must be compared together. The order matters: a test overwrites the report number
    // at index 1.
    QStringList reportArgs(const QString& format, const QString& output) {
        return {"--report", "1",
                "--from",   "2012-01-31 10:00:00",
                "--to",     "2012-02-01 09:00:00",
                "--format", format,
                "--output", output};
    }
    static QString tool(const QStringList& args) {
        QProcess p;
        p.start(args.first(), args.mid(1));
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QString file(const char* name) { return home.dir.filePath(QLatin1String(name)); }
};

TEST_F(ReportCommand, WritesAPdfOfLiveAndArchivedRowsOverSeveralPages) {
    // This row lies exactly on the start of the period and the last one exactly on its end. Both
    // count: 1 + 120 + 1 = 122.
    live({"2012-01-31", "10:00:00", "0722000001", "Ana", "first of the period"});
    for (int i = 0; i < 120; ++i)
        archived({"2012-01-31", QTime(11, 0).addSecs(i).toString("hh:mm:ss"), "0722", "",
                  QStringLiteral("archived %1").arg(i)});
    archived({"2012-02-01", "09:00:00", "0733", "", "last of the period"});

    const Outcome run = velmora(reportArgs("pdf", file("r.pdf")));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("122 messages")) << run.out.toStdString();

    const QString info = tool({"pdfinfo", file("r.pdf")});
    // Takes the rest of the line after "Pages:", for example "3"; without that label the result is
    // 0 and the next check fails.
    const int pages = info.section("Pages:", 1).trimmed().section('\n', 0, 0).toInt();
    EXPECT_GE(pages, 3) << info.toStdString();
    const QString first = tool({"pdftotext", "-f", "1", "-l", "1", "-layout", file("r.pdf"), "-"});
    EXPECT_TRUE(first.contains("Detailed report 2012-01-31 10:00:00 - 2012-02-01 09:00:00"))
        << first.toStdString();
    // Read back as typed: no "fi" joined into one ligature glyph.
    EXPECT_TRUE(first.contains("first of the period")) << first.toStdString();
    EXPECT_TRUE(first.contains("Page: 1"));
    const QString last = tool({"pdftotext", "-f", QString::number(pages), "-l",
                               QString::number(pages), file("r.pdf"), "-"});
    EXPECT_TRUE(last.contains("last of the period"));
    EXPECT_TRUE(last.contains("Total messages: 122"));
    EXPECT_TRUE(last.contains(QStringLiteral("Page: %1").arg(pages)));
}

TEST_F(ReportCommand, WritesCsvAndHtmlInTheReportsOrder) {
    // The later row is live and inserted first, the earlier one archived, so the file is in date
    // order only if both sources are merged and sorted. "07" matches both numbers.
    live({"2012-02-01", "08:00:00", "0733", "Bob", "b"});
    archived({"2012-01-31", "12:00:00", "0722", "Ana", "line one\nline two"});
    QStringList args = reportArgs("csv", file("r.csv"));
    args[1] = "2";
    args << "--phone"
         << "07";
    const Outcome run = velmora(args);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QFile csv(file("r.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Rows end in CR LF, while the line break inside a message stays a plain LF and puts the field
    // in quotes.
    EXPECT_EQ(QString::fromUtf8(csv.readAll()),
              "Date,Time,Phone,Name,Notes,User,Status,Message\r\n"
              "2012-01-31,12:00:00,0722,Ana,,ana,x,\"line one\nline two\"\r\n"
              "2012-02-01,08:00:00,0733,Bob,,ana,x,b\r\n");

    ASSERT_EQ(velmora(reportArgs("html", file("r.html"))).status, 0);
    QFile html(file("r.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().contains("line one<br>line two"));
}

TEST_F(ReportCommand, RefusesBadInputWithStatusTwoAndWritesNothing) {
    struct Case {
        const char* option;
        const char* value;
        const char* says;
    };
    const Case cases[] = {
        {"--from", "2012-02-30 10:00:00", "--from \"2012-02-30 10:00:00\" is not a date"},
        {"--from", "31-01-2012 10:00:00", "is not a date and time in the form"},
        {"--to", "2012-02-01 24:00:00", "--to \"2012-02-01 24:00:00\" is not"},
        {"--to", "2012-01-30 10:00:00", "is after --to"},
        {"--format", "rtf", "--format takes pdf, csv or html"},
        {"--report", "4", "--report takes 1, 2 or 3"},
        {"--state", "14", "--state takes a state number"},
        {"--output", "/nonexistent-folder/r.pdf", "cannot write /nonexistent-folder/r.pdf"},
    };
    for (const Case& c : cases) {
        QStringList args = reportArgs("pdf", file("bad.pdf"));
        const qsizetype at = args.indexOf(QLatin1String(c.option));
        // --state is not among the arguments of reportArgs(), so it is appended; for the others
        // the value behind the option is replaced.
        if (at >= 0)
            args[at + 1] = c.value;
        else
            args << c.option << c.value;
        const Outcome run = velmora(args);
        EXPECT_EQ(run.status, 2) << c.option << ' ' << c.value;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(file("bad.pdf"))) << c.option;
    }
}

TEST_F(ReportCommand, TheHeadlessProgramSendsReportsToVelmora) {
    // These arguments are valid, so status 2 comes from the choice of binary.
    const Outcome run = velmora(reportArgs("pdf", file("r.pdf")), VELMORA_HEADLESS_BINARY);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains("velmora --report")) << run.err.toStdString();
}

}  // namespace
