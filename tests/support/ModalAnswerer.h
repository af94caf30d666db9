#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

// Answers modal dialogs for a GUI test: each dialog that becomes modal is
// handed to the test's function (by default it is cancelled), so a test
// never hangs on a dialog it did not expect.
class ModalAnswerer {
public:
    using Answer = std::function<void(QDialog*)>;

    ModalAnswerer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            ++answered;
            seen << dialog->objectName();
            answer_ ? answer_(dialog) : dialog->reject();
        });
        timer_.start();
    }
    void onDialog(Answer answer) { answer_ = std::move(answer); }

    int answered = 0;
    QStringList seen;  // object names of the dialogs answered, in order

private:
    QTimer timer_;
    Answer answer_;
};
