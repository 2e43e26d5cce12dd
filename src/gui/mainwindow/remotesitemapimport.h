#pragma once

#include "jobs/sitemapurls.h"

#include <QObject>
#include <QString>

class QStatusBar;
class QWidget;
class ResultsRows;
class SitemapLoads;

namespace Net {
class HttpEngine;
}

// File > Load from Sitemap URL: asks for the address of a sitemap, an index or a robots.txt,
// loads it with every sitemap it leads to (SitemapLoads), and appends each urlset's addresses
// to the table as its answer is read, in the order of the answers. The window creates it and
// hands each urlset of sitemapRead() back to appendSitemap() through its gotXML slot. GUI
// thread.
class RemoteSitemapImport : public QObject
{
    Q_OBJECT

public:
    // `engine`, `rows` and `statusBar` outlive this object; dialogs and boxes are parented to
    // `window`, whose closing ends every load.
    RemoteSitemapImport(Net::HttpEngine *engine, ResultsRows *rows, QStatusBar *statusBar,
                        QWidget *window);

    // The command: the input dialog, then a load of the address typed.
    void askAndLoad();
    // Appends the urlset's addresses, logs them and says so in the status bar.
    void appendSitemap(const SitemapUrls &sitemap);

    SitemapLoads *loads() const { return sitemapLoads; }

signals:
    // A urlset of a load, for appendSitemap().
    void sitemapRead(const SitemapUrls &sitemap);
    // Every load has ended and every "Error" box has been shown: nothing more happens until
    // the next command.
    void loadsEnded();

private:
    ResultsRows *rows;
    QStatusBar *statusBar;
    QWidget *window;
    SitemapLoads *sitemapLoads;
};
