/*
 * Collects the search-engine fields of a page into a PageMetadata. The text overload parses and
 * hands over to the document overload, which searches the whole tree once per tag and then counts
 * the words. Each element found adds an entry even when its text is empty, so the list sizes tell
 * how many elements the page has.
 */
#include "rows/metadata.h"

#include "html/htmldocument.h"
#include "rows/wordcount.h"

namespace {

const char kName[] = "name";
const char kContent[] = "content";
const char kRel[] = "rel";
const char kHref[] = "href";

// An h1 that holds elements: the own texts of its child nodes, simplified, those that are not
// empty joined by one space in document order. Text directly inside the h1 is not part of it.
QString h1Text(const HtmlNode &h1)
{
    // Without child elements the h1's own text is the value; otherwise only the child nodes' texts
    // count, so an h1 of "A" followed by a bold "B" and an italic "C" gives "B C".
    if (h1.elementChildCount() == 0)
        return h1.ownText().simplified();
    QStringList parts;
    for (const HtmlNode &child : h1.childNodes()) {
        const QString text = child.ownText().simplified();
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

PageMetadata extractMetadata(const QString &page)
{
    // The temporary document lives until the call returns, and the result holds only strings and a
    // number, nothing that points into the tree.
    return extractMetadata(HtmlDocument::fromHtml(page));
}

PageMetadata extractMetadata(const HtmlDocument &document)
{
    PageMetadata metadata;
    const HtmlNode root = document.root();
    for (const HtmlNode &title : root.findAll(GUMBO_TAG_TITLE))
        metadata.titles << title.ownText().simplified();
    for (const HtmlNode &h1 : root.findAll(GUMBO_TAG_H1)) {
        // Both lists grow together, so an index means the same h1 in each.
        metadata.h1s << h1Text(h1);
        metadata.h1Texts << h1.wholeText().simplified();
    }
    for (const HtmlNode &meta : root.findAll(GUMBO_TAG_META)) {
        // Only the name is lowered for the comparison; the content keeps its letter case.
        const QString name = meta.attribute(QLatin1String(kName)).toLower();
        if (name == QLatin1String("description"))
            metadata.descriptions << meta.attribute(QLatin1String(kContent)).simplified();
        else if (name == QLatin1String("keywords"))
            metadata.keywords << meta.attribute(QLatin1String(kContent)).simplified();
        else if (name == QLatin1String("robots"))
            metadata.robots << meta.attribute(QLatin1String(kContent)).simplified();
    }
    for (const HtmlNode &link : root.findAll(GUMBO_TAG_LINK)) {
        // The whole rel value has to be "canonical", in any letter case.
        if (link.attribute(QLatin1String(kRel)).toLower() == QLatin1String("canonical"))
            metadata.canonicals << link.attribute(QLatin1String(kHref)).simplified();
    }
    metadata.wordCount = countWords(document);
    return metadata;
}
