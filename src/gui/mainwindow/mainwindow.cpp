// MainWindow: construction, About, Clear All and Exit.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "mainwindow/runcontrol.h"
#include "results/resultsrows.h"
#include "results/resultstable.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QMutexLocker>
#include <QSysInfo>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    ResultsTable::setUpColumns(ui->tableWidget);
    rows = new ResultsRows(ui->tableWidget, this);
    // A load into an empty table shows its first column.
    connect(rows, &ResultsRows::rowsAppended, this, [this](int first, int) {
        if (first == 0)
            showFirstColumn(-1);
    });
    runControl = std::make_unique<RunControl>(
        RunControl::Window{&engine, rows, ui->progressBar, ui->statusbar, &stopRequested,
                           &paused, &preferences},
        this);
    setAcceptDrops(true);
    setUpRowActions();
    setUpResultsView();
    setUpSettings();
}

MainWindow::~MainWindow()
{
    runControl->shutDownWorkers();
    delete ui;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveWindowSettings();
    runControl->shutDownWorkers();
    // Whatever else is on the network (sitemaps) ends too; the engine's thread is joined when
    // the window goes.
    engine.cancelAll();
    QMainWindow::closeEvent(event);
}

void MainWindow::on_actionAbout_triggered()
{
    const QString text = QStringLiteral("Brindlewick v" BRINDLEWICK_VERSION "\nCompiled with QT ")
                         + QStringLiteral(QT_VERSION_STR) + QStringLiteral(", rinning on ")
                         + QSysInfo::productType() + QLatin1Char(' ')
                         + QSysInfo::productVersion() + QLatin1Char('/')
                         + QSysInfo::currentCpuArchitecture();
    QMessageBox::information(this, tr("About box"), text,
                             QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::on_startButton_clicked()
{
    runControl->start();
}

void MainWindow::on_pauseButton_clicked()
{
    runControl->pause();
}

void MainWindow::on_stopButton_clicked()
{
    runControl->stop();
}

void MainWindow::updateurl(int row)
{
    runControl->dispatch(row);
}

void MainWindow::on_actionClea_r_All_triggered()
{
    QMutexLocker locker(&tableMutex);
    rows->clear();
    showFirstColumn(-1);
    ui->statusbar->showMessage(tr("List cleared..."), 3000);
}

void MainWindow::on_actionE_xit_triggered()
{
    close();
}
