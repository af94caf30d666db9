#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalSocket;

// The new copy's side of the single-instance check: asks the registered
// socket whether a copy is running there, twice to be sure, and if it is,
// asks it to come to the front and marks this copy a duplicate.
//
// The exchange never blocks: it is driven by the socket's signals, and it
// ends as soon as the answer is clear. Nobody listening, a peer that hangs up
// or says something that is not a step of the exchange all end it without a
// duplicate: a copy is only ever ended by a running copy that answered.
class TAppDubluClient : public QObject {
    Q_OBJECT
public:
    explicit TAppDubluClient(QObject* parent = nullptr);
    ~TAppDubluClient() override;

    QString IDApp, NumeApp;
    // Another copy is running and has been asked to come to the front.
    bool dublat = false;

    // Starts the exchange with the registered socket (none when empty). The
    // own server's name is kept for the record only: every copy of one folder
    // has the same socket name, so what tells a running copy from this one is
    // the process id in its answer.
    void Start(const QString& registered, const QString& ownServer);
    // Asks again from the beginning, unless the answer is in already.
    void Restart();

    bool answered() const { return AppRaspuns; }
    // The exchange has come to its end, answered or not.
    bool isOver() const { return over_; }

Q_SIGNALS:
    void OnDublura();
    // The exchange is over: answered, or nobody (or nothing of ours) answered.
    void ended();

private:
    void connectAgain();
    void readSteps();
    void end();

    QString RemAppHandle, ServerAppHandle;
    QLocalSocket* socket_ = nullptr;
    bool FPornit = false;
    bool AppRaspuns = false;
    bool over_ = false;
    bool confirming_ = false;  // the first answer is in, the second is due
};
