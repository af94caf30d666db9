#include "files/FileGateway.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Clock.h"
#include "core/ShutdownFlag.h"
#include "files/FileArchive.h"
#include "intake/IntakeBuffer.h"
#include "settings/CurrentSettings.h"
#include "store/EndTransaction.h"

FileGateway::Options FileGateway::Options::fromSettings(const CurrentSettings& settings) {
    return {settings.boolean(QStringLiteral("MessageFile")),
            settings.string(QStringLiteral("MessageFile1")),
            settings.string(QStringLiteral("MessageFile3")),
            settings.boolean(QStringLiteral("MessageFile4")),
            settings.boolean(QStringLiteral("Send all messages")),
            settings.string(QStringLiteral("Send to number"))};
}

FileGateway::FileGateway(IntakeBuffer& buffer, QTimer& scannerTimer, const ShutdownFlag& closing,
                         QObject* parent)
    : QObject(parent),
      buffer_(buffer),
      scannerTimer_(scannerTimer),
      closing_(closing),
      taken_(buffer.database()) {}

void FileGateway::createFolders(const CurrentSettings& settings) {
    for (const char* key : {"MessageFile1", "MessageFile2", "MessageFile3"}) {
        const QString folder = settings.string(QLatin1String(key));
        if (!folder.isEmpty() && !QFileInfo::exists(folder)) QDir().mkpath(folder);
    }
}

bool FileGateway::startPass(const Options& options) {
    if (busy_ || !options.on || options.incoming.isEmpty() || !QFileInfo(options.incoming).isDir())
        return false;
    options_ = options;
    // Every entry, to see which marks are left from a stop and which entries
    // are not plain files; only plain files matching the mask are taken.
    const QDir folder(options.incoming);
    const QFileInfoList entries = folder.entryInfoList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QStringList present;
    pending_.clear();
    for (const QFileInfo& e : entries) {
        const QString name = e.fileName();
        present << name;
        if (!incoming_files::matchesMask(name, options.smsOnly)) continue;
        if (name.startsWith(QLatin1Char('.'))) continue;  // hidden: not ours to take
        const bool plain = !e.isSymLink() && e.isFile();
        if (!plain || e.size() > kLargestFileBytes) {
            if (!toldSkipped_.contains(name)) {
                toldSkipped_.insert(name);
                skipped(name, plain ? QStringLiteral("ID0672") : QStringLiteral("ID0671"));
            }
            continue;
        }
        pending_ << name;
    }
    taken_.forgetAllBut(present);
    if (pending_.isEmpty()) return false;
    busy_ = true;
    stopped_ = false;
    n_ = 0;
    QTimer::singleShot(0, this, &FileGateway::next);
    return true;
}

void FileGateway::next() {
    if (closing_.isSet() || stopped_) return end(true);
    if (pending_.isEmpty()) return end(true);
    const QString name = pending_.takeFirst();
    if (!take(name)) return end(false);
    if (stopped_) return end(true);
    // The next file on a later turn: timers and sockets run in between.
    QTimer::singleShot(0, this, &FileGateway::next);
}

// One file: its text into the buffer (unless an earlier run already put it
// there), its copy into the archive, then away from the folder.
bool FileGateway::take(const QString& name) {
    // It may have gone since the listing (taken by hand, renamed by its writer).
    if (IncomingFile::statusOf(options_.incoming, name).isEmpty() &&
        !QFileInfo(QDir(options_.incoming).filePath(name)).exists())
        return true;
    const std::optional<IncomingFile> file = IncomingFile::read(options_.incoming, name);
    if (!file) return false;
    const int n = ++n_;
    if (taken_.identityOf(name) != file->identity) {
        if (!buffer(name, *file)) return false;
    }
    if (afterBuffering && !afterBuffering(name)) {
        stopped_ = true;
        return true;
    }
    if (!options_.archive.isEmpty() && QFileInfo(options_.archive).isDir() &&
        !file_archive::write(options_.archive, Clock::current(), n, name, file->bytes))
        return false;
    // Only the file that was read is deleted: one written anew under the same
    // name meanwhile is left for the next pass.
    if (!IncomingFile::sameFile(file->identity, IncomingFile::statusOf(options_.incoming, name)))
        return true;
    if (!QFile::remove(QDir(options_.incoming).filePath(name))) return false;
    deleted_ << name;
    return true;
}

// The text and the mark that it was taken are one commit: after a stop either
// both are on disk or neither is.
bool FileGateway::buffer(const QString& name, const IncomingFile& file) {
    QString text = incoming_files::decode(file.bytes);
    if (text.isEmpty()) return true;  // an empty file is only archived and deleted
    if (options_.unconditional)
        text = QStringLiteral("<SMSBegin:") + options_.destination + QStringLiteral("\rMessage:") +
               text + QStringLiteral("SMSEnd>");
    // Each file ends its own last line, so that the next file's first line is
    // not glued onto it.
    if (!text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')))
        text += QStringLiteral("\r\n");

    QSqlDatabase& db = buffer_.database();
    const QStringList before = buffer_.lines();
    const bool wasUnsaved = buffer_.unsaved();
    if (!db.transaction()) return false;
    buffer_.append(text);
    const bool ok = endTransaction(db, !buffer_.unsaved() && taken_.mark(name, file.identity));
    if (!ok) {
        // Neither the text nor the mark is on disk: the file is taken again next pass.
        buffer_.setLines(before);
        if (wasUnsaved) buffer_.markUnsaved();
        return false;
    }
    if (!scannerTimer_.isActive() || scannerTimer_.remainingTime() > kScanSoonMs)
        scannerTimer_.setInterval(kScanSoonMs);
    return true;
}

void FileGateway::end(bool ok) {
    busy_ = false;
    pending_.clear();
    // The marks of deleted files go in one commit at the end rather than one
    // each; a mark left by a stop is dropped by the next pass, which no
    // longer finds its file.
    if (!deleted_.isEmpty()) {
        QSqlDatabase& db = buffer_.database();
        const bool transaction = db.transaction();
        const bool unmarked = taken_.unmark(deleted_);
        if (transaction) endTransaction(db, unmarked);
        deleted_.clear();
    }
    if (!ok) failed();
    finished();
}
