// MainWindow exporter: Copy To Clipboard.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "results/tableexport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMutexLocker>

void MainWindow::on_actionCopy_To_Clipboard_triggered()
{
    QMutexLocker locker(&tableMutex);
    auto *data = new QMimeData;
    data->setHtml(TableExport::html(ui->tableWidget));
    data->setText(TableExport::tabSeparated(ui->tableWidget));
    // The clipboard takes ownership of data and drops what it held before.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    ui->statusbar->showMessage(tr("Saved to clipboard"), 3000);
}
