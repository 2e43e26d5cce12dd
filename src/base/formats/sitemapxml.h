#pragma once

#include <QString>
#include <QStringList>

class QByteArray;
class QDomDocument;
class QIODevice;

// Sitemap documents without widgets: the safety check every document passes before QDom sees
// it, parsing, and the addresses a urlset or a sitemapindex lists. Used by Load from XML File
// and by the sitemap job; callable from any thread.
namespace SitemapXml {

// A sitemap is three levels deep; a document nested deeper than this is refused, because
// QDom recurses once per level and a few ten thousand levels overflow the stack.
constexpr int kMaxDepth = 256;
// QDom takes about 200 bytes per node, so a body of tiny elements would take gigabytes. A
// 50,000-url sitemap with lastmod, changefreq and priority has about 450,000 nodes.
constexpr int kMaxNodes = 3000000;

// One iterative pass over the whole document, without namespace processing as QDom parses it
// afterwards (a prefix nowhere declared is no error). True when it is well-formed XML, declares
// no entities (internal, external or parameter ones), nests no deeper than kMaxDepth and holds
// no more than kMaxNodes elements, comments and non-blank texts. QDom
// would expand entities without a useful bound (a 30 KB document with one large entity used
// many times grows to hundreds of megabytes) and could point them at local files.
bool isAcceptable(const QByteArray &data);
bool isAcceptable(QIODevice *device);

// Parses a document that isAcceptable() into `doc` without namespace processing, as
// QDomDocument::setContent does. False, with `doc` left empty, when the document is refused
// or does not parse. The device form reads the device twice and needs it seekable.
bool parse(const QByteArray &data, QDomDocument *doc);
bool parse(QIODevice *device, QDomDocument *doc);

// The "loc" texts of a "urlset" document, untouched, in document order: only "url" children
// of the root and "loc" children of those count. Empty for any other root.
QStringList urlsetAddresses(const QDomDocument &doc);

// The addresses of a "sitemapindex" document, one per "sitemap" child of the root: the text
// of the first "loc" among its descendants, or an empty text when it has none. Empty for any
// other root.
QStringList indexAddresses(const QDomDocument &doc);

// A document read off the GUI thread: its root's kind and the addresses it lists.
struct Sitemap
{
    enum Kind { Other, Urlset, Index };
    Kind kind = Other;
    QStringList addresses;      // urlsetAddresses() or indexAddresses()
    bool tooLarge = false;      // Other: gzip bytes that inflate to more than kMaxXml
};

// The most XML a gzip document may inflate to: as much as a plain body keeps.
constexpr qint64 kMaxXml = 64 * 1024 * 1024;

enum class Unpacked { Plain, Inflated, TooLarge, Broken };
// The document's XML: bytes that begin with the gzip magic (GzipData::isGzip, whatever the
// name or Content-Type) inflated into `xml`, at most kMaxXml of them; other bytes are the XML
// themselves (Plain, `xml` untouched). `xml` is empty for TooLarge and Broken.
Unpacked unpack(const QByteArray &data, QByteArray *xml);

// unpack(), parse() and then urlsetAddresses() or indexAddresses(); Other for anything
// refused.
Sitemap readSitemap(const QByteArray &data);

// What makes two address texts the same request within one load: the tolerant parse's fully
// encoded form. Texts that do not parse (leading white space, for one) all encode to an empty
// text, so those are told apart by their own text.
QString requestKey(const QString &address);

} // namespace SitemapXml
