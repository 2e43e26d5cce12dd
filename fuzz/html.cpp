// Fuzz target: an answer's body through decoding, the HTML layer and the metadata step.
#include "targets.h"

#include "rows/metadata.h"
#include "results/metadatacells.h"
#include "results/resultstable.h"
#include "html/htmlbounds.h"
#include "html/htmldocument.h"
#include "html/pagedecode.h"
#include "resultstables.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTableWidget>

#include <cstdlib>

namespace {

// Charset labels as the check hands them over: upper-cased, possibly empty or unknown.
const char *const kCharsets[] = {"", "UTF-8", "ISO-8859-1", "WINDOWS-1251", "UTF-16",
                                 "SHIFT_JIS", "KOI8-R", "NO-SUCH-CHARSET"};
const int kCharsetCount = int(sizeof kCharsets / sizeof kCharsets[0]);

// Three NUL bytes end one page and start the next, so one input can hold pages whose fields
// repeat each other (the duplicate marking across rows).
const char kPageSeparator[] = {0, 0, 0};
const int kMaxPages = 4;

const GumboTag kTags[] = {GUMBO_TAG_HTML, GUMBO_TAG_TITLE, GUMBO_TAG_H1, GUMBO_TAG_META,
                          GUMBO_TAG_LINK, GUMBO_TAG_A, GUMBO_TAG_BASE, GUMBO_TAG_TEMPLATE,
                          GUMBO_TAG_SVG, GUMBO_TAG_UNKNOWN};
const char *const kAttributes[] = {"name", "content", "href", "rel", "NAME", "x"};

// Every public call of the document layer, each node visited a bounded number of times.
void walk(const QString &page)
{
    // A page within every limit reaches the parser byte for byte.
    const QByteArray utf8 = page.toUtf8();
    HtmlBounds::Report report;
    const QByteArray bounded = HtmlBounds::bounded(utf8, &report);
    if (!report.changed() && bounded != utf8)
        std::abort();
    const HtmlDocument document = HtmlDocument::fromHtml(page);
    const HtmlNode root = document.root();
    for (GumboTag tag : kTags) {
        for (const HtmlNode &node : root.findAll(tag)) {
            for (const char *name : kAttributes)
                node.attribute(QString::fromLatin1(name));
            node.ownText();
            node.elementChildCount();
            for (const HtmlNode &child : node.childNodes())
                child.ownText();
        }
    }
}

} // namespace

namespace FuzzTargets {

int html(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     int(size));
    QList<QByteArray> pages;
    int from = 0;
    const QByteArray separator(kPageSeparator, sizeof kPageSeparator);
    while (pages.size() < kMaxPages - 1) {
        const int at = input.indexOf(separator, from);
        if (at < 0)
            break;
        pages << input.mid(from, at - from);
        from = at + separator.size();
    }
    pages << input.mid(from);

    // One table for the whole run, emptied for each input as Clear All does.
    static QTableWidget *const table = newResultsTable();
    table->clearContents();
    table->setRowCount(0);
    table->setRowCount(pages.size());
    for (int row = 0; row < pages.size(); ++row) {
        QByteArray body = pages.at(row);
        const char *charset = "";
        if (!body.isEmpty()) {
            charset = kCharsets[uchar(body.at(0)) % kCharsetCount];
            body.remove(0, 1);
        }
        table->setItem(row, ResultsTable::UrlColumn,
                      new QTableWidgetItem(QStringLiteral("http://127.0.0.1/%1").arg(row)));
        const QString page = decodePage(body, QString::fromLatin1(charset));
        walk(page);
        writeMetadata(table, row, extractMetadata(page));
    }
    return 0;
}

} // namespace FuzzTargets
