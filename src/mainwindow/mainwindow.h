#pragma once

#include "check/check.h"
#include "lists/sitemaploads.h"
#include "net/httpengine.h"

#include <QMainWindow>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include <memory>

class QCloseEvent;
class QDomDocument;

namespace Ui {
class MainWindow;
}

// The program's one window: the results table, the menus, START / PAUSE / STOP and the status
// bar. Loaders and exporters are members defined in their own units under lists/ and grabber/;
// run control is in runcontrol.cpp.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Appends one row per url/loc of a urlset document; the caller holds tableMutex.
    int addSitemapUrls(const QDomDocument &doc);
    // Appends one row per address handed over by the Site Grabber.
    int addGrabbedUrls(const QStringList &urls);

protected:
    void closeEvent(QCloseEvent *event) override;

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
    void on_action_Grab_from_site_triggered();

private:
    Ui::MainWindow *ui;
    QMutex tableMutex;
    bool stopRequested = false;
    bool paused = false;
    // Every request of this window goes through it: checks, remote sitemaps, the Site Grabber.
    Net::HttpEngine engine;
    // Finished checks, written into the table together.
    CheckBatch checkBatch;

    // Advanced by Clear All, under tableMutex: a worker made for an older table writes nothing.
    quint64 tableGeneration = 0;

    // Run control (runcontrol.cpp).
    // Ends the walk and every check worker; called on close and from the destructor.
    void shutDownWorkers();
    // Advanced by shutDownWorkers: a walk or dispatch that sees it change stops at once.
    quint64 shutDowns = 0;
    // Set while shutDownWorkers waits for the workers: a START pressed meanwhile does nothing.
    bool shuttingDown = false;
    // Checks sent and not yet ended.
    QSet<Check *> startedChecks;

    // The View menu, the filter bar, the status tints and counts (resultsview.cpp).
    void setUpResultsView();

    // Sitemaps (sitemapfile.cpp, remotesitemap.cpp).
    // Remote loads in progress, made by sitemapLoadState() on first use. Declared after the
    // engine, so it goes first and discards its requests while the engine is still there.
    std::unique_ptr<SitemapLoads> sitemapLoads;
    SitemapLoads &sitemapLoadState();

    // Appends one row per address at the end of the table, in order, the address in column 0
    // and nothing else; rowHeight 0 keeps the default height. The caller holds tableMutex.
    int appendRows(const QStringList &addresses, int rowHeight = 0);
};
