// MainWindow run control: Start, Pause, Stop and the dispatch of check workers.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::on_startButton_clicked()
{
}

void MainWindow::on_pauseButton_clicked()
{
}

void MainWindow::on_stopButton_clicked()
{
}

void MainWindow::updateurl(int row)
{
    Q_UNUSED(row)
}

void MainWindow::shutDownWorkers()
{
}
