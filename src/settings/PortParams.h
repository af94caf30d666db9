#pragma once

#include <QString>
#include <optional>

// Line parameters of one serial port, stored as a 17-digit settings string:
// port number (4), baud index (2), data bits, parity, stop bits, DTR, RTS,
// then six flags: DSR sensitivity, CTS and DSR output flow, transmit after
// Xoff, Xon/Xoff on input, Xon/Xoff on output.
struct PortParams {
    static constexpr const char* kDefault = "00010740011000000";

    int port = 1;
    int baudIndex = 7;      // 9600
    int dataBitsIndex = 4;  // 8 bits
    int parity = 0;         // none, odd, even, mark, space
    int stopBits = 0;       // 1, 1.5, 2
    int dtr = 0;            // disabled, enabled, handshake
    int rts = 0;            // disabled, enabled, handshake, toggle
    bool dsrSensitivity = false;
    bool ctsOutFlow = false;
    bool dsrOutFlow = false;
    bool txContinueOnXoff = false;
    bool xonXoffIn = false;
    bool xonXoffOut = false;

    // Each position that is not a number takes its fallback; flags are on only for "1".
    static PortParams fromString(const QString& settings);
    // The strict reading, for a string about to be stored: exactly 17 digits,
    // each position one of its values, flags "0" or "1". Nothing when
    // fromString would have had to fall back or guess anywhere.
    static std::optional<PortParams> read(const QString& settings);
    QString toString() const;
    bool operator==(const PortParams&) const = default;

    // Bits per second of the baud index; 0 for the user-defined rate.
    int baudRate() const;
};

// Where a port number lives: the device setting is either a whole path or a
// pattern in which "%d" stands for the port number.
QString devicePath(const QString& deviceSetting, int port);
