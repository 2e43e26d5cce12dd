/*
 * Turns a list file or the clipboard's text into table rows and reports the count in the status
 * bar. chooseFile() and loadClipboard() only fetch a name or a text; loadFile() and loadText() do
 * the work, so a caller that already has one skips the dialog or the clipboard. A file goes
 * through addressesOf(), which tells a results file from a plain list.
 */
#include "mainwindow/listimport.h"

#include "formats/resultsfile.h"
#include "formats/textlines.h"
#include "lists/fileerror.h"
#include "results/resultsrows.h"
#include "settings/lastfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QFile>
#include <QStatusBar>

namespace {

// A clipboard list's rows are given this height; a file's keep the default.
const int kClipboardRowHeight = 24;

// A file Save To File or brindlewick-cli wrote is never a list of addresses: of a results
// file, the URL column alone is taken.
QStringList addressesOf(QFile *file)
{
    // peek() leaves the read position where it is, so whichever reader follows still gets the file
    // from its start.
    const int headerBytes = 512;
    if (!ResultsFile::startsWithResultsHeader(file->peek(headerBytes)))
        return TextLines::addressesFromFile(file);
    qDebug() << "results file: loading its URL column only";
    return ResultsFile::addresses(file->readAll());
}

} // namespace

ListImport::ListImport(ResultsRows *rows, QStatusBar *statusBar, QWidget *window)
    : QObject(window), rows(rows), statusBar(statusBar), window(window)
{
}

void ListImport::chooseFile()
{
    loadFile(LastFolder::openFileName(window, tr("Load From File"), LastFolder::kLoadFromFile,
                                      tr("All Files (*);;Text Files (*.txt)")));
}

void ListImport::loadFile(const QString &fileName)
{
    QStringList addresses;
    if (!fileName.isEmpty()) {
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            addresses = addressesOf(&file);
        else
            showFileError(QApplication::translate("QApplication",
                                                  "\nНевозможно считать данные из файла."));
    }

    // A cancelled dialog and a file that would not open arrive here too, with an empty list, so
    // they end in a status message as well.
    const int count = rows->appendRows(addresses);
    statusBar->showMessage(tr("Loaded from file ") + fileName + tr(", ")
                               + QString::number(count) + tr(" url(s)"),
                           3000);
}

void ListImport::loadClipboard()
{
    loadText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void ListImport::loadText(const QString &text)
{
    const QStringList addresses = TextLines::addressesFromClipboardText(text);
    const int count = rows->appendRows(addresses, kClipboardRowHeight);
    statusBar->showMessage(tr("Loaded from clipboard, ") + QString::number(count)
                               + tr(" url(s)"),
                           3000);
}
