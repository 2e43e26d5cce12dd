#pragma once

// Helpers of the two sitemap tests: the log lines the loaders write, and sitemap documents.

#include "support/testsupport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableWidget>

// Collects debug and warning lines while it lives, but the platform's own notes, as "D: text" and "W: text".
class LogCollector : public MessageCollector
{
public:
    LogCollector() : MessageCollector({QtDebugMsg, QtWarningMsg}, Swallow, Tagged) {}

    QStringList lines() const
    {
        QStringList kept;
        for (const QString &line : MessageCollector::lines()) {
            // The offscreen platform's note on every dialog shown.
            if (!line.mid(3).startsWith(QLatin1String("This plugin does not support")))
                kept << line;
        }
        return kept;
    }
};

// A urlset with one url per address, each with a lastmod.
inline QByteArray urlsetXml(const QStringList &addresses)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const QString &address : addresses) {
        xml += "  <url><loc>" + address.toHtmlEscaped().toUtf8()
               + "</loc><lastmod>2024-05-01</lastmod></url>\n";
    }
    return xml + "</urlset>\n";
}

// Addresses prefix + "0" .. prefix + (count - 1).
inline QStringList numberedAddresses(const QString &prefix, int count)
{
    QStringList addresses;
    addresses.reserve(count);
    for (int i = 0; i < count; ++i)
        addresses << prefix + QString::number(i);
    return addresses;
}

// A sitemapindex listing the addresses, each with a lastmod after its loc.
inline QByteArray indexXml(const QStringList &addresses)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const QString &address : addresses) {
        xml += "  <sitemap><loc>" + address.toHtmlEscaped().toUtf8()
               + "</loc><lastmod>2024-05-01</lastmod></sitemap>\n";
    }
    return xml + "</sitemapindex>\n";
}

// Sitemaps that use prefixes they never declare, as sites do with the image, news and xhtml
// extensions; read with names as written, each yields its rows.
struct PrefixedSitemap
{
    const char *name;
    QByteArray xml;
    QStringList rows;
};

inline QList<PrefixedSitemap> undeclaredPrefixSitemaps()
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    return {
        {"image extension without its xmlns",
         head + "  <url><loc>https://example.com/a</loc>\n"
                "    <image:image><image:loc>https://example.com/a.jpg</image:loc></image:image>\n"
                "  </url>\n"
                "  <url><loc>https://example.com/b</loc></url>\n</urlset>\n",
         {"https://example.com/a", "https://example.com/b"}},
        {"xhtml:link alternates",
         head + "  <url><loc>https://example.com/en</loc>\n"
                "    <xhtml:link rel=\"alternate\" hreflang=\"de\" href=\"https://example.com/de\"/>\n"
                "  </url>\n</urlset>\n",
         {"https://example.com/en"}},
        {"undeclared prefix on an attribute",
         head + "  <url news:kind=\"article\"><loc news:x=\"1\">https://example.com/n</loc></url>\n"
                "</urlset>\n",
         {"https://example.com/n"}},
        {"prefixed loc is no loc",
         head + "  <url><sm:loc>https://example.com/prefixed</sm:loc>"
                "<loc>https://example.com/plain</loc></url>\n</urlset>\n",
         {"https://example.com/plain"}},
    };
}

// Column 0 of every row, "<no item>" for a row without one.
inline QStringList column0(const QTableWidget *table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, 0);
        rows << (item ? item->text() : QStringLiteral("<no item>"));
    }
    return rows;
}
