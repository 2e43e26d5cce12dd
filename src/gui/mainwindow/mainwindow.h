#pragma once

#include "lists/sitemaploads.h"
#include "net/httpengine.h"
#include "settings/preferences.h"

#include <QMainWindow>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class ResultsRows;
class RunControl;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QDomDocument;
class QMenu;
class QPoint;

namespace Ui {
class MainWindow;
}

// The program's one window: the results table, the menus, START / PAUSE / STOP and the status
// bar. Loaders and exporters are members defined in their own units under lists/ and grabber/;
// run control is a feature object of its own (RunControl), which the START / PAUSE / STOP slots
// forward to.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Appends one row per url/loc of a urlset document; the caller holds tableMutex.
    int addSitemapUrls(const QDomDocument &doc);
    // Appends one row per address handed over by the Site Grabber; the URL cell's tooltip
    // names the page beside it in `foundOn`, if any.
    int addGrabbedUrls(const QStringList &urls, const QStringList &foundOn = {});

protected:
    void closeEvent(QCloseEvent *event) override;
    // Dropped files and text load as the Load menu's commands load them (dropload.cpp).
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
    void on_action_Grab_from_site_triggered();
    void openSettings();

private:
    Ui::MainWindow *ui;
    QMutex tableMutex;
    bool stopRequested = false;
    bool paused = false;
    // Every request of this window goes through it: checks, remote sitemaps, the Site Grabber.
    Net::HttpEngine engine;

    // The table's rows as every feature reaches them: appends, Clear All, the generation.
    ResultsRows *rows;

    // Settings (windowsettings.cpp): the menu, the values of its dialog, the window's layout
    // restored on construction and stored on close.
    Preferences preferences;
    void setUpSettings();
    void saveWindowSettings() const;

    // START's walk, Pause, Stop and the rows' checks. A child of the window, held here so that
    // it goes before the engine its checks use.
    std::unique_ptr<RunControl> runControl;

    // The View menu, the filter bar, the status tints and counts (resultsview.cpp).
    void setUpResultsView();

    // Sitemaps (sitemapfile.cpp, remotesitemap.cpp).
    // Remote loads in progress, made by sitemapLoadState() on first use. Declared after the
    // engine, so it goes first and discards its requests while the engine is still there.
    std::unique_ptr<SitemapLoads> sitemapLoads;
    SitemapLoads &sitemapLoadState();

    // The loaders given a file or a text: Load From File, Load from XML File and Load From
    // Clipboard without their dialog or clipboard, with the same rows, messages and boxes; the
    // menu commands and a drop onto the window call them (textlists.cpp, sitemapfile.cpp).
    void loadListFile(const QString &fileName);
    void loadSitemapFile(const QString &fileName);
    void loadListText(const QString &text);


    // Site Grabber (grabhandover.cpp): dialogs open whose addresses are still to be added.
    int handOvers = 0;

    // Row actions (rowactions.cpp): sorting from the header's menu, the table's context menu,
    // Remove Duplicate Addresses, and showing the first column of new rows.
    void setUpRowActions();
    // A walk, a check or a hand-over is running: rows must keep their places.
    bool tableBusy() const;
    // Shows the busy message and returns true when tableBusy().
    bool refusedWhileBusy();
    void headerMenuRequested(const QPoint &pos);
    void tableMenuRequested(const QPoint &pos);
    void sortRows(Qt::SortOrder order);
    void restoreLoadOrder();
    void openSelectedInBrowser();
    void copySelectedAddresses();
    void checkSelectedAgain();
    void removeSelectedRows();
    void removeDuplicateAddresses();
    // Rows with a selected cell, in table order; when there are none the status bar says so.
    std::vector<int> selectedRows();
    // Scrolls the table to its first column, and to `row` when there is one.
    void showFirstColumn(int row);
    QMenu *headerMenu = nullptr;
    QMenu *tableMenu = nullptr;
    QAction *sortAscendingAction = nullptr;
    QAction *sortDescendingAction = nullptr;
    QAction *loadOrderAction = nullptr;
    QAction *openInBrowserAction = nullptr;
    QAction *copyAddressesAction = nullptr;
    QAction *checkSelectedAction = nullptr;
    QAction *removeSelectedAction = nullptr;
};
