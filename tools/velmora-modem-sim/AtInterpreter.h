#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>

#include "SentMessage.h"

class SimStorage;

// The command side of the simulated modem: it takes the bytes a client writes, splits
// them into command lines ending in CR, and answers the text-mode AT set of 3GPP TS
// 27.005 / 27.007 that the gateway uses. It does no input or output itself: echo and
// answers go to a sink, which decides when they reach the line.
class AtInterpreter {
public:
    // A command line or message body longer than this is cut: the rest is discarded and
    // the line is refused, so a client that never sends CR cannot make the modem grow.
    static constexpr qsizetype kInputCap = 1 << 20;

    class Sink {
    public:
        // The client's own bytes, echoed at once while echo is on.
        virtual void echo(const QByteArray& bytes) = 0;
        // An answer to a command: result codes, information lines, the prompt.
        virtual void reply(const QByteArray& bytes) = 0;
        // The network's answer to a submitted text ("+CMGS: <mr>" or the network's
        // "+CMS ERROR"), which a real modem can only pass on once the network has
        // answered, often seconds after the body's Ctrl-Z.
        virtual void networkReply(const QByteArray& bytes) = 0;
        // A command line as received, from its "AT" on.
        virtual void command(const QString& line) = 0;
        // A submission the modem accepted.
        virtual void submitted(const SentMessage& message) = 0;

    protected:
        ~Sink() = default;
    };

    AtInterpreter(SimStorage& storage, Sink& sink);

    void feed(const QByteArray& bytes);

    // Back to the state of a modem just switched on: echo on, PDU mode, default
    // parameters, no command half-read. The SIM's messages and the next message
    // reference survive, as on a real modem.
    void powerCycle();

    // Faults. A dropped prompt: AT+CMGS= takes the body but answers nothing at all. A
    // submit error: the body is refused with "+CMS ERROR: <code>" (0 for none). Deaf:
    // command lines are recorded but neither echoed, executed nor answered.
    void setDropPrompt(bool on) { dropPrompt_ = on; }
    void setSubmitError(int cmsCode) { submitError_ = cmsCode; }
    void setDeaf(bool on) { deaf_ = on; }
    // The next `count` command lines are answered "ERROR" and not carried out, as by
    // a modem busy with something of its own.
    void refuseCommands(int count) { refuseLeft_ = std::max(0, count); }
    void setNextReference(int reference) { nextReference_ = reference & 0xFF; }
    // How the read form "AT+CMGF?" is answered: with the mode, as the standard
    // has it, or, as some modems do, with a bare "OK" or with "ERROR".
    enum class ModeQuery { Answer, Ok, Error };
    void setModeQuery(ModeQuery answer) { modeQuery_ = answer; }
    // "answer", "ok" or "error", as the console and the command line name them.
    static bool modeQueryFromName(QStringView name, ModeQuery* answer);

    // Whether the new-message and status-report indications are on, by the <mt> and
    // <ds> values of the last AT+CNMI.
    bool indicatesNewMessages() const { return cnmi_[1] >= 1; }
    bool indicatesStatusReports() const { return cnmi_[3] == 2; }

    const QStringList& commands() const { return commands_; }
    const QList<SentMessage>& sent() const { return sent_; }
    // The largest command line or body held at once, in bytes.
    qsizetype inputPeak() const { return inputPeak_; }

private:
    enum class Mode { Command, Body };

    void feedCommand(char c, QByteArray& echoed);
    void feedBody(char c, QByteArray& echoed);
    void keep(QByteArray& buffer, bool& overflow, char c);
    void endOfLine();
    void endOfBody();
    void execute(const QByteArray& command);
    bool executeExtended(const QByteArray& name, const QByteArray& rest);

    void setCmee(const QByteArray& rest);
    void setCscs(const QByteArray& rest);
    void setCsmp(const QByteArray& rest);
    void setCnmi(const QByteArray& rest);
    void setCmgf(const QByteArray& rest);
    void submit(const QByteArray& rest);
    void listMessages(const QByteArray& rest);
    void deleteMessage(const QByteArray& rest);

    void ok();
    void error();
    void cmsError(int code);
    void information(const QByteArray& line);

    SimStorage& storage_;
    Sink& sink_;

    Mode mode_ = Mode::Command;
    QByteArray line_;
    bool lineOverflow_ = false;
    QByteArray body_;
    bool bodyOverflow_ = false;
    bool bodyUnanswered_ = false;  // the prompt was dropped, so the submission gets nothing
    QString destination_;

    bool echo_ = true;
    int cmee_ = 0;
    int cmgf_ = 0;
    QByteArray cscs_;
    QList<QByteArray> csmp_;
    int cnmi_[5] = {};
    int nextReference_ = 1;

    bool dropPrompt_ = false;
    int submitError_ = 0;
    bool deaf_ = false;
    int refuseLeft_ = 0;
    ModeQuery modeQuery_ = ModeQuery::Answer;

    QStringList commands_;
    QList<SentMessage> sent_;
    qsizetype inputPeak_ = 0;
};
