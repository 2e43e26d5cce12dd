// MainWindow exporter: Save To File.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::on_actionSave_To_File_triggered()
{
}
