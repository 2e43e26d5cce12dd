#include "mainwindow/resultsexport.h"

#include "formats/htmlreport.h"
#include "formats/tabseparated.h"
#include "formats/wholefile.h"
#include "lists/fileerror.h"
#include "results/resultsrows.h"
#include "results/tableexport.h"
#include "results/tableresults.h"
#include "rows/runfacts.h"
#include "rows/tally.h"
#include "settings/lastfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileDevice>
#include <QMimeData>
#include <QStatusBar>
#include <QTextCodec>

#include <algorithm>
#include <functional>
#include <memory>

ResultsExport::ResultsExport(ResultsRows *rows, QStatusBar *statusBar, QWidget *window)
    : QObject(window), rows(rows), statusBar(statusBar), window(window)
{
}

namespace {

// Opens the file, then writes what `bytes` gives, replacing the file only once the new one is
// complete; a file that cannot be opened or written gets the error box.
bool writeOrShowError(const QString &fileName, QIODevice::OpenMode mode,
                      const std::function<QByteArray()> &bytes)
{
    const std::unique_ptr<QFileDevice> file = openWhole(fileName, QIODevice::WriteOnly | mode);
    if (!file || !writeWhole(file.get(), bytes())) {
        showFileError(QApplication::translate("QApplication", "\nНевозможно создать файл."));
        return false;
    }
    return true;
}

} // namespace

void ResultsExport::saveToFile()
{
    const QString fileName = LastFolder::saveFileName(window, tr("Save To File"),
                                                      LastFolder::kSaveToFile,
                                                      tr("All Files (*);;Text Files (*.txt)"),
                                                      QStringLiteral("tsv"));
    if (fileName.isEmpty())
        return;

    const bool written = writeOrShowError(fileName, QIODevice::Text, [this] {
        const QString text = TableExport::tabSeparated(rows->table());
        return Tsv::fileCodec(text)->fromUnicode(text);
    });
    if (!written)
        return;
    statusBar->showMessage(tr("Saved to file ") + fileName, 3000);
}

namespace {

// What the report tells of the table beside its rows: when it was made, and whether a crawl
// listed them. The window keeps no run's time of its own.
RunFacts tableFacts(const std::vector<ResultRow> &rows, int slowMs)
{
    RunFacts run;
    run.finished = QDateTime::currentDateTime();
    run.slowMs = slowMs;
    run.failOn = brokenClasses();
    run.crawled = std::any_of(rows.begin(), rows.end(), [](const ResultRow &row) {
        return row.depth >= 0 || !row.foundOn.isEmpty();
    });
    return run;
}

} // namespace

void ResultsExport::exportReport(int slowMs)
{
    const QString fileName = LastFolder::saveFileName(window, tr("Export Report"),
                                                      LastFolder::kExportReport,
                                                      tr("HTML Files (*.html *.htm);;All Files (*)"),
                                                      QStringLiteral("html"));
    if (fileName.isEmpty())
        return;

    const bool written = writeOrShowError(fileName, {}, [this, slowMs] {
        const std::vector<ResultRow> results = TableResults::rows(rows->table());
        return htmlReport(results, tableFacts(results, slowMs));
    });
    if (!written)
        return;
    statusBar->showMessage(tr("Report saved to ") + fileName, 3000);
}

void ResultsExport::copyToClipboard()
{
    auto *data = new QMimeData;
    data->setHtml(TableExport::html(rows->table()));
    data->setText(TableExport::tabSeparated(rows->table()));
    // The clipboard takes ownership of data and drops what it held before.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    statusBar->showMessage(tr("Saved to clipboard"), 3000);
}
