#include <gtest/gtest.h>
#include <time.h>

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "app/LoopReport.h"

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A handler that keeps the window thread busy is what the report is for: it
// shows as a stall of its length, less one beat, while it runs and after, and
// its work shows in the processor time.
TEST(LoopReport, ABusyHandlerShowsAsAStallAndAsProcessorTime) {
    constexpr double kBusyMs = 150;
    LoopReport report;
    report.start();
    QTest::qWait(30);
    const double cpuBefore = LoopReport::processorTimeMs();
    double duringMs = -1;
    bool done = false;
    QTimer::singleShot(0, [&] {
        const double from = threadCpuMs();
        while (threadCpuMs() - from < kBusyMs) {
        }
        duringMs = report.longestStallMs();
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    QTest::qWait(30);

    EXPECT_GE(duringMs, kBusyMs - LoopReport::kBeatMs);
    EXPECT_GE(report.longestStallMs(), duringMs);
    EXPECT_GE(LoopReport::processorTimeMs() - cpuBefore, kBusyMs - 1);

    const QRegularExpression form(QStringLiteral(
        "^velmora: longest event-loop stall (\\d+\\.\\d) ms, processor time (\\d+) ms$"));
    const auto match = form.match(QString::fromLatin1(report.line()));
    ASSERT_TRUE(match.hasMatch()) << report.line().constData();
    EXPECT_GE(match.captured(1).toDouble(), kBusyMs - LoopReport::kBeatMs);
    EXPECT_GE(match.captured(2).toDouble(), kBusyMs);
}

}  // namespace
