/*
 * Finds the main program's executable in a given folder and launches it detached, reporting a
 * failure as text that begins with the program's path.
 */
#include "launcher/MainProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace main_program {

QString path(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("velmora"));
}

bool start(const QString& folder, QString* error) {
    const QString program = path(folder);
    const QFileInfo info(program);
    // Tested first so that a missing or non-executable file gets its own message; error may be
    // null.
    if (!info.isFile() || !info.isExecutable()) {
        if (error) *error = program + QStringLiteral(": no such program, or not executable");
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setWorkingDirectory(folder);
    if (process.startDetached()) return true;
    if (error) *error = program + QStringLiteral(": ") + process.errorString();
    return false;
}

}  // namespace main_program
