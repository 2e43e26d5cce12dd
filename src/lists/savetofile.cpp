// MainWindow exporter: Save To File.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "lists/fileerror.h"
#include "lists/openinplace.h"
#include "results/tableexport.h"
#include "settings/lastfolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTextCodec>

#include <memory>

void MainWindow::on_actionSave_To_File_triggered()
{
    const QString fileName = QFileDialog::getSaveFileName(
        this, tr("Save To File"), LastFolder::folder(LastFolder::kSaveToFile),
        tr("All Files (*);;Text Files (*.txt)"));
    LastFolder::remember(LastFolder::kSaveToFile, fileName);
    if (fileName.isEmpty())
        return;

    // The new content goes to a temporary file that replaces the old one only once it is
    // complete; where the folder takes no new file but the file itself is writable, it is
    // written in place. A named pipe or a device is written to as it is: a new file renamed
    // over it would take its place.
    std::unique_ptr<QFileDevice> file;
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile()) {
        file = openInPlace(fileName, QIODevice::WriteOnly | QIODevice::Text);
    } else {
        auto replacing = std::make_unique<QSaveFile>(fileName);
        replacing->setDirectWriteFallback(true);
        file = std::move(replacing);
    }
    const QString cannotCreate = QApplication::translate("QApplication",
                                                         "\nНевозможно создать файл.");
    if (!file || (!file->isOpen() && !file->open(QIODevice::WriteOnly | QIODevice::Text))) {
        showFileError(cannotCreate);
        return;
    }
    const auto finish = [&file] {
        if (auto *replacing = qobject_cast<QSaveFile *>(file.get()))
            return replacing->commit();
        file->close();
        return file->error() == QFileDevice::NoError;
    };

    bool saved;
    {
        QMutexLocker locker(&tableMutex);
        const QString text = TableExport::tabSeparated(ui->tableWidget);
        const QByteArray bytes = TableExport::fileCodec(text)->fromUnicode(text);
        // Flushed here, not left to commit(): Qt 5's commit() ignores an error while flushing
        // its buffer and would put a truncated file in place of the old one.
        saved = file->write(bytes) == bytes.size() && file->flush() && finish();
        if (saved)
            ui->statusbar->showMessage(tr("Saved to file ") + fileName, 3000);
    }
    // After the unlock: the box runs an event loop in which a reply handler takes the lock.
    if (!saved)
        showFileError(cannotCreate);
}
