// MainWindow loaders for plain text lists: Load From File and Load From Clipboard.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::on_actionLoad_From_File_triggered()
{
}

void MainWindow::on_actionLoad_From_Clipboard_triggered()
{
}
