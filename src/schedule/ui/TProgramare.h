#pragma once

#include <QDialog>
#include <QHash>
#include <functional>
#include <optional>

#include "contacts/TemplateCount.h"
#include "sms/SmsText.h"

class GridLooks;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSqlTableModel;
class QTableView;
class RowKey;
class ScheduleLooksModel;
class TFieldEditor;
class Translator;

// "Programare SMS": the scheduled jobs, a field editor and the text of the
// current job on the left, the list of every job on the right.
class TProgramare : public QDialog {
    Q_OBJECT
public:
    TProgramare(const QString& connectionName, RowKey& keys, QWidget* parent = nullptr);
    ~TProgramare() override;
    void applyLanguage(const Translator& t);
    void applyLooks(const GridLooks& looks);
    void setLimits(const SmsLimits& limits);

    // Shows the window over a fresh reading of the table.
    void open() override;

    // Asks before a command; the text is an interface text. The default shows a dialog.
    std::function<bool(const QString& text)> confirm;
    // Runs a job now by its key; set by the owner.
    std::function<bool(const QString& job)> runJob;
    // Warns of a job that was stored as asked but will not run as it seems
    // to say. The default shows a warning with OK.
    std::function<void(const QString& text)> warn;

    TFieldEditor& editor() const { return *editor_; }
    QTableView& list() const { return *list_; }
    QSqlTableModel& table() const { return *table_; }
    QPlainTextEdit& text() const { return *memo_; }
    QString counterText() const;
    int currentRow() const;
    QString currentJob() const;
    bool isCancelled(int row) const;

public Q_SLOTS:
    // The table is read again, keeping the current job.
    void reload();
    void goTo(int row);
    void insertJob();
    void deleteJob();
    // Stores the pending edits; a failure drops them.
    bool post();
    void ActiveazaClick();
    void AnuleazaClick();
    void ActiveazaTotClick();
    void AnuleazaTotClick();
    void ExecutaClick();
    void insertPlaceholder(const QString& placeholder);

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool confirmed(const char* textId);
    void setCancelled(bool on);
    void setAllCancelled(bool on);
    void configureEditor();
    void fitEditor();
    void showTextOfCurrent();
    void textEdited();
    void updateCounter();
    void showTextMenu(const QPoint& at);
    int rowOf(const QString& job) const;
    // The jobs about to be stored with a new date or time, by key.
    QStringList jobsWithNewTimes() const;
    void warnOfPastTime(const QString& job);
    QStringList jobsWithNewDestinations() const;
    void warnOfNoRecipient(const QString& job);

    QSqlTableModel* table_;
    ScheduleLooksModel* looks_;
    RowKey& keys_;
    TFieldEditor* editor_;
    QTableView* list_;
    QLabel* textTitle_;
    QPlainTextEdit* memo_;
    QLabel* counter_;
    QPushButton* activate_;
    QPushButton* cancel_;
    QPushButton* activateAll_;
    QPushButton* cancelAll_;
    QPushButton* run_;
    QPushButton* close_;
    SmsLimits limits_;
    QString id0416_;
    QString id0417_;
    QString neverRunsText_;
    QString noRecipientText_;
    QString runsNextText_;
    std::optional<TemplateCounter> templateCounter_;
    QHash<QString, QString> confirmTexts_;
    bool loadingText_ = false;
};
