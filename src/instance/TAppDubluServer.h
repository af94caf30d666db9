#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

class QLocalSocket;

// The running copy's side of the single-instance check. It registers the name
// of its socket in a small file in the data folder and answers other copies
// of the program that read it there: it is alive, and it brings its window
// forward when asked.
//
// Only the copy that holds the engine lock of the folder calls Start: the
// lock is what keeps two engines off one database, and holding it also means
// any socket left under this folder's name belongs to a copy that has died.
class TAppDubluServer : public QObject {
    Q_OBJECT
public:
    // The program's own values: the registration file and the entry in it.
    static constexpr const char* kIDApp = "Velmora Mesaje Basic";
    static constexpr const char* kNumeApp = "Server Mesaje";

    TAppDubluServer(const QString& dataDir, const QString& appDir, QObject* parent = nullptr);
    ~TAppDubluServer() override;

    QString IDApp = QLatin1String(kIDApp);
    QString NumeApp = QLatin1String(kNumeApp);

    // The socket registered for the folder. When nothing is registered yet,
    // this copy's own socket is written and returned; empty when NumeApp is
    // empty or the registration cannot be read or written (the copy then runs
    // as if it were alone).
    QString Verifica();
    // Listens and registers this copy as the running one. False when the
    // socket cannot be opened; the copy then runs unregistered.
    bool Start();

    // Whether this copy still answers. A copy that is closing must not tell a
    // new one to end: the new one would wait for a window that goes away.
    std::function<bool()> answering;

    bool registered() const { return FPornit; }
    const QString& serverName() const { return AppHandle; }
    QString registrationFile() const;

Q_SIGNALS:
    // Another copy was started and asks this one to show its window.
    void frontRequested();

private:
    QString readValue() const;
    bool writeValue(const QString& value) const;
    void answer(QLocalSocket* peer);

    QString dataDir_;
    QString AppHandle;  // this copy's socket name
    QLocalServer server_;
    bool FPornit = false;
};
