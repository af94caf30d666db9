/*
 * Runs a report from the user's choices to its result without blocking the window. collect()
 * freezes the inputs into filter_ and starts a gatherer, which runStep() advances from a timer;
 * finishReport() then has a worker thread put the rows in order, and showOrdered() hands them to
 * the preview or the clipboard. busy_ spans all these stages and keeps a second run from starting.
 * Renunta() and the destructor can cut in at any stage, and both wait for the worker through
 * stopOrdering() before what it uses is let go.
 */
#include "reports/ui/TFiltru.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "i18n/Translator.h"
#include "reports/OrderedReport.h"
#include "reports/ReportOutput.h"
#include "reports/ui/TRaportSMS.h"

namespace {
// Label texts in the order the labels are made.
constexpr const char* kLabelIds[] = {"ID0091", "ID0092", "ID0093", "ID0094",
                                     "ID0095", "ID0096", "ID0116", "ID0049"};
}  // namespace

TFiltru::TFiltru(QString mainDatabaseFile, QString archiveDir, const Translator& texts,
                 QWidget* parent)
    : QDialog(parent),
      texts_(texts),
      mainFile_(std::move(mainDatabaseFile)),
      archiveDir_(std::move(archiveDir)) {
    setObjectName(QStringLiteral("TFiltru"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Fires once, with no delay, when the event loop comes round; runStep() starts it again for as
    // long as steps remain.
    stepper_.setSingleShot(true);
    stepper_.setInterval(0);
    connect(&stepper_, &QTimer::timeout, this, &TFiltru::runStep);

    // applyLanguage() pairs label i with kLabelIds[i], so the order of the label() calls below
    // matters, and each new call needs an id at the same place in the array.
    auto label = [this] {
        auto* l = new QLabel(this);
        labels_ << l;
        return l;
    };
    auto* grid = new QGridLayout;
    const auto calendar = [this] {
        auto* c = new QCalendarWidget(this);
        c->setFirstDayOfWeek(Qt::Monday);
        c->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
        return c;
    };
    const auto timeBox = [this] {
        auto* t = new QTimeEdit(this);
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    startDate_ = calendar();
    endDate_ = calendar();
    startTime_ = timeBox();
    endTime_ = timeBox();
    grid->addWidget(label(), 0, 0);
    grid->addWidget(label(), 0, 1);
    grid->addWidget(startDate_, 1, 0);
    grid->addWidget(endDate_, 1, 1);
    grid->addWidget(label(), 2, 0);
    grid->addWidget(label(), 2, 1);
    grid->addWidget(startTime_, 3, 0);
    grid->addWidget(endTime_, 3, 1);
    phone_ = new QLineEdit(this);
    name_ = new QLineEdit(this);
    content_ = new QLineEdit(this);
    state_ = new QComboBox(this);
    // Added empty to fix the number of items; applyLanguage() fills in the words, and collect()
    // turns the chosen index into a state.
    for (int i = 0; i < ReportFilter::kStateItems; ++i) state_->addItem(QString());
    grid->addWidget(label(), 4, 0);
    grid->addWidget(label(), 4, 1);
    grid->addWidget(phone_, 5, 0);
    grid->addWidget(name_, 5, 1);
    grid->addWidget(label(), 6, 0);
    grid->addWidget(label(), 6, 1);
    grid->addWidget(content_, 7, 0);
    grid->addWidget(state_, 7, 1);

    progress_ = new QProgressBar(this);
    progress_->setVisible(false);
    filter_button_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    export_ = new QPushButton(this);
    filter_button_->setDefault(true);
    connect(filter_button_, &QPushButton::clicked, this, &TFiltru::Filtreaza);
    connect(export_, &QPushButton::clicked, this, &TFiltru::Exporta);
    connect(cancel_, &QPushButton::clicked, this, &TFiltru::Renunta);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(filter_button_);
    buttons->addWidget(export_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    // Keeps the window at the size its layout asks for, so it grows and shrinks as the progress
    // bar and the export button come and go.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    showReport = [this](std::shared_ptr<const ReportRowSource> rows, const ReportFilter& f) {
        // The preview gets this dialog's parent, not the dialog, which is hidden by the time a
        // finished report is shown.
        auto* preview = new TRaportSMS(std::move(rows), f, texts_, parentWidget());
        preview->open();
    };
    copy = [](const QString& text) { QApplication::clipboard()->setText(text); };
    // Comes last because it writes into the widgets made above.
    applyLanguage(texts);
}

void TFiltru::applyLanguage(const Translator& t) {
    for (qsizetype i = 0; i < labels_.size(); ++i)
        labels_[i]->setText(t.GetTranslation(QLatin1String(kLabelIds[i])));
    for (int i = 0; i < ReportFilter::kStateItems; ++i)
        state_->setItemText(i, t.GetTranslation(ReportFilter::stateItemTextId(i)).toUpper());
    filter_button_->setText(t.GetTranslation(QStringLiteral("ID0097")));
    cancel_->setText(t.GetTranslation(QStringLiteral("ID0078")));
    export_->setText(t.GetTranslation(QStringLiteral("ID0249")));
    // %p is the progress bar's own placeholder for the percentage.
    progress_->setFormat(t.GetTranslation(QStringLiteral("ID0741")) + QStringLiteral(" %p%"));
    // Only fills an empty title, so the caption set by open() survives a change of language.
    if (windowTitle().isEmpty()) setWindowTitle(t.GetTranslation(QStringLiteral("ID0098")));
}

// While a report is being gathered the window only comes to the front: the new report number,
// caption and rights are ignored, and the running report keeps its filter.
void TFiltru::open(int report, const QString& caption, bool manageRights, bool restricted) {
    if (gathering()) {
        raise();
        return;
    }
    filter_ = ReportFilter{};
    filter_.report = report;
    restricted_ = restricted;
    setWindowTitle(caption);
    startTime_->setTime(QTime(0, 0, 0));
    // From 00:00:00 to 23:59:59 with both dates set to today, the period starts out as the whole
    // current day.
    endTime_->setTime(QTime(23, 59, 59));
    const QDate today = QDate::currentDate();
    startDate_->setSelectedDate(today);
    endDate_->setSelectedDate(today);
    phone_->clear();
    name_->clear();
    content_->clear();
    state_->setCurrentIndex(0);
    // Must be set before setBusy(false), which decides by it whether the phone box is enabled.
    manage_ = manageRights;
    export_->setVisible(manageRights);
    setBusy(false);
    show();
    raise();
    activateWindow();
}

void TFiltru::collect(ReportFilter::Output output) {
    // Goes by the rights and not by the box, so a report without manage rights has no phone
    // condition whatever the box holds.
    filter_.phone = manage_ ? phone_->text() : QString();
    filter_.name = name_->text();
    filter_.content = content_->text();
    filter_.startDate = startDate_->selectedDate();
    filter_.endDate = endDate_->selectedDate();
    filter_.startTime = startTime_->time();
    filter_.endTime = endTime_->time();
    filter_.state = ReportFilter::stateOfItem(state_->currentIndex());
    filter_.output = output;
    const ReportGatherer::Period period{filter_.startDate.toString(QStringLiteral("yyyy-MM-dd")),
                                        filter_.startTime.toString(QStringLiteral("hh:mm:ss")),
                                        filter_.endDate.toString(QStringLiteral("yyyy-MM-dd")),
                                        filter_.endTime.toString(QStringLiteral("hh:mm:ss"))};
    static int reports = 0;  // connection names are shared by the whole program
    gatherer_ = std::make_shared<ReportGatherer>(
        mainFile_, archiveDir_, QStringLiteral("MEMORY-reports-%1").arg(++reports));
    // The window has not been made busy yet, so after a failed start the inputs are still enabled
    // for another try.
    if (!gatherer_->begin(period)) {
        Q_EMIT reportDone(false);
        return;
    }
    progress_->setRange(0, gatherer_->stepsTotal());
    progress_->setValue(0);
    // From here gathering() is true through busy_, also while the worker runs and the timer stands
    // still.
    setBusy(true);
    stepper_.start();
}

void TFiltru::Filtreaza() {
    if (!gathering()) collect(ReportFilter::Output::Preview);
}

void TFiltru::Exporta() {
    // This method is public and can be called without the button; its visibility stands for the
    // manage rights given to open().
    if (!gathering() && export_->isVisible()) collect(ReportFilter::Output::Clipboard);
}

// A running QThread must not outlive the dialog that its finished handler refers to.
TFiltru::~TFiltru() {
    stopOrdering();
}

// Has two meanings: during a run it stops the run and leaves the window open with its inputs,
// otherwise it hides the window.
void TFiltru::Renunta() {
    if (gathering()) {
        // The timer goes first, since a later runStep() would use the gatherer that is reset
        // below; the worker is waited for before that reset too.
        stepper_.stop();
        stopOrdering();
        gatherer_.reset();
        setBusy(false);
        Q_EMIT reportDone(false);
        return;
    }
    hide();
}

// One step per turn of the event loop: the window repaints and "Renunţă"
// is heard between the days of a long period.
void TFiltru::runStep() {
    const bool more = gatherer_->step();
    progress_->setValue(gatherer_->stepsDone());
    if (more) {
        stepper_.start();
        return;
    }
    finishReport();
}

// The report's rows go once, in order, into a table of their own, from which
// the preview and the export read them a page at a time. For a long period
// that takes seconds, so it runs on a worker thread while the window goes on;
// the scratch database is left to the worker until it is done.
void TFiltru::finishReport() {
    if (gatherer_->failed()) {
        // No worker has run, so ordering_ is null here; showOrdered(false) never reads the rows.
        showOrdered(false);
        return;
    }
    progress_->setRange(0, 0);  // no steps to count: busy until ordered
    ordering_ = std::make_shared<OrderedReport>(gatherer_->memory(), gatherer_);
    // Shared by the worker, which writes it, and the handler, which reads it after the thread has
    // ended. The worker also gets copies of the filter and the flag, so it touches no member of
    // the window.
    auto built = std::make_shared<bool>(false);
    orderer_ = QThread::create([rows = ordering_, filter = filter_, hide = restricted_, built] {
        *built = rows->build(filter, hide);
    });
    connect(orderer_, &QThread::finished, this, [this, built] {
        // finished is emitted from the thread while it is still winding down; waiting makes sure
        // it has really ended before it is deleted.
        orderer_->wait();
        orderer_->deleteLater();
        // Cleared before the result is shown, so that a stopOrdering() from then on finds nothing
        // to stop.
        orderer_ = nullptr;
        showOrdered(*built);
    });
    orderer_->start();
}

// Does nothing when no worker runs. The request to stop comes before the wait to keep it short,
// and the handler is disconnected so that a thread ending during the wait does not call back.
void TFiltru::stopOrdering() {
    if (!orderer_) return;
    ordering_->interrupt();
    orderer_->disconnect(this);
    orderer_->wait();
    delete orderer_;
    orderer_ = nullptr;
    ordering_.reset();
}

void TFiltru::showOrdered(bool ok) {
    // Takes the rows out of the member: the preview shares them for as long as it reads, while
    // after an export they are released when this method ends.
    const std::shared_ptr<OrderedReport> rows = std::move(ordering_);
    gatherer_->finish();
    gatherer_.reset();  // the report keeps its database while it is read
    // Comes before the result is handed over, so whoever hears reportDone can start the next
    // report at once.
    setBusy(false);
    if (ok && filter_.output == ReportFilter::Output::Clipboard) {
        // Nothing is copied when nothing matches: the clipboard keeps what it had.
        const QString text = report_output::clipboardText(*rows);
        if (!text.isEmpty()) copy(text);
    } else if (ok) {
        hide();
        showReport(rows, filter_);
    }
    // Tells whether the report was built, not whether it had rows: an export that matches nothing
    // still reports true.
    Q_EMIT reportDone(ok);
}

void TFiltru::setBusy(bool busy) {
    busy_ = busy;
    progress_->setVisible(busy);
    // The cancel button is not in this list: it must stay enabled to stop the run.
    for (QWidget* w :
         std::initializer_list<QWidget*>{startDate_, endDate_, startTime_, endTime_, name_,
                                         content_, state_, filter_button_, export_})
        w->setEnabled(!busy);
    // Apart from the others, since without manage rights the phone box stays off when the run
    // ends.
    phone_->setEnabled(!busy && manage_);
}
