#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

// The recent conversation with one modem: the commands written and the lines
// it answered, each with its time, kept in memory for an operator who wants
// to see why a modem misbehaves. Only the last kCapacity lines stay: the
// ring is allocated once and old lines are overwritten in place, so the send
// path pays one line copy per command and nothing per byte.
//
// Secrets never enter it: a PIN or password given to the SIM is masked as
// the command is recorded. A site that must not show message texts turns
// hideTexts on, and bodies sent after the prompt and the texts of messages
// read from the modem are kept only as their length.
class AtTranscript : public QObject {
    Q_OBJECT
public:
    static constexpr int kCapacity = 400;

    enum class Direction { Sent, Received, Note };
    struct Line {
        qint64 msecs = 0;  // since the epoch, from the program's clock
        Direction direction = Direction::Note;
        QString text;
    };

    explicit AtTranscript(QObject* parent = nullptr);

    bool hideTexts = false;

    // A command or other bytes written to the modem (CR dropped, ESC shown).
    void sent(const QByteArray& bytes);
    // A message body written after the prompt, ended by Ctrl-Z.
    void sentBody(const QByteArray& body);
    // A line the modem sent, as the port cut it (may be empty).
    void received(const QString& line);
    // Something about the line itself: opened, closed, no answer in time.
    void note(const QString& text);

    // Oldest first.
    QList<Line> lines() const { return since(0); }
    // The lines recorded after the first `count` ever recorded, as far as the
    // ring still holds them: a window that has shown `count` lines asks for
    // the rest.
    QList<Line> since(quint64 count) const;
    // How many lines were ever recorded (the ring keeps the last kCapacity).
    quint64 recorded() const { return recorded_; }

    // What a hidden text is shown as.
    static QString hiddenText(qsizetype characters);
    // A command as it may be shown: what follows the '=' of a command that
    // carries a PIN or password is masked.
    static QString masked(const QString& command);

Q_SIGNALS:
    // Lines were added. Coalesced: at most one signal per kNotifyMs, and
    // none at all while nobody listens.
    void grew();

private:
    void add(Direction d, QString text);
    void announce();

    std::vector<Line> ring_;
    quint64 recorded_ = 0;
    // Between a "+CMGR:"/"+CMGL:"/"+CMT:" header and the end of its text.
    bool inMessage_ = false;
    bool afterBlank_ = false;
    // After a body: until its result, a line that is not "+CMGS:" is its echo.
    bool afterBody_ = false;
    QTimer notify_;
    static constexpr int kNotifyMs = 50;
};
