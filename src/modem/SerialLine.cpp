#include "modem/SerialLine.h"

SerialLine::SerialLine(QString name, QObject* parent) : QSerialPort(parent) {
    // Until a settings string is applied the line has the built-in values:
    // 9600 baud, DTR and RTS off, no flow control.
    setObjectName(std::move(name));
}

void SerialLine::SetSetari(const QString& settings) {
    params_ = PortParams::fromString(settings);
    if (isOpen()) applyPortParams(params_, *this);
}

bool SerialLine::openLine() {
    if (isOpen()) return true;
    setPortName(device());
    if (!open(QIODevice::ReadWrite)) return false;
    // A value the device refuses leaves the ones applied before it.
    applyPortParams(params_, *this);
    return true;
}
