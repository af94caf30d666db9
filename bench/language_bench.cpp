// The language switch with every window of the main program open: the time
// one switch takes (all captions, the kept message texts, the mirroring), on
// the shipped table and on a table of 100 000 rows (the table has no index,
// so each lookup reads it through). Also a clipboard import of 100 000 lines:
// its whole time and the longest turn the window's event loop waited.
// Usage: language_bench [switches]   (offscreen platform unless QT_QPA_PLATFORM is set)
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "Percentile.h"
#include "app/TVelmoraSMS.h"
#include "core/AppPaths.h"
#include "i18n/TranslationImport.h"
#include "i18n/Translator.h"
#include "store/MainDatabase.h"
#include "store/ParamStore.h"

namespace {

QList<double> switches(TVelmoraSMS& w, int runs) {
    QList<double> samples;
    for (int i = 0; i < runs; ++i) {
        w.texts().setLanguage(i % 2 == 0 ? 1 : 0);
        QElapsedTimer t;
        t.start();
        w.SchimbaLimba();
        samples << double(t.nsecsElapsed()) / 1e6;
    }
    return samples;
}

void report(const char* what, const QList<double>& ms) {
    std::printf("%-44s median %8.1f ms   max %8.1f ms\n", what, median(ms), percentile(ms, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(2, atoi(argv[1])) : 20;

    QTemporaryDir dir;
    const AppPaths paths = AppPaths::forFolder(dir.path());
    MainDatabase db;
    if (!db.open(paths.databaseFile()).ok) qFatal("cannot open database");
    // Straight to the tray: no login dialog waits for an answer.
    ParamStore(QString::fromLatin1(MainDatabase::kConnection))
        .SetParam_Boolean(QStringLiteral("Open in TrayIcons"), true);
    // Any other dialog that asks is cancelled, as no one is there to answer.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    answerer.start(50);
    TVelmoraSMS w(paths, db);
    w.show();
    QElapsedTimer waited;
    waited.start();
    while (w.startupRuns() == 0 && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (w.startupRuns() == 0) qFatal("no start-up");
    int open = 0;
    for (QWidget* child : w.findChildren<QWidget*>()) {
        if (!child->isWindow() || child->inherits("QDialog") || child->inherits("QMenu")) continue;
        child->show();
        ++open;
    }
    QApplication::processEvents();
    std::printf("windows open besides the main one:           %d\n", open);
    report("switch, shipped table:", switches(w, runs));

    // A table pasted from a spreadsheet with far more rows than the program uses.
    QString text = Translator::shippedText();
    for (int i = 0; i < 100000; ++i)
        text +=
            QStringLiteral("ID9%1\tFiller %1\tUmplutura %1\r\n").arg(i, 6, 10, QLatin1Char('0'));
    TranslationImport import(w.texts());
    double longestTurn = 0;
    QElapsedTimer turn;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestTurn = std::max(longestTurn, double(turn.nsecsElapsed()) / 1e6);
        turn.restart();
    });
    bool done = false;
    QObject::connect(&import, &TranslationImport::finished, [&] { done = true; });
    QElapsedTimer whole;
    whole.start();
    turn.start();
    tick.start();
    if (!import.start(text, TranslationImport::Mode::Replace)) qFatal("import refused");
    while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    std::printf("import of %d lines:                       %8.1f ms\n",
                int(text.count(QLatin1Char('\n'))), double(whole.nsecsElapsed()) / 1e6);
    std::printf("longest event-loop wait during it:           %8.1f ms\n", longestTurn);
    report("switch, table of 100 000 more rows:", switches(w, std::max(2, runs / 5)));
    return 0;
}
