/*
 * Turns a typed sitemap address into table rows in two separate halves. askAndLoad() only starts
 * the load; SitemapLoads then reports each urlset through sitemapRead(), and whoever receives that
 * signal has to call appendSitemap() for the rows to appear.
 */
#include "mainwindow/remotesitemapimport.h"

#include "lists/sitemaploads.h"
#include "results/resultsrows.h"

#include <QDebug>
#include <QInputDialog>
#include <QStatusBar>
#include <QUrl>
#include <QWidget>

RemoteSitemapImport::RemoteSitemapImport(Net::HttpEngine *engine, ResultsRows *rows,
                                         QStatusBar *statusBar, QWidget *window)
    : QObject(window), rows(rows), statusBar(statusBar), window(window),
      sitemapLoads(new SitemapLoads(engine, statusBar, window, this))
{
    // Both signals are passed on unchanged. Nothing in this class is connected to appendSitemap(),
    // so a urlset without an outside receiver adds no rows.
    connect(sitemapLoads, &SitemapLoads::sitemapRead, this, &RemoteSitemapImport::sitemapRead);
    connect(sitemapLoads, &SitemapLoads::loadsEnded, this, &RemoteSitemapImport::loadsEnded);
}

void RemoteSitemapImport::askAndLoad()
{
    bool accepted = false;
    const QString address = QInputDialog::getText(window, tr("URL"), tr("Sitemap URL:"),
                                                  QLineEdit::Normal, QStringLiteral("https://"),
                                                  &accepted);
    if (!accepted || address.isEmpty())
        return;
    sitemapLoads->load(address);
}

// The address that answered in its display form, which leaves out a password.
void RemoteSitemapImport::appendSitemap(const SitemapUrls &sitemap)
{
    const QString shown = QUrl(sitemap.url).toDisplayString();
    // The count shown and logged is the one appendRows() returns, not the length of the urlset.
    const int count = rows->appendRows(sitemap.addresses);
    qDebug() << "Loaded " << shown << count << " pcs";
    statusBar->showMessage(tr("Loaded from remote sitemap ") + shown + QLatin1Char(' ')
                               + QString::number(count) + tr(" url(s)"),
                           3000);
}
