#include "support/sitemapdocuments.h"

#include "support/testserver.h"

#include <zlib.h>

namespace {

// A sitemaps.org document: `root` holding one `entry` with a <loc> per address.
QByteArray sitemapDocument(const char *root, const char *entry, const QStringList &addresses)
{
    QByteArray xml = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root
                     + " xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const QString &address : addresses) {
        xml += QByteArray("  <") + entry + "><loc>" + address.toHtmlEscaped().toUtf8()
               + "</loc><lastmod>2024-05-01</lastmod></" + entry + ">\n";
    }
    return xml + "</" + root + ">\n";
}

} // namespace

QByteArray urlsetXml(const QStringList &addresses)
{
    return sitemapDocument("urlset", "url", addresses);
}

QStringList numberedAddresses(const QString &prefix, int count)
{
    QStringList addresses;
    addresses.reserve(count);
    for (int i = 0; i < count; ++i)
        addresses << prefix + QString::number(i);
    return addresses;
}

QByteArray indexXml(const QStringList &addresses)
{
    return sitemapDocument("sitemapindex", "sitemap", addresses);
}

QList<PrefixedSitemap> undeclaredPrefixSitemaps()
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

QByteArray gzipped(const QByteArray &data)
{
    z_stream stream{};
    // 16 + 15 window bits: a gzip header and trailer around the deflate data.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(out.size() - int(stream.avail_out));
    deflateEnd(&stream);
    return out;
}

void routeRedirectChain(TestServer *server, const QList<int> &statuses, QByteArray lastLocation)
{
    lastLocation.replace("SERVER", server->baseUrl().toUtf8());
    for (int i = 0; i < statuses.size(); ++i) {
        const QByteArray location = i + 1 < statuses.size() ? "/r" + QByteArray::number(i + 1)
                                                            : lastLocation;
        QList<QByteArray> headers;
        if (!location.isEmpty())
            headers << "Location: " + location;
        server->route("/r" + QByteArray::number(i),
                      TestServer::response(statuses[i], "text/html", "moved", headers, "Moved"));
    }
}
