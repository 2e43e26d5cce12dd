// MainWindow: construction, About, Clear All and Exit.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "results/resultstable.h"
#include "results/tablerows.h"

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

int MainWindow::appendRows(const QStringList &addresses, int rowHeight,
                           const QStringList &toolTips)
{
    QTableWidget *table = ui->tableWidget;
    const int first = table->rowCount();
    // All rows in one insertion: the view then lays out its header once, not once per row.
    table->setRowCount(first + addresses.size());
    {
        const TableRows::RowHeaderUpdatesOff off(table);
        for (int i = 0; i < addresses.size(); ++i) {
            auto *item = new QTableWidgetItem(addresses.at(i));
            if (!toolTips.value(i).isEmpty())
                item->setToolTip(toolTips.at(i));
            table->setItem(first + i, ResultsTable::UrlColumn, item);
            if (rowHeight > 0)
                table->setRowHeight(first + i, rowHeight);
        }
    }
    if (first == 0 && !addresses.isEmpty())
        showFirstColumn(-1);
    return addresses.size();
}

void MainWindow::on_actionClea_r_All_triggered()
{
    QMutexLocker locker(&tableMutex);
    ui->tableWidget->clearContents();
    ui->tableWidget->setRowCount(0);
    ++tableGeneration;
    showFirstColumn(-1);
    ui->statusbar->showMessage(tr("List cleared..."), 3000);
}

void MainWindow::on_actionE_xit_triggered()
{
    close();
}
