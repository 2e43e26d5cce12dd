// MainWindow exporter: Save To File.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "lists/fileerror.h"
#include "formats/wholefile.h"
#include "formats/tabseparated.h"
#include "results/tableexport.h"
#include "settings/lastfolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QMutexLocker>
#include <QFileDevice>
#include <QTextCodec>

#include <memory>

void MainWindow::on_actionSave_To_File_triggered()
{
    const QString fileName = QFileDialog::getSaveFileName(
        this, tr("Save To File"), LastFolder::folder(LastFolder::kSaveToFile),
        tr("All Files (*);;Text Files (*.txt)"));
    // A cancelled dialog comes through here too, with an empty name; the return for it follows.
    LastFolder::remember(LastFolder::kSaveToFile, fileName);
    if (fileName.isEmpty())
        return;

    // Null means the file could not be opened for writing. Text mode writes each newline as the
    // platform's line ending, so the table's text needs only "\n" between its rows.
    const std::unique_ptr<QFileDevice> file =
            openWhole(fileName, QIODevice::WriteOnly | QIODevice::Text);
    const QString cannotCreate = QApplication::translate("QApplication",
                                                         "\nНевозможно создать файл.");
    if (!file) {
        showFileError(cannotCreate);
        return;
    }

    // Declared outside the block so that the result outlives the lock.
    bool saved;
    {
        // Held from reading the cells until the write has ended, so code that takes this mutex
        // waits for the whole save.
        QMutexLocker locker(&tableMutex);
        const QString text = TableExport::tabSeparated(ui->tableWidget);
        // The codec is picked from the text itself, so the whole table is built as one string
        // before a byte is written.
        const QByteArray bytes = Tsv::fileCodec(text)->fromUnicode(text);
        saved = writeWhole(file.get(), bytes);
        if (saved)
            ui->statusbar->showMessage(tr("Saved to file ") + fileName, 3000);
    }
    // After the unlock: the box runs an event loop in which a reply handler takes the lock.
    if (!saved)
        showFileError(cannotCreate);
}
