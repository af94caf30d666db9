/*
 * Shows a report page by page in a dialog and writes it to a printer, a PDF or a text file while
 * the window stays responsive. Long work is cut into slices driven by two single-shot timers: one
 * measures page breaks until the report is complete, the other advances the current output run.
 * The start functions fill the run members and open the progress dialog; success, failure and
 * cancelling then all end in finishRun, which clears those members and emits pagesWritten. Preview
 * and paged output share report_, and writingPages() keeps two runs from overlapping.
 */
#include "reports/ui/TRaportSMS.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "i18n/Translator.h"
#include "reports/ReportOutput.h"
#include "reports/ui/ReportPageView.h"
#include "reports/ui/ReportPages.h"
#include "reports/ui/ReportPainter.h"

namespace {
// Page breaks counted per turn of the event loop, and pages painted per turn
// of a print run: short enough that the window answers at once.
constexpr int kCountSliceMs = 15;
constexpr int kRunSliceMs = 40;
// The positions match the items of the zoom box, which is filled from this list. The page-width
// entry has to stay first, because the constructor and the event filter use index 0 for it.
constexpr int kZooms[] = {0, 50, 75, 100, 150, 200};  // 0: the page's width
}  // namespace

// texts_ is kept as a reference, so the translator has to outlive the dialog. rows_ is declared
// before report_, so it is already filled when the painter is built from it.
TRaportSMS::TRaportSMS(std::shared_ptr<const ReportRowSource> rows, const ReportFilter& filter,
                       const Translator& texts, QWidget* parent)
    : QDialog(parent),
      rows_(std::move(rows)),
      filter_(filter),
      texts_(texts),
      report_(std::make_unique<ReportPainter>(rows_, filter, texts, QDateTime::currentDateTime())) {
    setObjectName(QStringLiteral("TRaportSMS"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    title_ = report_output::title(filter, texts);
    setWindowTitle(report_output::reportName(filter.report, texts));

    view_ = new ReportPageView(*report_, this);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(view_);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildToolBar();
    layout->addWidget(findChild<QToolBar*>());
    layout->addWidget(scroll_, 1);

    counter_.setSingleShot(true);
    counter_.setInterval(0);
    connect(&counter_, &QTimer::timeout, this, &TRaportSMS::countSlice);
    runner_.setSingleShot(true);
    runner_.setInterval(0);
    connect(&runner_, &QTimer::timeout, this, &TRaportSMS::runSlice);
    // Installed only after buildToolBar(), because the filter reads zoom_.
    scroll_->installEventFilter(this);
    resize(900, 700);
    setZoom(0);
    updateNavigation();
    counter_.start();
}

TRaportSMS::~TRaportSMS() {
    // Closing during a run counts as a failed one: the unfinished file is dropped and pagesWritten
    // goes out with an empty reason, while the members the run needs still exist.
    if (writingPages()) finishRun(false, QString());
}

void TRaportSMS::buildToolBar() {
    auto* bar = new QToolBar(this);
    const auto add = [&](QStyle::StandardPixmap icon, const char* textId, const char* name,
                         auto slot) {
        QAction* a = bar->addAction(style()->standardIcon(icon),
                                    texts_.GetTranslation(QLatin1String(textId)));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    first_ = add(QStyle::SP_MediaSkipBackward, "ID0743", "firstPage", [this] { showPage(0); });
    previous_ = add(QStyle::SP_MediaSeekBackward, "ID0744", "previousPage",
                    [this] { showPage(currentPage() - 1); });
    previous_->setShortcut(QKeySequence::MoveToPreviousPage);
    pageBox_ = new QSpinBox(bar);
    pageBox_->setObjectName(QStringLiteral("pageNumber"));
    // Raising the minimum moves the value from 0 to 1 and emits valueChanged. The connection is
    // made afterwards, since showPage() would reach updateNavigation() while next_ and last_ are
    // still null.
    pageBox_->setMinimum(1);
    pageBox_->setKeyboardTracking(false);
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int n) { showPage(n - 1); });
    bar->addWidget(pageBox_);
    countLabel_ = new QLabel(bar);
    countLabel_->setObjectName(QStringLiteral("pageCount"));
    countLabel_->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(countLabel_);
    next_ = add(QStyle::SP_MediaSeekForward, "ID0745", "nextPage",
                [this] { showPage(currentPage() + 1); });
    next_->setShortcut(QKeySequence::MoveToNextPage);
    // While counting goes on, this leads to the last page measured so far, not to the end of the
    // report.
    last_ = add(QStyle::SP_MediaSkipForward, "ID0746", "lastPage",
                [this] { showPage(pagesKnown() - 1); });
    bar->addSeparator();
    zoom_ = new QComboBox(bar);
    zoom_->setObjectName(QStringLiteral("zoom"));
    for (int z : kZooms)
        zoom_->addItem(z == 0 ? texts_.GetTranslation(QStringLiteral("ID0749"))
                              : QStringLiteral("%1%").arg(z));
    // Connected after the items are in, because adding the first one changes the index from -1 to
    // 0 and would already call setZoom().
    connect(zoom_, &QComboBox::currentIndexChanged, this, &TRaportSMS::setZoom);
    bar->addWidget(zoom_);
    bar->addSeparator();
    QAction* print = bar->addAction(texts_.GetTranslation(QStringLiteral("ID0742")));
    print->setObjectName(QStringLiteral("printReport"));
    connect(print, &QAction::triggered, this, &TRaportSMS::print);
    QAction* save = bar->addAction(texts_.GetTranslation(QStringLiteral("ID0740")));
    save->setObjectName(QStringLiteral("saveReport"));
    connect(save, &QAction::triggered, this, &TRaportSMS::askAndSave);
}

void TRaportSMS::countSlice() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kCountSliceMs && report_->measureNextPage()) {
    }
    updateNavigation();
    // Only the constructor and an incomplete slice start counter_, so countingFinished is emitted
    // once.
    if (report_->complete())
        Q_EMIT countingFinished(report_->pagesKnown());
    else
        counter_.start();
}

void TRaportSMS::showPage(int n) {
    if (n < 0 || n == currentPage()) {
        updateNavigation();
        return;
    }
    if (view_->setPage(n)) scroll_->verticalScrollBar()->setValue(0);
    updateNavigation();
}

int TRaportSMS::currentPage() const {
    return view_->page();
}

int TRaportSMS::pagesKnown() const {
    return report_->pagesKnown();
}

bool TRaportSMS::countingDone() const {
    return report_->complete();
}

QString TRaportSMS::pageCountText() const {
    QString count = QString::number(pagesKnown());
    if (!countingDone()) count += QLatin1Char('+');
    return texts_.GetWriting(
        QStringList{texts_.GetTranslation(QStringLiteral("ID0747")), QStringLiteral(" "), count});
}

// Page indexes start at 0, the number box at 1. With 12 pages known and counting unfinished, index
// 11 keeps Next enabled and the box reaches 13, so the reader can ask for a page not yet measured;
// Last is off because 12 < 12 fails. Once counting is done the limit is 12 and Next goes off too.
void TRaportSMS::updateNavigation() {
    const int page = currentPage();
    const bool more = !countingDone() || page + 1 < pagesKnown();
    first_->setEnabled(page > 0);
    previous_->setEnabled(page > 0);
    next_->setEnabled(more);
    last_->setEnabled(page + 1 < pagesKnown());
    // Setting the limit or the value could emit valueChanged and call showPage(), which calls this
    // method again.
    const QSignalBlocker quiet(pageBox_);
    pageBox_->setMaximum(countingDone() ? pagesKnown() : pagesKnown() + 1);
    pageBox_->setValue(page + 1);
    countLabel_->setText(pageCountText());
}

void TRaportSMS::setZoom(int item) {
    const int percent = kZooms[std::clamp(item, 0, int(std::size(kZooms)) - 1)];
    // A percentage is converted from report dots to screen dots: 50 % on a 96 dpi screen gives 48
    // / kDotsPerInch, so an inch of paper takes 48 pixels.
    const qreal scale = percent == 0
                            // The width with room for a scroll bar whether shown or not, so
                            // that the bar coming and going cannot change the zoom again.
                            ? (scroll_->width() - 2 * scroll_->frameWidth() -
                               scroll_->verticalScrollBar()->sizeHint().width() - 16) /
                                  ReportPainter::sheet().width()
                            : percent / 100.0 * logicalDpiX() / ReportPainter::kDotsPerInch;
    // In a very narrow window the width left for the page can be zero or negative, hence the lower
    // bound.
    view_->setScale(std::max(0.02, scale));
}

bool TRaportSMS::eventFilter(QObject* watched, QEvent* event) {
    // "Page width" follows the window.
    if (watched == scroll_ && event->type() == QEvent::Resize && zoom_->currentIndex() == 0)
        setZoom(0);
    return QDialog::eventFilter(watched, event);
}

bool TRaportSMS::saveAs(const QString& file, QString* error) const {
    const QString lower = file.toLower();
    if (lower.endsWith(QLatin1String(".csv")))
        return report_pages::writeText(
            [&](const report_output::Sink& sink) {
                return report_output::writeCsv(*rows_, texts_, sink);
            },
            file, error);
    if (lower.endsWith(QLatin1String(".html")) || lower.endsWith(QLatin1String(".htm")))
        return report_pages::writeText(
            [&](const report_output::Sink& sink) {
                return report_output::writeHtml(*rows_, filter_, texts_,
                                                QDateTime::currentDateTime(), sink);
            },
            file, error);
    return report_pages::writePdf(*report_, file, title_, error);
}

void TRaportSMS::askAndSave() {
    QString chosen;
    QString file = QFileDialog::getSaveFileName(
        this, windowTitle(), QString(), QStringLiteral("PDF (*.pdf);;HTML (*.html);;CSV (*.csv)"),
        &chosen);
    if (file.isEmpty()) return;
    if (!file.contains(QLatin1Char('.')))
        file += chosen.startsWith(QLatin1String("HTML"))  ? QStringLiteral(".html")
                : chosen.startsWith(QLatin1String("CSV")) ? QStringLiteral(".csv")
                                                          : QStringLiteral(".pdf");
    QString error;
    const bool ok = file.toLower().endsWith(QLatin1String(".pdf")) ? startPdf(file, &error)
                                                                   : startText(file, &error);
    if (!ok) QMessageBox::critical(this, windowTitle(), file + QStringLiteral(": ") + error);
}

bool TRaportSMS::startPdf(const QString& file, QString* error) {
    if (writingPages()) return false;
    // QSaveFile writes to a temporary file and replaces the target on commit, so a stopped run
    // leaves an existing file as it was.
    auto out = std::make_unique<QSaveFile>(file);
    if (!out->open(QIODevice::WriteOnly)) {
        if (error) *error = out->errorString();
        return false;
    }
    // The writer keeps a plain pointer to the file, so the file has to outlive it. Resolution and
    // layout are set before startRun() begins painting on the device.
    auto writer = std::make_unique<QPdfWriter>(out.get());
    writer->setTitle(title_);
    writer->setCreator(QStringLiteral("Velmora SMS"));
    writer->setResolution(int(ReportPainter::kDotsPerInch));
    writer->setPageLayout(report_pages::pageLayout());
    if (!startRun(std::move(writer), std::move(out))) {
        if (error) *error = QStringLiteral("the PDF could not be started");
        return false;
    }
    return true;
}

void TRaportSMS::print() {
    if (writingPages()) return;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(report_pages::pageLayout());
    printer->setDocName(title_);
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Read now because the printer is moved away in the call below, even when that call fails.
    const QString name = printer->printerName();
    if (!startRun(std::move(printer), nullptr)) QMessageBox::critical(this, windowTitle(), name);
}

bool TRaportSMS::startText(const QString& file, QString* error) {
    if (writingPages()) return false;
    auto out = std::make_unique<QSaveFile>(file);
    if (!out->open(QIODevice::WriteOnly)) {
        if (error) *error = out->errorString();
        return false;
    }
    const QString lower = file.toLower();
    const auto format =
        lower.endsWith(QLatin1String(".html")) || lower.endsWith(QLatin1String(".htm"))
            ? report_output::TextWriter::Format::Html
            : report_output::TextWriter::Format::Csv;
    // Only the writer is created here; runSlice() supplies the sink and does the writing. It takes
    // the text path because run_ stays empty.
    text_ = std::make_unique<report_output::TextWriter>(*rows_, format, filter_, texts_,
                                                        QDateTime::currentDateTime());
    file_ = std::move(out);
    showProgress();
    return true;
}

bool TRaportSMS::startRun(std::unique_ptr<QPagedPaintDevice> device,
                          std::unique_ptr<QSaveFile> file) {
    // The run refers to the device object itself, which stays in place when its unique_ptr is
    // moved. The members are filled only after begin() succeeds, so a failed start leaves
    // writingPages() false and opens no progress dialog.
    auto run = std::make_unique<report_pages::PageRun>(*report_, *device);
    if (!run->begin()) {
        if (file) file->cancelWriting();
        return false;
    }
    device_ = std::move(device);
    file_ = std::move(file);
    run_ = std::move(run);
    showProgress();
    return true;
}

void TRaportSMS::showProgress() {
    progress_ = new QProgressDialog(texts_.GetTranslation(QStringLiteral("ID0748")),
                                    texts_.GetTranslation(QStringLiteral("ID0078")), 0, 1000, this);
    progress_->setObjectName(QStringLiteral("pagesProgress"));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(500);
    progress_->setValue(0);
    connect(progress_, &QProgressDialog::canceled, this,
            [this] { finishRun(false, QStringLiteral("stopped")); });
    runner_.start();
}

void TRaportSMS::runSlice() {
    bool more = false;
    qint64 done = 0;
    if (run_) {
        more = run_->step(kRunSliceMs);
        done = run_->rowsDone();
        updateNavigation();
    } else if (text_) {
        QElapsedTimer clock;
        clock.start();
        const report_output::Sink toFile = [this](const QString& piece) {
            return file_->write(piece.toUtf8()) >= 0;
        };
        // At least one step runs in each slice, so the output moves on even when a step takes
        // longer than the slice.
        do {
            more = text_->step(toFile, 500);
        } while (more && clock.elapsed() < kRunSliceMs);
        if (text_->failed()) return finishRun(false, file_->errorString());
        done = text_->rowsDone();
    } else {
        return;
    }
    if (progress_) {
        // Setting the value of a window-modal progress dialog processes pending events. With its
        // signals blocked, that cannot enter finishRun() in the middle of this slice, and runner_
        // is restarted only further down.
        const QSignalBlocker quiet(progress_);
        // 250 of 2000 rows give 125 thousandths. The lower bound of 1 avoids a division by zero
        // for an empty report.
        progress_->setValue(int(done * 1000 / std::max<qint64>(1, report_->rowCount())));
    }
    if (more)
        runner_.start();
    else
        finishRun(true, QString());
}

// Takes the run apart from the inside out: the page run ends its painting, the device is destroyed
// while its file still exists, and the file is committed last. An earlier commit could miss what
// the device writes as it closes. A second call finds no run and returns without a signal.
void TRaportSMS::finishRun(bool ok, const QString& why) {
    runner_.stop();
    if (!writingPages()) return;
    // A print run is called off while its painter is still open.
    if (auto* printer = dynamic_cast<QPrinter*>(device_.get()); printer && !ok) printer->abort();
    if (run_) run_->end();
    run_.reset();
    text_.reset();
    QString error = why;
    device_.reset();
    if (file_) {
        // A failed commit turns a finished run into a failed one, with the file's own reason.
        if (ok && !file_->commit()) {
            ok = false;
            error = file_->errorString();
        } else if (!ok) {
            file_->cancelWriting();
        }
        file_.reset();
    }
    if (progress_) {
        // This may be running inside the dialog's own canceled signal, so the dialog is deleted
        // later rather than at once, and is disconnected first so that it cannot report another
        // cancel.
        progress_->disconnect(this);
        progress_->deleteLater();
        progress_ = nullptr;
    }
    // Sent last, when the run members are empty, so a receiver can start the next run straight
    // away.
    Q_EMIT pagesWritten(ok, error);
}
