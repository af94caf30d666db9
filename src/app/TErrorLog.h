#pragma once

#include <QWidget>

class EventLog;
class QPlainTextEdit;
class QPushButton;
class Translator;

// "Monitor evenimente": the event lines, oldest first. It mirrors the
// EventLog and never owns lines of its own.
class TErrorLog : public QWidget {
    Q_OBJECT
public:
    explicit TErrorLog(EventLog& log, QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);
    QString text() const;

public Q_SLOTS:
    void StergeClick();

private:
    void rebuild();

    EventLog& log_;
    QPlainTextEdit* list_;
    QPushButton* clear_;
    QPushButton* close_;
};
