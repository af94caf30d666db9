#pragma once

#include <QList>

#include "intake/SubmissionConverter.h"

class IntakeBuffer;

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

private:
    bool scan(IntakeBuffer& buffer, bool commaForm, const IntakeSettings& settings);

    QList<IntakeBuffer*> buffers_;
    SubmissionConverter& converter_;
    bool busy_ = false;
};
