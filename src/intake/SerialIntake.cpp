#include "intake/SerialIntake.h"

#include "settings/CurrentSettings.h"

SerialIntake::SerialIntake(IntakeBuffer& buffer, QTimer& flushTimer, QTimer& scannerTimer,
                           const ShutdownFlag& closing, QObject* parent)
    : QObject(parent), channel_(buffer, flushTimer, scannerTimer, closing) {
    connect(&Serial, &QSerialPort::readyRead, this, &SerialIntake::SerialxRxChar);
    connect(&Serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A device unplugged or reset: reading fails from then on, over and over
        // if the port stayed open. Closed, it is opened again by the keep-alive.
        if ((e == QSerialPort::ResourceError || e == QSerialPort::ReadError) && Serial.isOpen())
            Serial.close();
    });
}

void SerialIntake::configure(const CurrentSettings& settings) {
    channel_.setMode(IntakeChannel::Mode::fromSettings(settings));
    Serial.SetSetari(settings.string(QStringLiteral("Settings Serial")));
    Serial.setDeviceSetting(settings.string(QStringLiteral("Device Serial")));
    inUse_ = settings.boolean(QStringLiteral("MessageSerial"));
    // The line is (re)opened with its parameters when it is in use.
    Serial.close();
    if (inUse_) Serial.openLine();
}

void SerialIntake::keepAlive() {
    if (inUse_ && !Serial.isOpen()) Serial.openLine();
}

// Bytes are read even while collection is stopped.
void SerialIntake::SerialxRxChar() {
    channel_.receive(decoder_.decode(Serial.readAll()));
}
