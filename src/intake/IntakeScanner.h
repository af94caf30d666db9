#pragma once

#include <QList>

#include "intake/SubmissionConverter.h"

class IntakeBuffer;
class IntakeHealth;

// The scanner of the intake buffers (Timer4): it cuts at most one submission
// out of each buffer per run and hands it to the converter.
class IntakeScanner {
public:
    static constexpr qsizetype kMaxLines = 10000;

    // Buffers in the order they are visited: network, serial, e-mail, files,
    // manual; the last one has no comma form.
    IntakeScanner(QList<IntakeBuffer*> buffers, SubmissionConverter& converter);

    // One run. True when a buffer showed activity (the scanner should run
    // again soon). A run that starts while another is running does nothing.
    bool Timer4Timer(const IntakeSettings& settings);
    bool busy() const { return busy_; }
    // Told whether each write of the scanner reached the disk.
    void setHealth(IntakeHealth* health) { health_ = health; }

private:
    bool scan(IntakeBuffer& buffer, bool commaForm, const IntakeSettings& settings);
    bool convert(IntakeBuffer& buffer, const QString& before, const QString& submission,
                 const IntakeSettings& settings);
    void clearAndSave(IntakeBuffer& buffer);
    void report(bool written);

    QList<IntakeBuffer*> buffers_;
    SubmissionConverter& converter_;
    IntakeHealth* health_ = nullptr;
    bool runWritten_ = true;  // every write of the current run reached the disk
    bool busy_ = false;
};
