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

bool applyPortParams(const PortParams& p, QSerialPort& port) {
    // The user-defined rate (index 0) keeps whatever rate the port has.
    if (p.baudRate() > 0 && !port.setBaudRate(p.baudRate())) return false;
    if (p.dataBitsIndex < 1 || p.dataBitsIndex > 4) return false;  // 4-bit data is not available
    if (!port.setDataBits(QSerialPort::DataBits(p.dataBitsIndex + 4))) return false;
    static constexpr QSerialPort::Parity parities[] = {
        QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
        QSerialPort::MarkParity, QSerialPort::SpaceParity};
    if (p.parity < 0 || p.parity > 4 || !port.setParity(parities[p.parity])) return false;
    static constexpr QSerialPort::StopBits stops[] = {
        QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};
    if (p.stopBits < 0 || p.stopBits > 2 || !port.setStopBits(stops[p.stopBits])) return false;
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (p.rts == 2 || p.ctsOutFlow) flow = QSerialPort::HardwareControl;
    if (p.xonXoffIn || p.xonXoffOut) flow = QSerialPort::SoftwareControl;
    if (!port.setFlowControl(flow)) return false;
    if (port.isOpen()) {
        // On a pseudo-terminal these lines do not exist; that is harmless.
        port.setDataTerminalReady(p.dtr == 1);
        if (flow != QSerialPort::HardwareControl) port.setRequestToSend(p.rts == 1);
    }
    return true;
}
