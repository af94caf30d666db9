#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

#include "reports/ReportFilter.h"
#include "reports/ReportGatherer.h"
#include "reports/ReportRowSource.h"

class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QTimeEdit;
class OrderedReport;
class Translator;

// The report filter: the period, one state or all, and parts of a phone,
// a name and a text. "Filtrează" gathers and previews the report; "Exportă"
// copies the rows to the clipboard and keeps the dialog open for the next.
//
// Gathering runs one step (the live table, then one archive day) per turn of
// the event loop, with a progress bar; "Renunţă" stops it between steps.
class TFiltru : public QDialog {
    Q_OBJECT
public:
    TFiltru(QString mainDatabaseFile, QString archiveDir, const Translator& texts,
            QWidget* parent = nullptr);
    ~TFiltru() override;

    void applyLanguage(const Translator& t);
    // Shown by a report command: the report number and the command's caption;
    // every input is reset. Without manage rights the phone box is off and
    // "Exportă" hidden; a restricted user's reports carry no phones or names.
    void open(int report, const QString& caption, bool manageRights, bool restricted);

    // The choices of the last "Filtrează" or "Exportă".
    const ReportFilter& filter() const { return filter_; }
    bool gathering() const { return stepper_.isActive() || busy_; }

    // Shows the finished report; by default a preview window. Tests replace it.
    // The rows are read from the in-memory database a page at a time.
    std::function<void(std::shared_ptr<const ReportRowSource> rows, const ReportFilter& filter)>
        showReport;
    // Puts the export on the clipboard; tests replace it.
    std::function<void(const QString& text)> copy;

    void Filtreaza();
    void Exporta();
    void Renunta();

    QCalendarWidget* startCalendar() const { return startDate_; }
    QCalendarWidget* endCalendar() const { return endDate_; }
    QTimeEdit* startTimeBox() const { return startTime_; }
    QTimeEdit* endTimeBox() const { return endTime_; }
    QLineEdit* phoneBox() const { return phone_; }
    QLineEdit* nameBox() const { return name_; }
    QLineEdit* contentBox() const { return content_; }
    QComboBox* stateList() const { return state_; }
    QPushButton* exportButton() const { return export_; }
    QProgressBar* progress() const { return progress_; }

Q_SIGNALS:
    // A report has been shown or copied, or its gathering stopped.
    void reportDone(bool completed);

private:
    void collect(ReportFilter::Output output);
    void runStep();
    void finishReport();
    void showOrdered(bool ok);
    void stopOrdering();
    void setBusy(bool busy);

    const Translator& texts_;
    // Each report gathers into an in-memory database of its own, which lives
    // as long as its preview reads from it: a new report never waits on, nor
    // clears away, one still on screen.
    QString mainFile_, archiveDir_;
    std::shared_ptr<ReportGatherer> gatherer_;
    ReportFilter filter_;
    bool restricted_ = false;
    bool manage_ = false;
    bool busy_ = false;
    QTimer stepper_;
    // Putting a long report in order runs on a worker thread.
    std::shared_ptr<OrderedReport> ordering_;
    QThread* orderer_ = nullptr;

    QCalendarWidget* startDate_ = nullptr;
    QCalendarWidget* endDate_ = nullptr;
    QTimeEdit* startTime_ = nullptr;
    QTimeEdit* endTime_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* content_ = nullptr;
    QComboBox* state_ = nullptr;
    QPushButton* filter_button_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* export_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QList<QLabel*> labels_;
};
