// MainWindow exporter: Copy To Clipboard.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::on_actionCopy_To_Clipboard_triggered()
{
}
