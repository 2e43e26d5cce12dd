#pragma once

#include "net/httpengine.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class SitemapJob;
struct SitemapUrls;

// The addresses a site's sitemaps list, for a crawl to compare with what its pages link to:
// the sitemaps the host's robots.txt names, loaded as Load from Sitemap URL loads them (a
// SitemapJob, indexes followed), or /sitemap.xml when that load gives no urlset. Each "loc"
// is read as the crawl reads a link (the address without its fragment, as its entry text);
// those of other sites are left out. Lives on its creator's thread.
class SitemapCompare : public QObject
{
    Q_OBJECT

public:
    SitemapCompare(Net::HttpEngine *engine, const QByteArray &userAgent,
                   QObject *parent = nullptr);

    // Starts loading the sitemaps of `page`'s host. Call once.
    void start(const QString &page);
    void stop();
    bool isFinished() const { return done; }

    // The entry texts, in the order the sitemaps list them, each once.
    QStringList addresses() const { return listed; }
    bool contains(const QString &entry) const { return known.contains(entry); }

    // The entry text the crawl lists for a sitemap's loc; null for another site's or no
    // address.
    static QString entryFor(const QString &loc, const QUrl &site);

signals:
    void finished();

private:
    void load(const QString &address);
    void read(const SitemapUrls &urls);
    void loaded();

    Net::HttpEngine *engine;
    QByteArray userAgent;
    SitemapJob *job = nullptr;
    QString site;
    int urlsets = 0;
    bool triedDefault = false;
    bool stopped = false;
    bool done = false;
    QStringList listed;
    QSet<QString> known;
};
