#pragma once

#include "grabber/crawlhandover.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class ResultsRows;
class QStatusBar;

namespace Net {
class HttpEngine;
}

// The window's side of the Site Grabber: opens the dialog modal on the window's engine and
// appends what it hands over to the results table. GUI thread.
class GrabberLauncher : public QObject
{
    Q_OBJECT

public:
    GrabberLauncher(Net::HttpEngine *engine, ResultsRows *rows, QStatusBar *statusBar,
                    QObject *parent = nullptr);

    // Runs the dialog and adds its addresses once it has closed.
    void open();
    // Appends one row per address handed over; the URL cell's tooltip names the page beside it
    // in `foundOn`, if any. Reports in the status bar; returns the number of rows added.
    int addGrabbedUrls(const QStringList &urls, const QStringList &foundOn = {});
    // The same, with what the crawl knew of each address: the URL cell's tooltip names every
    // page that links to it, the row keeps its crawl facts, and a row the crawl answered is
    // filled with that answer (START then passes it by).
    int addGrabbedUrls(const QStringList &urls, const QStringList &foundOn,
                       const CrawlHandOver &crawl);

    // A dialog is open whose addresses are still to be added: rows must keep their places.
    bool handingOver() const { return handOvers > 0; }

signals:
    // Rows were handed over, the first of them at `first`.
    void rowsHandedOver(int first);
    // A crawl's rows were handed over, with the links it read.
    void crawlHandedOver(QSharedPointer<const LinkInventory> inventory);

private:
    Net::HttpEngine *engine;
    ResultsRows *rows;
    QStatusBar *statusBar;
    int handOvers = 0;
};
