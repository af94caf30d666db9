#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

class Translator;

// The sliding notice at the bottom right of the screen. ArataMesaj shows a
// passing notice that slides out by itself; ArataNoticare offers a scheduled
// job and stays until a button is pressed.
class TVerificare : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 250;
    static constexpr int kStep = 50;

    explicit TVerificare(QWidget* parent = nullptr);

    void ArataMesaj(const QString& title, const QString& html);
    void ArataNoticare(const QString& title, const QString& html);
    void applyLanguage(const Translator& t);

    // Key of the scheduled job offered; empty when none is pending.
    QString pendingJob;

    QTimer TMArata;    // slide in
    QTimer TMAscunde;  // slide out
    QTimer TMInchide;  // passing notice: slide out after 5 s
    QTimer TMExecuta;  // offered job: run after 5 s when armed by the caller

    QString caption() const { return caption_->text(); }
    QString bodyHtml() const { return body_->toHtml(); }
    bool offersJob() const { return !start_->isHidden(); }

Q_SIGNALS:
    // The pending job should run now (its key is passed; the job clears it).
    void runScheduledJob(const QString& key);
    // "Renunţă" dropped the offered job (its key is passed).
    void scheduledJobDismissed(const QString& key);

public Q_SLOTS:
    void PornesteClick();
    void RenuntaClick();
    void InchideClick();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void present(const QString& title, const QString& html, bool offer);
    void slideIn();
    void slideOut();
    QRect workArea() const;

    QLabel* picture_;
    QLabel* caption_;
    QTextBrowser* body_;
    QPushButton* start_;
    QPushButton* cancel_;
    QPushButton* close_;
};
