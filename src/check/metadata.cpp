#include "check/metadata.h"

#include "check/duplicateindex.h"
#include "check/resultstable.h"
#include "html/htmldocument.h"

#include <QBrush>
#include <QTableWidget>

#include <exception>

namespace {

const char kName[] = "name";
const char kContent[] = "content";
const char kRel[] = "rel";
const char kHref[] = "href";

// An h1 that holds elements: the own texts of its child nodes, simplified, those that are not
// empty joined by one space in document order. Text directly inside the h1 is not part of it.
QString h1Text(const HtmlNode &h1)
{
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

void installMarker(QTableWidget *table, int row, int column)
{
    auto *item = new QTableWidgetItem(QString::fromUtf8(ResultsTable::kMoreThanOne));
    item->setForeground(ResultsTable::redBrush());
    table->setItem(row, column, item);
}

// The first value with no foreground; the second and every later one writes the marker again.
void writeFirstOrMarker(QTableWidget *table, int row, int column, const QStringList &values)
{
    for (int i = 0; i < values.size(); ++i) {
        if (i == 0)
            table->setItem(row, column, new QTableWidgetItem(values.at(i)));
        else
            installMarker(table, row, column);
    }
}

} // namespace

PageMetadata extractMetadata(const QString &page)
{
    PageMetadata metadata;
    try {
        const HtmlDocument document = HtmlDocument::fromHtml(page);
        const HtmlNode root = document.root();
        for (const HtmlNode &title : root.findAll(GUMBO_TAG_TITLE))
            metadata.titles << title.ownText().simplified();
        for (const HtmlNode &h1 : root.findAll(GUMBO_TAG_H1))
            metadata.h1s << h1Text(h1);
        for (const HtmlNode &meta : root.findAll(GUMBO_TAG_META)) {
            const QString name = meta.attribute(QLatin1String(kName)).toLower();
            if (name == QLatin1String("description"))
                metadata.descriptions << meta.attribute(QLatin1String(kContent)).simplified();
            else if (name == QLatin1String("keywords"))
                metadata.keywords << meta.attribute(QLatin1String(kContent)).simplified();
            else if (name == QLatin1String("robots"))
                metadata.robots << meta.attribute(QLatin1String(kContent)).simplified();
        }
        for (const HtmlNode &link : root.findAll(GUMBO_TAG_LINK)) {
            if (link.attribute(QLatin1String(kRel)).toLower() == QLatin1String("canonical"))
                metadata.canonicals << link.attribute(QLatin1String(kHref)).simplified();
        }
    } catch (const std::exception &) {
        // Only running out of memory gets here (the document layer throws for misuse alone);
        // the worker must still finish its row, so the page simply has no fields.
        return PageMetadata();
    }
    return metadata;
}

void writeMetadata(QTableWidget *table, int row, const PageMetadata &metadata)
{
    if (row < 0 || row >= table->rowCount())
        return;                                 // Clear All removed the row meanwhile
    DuplicateIndex *index = DuplicateIndex::of(table);

    for (const QString &title : metadata.titles)
        index->markedWrite(row, ResultsTable::TitleColumn, title);
    if (metadata.titles.size() >= 2)
        installMarker(table, row, ResultsTable::TitleColumn);

    for (const QString &h1 : metadata.h1s)
        index->markedWrite(row, ResultsTable::H1Column, h1);
    if (metadata.h1s.size() >= 2)
        installMarker(table, row, ResultsTable::H1Column);

    for (const QString &description : metadata.descriptions)
        index->markedWrite(row, ResultsTable::DescriptionColumn, description);
    for (const QString &keywords : metadata.keywords)
        table->setItem(row, ResultsTable::KeywordsColumn, new QTableWidgetItem(keywords));
    writeFirstOrMarker(table, row, ResultsTable::RobotsColumn, metadata.robots);
    writeFirstOrMarker(table, row, ResultsTable::CanonicalColumn, metadata.canonicals);
}
