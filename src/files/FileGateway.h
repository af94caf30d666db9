#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "files/FilesTaken.h"
#include "files/IncomingFile.h"

class CurrentSettings;
class IntakeBuffer;
class ShutdownFlag;

// Submissions dropped as files into a watched folder. A pass takes the
// folder's files one by one: each file's text goes into the file buffer, a
// copy into the day folder of the archive, and the file is deleted. One file
// is handled per turn of the event loop, so a full folder never holds up the
// window or the other engines.
class FileGateway : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool on = false;             // "MessageFile"
        QString incoming;            // "MessageFile1"
        QString archive;             // "MessageFile3"
        bool smsOnly = false;        // "MessageFile4"
        bool unconditional = false;  // "Send all messages"
        QString destination;         // "Send to number"
        static Options fromSettings(const CurrentSettings& settings);
    };
    static constexpr int kScanSoonMs = 100;
    // A file is read whole into memory and into the buffer: larger ones are
    // left in the folder for the operator, as mail of that size is.
    static constexpr qint64 kLargestFileBytes = 64LL * 1024 * 1024;

    // scannerTimer: the intake scanner's timer (Timer4), brought forward when text arrives.
    FileGateway(IntakeBuffer& buffer, QTimer& scannerTimer, const ShutdownFlag& closing,
                QObject* parent = nullptr);

    // The pass failed (a file could not be read, copied or deleted, or its
    // text not saved): it stops there, and the rest waits for the next pass.
    std::function<void()> failed = [] {};
    // An entry of the folder that is never taken (a link, a folder, a special
    // file, a file too large to read), told once per name while the program
    // runs, with the identifier of the text that says why.
    std::function<void(const QString& name, const QString& whyId)> skipped = [](const QString&,
                                                                                const QString&) {};
    // The pass is over (also after a failure).
    std::function<void()> finished = [] {};

    // The folders the settings name are made when they are missing:
    // incoming, received ("MessageFile2") and archive.
    static void createFolders(const CurrentSettings& settings);

    // Starts a pass. False when there is nothing to do (the gateway off, the
    // folder not set or missing, a pass already running); finished is then not told.
    bool startPass(const Options& options);
    bool busy() const { return busy_; }
    // The file the current pass takes next, and the number of files it has taken.
    int taken() const { return n_; }

    // Between the buffer's commit and the archive copy of each file, for tests
    // that stop the program there; returning false ends the pass as a kill would.
    std::function<bool(const QString& name)> afterBuffering;

private:
    void next();
    bool take(const QString& name);
    bool buffer(const QString& name, const IncomingFile& file);
    void end(bool ok);

    IntakeBuffer& buffer_;
    QTimer& scannerTimer_;
    const ShutdownFlag& closing_;
    FilesTaken taken_;
    Options options_;
    QStringList pending_;
    QStringList deleted_;  // this pass's files that are gone, still marked
    QSet<QString> toldSkipped_;
    int n_ = 0;
    bool busy_ = false;
    bool stopped_ = false;
};
