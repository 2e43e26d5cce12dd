// MainWindow: construction and the wiring of its features, About, Clear All and Exit.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "mainwindow/dropimport.h"
#include "mainwindow/listimport.h"
#include "mainwindow/resultsexport.h"
#include "mainwindow/resultsview.h"
#include "mainwindow/rowactions.h"
#include "mainwindow/sitemapfileimport.h"
#include "mainwindow/windowsettings.h"
#include "mainwindow/remotesitemapimport.h"
#include "mainwindow/grabberlauncher.h"
#include "mainwindow/linkpane.h"
#include "mainwindow/runcontrol.h"
#include "mainwindow/resultsopen.h"
#include "results/resultsrows.h"
#include "results/resultstable.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QSysInfo>

// The order below matters: features are handed what was made before them, first the form's
// widgets, then the rows, then other features.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow)
{
    // setupUi() also connects slots by name, so renaming a form object, or a slot such as
    // on_startButton_clicked(), loses the connection without a compile error.
    ui->setupUi(this);
    ResultsTable::setUpColumns(ui->tableWidget);
    rows = new ResultsRows(ui->tableWidget, this);

    listImport = new ListImport(rows, ui->statusbar, this);
    sitemapFileImport = new SitemapFileImport(rows, ui->statusbar, this);
    dropImport = new DropImport(listImport, sitemapFileImport, this);
    remoteSitemaps = std::make_unique<RemoteSitemapImport>(&engine, rows, ui->statusbar, this);
    connect(remoteSitemaps.get(), &RemoteSitemapImport::sitemapRead, this, &MainWindow::gotXML);
    grabberLauncher = new GrabberLauncher(&engine, rows, ui->statusbar, this);
    connect(grabberLauncher, &GrabberLauncher::rowsHandedOver, this,
            [this](int first) { showFirstColumn(first); });
    // The run control gets the addresses of the engine, the flags and the preferences, not copies.
    // Those members are declared before runControl and so are destroyed after it.
    runControl = std::make_unique<RunControl>(
        RunControl::Window{&engine, rows, ui->progressBar, ui->statusbar, &stopRequested,
                           &paused, &preferences},
        this);
    setAcceptDrops(true);
    resultsExport = new ResultsExport(rows, ui->statusbar, this);
    rowActions = new RowActions(rows, this, ui->statusbar, ui->menuAction, this);
    resultsView = new ResultsView(rows, ui->verticalLayout, ui->progressBar, ui->menuHelp, this);
    windowSettings = new WindowSettings(&preferences, &engine, ui->tableWidget, ui->menuHelp,
                                        this);
    // The results view gets the threshold as a plain number, so it is passed once here and again
    // after each change.
    resultsView->setSlowMs(preferences.slowPageMs);
    windowSettings->whenChanged([this] { resultsView->setSlowMs(preferences.slowPageMs); });
    // After the results view: the filter bar is placed above the table before the table moves
    // into the pane's splitter.
    linkPane = new LinkPane(rows, ui->verticalLayout, this);
    connect(grabberLauncher, &GrabberLauncher::crawlHandedOver, linkPane, &LinkPane::addCrawl);
    resultsOpen = new ResultsOpen(rows, ui->statusbar, this);
}

// A window can be destroyed without having been closed, so the checks are shut down here too;
// after a close this is a further call. Deleting ui frees only the form's struct of pointers: the
// widgets are children of the window and outlive the members that use them.
MainWindow::~MainWindow()
{
    runControl->shutDownChecks();
    delete ui;
}

// Stores both layouts first, then ends the checks before cancelling whatever else the engine has
// under way. The close is not refused here, even during a run.
void MainWindow::closeEvent(QCloseEvent *event)
{
    windowSettings->saveLayout();
    linkPane->saveLayout();
    runControl->shutDownChecks();
    // Whatever else is on the network (sitemaps) ends too; the engine's thread is joined when
    // the window goes.
    engine.cancelAll();
    QMainWindow::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    dropImport->dragEnter(event);
}

void MainWindow::dropEvent(QDropEvent *event)
{
    dropImport->drop(event);
}

bool MainWindow::tableBusy() const
{
    // Either one is enough: the run control answers for walks and checks, the launcher for a
    // hand-over.
    return runControl->busy() || grabberLauncher->handingOver();
}

void MainWindow::walkRows(const std::vector<int> *chosen)
{
    runControl->walkRows(chosen);
}

void MainWindow::showFirstColumn(int row)
{
    rowActions->showFirstColumn(row);
}

int MainWindow::addSitemapUrls(const QDomDocument &doc)
{
    return sitemapFileImport->addUrls(doc);
}

void MainWindow::on_actionAbout_triggered()
{
    // BRINDLEWICK_VERSION is pasted between two literals, so it must be a string literal itself.
    // The Qt version is the one compiled against; the system and CPU are asked for at run time.
    const QString text = QStringLiteral("Brindlewick v" BRINDLEWICK_VERSION "\nCompiled with QT ")
                         + QStringLiteral(QT_VERSION_STR) + QStringLiteral(", rinning on ")
                         + QSysInfo::productType() + QLatin1Char(' ')
                         + QSysInfo::productVersion() + QLatin1Char('/')
                         + QSysInfo::currentCpuArchitecture();
    QMessageBox::information(this, tr("About box"), text,
                             QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::on_actionSave_To_File_triggered()
{
    resultsExport->saveToFile();
}

void MainWindow::on_actionLoad_From_Clipboard_triggered()
{
    listImport->loadClipboard();
}

void MainWindow::on_actionLoad_From_File_triggered()
{
    listImport->chooseFile();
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
    // The rows go before endWaits(), so the waits end with the table already cleared. Row -1 then
    // asks for the first column alone, with no row to scroll to.
    rows->clear();
    runControl->endWaits();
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

int MainWindow::addGrabbedUrls(const QStringList &urls, const QStringList &foundOn,
                               const CrawlHandOver &crawl)
{
    return grabberLauncher->addGrabbedUrls(urls, foundOn, crawl);
}

void MainWindow::on_actionOpen_Results_triggered()
{
    resultsOpen->chooseAndOpen();
}

void MainWindow::on_actionCompare_With_Saved_Results_triggered()
{
    resultsOpen->chooseAndCompare();
}

void MainWindow::on_actionExport_Report_triggered()
{
    // The threshold is read at the moment of export, so a changed setting counts from the next
    // report on.
    resultsExport->exportReport(preferences.slowPageMs);
}

void MainWindow::on_actionE_xit_triggered()
{
    // close() leads to closeEvent(), so Exit stores the layouts and ends the requests just as
    // closing the window does.
    close();
}

void MainWindow::on_actionCopy_To_Clipboard_triggered()
{
    resultsExport->copyToClipboard();
}

void MainWindow::on_actionLoad_from_X_ML_triggered()
{
    sitemapFileImport->chooseFile();
}

void MainWindow::on_actionLoad_from_Sitemap_URL_triggered()
{
    remoteSitemaps->askAndLoad();
}

// A urlset of a remote sitemap load has been read.
void MainWindow::gotXML(const SitemapUrls &sitemap)
{
    // The urlset goes back to the object whose sitemapRead signal brought it here.
    remoteSitemaps->appendSitemap(sitemap);
}
