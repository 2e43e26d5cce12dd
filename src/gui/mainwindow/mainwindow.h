#pragma once

#include "jobs/sitemapurls.h"
#include "mainwindow/runhooks.h"
#include "net/httpengine.h"
#include "settings/preferences.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <vector>

struct CrawlHandOver;
class DropImport;
class GrabberLauncher;
class LinkPane;
class ListImport;
class RemoteSitemapImport;
class RunControl;
class QCloseEvent;
class QDomDocument;
class QDragEnterEvent;
class QDropEvent;
class ResultsExport;
class ResultsOpen;
class ResultsRows;
class ResultsView;
class RowActions;
class SitemapFileImport;
class WindowSettings;

namespace Ui {
class MainWindow;
}

// The program's one window: the results table, the menus, START / PAUSE / STOP and the status
// bar. Each feature (list and sitemap file import, drops, export, row actions, the results
// view, remote sitemaps, the Site Grabber's launcher, the settings, the run control) is an
// object of its own that the window creates and wires; the form's slots forward to them.
class MainWindow : public QMainWindow, private RunHooks
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Appends one row per url/loc of a urlset document (SitemapFileImport::addUrls).
    int addSitemapUrls(const QDomDocument &doc);
    // Appends one row per address handed over by the Site Grabber; the URL cell's tooltip
    // names the page beside it in `foundOn`, if any.
    int addGrabbedUrls(const QStringList &urls, const QStringList &foundOn = {});
    // The same with what the crawl knew of them (GrabberLauncher::addGrabbedUrls).
    int addGrabbedUrls(const QStringList &urls, const QStringList &foundOn,
                       const CrawlHandOver &crawl);

protected:
    void closeEvent(QCloseEvent *event) override;
    // Dropped files and text load as the Load menu's commands load them (DropImport).
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void on_actionAbout_triggered();
    void on_actionSave_To_File_triggered();
    void on_actionLoad_From_Clipboard_triggered();
    void on_startButton_clicked();
    void on_pauseButton_clicked();
    void on_stopButton_clicked();
    void on_actionLoad_From_File_triggered();
    void on_actionClea_r_All_triggered();
    void on_actionE_xit_triggered();
    void updateurl(int row);
    void on_actionCopy_To_Clipboard_triggered();
    void on_actionLoad_from_X_ML_triggered();
    void on_actionLoad_from_Sitemap_URL_triggered();
    void gotXML(const SitemapUrls &sitemap);
    void on_action_Grab_from_site_triggered();
    void on_actionOpen_Results_triggered();
    void on_actionCompare_With_Saved_Results_triggered();
    void on_actionExport_Report_triggered();

private:
    Ui::MainWindow *ui;
    // The run flags: START clears both, Stop sets the first, Pause turns the second; the run
    // control reads them.
    bool stopRequested = false;
    bool paused = false;
    // Every request of this window goes through it: checks, remote sitemaps, the Site Grabber.
    Net::HttpEngine engine;

    // The table's rows as every feature reaches them: appends, moves and removals, Clear All,
    // the generation.
    ResultsRows *rows;

    // Read by the run control before each dispatch; edited by WindowSettings.
    Preferences preferences;

    // START's walk, Pause, Stop and the rows' checks. A child of the window, held here so that
    // it goes before the engine its checks use.
    std::unique_ptr<RunControl> runControl;
    // START's walk over all rows (null `chosen`), or over the chosen rows in their order.
    void walkRows(const std::vector<int> *chosen) override;

    // Remote sitemaps (Load from Sitemap URL). A child of the window as well, so that
    // findChild() sees it; declared after the engine, so it goes first and its requests end
    // while the engine is still there.
    std::unique_ptr<RemoteSitemapImport> remoteSitemaps;

    // The Site Grabber: opens it and adds what it hands over.
    GrabberLauncher *grabberLauncher;

    // A walk, a check or a hand-over is running: rows must keep their places.
    bool tableBusy() const override;
    // Scrolls the table to its first column, and to `row` when there is one.
    void showFirstColumn(int row);

    // The features, children of the window, made in this order by the constructor.
    ListImport *listImport = nullptr;
    SitemapFileImport *sitemapFileImport = nullptr;
    DropImport *dropImport = nullptr;
    ResultsExport *resultsExport = nullptr;
    RowActions *rowActions = nullptr;
    ResultsView *resultsView = nullptr;
    WindowSettings *windowSettings = nullptr;
    LinkPane *linkPane = nullptr;
    ResultsOpen *resultsOpen = nullptr;
};
