#include "mainwindow/resultsexport.h"

#include "formats/tabseparated.h"
#include "formats/wholefile.h"
#include "lists/fileerror.h"
#include "results/resultsrows.h"
#include "results/tableexport.h"
#include "settings/lastfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDevice>
#include <QMimeData>
#include <QStatusBar>
#include <QTextCodec>

#include <memory>

ResultsExport::ResultsExport(ResultsRows *rows, QStatusBar *statusBar, QWidget *window)
    : QObject(window), rows(rows), statusBar(statusBar), window(window)
{
}

void ResultsExport::saveToFile()
{
    const QString fileName = LastFolder::saveFileName(window, tr("Save To File"),
                                                      LastFolder::kSaveToFile,
                                                      tr("All Files (*);;Text Files (*.txt)"),
                                                      QStringLiteral("tsv"));
    if (fileName.isEmpty())
        return;

    const std::unique_ptr<QFileDevice> file =
            openWhole(fileName, QIODevice::WriteOnly | QIODevice::Text);
    const QString cannotCreate = QApplication::translate("QApplication",
                                                         "\nНевозможно создать файл.");
    if (!file) {
        showFileError(cannotCreate);
        return;
    }
    const QString text = TableExport::tabSeparated(rows->table());
    if (!writeWhole(file.get(), Tsv::fileCodec(text)->fromUnicode(text))) {
        showFileError(cannotCreate);
        return;
    }
    statusBar->showMessage(tr("Saved to file ") + fileName, 3000);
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
