#include "launcher/StartPlan.h"

#include <QRegularExpression>
#include <algorithm>

namespace start_plan {
namespace {

constexpr int kShortestRestart = 10;
constexpr int kLongestRestart = 90;
// What a restart counts down when its length is not a whole number.
constexpr int kUnreadableRestart = 30;

int restartSeconds(const QString& arg) {
    bool ok = false;
    const int n = arg.trimmed().toInt(&ok);
    if (ok) return std::clamp(n, kShortestRestart, kLongestRestart);
    // A whole number too long for an int is still a whole number: its sign
    // says which end of the range it is limited to.
    static const QRegularExpression digits(QStringLiteral("^\\s*([+-]?)\\d+\\s*$"));
    const QRegularExpressionMatch m = digits.match(arg);
    if (!m.hasMatch()) return kUnreadableRestart;
    return m.captured(1) == QLatin1String("-") ? kShortestRestart : kLongestRestart;
}

}  // namespace

std::optional<int> restartCountdown(const QStringList& args) {
    if (args.size() < 2 || args.first() != QLatin1String("RESTART")) return std::nullopt;
    return restartSeconds(args.at(1));
}

Countdown countdownFor(const QStringList& args, const Settings& settings) {
    if (const auto restart = restartCountdown(args)) return {false, *restart};
    if (settings.automatic.has_value() && !*settings.automatic) return {true, kDefaultCountdown};
    return {false, settings.delay.value_or(kDefaultCountdown)};
}

int opacityFor(int transparent) {
    const int level = std::clamp(transparent, 0, 10);
    // 150 + (10 - level) * 10.5, halves rounded to the even neighbour, in
    // whole numbers: twice the step is (10 - level) * 21.
    const int twice = (10 - level) * 21;
    int step = twice / 2;
    if (twice % 2 != 0 && step % 2 != 0) ++step;
    return 150 + step;
}

}  // namespace start_plan
