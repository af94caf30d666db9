#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <deque>

#include "AtInterpreter.h"
#include "PseudoTerminal.h"
#include "SentMessage.h"
#include "SimStorage.h"

class QSocketNotifier;

// A GSM modem simulated on a pseudo-terminal: clients open devicePath() as they would a
// modem's serial port and talk the text-mode AT set of 3GPP TS 27.005. It runs on the
// event loop of the thread that creates it and never blocks, so it can share a thread
// with the engine it serves. Tests also use it to inject received messages and status
// reports and to make the modem misbehave.
class ModemSimulator : public QObject, private AtInterpreter::Sink {
    Q_OBJECT
public:
    // Answers and echo not yet taken by the client are kept up to this many bytes;
    // more is dropped, as a modem's own buffer would.
    static constexpr qsizetype kOutputCap = 1 << 20;

    explicit ModemSimulator(QObject* parent = nullptr);
    ~ModemSimulator() override;

    // Opens the pseudo-terminal (again, after vanish(): a modem plugged back in, on a new
    // device path). Returns false and sets errorString() on failure.
    bool start();
    // A modem switched off and on again: on its open line it is back to its settings of
    // a modem just switched on (echo on, PDU mode, the default character set, parameters
    // and indications) and whatever it was about to say is lost; after vanish() it comes
    // back on a new line, as start() does.
    bool restart();
    bool isRunning() const { return pty_.isOpen(); }
    QString devicePath() const { return devicePath_; }
    QString errorString() const { return error_; }
    // Also makes a symbolic link at path to the device, kept pointing at it across
    // restarts and removed when the modem vanishes or the simulator goes.
    bool setLink(const QString& path);

    // Faults.
    void setAnswerDelayMs(int ms) { answerDelayMs_ = std::max(0, ms); }
    // The network's answer to a submitted text ("+CMGS:" or its "+CMS ERROR") waits this
    // much longer than the other answers, as on a slow network.
    void setSubmitAnswerDelayMs(int ms) { submitAnswerDelayMs_ = std::max(0, ms); }
    void setDropPrompt(bool on) { interpreter_.setDropPrompt(on); }
    void setSubmitError(int cmsCode) { interpreter_.setSubmitError(cmsCode); }
    void setModeQuery(AtInterpreter::ModeQuery answer) { interpreter_.setModeQuery(answer); }
    void setSilent(bool on);
    void refuseCommands(int count) { interpreter_.refuseCommands(count); }
    // Puts bytes on the line unasked, as a modem that restarts on its own may.
    void say(const QByteArray& bytes) { enqueue(bytes, 0); }
    // Closes the line: the client's port reads a hang-up, like a USB modem pulled out.
    void vanish();
    // A USB modem pulled out (unless it has vanished already) and plugged back in under
    // another device path, as the kernel may give it another ttyUSB number; the link, if
    // any, moves to the new path, as a stable name under /dev/serial/by-id would. The
    // modem is one just switched on, with what its SIM held.
    bool plugBack();
    // Sends this many junk bytes (no CR, LF, result code or prompt among them) as fast as
    // the client reads them.
    void flood(qint64 bytes);
    // The reference the next accepted submission gets (0 to 255; it starts at 1).
    void setNextReference(int reference) { interpreter_.setNextReference(reference); }

    // Received messages. The text is stored as GSM default-alphabet codes, or as UCS2
    // hexadecimal when ucs2 is set; injectRawSms stores the body exactly as given. Each
    // returns the storage index (-1 when the SIM is full) and announces it with
    // "+CMTI:" when indications are on. A null time stamp means now.
    int injectSms(const QString& sender, const QString& text, bool ucs2,
                  const QDateTime& serviceCentreTime = {});
    int injectRawSms(const QString& sender, const QByteArray& body,
                     const QDateTime& serviceCentreTime = {});
    // A status report for the submission with this reference, announced with "+CDSI:".
    // The service-centre time defaults to when that submission was accepted (now when
    // it is unknown), the discharge time to now.
    int injectStatusReport(int reference, int status, const QString& recipient,
                           const QDateTime& serviceCentreTime = {},
                           const QDateTime& dischargeTime = {});

    // Takes a message out of the SIM without a word on the line, as another
    // device that held the SIM for a while would. False when the slot is empty.
    bool discard(int index) { return storage_.remove(index); }

    QList<SentMessage> sent() const { return interpreter_.sent(); }
    QStringList commands() const { return interpreter_.commands(); }
    QList<int> storedIndexes() const { return storage_.indexes(); }
    // How many messages it holds at most (30, a SIM's own storage, unless set).
    void setStorageSlots(int slots) { storage_.setSlots(slots); }
    const QList<StoredMessage>& stored() const { return storage_.messages(); }
    qsizetype inputPeak() const { return interpreter_.inputPeak(); }

Q_SIGNALS:
    void commandReceived(const QString& line);
    // An answer or indication as it goes on the line (after any answer delay).
    void replied(const QByteArray& bytes);
    void messageSent(const SentMessage& message);
    void vanished();

private:
    void echo(const QByteArray& bytes) override;
    void reply(const QByteArray& bytes) override;
    void networkReply(const QByteArray& bytes) override;
    void command(const QString& line) override;
    void submitted(const SentMessage& message) override;

    bool openLine(const QString& avoid);
    void closeLine();
    void readLine();
    void writeLine();
    void enqueue(const QByteArray& bytes, int delayMs);
    void releaseDue();
    void transmit(const QByteArray& bytes);
    void store(StoredMessage message, const char* indication, bool announce);

    PseudoTerminal pty_;
    QString devicePath_;
    QString linkPath_;
    QString error_;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;

    SimStorage storage_;
    AtInterpreter interpreter_;

    struct Delayed {
        QByteArray bytes;
        qint64 due;  // nanoseconds on clock_
    };
    std::deque<Delayed> delayed_;
    QTimer delayTimer_;
    QElapsedTimer clock_;
    QByteArray out_;
    qint64 floodLeft_ = 0;
    qint64 floodSent_ = 0;

    int answerDelayMs_ = 0;
    int submitAnswerDelayMs_ = 0;
    bool silent_ = false;
};
