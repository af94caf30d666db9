#pragma once

#include <QDialog>

#include "settings/PortParams.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class Translator;

// The line parameters of one serial port (modem or serial intake), edited as
// choices instead of the 17-digit settings string they are stored as.
class TPortSettings : public QDialog {
    Q_OBJECT
public:
    explicit TPortSettings(QWidget* parent = nullptr);

    void setParams(const PortParams& p);
    PortParams params() const;
    void applyLanguage(const Translator& t);

private:
    QSpinBox* port_;
    QComboBox* baud_;
    QComboBox* dataBits_;
    QComboBox* parity_;
    QComboBox* stopBits_;
    QComboBox* dtr_;
    QComboBox* rts_;
    QList<QCheckBox*> flags_;
    QList<std::pair<QLabel*, const char*>> labels_;
    QList<QPushButton*> buttons_;
};
