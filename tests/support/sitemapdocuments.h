#pragma once

// Sitemap documents for the sitemap tests: urlsets, indexes, and sitemaps written as sites
// write them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TestServer;

// A urlset with one url per address, each with a lastmod.
QByteArray urlsetXml(const QStringList &addresses);

// Addresses prefix + "0" .. prefix + (count - 1).
QStringList numberedAddresses(const QString &prefix, int count);

// A sitemapindex listing the addresses, each with a lastmod after its loc.
QByteArray indexXml(const QStringList &addresses);

// `data` as one gzip member, written as the gzip program writes it.
QByteArray gzipped(const QByteArray &data);

// A redirect chain on `server`: /r0 .. /rN-1 answer with `statuses` in turn, each pointing at
// the next; the last points at `lastLocation` (none when empty). "SERVER" in it stands for
// the server's base address.
void routeRedirectChain(TestServer *server, const QList<int> &statuses, QByteArray lastLocation);

// Sitemaps that use prefixes they never declare, as sites do with the image, news and xhtml
// extensions; read with names as written, each yields its rows.
struct PrefixedSitemap
{
    const char *name;
    QByteArray xml;
    QStringList rows;
};

QList<PrefixedSitemap> undeclaredPrefixSitemaps();
