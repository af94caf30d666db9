#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

#include "reports/ReportFilter.h"
#include "reports/ReportRowSource.h"

class QAction;
class QComboBox;
class QLabel;
class QPagedPaintDevice;
class QProgressDialog;
class QSaveFile;
class QScrollArea;
class QSpinBox;
class ReportPageView;
class ReportPainter;
class Translator;
namespace report_pages {
class PageRun;
}
namespace report_output {
class TextWriter;
}

// The preview of one report: its pages as they will print, one at a time,
// with the navigation, a zoom, the printer, and saving as PDF, HTML or CSV.
//
// The first page shows as soon as it is laid out; the remaining page breaks
// are counted in small slices on the event loop, and the page count reads
// "12+" until they are all known. Printing and the PDF paint all pages a few
// at a time with a progress bar and a cancel button.
class TRaportSMS : public QDialog {
    Q_OBJECT
public:
    TRaportSMS(std::shared_ptr<const ReportRowSource> rows, const ReportFilter& filter,
               const Translator& texts, QWidget* parent = nullptr);
    ~TRaportSMS() override;

    // Writes the report in the format the file's ending names (.pdf, .html,
    // .csv) at once; false with a reason when it cannot.
    bool saveAs(const QString& file, QString* error) const;
    // Starts writing a PDF in slices with a progress dialog, as "Save as" does.
    bool startPdf(const QString& file, QString* error);
    // Starts writing CSV or HTML (by the file's ending) in slices the same way.
    bool startText(const QString& file, QString* error);
    bool writingPages() const { return run_ != nullptr || text_ != nullptr; }

    void showPage(int n);
    int currentPage() const;
    int pagesKnown() const;
    bool countingDone() const;
    // "of 12+" while counting, "of 67" once known.
    QString pageCountText() const;
    ReportPageView* pageView() const { return view_; }

Q_SIGNALS:
    void countingFinished(int pages);
    // A print or PDF run ended: written, or stopped or failed with a reason.
    void pagesWritten(bool ok, const QString& error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    void countSlice();
    void updateNavigation();
    void setZoom(int item);
    void askAndSave();
    void print();
    bool startRun(std::unique_ptr<QPagedPaintDevice> device, std::unique_ptr<QSaveFile> file);
    void showProgress();
    void runSlice();
    void finishRun(bool ok, const QString& error);

    std::shared_ptr<const ReportRowSource> rows_;
    ReportFilter filter_;
    const Translator& texts_;
    std::unique_ptr<ReportPainter> report_;
    QString title_;

    ReportPageView* view_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QComboBox* zoom_ = nullptr;
    QAction *first_ = nullptr, *previous_ = nullptr, *next_ = nullptr, *last_ = nullptr;
    QTimer counter_;

    // A print or PDF run in progress.
    std::unique_ptr<QSaveFile> file_;
    std::unique_ptr<QPagedPaintDevice> device_;
    std::unique_ptr<report_pages::PageRun> run_;
    std::unique_ptr<report_output::TextWriter> text_;
    QProgressDialog* progress_ = nullptr;
    QTimer runner_;
};
