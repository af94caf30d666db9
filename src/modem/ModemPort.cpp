#include "modem/ModemPort.h"

#include <QEventLoop>
#include <QTimer>

#include "core/ShutdownFlag.h"
#include "modem/AtResponse.h"

ModemPort::ModemPort(int number, const Links& links, QObject* parent)
    : QObject(parent),
      number_(number),
      links_(links),
      line_(QStringLiteral("GSM%1").arg(number), this) {
    connect(&line_, &QSerialPort::readyRead, this, &ModemPort::GSMxRxChar);
    connect(&line_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A modem unplugged in the middle of a dialogue: reading fails from then
        // on (over and over, if the port stayed open). Close it; the next dialogue
        // opens it again on demand.
        if ((e == QSerialPort::ResourceError || e == QSerialPort::ReadError) && line_.isOpen())
            close();
    });
}

QString ModemPort::eventLabelId() const {
    return number_ == 1 ? QStringLiteral("ID0190") : QStringLiteral("ID0191");
}

bool ModemPort::open() {
    if (line_.isOpen()) return true;
    clearBuffer();
    if (!line_.openLine()) return false;
    intarziere(kOpenSettleMs);
    return line_.isOpen();
}

void ModemPort::close() {
    if (line_.isOpen()) line_.close();
    inUse = false;
    Q_EMIT closed();
}

bool ModemPort::write(const QByteArray& bytes) {
    if (!line_.isOpen()) return false;
    return line_.write(bytes) == bytes.size();
}

bool ModemPort::exchange(const QByteArray& command, int timeoutMs) {
    clearBuffer();
    write(command);
    intarziere(timeoutMs);
    return buffer_.contains(QLatin1String("OK"));
}

void ModemPort::finishUse(bool closeGsmLine) {
    if (closeGsmLine) close();
}

void ModemPort::restartIdleTimer() {
    links_.idleTimer.start();
}

void ModemPort::TMRestComTimer() {
    if (line_.isOpen()) line_.close();
    inUse = false;
}

// Bytes from the modem: the line speaks ISO-8859-1, so every GSM code arrives
// as the character of the same value.
void ModemPort::GSMxRxChar() {
    const QByteArray bytes = line_.readAll();
    if (bytes.isEmpty()) return;
    buffer_ += QString::fromLatin1(bytes);
    // Only the new text (and a little before it, for a word cut between two
    // reads) is searched, so a long answer costs no more than its length.
    const qsizetype from = std::max<qsizetype>(0, buffer_.size() - bytes.size() - kLongestWord);
    const QStringView fresh = QStringView(buffer_).mid(from);
    finalSeen_ = finalSeen_ || at_response::hasFinalResult(fresh);
    promptSeen_ = promptSeen_ || at_response::hasPrompt(fresh);
    indicationSeen_ = indicationSeen_ || at_response::hasNewMessageIndication(fresh);
    if (buffer_.size() > kBufferCap) buffer_.remove(0, buffer_.size() - kBufferCap / 2);
    // A new message while the send loop is idle: poll within a second.
    if (links_.sendTimer.interval() > 2000 && indicationSeen_) links_.pollTimer.setInterval(1000);
    Q_EMIT bufferChanged();
}

void ModemPort::clearBuffer() {
    buffer_.clear();
    finalSeen_ = promptSeen_ = indicationSeen_ = false;
}

void ModemPort::wait(int ms, bool prompt) {
    const auto done = [&] {
        return links_.closing.isSet() || !line_.isOpen() || finalSeen_ || (prompt && promptSeen_);
    };
    if (done()) return;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: three seconds of a one-minute wait.
    timeout.setTimerType(Qt::PreciseTimer);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&links_.closing, &ShutdownFlag::raised, &loop, &QEventLoop::quit);
    connect(this, &ModemPort::closed, &loop, &QEventLoop::quit);
    connect(this, &ModemPort::bufferChanged, &loop, [&] {
        if (done()) loop.quit();
    });
    timeout.start(ms);
    loop.exec();
}
