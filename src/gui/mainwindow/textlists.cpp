// MainWindow loaders for plain text lists: Load From File and Load From Clipboard.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "results/resultsrows.h"

#include "lists/fileerror.h"
#include "formats/textlines.h"
#include "settings/lastfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QMutexLocker>

void MainWindow::on_actionLoad_From_File_triggered()
{
    // No lock while the dialog is open: a check worker's reply handler, run in its event
    // loop, takes tableMutex.
    const QString fileName = QFileDialog::getOpenFileName(
        this, tr("Load From File"), LastFolder::folder(LastFolder::kLoadFromFile),
        tr("All Files (*);;Text Files (*.txt)"));
    LastFolder::remember(LastFolder::kLoadFromFile, fileName);
    loadListFile(fileName);
}

// An empty name (a cancelled dialog) adds nothing and says so.
void MainWindow::loadListFile(const QString &fileName)
{
    // No lock while the error box is open: a check worker's reply handler, run in its event
    // loop, takes tableMutex.
    QStringList addresses;
    if (!fileName.isEmpty()) {
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            addresses = TextLines::addressesFromFile(&file);
        else
            showFileError(QApplication::translate("QApplication",
                                                  "\nНевозможно считать данные из файла."));
    }

    QMutexLocker locker(&tableMutex);
    const int count = rows->appendRows(addresses);
    ui->statusbar->showMessage(tr("Loaded from file ") + fileName + tr(", ")
                                   + QString::number(count) + tr(" url(s)"),
                               3000);
}

void MainWindow::on_actionLoad_From_Clipboard_triggered()
{
    loadListText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void MainWindow::loadListText(const QString &text)
{
    QMutexLocker locker(&tableMutex);
    const QStringList addresses = TextLines::addressesFromClipboardText(text);
    const int count = rows->appendRows(addresses, 24);
    ui->statusbar->showMessage(tr("Loaded from clipboard, ") + QString::number(count)
                                   + tr(" url(s)"),
                               3000);
}
