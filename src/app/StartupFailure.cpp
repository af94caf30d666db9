/*
 * Writes and flushes the reason before the modal dialog, which blocks until the user closes it.
 */
#include "app/StartupFailure.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

void reportStartupFailure(const QString& message) {
    std::fprintf(stderr, "velmora: %s\n", qUtf8Printable(message));
    std::fflush(stderr);
    // Only the variable's presence counts: a value of 0 suppresses the dialog too.
    if (qEnvironmentVariableIsSet("VELMORA_NONINTERACTIVE")) return;
    // Without a display there is only the terminal's application object.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QMessageBox::critical(nullptr, QStringLiteral("Velmora SMS"),
                          QStringLiteral("Velmora SMS cannot start.\n\n%1").arg(message));
}
