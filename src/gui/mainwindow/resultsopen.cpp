/*
 * Reads a saved results file and either appends its rows to the table or marks the table's present
 * rows against it. Each menu command asks for a name through chooseFile() and passes it to
 * openFile() or compareWith(), which both get their rows from readRows(). That method shows its
 * own error boxes, so its callers need none.
 */
#include "mainwindow/resultsopen.h"

#include "formats/resultsfile.h"
#include "lists/fileerror.h"
#include "results/resultsrows.h"
#include "results/tableresults.h"
#include "rows/tally.h"
#include "rows/baseline.h"
#include "settings/lastfolder.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QStatusBar>

namespace {

// One settings key for both commands, so a folder chosen for Open Results is also where Compare
// With Saved Results starts.
const char kOpenResultsFolder[] = "folders/openResults";

} // namespace

ResultsOpen::ResultsOpen(ResultsRows *rows, QStatusBar *statusBar, QWidget *window)
    : QObject(window), rows(rows), statusBar(statusBar), window(window)
{
}

QString ResultsOpen::chooseFile(const QString &caption)
{
    return LastFolder::openFileName(window, caption, kOpenResultsFolder,
                                    tr("Results (*.jsonl *.tsv *.txt);;All files (*)"));
}

void ResultsOpen::chooseAndOpen()
{
    const QString fileName = chooseFile(tr("Open Results"));
    if (!fileName.isEmpty())
        openFile(fileName);
}

void ResultsOpen::chooseAndCompare()
{
    const QString fileName = chooseFile(tr("Compare With Saved Results"));
    if (!fileName.isEmpty())
        compareWith(fileName);
}

bool ResultsOpen::readRows(const QString &fileName, std::vector<ResultRow> *read)
{
    // Opened without the Text flag, so the reader gets the bytes with their line endings as
    // stored.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        showFileError(QApplication::translate("QApplication",
                                              "\nНевозможно считать данные из файла."));
        return false;
    }
    const QByteArray bytes = file.readAll();
    QString problem;
    if (ResultsFile::read(bytes, read, &problem))
        return true;
    // The reader's own reason is shown only for a jsonl file; anything else is told that its
    // header line is missing. The two-argument arg() fills both places in one pass, so a "%2"
    // inside the file name stays as it is.
    const QString text =
            ResultsFile::isJsonl(bytes)
                    ? tr("%1 cannot be opened as results: %2. Nothing was added.")
                              .arg(fileName, problem)
                    : tr("%1 is no results file: its first line is not the header Save To File "
                         "writes.\nTo load a list of addresses, use Load From File.")
                              .arg(fileName);
    QMessageBox::warning(window, tr("Open Results"), text);
    return false;
}

void ResultsOpen::openFile(const QString &fileName)
{
    std::vector<ResultRow> read;
    readRows(fileName, &read);
    TableResults::append(rows, read);
    statusBar->showMessage(tr("Opened from file ") + fileName + tr(", ")
                               + QString::number(read.size()) + tr(" row(s)"),
                           3000);
}

void ResultsOpen::compareWith(const QString &fileName)
{
    std::vector<ResultRow> saved;
    // Returns before the table is touched, so marks from an earlier comparison stay.
    if (!readRows(fileName, &saved))
        return;
    QTableWidget *table = rows->table();
    const std::vector<Baseline::Comparison> comparisons =
            Baseline::compare(TableResults::rows(table), saved, brokenClasses());
    TableResults::markComparison(table, comparisons, saved);
    int changed = 0;
    int added = 0;
    int fixed = 0;
    for (const Baseline::Comparison &comparison : comparisons) {
        // A comparison adds to one count at most: marks Changed, New, Changed give 2 changed, 1
        // new, 0 fixed. Any other mark is left out of the message.
        changed += comparison.mark == Baseline::Mark::Changed ? 1 : 0;
        added += comparison.mark == Baseline::Mark::New ? 1 : 0;
        fixed += comparison.mark == Baseline::Mark::Fixed ? 1 : 0;
    }
    statusBar->showMessage(tr("Compared with %1: %2 changed, %3 new, %4 fixed")
                                   .arg(fileName)
                                   .arg(changed)
                                   .arg(added)
                                   .arg(fixed),
                           3000);
}
