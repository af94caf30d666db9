#include "reports/ui/TRaportSMS.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QToolBar>

#include "i18n/Translator.h"
#include "reports/ReportOutput.h"
#include "reports/ui/ReportPages.h"

TRaportSMS::TRaportSMS(QList<ReportRow> rows, const ReportFilter& filter, const Translator& texts,
                       QWidget* parent)
    : QPrintPreviewDialog(parent), rows_(std::move(rows)) {
    setAttribute(Qt::WA_DeleteOnClose);
    title_ = report_output::title(filter, texts);
    html_ = report_output::html(rows_, filter, texts, QDateTime::currentDateTime());
    csv_ = report_output::csv(rows_, texts);
    pageWord_ = texts.GetTranslation(QStringLiteral("ID0235"));
    const char* id = filter.report == 2 ? "ID0247" : filter.report == 3 ? "ID0248" : "ID0246";
    setWindowTitle(texts.GetTranslation(QLatin1String(id)));
    printer()->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    printer()->setDocName(title_);
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
        pages_ = report_pages::paint(html_, *printer, pageWord_);
    });
    if (auto* bar = findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* save = bar->addAction(texts.GetTranslation(QStringLiteral("ID0740")));
        save->setObjectName(QStringLiteral("saveReport"));
        connect(save, &QAction::triggered, this, &TRaportSMS::askAndSave);
    }
    resize(900, 700);
}

bool TRaportSMS::saveAs(const QString& file, QString* error) const {
    const QString lower = file.toLower();
    if (lower.endsWith(QLatin1String(".csv"))) return report_pages::writeText(csv_, file, error);
    if (lower.endsWith(QLatin1String(".html")) || lower.endsWith(QLatin1String(".htm")))
        return report_pages::writeText(html_, file, error);
    return report_pages::writePdf(html_, file, pageWord_, title_, error);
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
    if (!saveAs(file, &error))
        QMessageBox::critical(this, windowTitle(), file + QStringLiteral(": ") + error);
}
