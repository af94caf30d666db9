#pragma once

#include <QSerialPort>
#include <QString>

#include "settings/PortParams.h"

// A serial port with its stored line parameters and its device setting.
// The parameters can be read and changed whether the port is open or not;
// they reach the device when it opens.
class SerialLine : public QSerialPort {
    Q_OBJECT
public:
    explicit SerialLine(QString name, QObject* parent = nullptr);

    // The 17-digit settings string, built from / applied to the parameters.
    QString GetSetari() const { return params_.toString(); }
    void SetSetari(const QString& settings);
    const PortParams& params() const { return params_; }

    // A whole device path, or a pattern in which "%d" is the port number.
    void setDeviceSetting(const QString& setting) { deviceSetting_ = setting; }
    QString device() const { return devicePath(deviceSetting_, params_.port); }

    // Opens the device for reading and writing with the stored parameters.
    bool openLine();

private:
    PortParams params_;
    QString deviceSetting_;
};

// Applies the parameters a serial port supports. Returns false at the first
// value the port refuses; what was applied before it stays.
bool applyPortParams(const PortParams& p, QSerialPort& port);
