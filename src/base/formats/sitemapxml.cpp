/*
 * Turns sitemap bytes into a list of addresses in stages, where a failed stage ends the work with
 * nothing listed. readSitemap() inflates gzip data, parse() builds a tree only after a streaming
 * pass has accepted the whole document, and the root's name then selects the function that
 * collects the addresses. The streaming pass must come first, since its limits on depth, nodes and
 * entities are what keep QDom's cost bounded.
 */
#include "formats/sitemapxml.h"

#include "formats/gzipdata.h"
#include "net/limits.h"

#include <QByteArray>
#include <QDomDocument>
#include <QIODevice>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

const char kUrlset[] = "urlset";
const char kSitemapIndex[] = "sitemapindex";

bool acceptable(QXmlStreamReader &reader)
{
    // Names as written, as QDom reads them afterwards: a sitemap may use a prefix it never
    // declares (image:image, xhtml:link), which namespace processing would take for an error.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    int nodes = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // Sitemaps never need entities. The text test also catches parameter entities,
            // which the reader does not list among the declarations.
            if (!reader.entityDeclarations().isEmpty()
                || reader.text().contains(QLatin1String("<!ENTITY"))) {
                return false;
            }
            break;
        case QXmlStreamReader::StartElement:
            // The root has depth 1, so 256 nested elements pass and the 257th start tag is
            // refused.
            if (++depth > SitemapXml::kMaxDepth || ++nodes > SitemapXml::kMaxNodes)
                return false;
            break;
        case QXmlStreamReader::Characters:
            // QDom drops white space between elements.
            if (!reader.isWhitespace() && ++nodes > SitemapXml::kMaxNodes)
                return false;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            if (++nodes > SitemapXml::kMaxNodes)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // A parse error also makes atEnd() true, so the loop ends alike for a complete and a broken
    // document; empty or cut-off input is told apart only here.
    return !reader.hasError();
}

} // namespace

namespace SitemapXml {

bool isAcceptable(const QByteArray &data)
{
    QXmlStreamReader reader(data);
    return acceptable(reader);
}

bool isAcceptable(QIODevice *device)
{
    QXmlStreamReader reader(device);
    return acceptable(reader);
}

bool parse(const QByteArray &data, QDomDocument *doc)
{
    if (isAcceptable(data) && doc->setContent(data, false))
        return true;
    // Drops whatever the caller's document held before, which a refusal ahead of setContent()
    // would otherwise leave there.
    doc->clear();
    return false;
}

bool parse(QIODevice *device, QDomDocument *doc)
{
    // The check has read the device to its end, so it is rewound before QDom reads; reset() goes
    // to position 0, wherever the device stood when passed in, and a failed rewind counts as a
    // refusal.
    if (isAcceptable(device) && device->reset() && doc->setContent(device, false))
        return true;
    doc->clear();
    return false;
}

QStringList urlsetAddresses(const QDomDocument &doc)
{
    QStringList addresses;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String(kUrlset))
        return addresses;
    for (QDomNode url = root.firstChild(); !url.isNull(); url = url.nextSibling()) {
        if (url.toElement().tagName() != QLatin1String("url"))
            continue;
        for (QDomNode loc = url.firstChild(); !loc.isNull(); loc = loc.nextSibling()) {
            const QDomElement element = loc.toElement();
            // Names are compared with their prefix, so an image:loc does not count, and a comment
            // or text node converts to a null element whose tag name is empty.
            if (element.tagName() == QLatin1String("loc"))
                addresses << element.text();
        }
    }
    return addresses;
}

QStringList indexAddresses(const QDomDocument &doc)
{
    QStringList addresses;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String(kSitemapIndex))
        return addresses;
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement sitemap = node.toElement();
        if (sitemap.tagName() != QLatin1String("sitemap"))
            continue;
        // A null item converts to a null element, whose text is empty.
        addresses << sitemap.elementsByTagName(QStringLiteral("loc")).item(0).toElement().text();
    }
    return addresses;
}

static_assert(kMaxXml == Net::kMaxKeptBody, "a gzip document keeps what a plain body keeps");

Unpacked unpack(const QByteArray &data, QByteArray *xml)
{
    if (!GzipData::isGzip(data))
        return Unpacked::Plain;
    switch (GzipData::inflate(data, kMaxXml, xml)) {
    case GzipData::Result::Inflated:
        return Unpacked::Inflated;
    case GzipData::Result::TooLarge:
        return Unpacked::TooLarge;
    case GzipData::Result::Broken:
        break;
    }
    return Unpacked::Broken;
}

Sitemap readSitemap(const QByteArray &data)
{
    Sitemap sitemap;
    QByteArray inflated;
    const Unpacked unpacked = unpack(data, &inflated);
    if (unpacked == Unpacked::TooLarge)
        sitemap.tooLarge = true;
    if (unpacked == Unpacked::TooLarge || unpacked == Unpacked::Broken)
        return sitemap;
    QDomDocument doc;
    // For Plain, `inflated` is still empty, so the original bytes are parsed.
    if (!parse(unpacked == Unpacked::Inflated ? inflated : data, &doc))
        return sitemap;
    const QString root = doc.documentElement().tagName();
    // A root such as html, or a prefixed sm:urlset, parses but matches neither name, so `kind`
    // stays Other and the list empty.
    if (root == QLatin1String(kUrlset)) {
        sitemap.kind = Sitemap::Urlset;
        sitemap.addresses = urlsetAddresses(doc);
    } else if (root == QLatin1String(kSitemapIndex)) {
        sitemap.kind = Sitemap::Index;
        sitemap.addresses = indexAddresses(doc);
    }
    return sitemap;
}

// A space in the path and a written %20 give the same key, since both encode to %20.
QString requestKey(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    // A fully encoded address never holds a space, so the two kinds of key cannot meet.
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : QLatin1Char(' ') + address;
}

} // namespace SitemapXml
