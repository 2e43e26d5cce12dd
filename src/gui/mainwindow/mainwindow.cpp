// MainWindow: construction, About, Clear All and Exit.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "mainwindow/grabberlauncher.h"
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
    grabberLauncher = new GrabberLauncher(&engine, rows, ui->statusbar, this);
    connect(grabberLauncher, &GrabberLauncher::rowsHandedOver, this,
            [this](int first) { showFirstColumn(first); });
    setAcceptDrops(true);
    setUpRowActions();
    setUpResultsView();
    setUpSettings();
}

MainWindow::~MainWindow()
{
    shutDownWorkers();
    delete ui;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveWindowSettings();
    shutDownWorkers();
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

void MainWindow::on_actionClea_r_All_triggered()
{
    QMutexLocker locker(&tableMutex);
    rows->clear();
    showFirstColumn(-1);
    ui->statusbar->showMessage(tr("List cleared..."), 3000);
}

void MainWindow::on_action_Grab_from_site_triggered()
{
    grabberLauncher->open();
}

int MainWindow::addGrabbedUrls(const QStringList &urls, const QStringList &foundOn)
{
    return grabberLauncher->addGrabbedUrls(urls, foundOn);
}

void MainWindow::on_actionE_xit_triggered()
{
    close();
}
