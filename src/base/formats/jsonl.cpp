/*
 * Writes result rows as JSON, one object a line, and reads such a line back into a row. jsonLine()
 * builds the text by hand, which fixes the order of the keys, while readJsonLine() leaves parsing
 * to Qt and looks keys up by name. Both sides share jsonNames for the columns. Whether a key is
 * present, or null, carries meaning: the reader takes from it whether a row was checked, redirects
 * were followed or a sitemap was compared. Duplicate flags and slowness are written but not read
 * back, as they are worked out anew for each export.
 */
#include "formats/jsonl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

// Indexed by column number, so the order must be that of the ResultsTable columns. Writer, reader
// and the more_than_one list all use these names; changing one makes lines saved earlier lose that
// column when read.
const char *const jsonNames[ResultsTable::ColumnCount] = {
    "url", "time_ms", "size", "encoding", "status", "redirect",
    "title", "h1", "description", "keywords", "canonical", "robots",
};

namespace {

bool isNumberColumn(int column)
{
    return column == ResultsTable::TimeColumn || column == ResultsTable::SizeColumn
           || column == ResultsTable::CodeColumn;
}

// A number column's value: the number its cell holds, null for no cell or "ERROR".
QString jsonNumber(const RowCells::Cell &cell)
{
    // `ok` stays false for an absent cell, so that and a text that is no number both give null.
    // The number is printed anew instead of copied: "042" becomes 42, as JSON allows no leading
    // zeros.
    bool ok = false;
    const qlonglong value = cell.present ? cell.text.toLongLong(&ok) : 0;
    return ok ? QString::number(value) : QStringLiteral("null");
}

QString jsonMs(qint64 us)
{
    // Three decimals keep each microsecond: 1234 us gives 1.234. QString::number() writes a point
    // in every locale, which JSON needs.
    return QString::number(us / 1000.0, 'f', 3);
}

QString jsonTimings(const Net::Timings &timings)
{
    return QStringLiteral("{\"name_lookup\":") + jsonMs(timings.nameLookupUs)
           + QStringLiteral(",\"connect\":") + jsonMs(timings.connectUs)
           + QStringLiteral(",\"tls\":") + jsonMs(timings.tlsUs)
           + QStringLiteral(",\"first_byte\":") + jsonMs(timings.firstByteUs)
           + QStringLiteral(",\"total\":") + jsonMs(timings.totalUs) + QLatin1Char('}');
}

// Expects a line that starts with its opening brace: more than one character means a key is
// already there and a comma is due. The name is not escaped, so it has to be plain text without
// quotes.
void addKey(QString *line, const char *name)
{
    if (line->size() > 1)
        *line += QLatin1Char(',');
    *line += QLatin1Char('"');
    *line += QLatin1String(name);
    *line += QLatin1String("\":");
}

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

// Where the row's redirects led: each hop's status and Location as sent, then the last
// request's address and status (null without a complete answer). A row whose first answer was
// no redirect ends where it began.
void addRedirects(QString *line, const ResultRow &row)
{
    const RedirectChain &chain = row.redirects;
    addKey(line, "redirects");
    *line += QLatin1Char('[');
    for (int i = 0; i < chain.hops.size(); ++i) {
        if (i > 0)
            *line += QLatin1Char(',');
        *line += QStringLiteral("{\"status\":") + QString::number(chain.hops.at(i).status)
                 + QStringLiteral(",\"location\":")
                 + jsonString(QString::fromUtf8(chain.hops.at(i).location)) + QLatin1Char('}');
    }
    *line += QLatin1Char(']');
    addKey(line, "final_url");
    *line += jsonString(chain.isEmpty() ? row.cells.text(ResultsTable::UrlColumn)
                                        : chain.finalUrl);
    addKey(line, "final_status");
    // Without hops the row's own status is the final one, and jsonNumber() turns an ERROR cell
    // into null. With hops, 0 stands for no complete answer.
    if (chain.isEmpty())
        *line += jsonNumber(row.cells.cell(ResultsTable::CodeColumn));
    else
        *line += chain.finalStatus == 0 ? QStringLiteral("null")
                                        : QString::number(chain.finalStatus);
}

// The details no column shows, each only when known: the answer's Content-Type and
// X-Robots-Tag, the lengths and word count of a page read, a crawled page's depth and inlinks.
void addDetails(QString *line, const ResultRow &row)
{
    // A negative value means not known and writes no key, while 0 is a real value and is written;
    // the reader puts -1 back for an absent key.
    const auto number = [line](const char *key, int value) {
        if (value < 0)
            return;
        addKey(line, key);
        *line += QString::number(value);
    };
    if (!row.contentType.isEmpty()) {
        addKey(line, "content_type");
        *line += jsonString(QString::fromLatin1(row.contentType));
    }
    if (!row.xRobotsTag.isEmpty()) {
        addKey(line, "x_robots_tag");
        *line += jsonString(QString::fromLatin1(row.xRobotsTag));
    }
    number("title_length", row.titleLength);
    number("description_length", row.descriptionLength);
    number("word_count", row.wordCount);
    number("depth", row.depth);
    number("inlinks", row.inlinks);
}

} // namespace

// Gives the text with its quotes, ready to be put after a key. Characters beyond ASCII stay as
// they are, since the lines are saved as UTF-8.
QString jsonString(const QString &text)
{
    QString literal = QStringLiteral("\"");
    literal.reserve(text.size() + 2);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': literal += QLatin1String("\\\""); break;
        case '\\': literal += QLatin1String("\\\\"); break;
        case '\b': literal += QLatin1String("\\b"); break;
        case '\f': literal += QLatin1String("\\f"); break;
        case '\n': literal += QLatin1String("\\n"); break;
        case '\r': literal += QLatin1String("\\r"); break;
        case '\t': literal += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                literal += c;
        }
    }
    literal += QLatin1Char('"');
    return literal;
}

// A request without a complete answer is not called slow however long it took, and neither is a
// row that was not checked.
bool isSlow(const ResultRow &row, int slowMs)
{
    const RowCells::Cell &code = row.cells.cell(ResultsTable::CodeColumn);
    const bool answered = code.present && code.text != QLatin1String(ResultsTable::kError);
    return row.checked && answered && RowFilter::isSlow(row.timings.totalUs, slowMs);
}

// The duplicate flags are passed in because they depend on the other rows, which a single line
// cannot see. The result has no line end.
QString jsonLine(const ResultRow &row, const DuplicateFlags &duplicates, bool foundOn,
                 int slowMs)
{
    QString line = QStringLiteral("{");
    for (int column = 0; column < ResultsTable::ColumnCount; ++column) {
        const RowCells::Cell &cell = row.cells.cell(column);
        addKey(&line, jsonNames[column]);
        // Answered within the millisecond: the table's cell stays empty, the time is 0.
        if (column == ResultsTable::TimeColumn && row.checked && !cell.present)
            line += QLatin1Char('0');
        else if (isNumberColumn(column))
            line += jsonNumber(cell);
        else if (cell.present)
            line += jsonString(cell.text);
        else
            line += QLatin1String("null");
        // An empty array is still written for a row whose redirects were followed but had none; a
        // row that did not follow them gets no key.
        if (column == ResultsTable::RedirectColumn && row.followedRedirects)
            addRedirects(&line, row);
        // A null text gives null and an empty one gives "", so an h1 without text can be told from
        // one that was not read.
        if (column == ResultsTable::H1Column) {
            addKey(&line, "h1_text");
            line += row.h1Text.isNull() ? QStringLiteral("null") : jsonString(row.h1Text);
        }
    }
    addKey(&line, "duplicate_title");
    line += QLatin1String(boolText(duplicates.title));
    addKey(&line, "duplicate_h1");
    line += QLatin1String(boolText(duplicates.h1));
    addKey(&line, "duplicate_description");
    line += QLatin1String(boolText(duplicates.description));

    addKey(&line, "more_than_one");
    line += QLatin1Char('[');
    bool first = true;
    for (int column : ResultsTable::kMarkerColumns) {
        if (!row.cells.cell(column).moreThanOne)
            continue;
        if (!first)
            line += QLatin1Char(',');
        first = false;
        line += QLatin1Char('"');
        line += QLatin1String(jsonNames[column]);
        line += QLatin1Char('"');
    }
    line += QLatin1Char(']');

    addKey(&line, "error");
    // The status column already gave null for ERROR, as the word is no number; the reason from the
    // tool tip goes here, or a fixed text without one. It must be a string, because the reader
    // recognises an ERROR row by that.
    const RowCells::Cell &code = row.cells.cell(ResultsTable::CodeColumn);
    if (code.present && code.text == QLatin1String(ResultsTable::kError))
        line += jsonString(code.toolTip.isEmpty() ? QStringLiteral("no complete answer")
                                                  : code.toolTip);
    else
        line += QLatin1String("null");
    if (foundOn) {
        addKey(&line, "found_on");
        line += row.foundOn.isEmpty() ? QStringLiteral("null") : jsonString(row.foundOn);
        addKey(&line, "linked_from");
        line += QLatin1Char('[');
        for (int i = 0; i < row.linkedFrom.size(); ++i) {
            if (i > 0)
                line += QLatin1Char(',');
            line += jsonString(row.linkedFrom.at(i));
        }
        line += QLatin1Char(']');
    }
    // An empty array says that the fragments were checked and none is missing; no key says that
    // they were not checked.
    if (row.fragmentsChecked) {
        addKey(&line, "missing_fragments");
        line += QLatin1Char('[');
        for (int i = 0; i < row.missingFragments.size(); ++i) {
            const MissingFragment &missing = row.missingFragments.at(i);
            if (i > 0)
                line += QLatin1Char(',');
            line += QStringLiteral("{\"target\":") + jsonString(missing.target)
                    + QStringLiteral(",\"fragment\":") + jsonString(missing.fragment)
                    + QLatin1Char('}');
        }
        line += QLatin1Char(']');
    }
    if (row.sitemapCompared) {
        addKey(&line, "in_sitemap");
        line += QLatin1String(boolText(row.inSitemap));
        addKey(&line, "linked");
        line += QLatin1String(boolText(row.linked));
    }
    addDetails(&line, row);
    addKey(&line, "timings");
    // Null marks a row that was not checked, and the reader sets `checked` from this key alone.
    line += row.checked ? jsonTimings(row.timings) : QStringLiteral("null");
    if (row.attempts > 0) {
        addKey(&line, "attempts");
        line += QString::number(row.attempts);
    }
    addKey(&line, "slow");
    line += QLatin1String(boolText(isSlow(row, slowMs)));
    // 0 is a valid index, and a negative one means none.
    if (row.index >= 0) {
        addKey(&line, "index");
        line += QString::number(row.index);
    }
    if (!row.baseline.isEmpty()) {
        addKey(&line, "baseline");
        line += jsonString(row.baseline);
    }
    line += QLatin1Char('}');
    return line;
}

// flags[i] belongs to rows[i], so the flags are worked out over the same rows in the same order.
// The last line ends with a line feed too.
QByteArray jsonLinesUtf8(const std::vector<ResultRow> &rows, bool foundOn, int slowMs)
{
    const std::vector<DuplicateFlags> flags = duplicateFlags(rows);
    QByteArray bytes;
    for (size_t i = 0; i < rows.size(); ++i) {
        bytes += jsonLine(rows[i], flags[i], foundOn, slowMs).toUtf8();
        bytes += '\n';
    }
    return bytes;
}

QString jsonLines(const std::vector<ResultRow> &rows, bool foundOn, int slowMs)
{
    return QString::fromUtf8(jsonLinesUtf8(rows, foundOn, slowMs));
}

namespace {

// The cell a number column's value stands for: the number as its text, no cell for null. An
// ERROR row's status is null beside its "error" text.
void readNumber(RowCells *cells, int column, const QJsonValue &value)
{
    // Null or a text leaves the cell absent. The number passes through a double, so whole numbers
    // are exact up to 2^53, and a fraction would be cut off.
    if (value.isDouble())
        cells->set(column, QString::number(qint64(value.toDouble())));
}

qint64 readUs(const QJsonObject &timings, const char *key)
{
    // Adding a half rounds to the nearest microsecond: the product for 1.234 may fall just under
    // 1234, and cutting it would lose one. An absent key gives 0.
    return qint64(timings.value(QLatin1String(key)).toDouble() * 1000.0 + 0.5);
}

int readInt(const QJsonObject &object, const char *key, int absent)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toInt() : absent;
}

// A value that is not an array gives an empty list, so an absent key needs no test by the caller.
QStringList readTexts(const QJsonValue &value)
{
    QStringList texts;
    const QJsonArray array = value.toArray();
    texts.reserve(array.size());
    for (const QJsonValue &item : array)
        texts << item.toString();
    return texts;
}

} // namespace

// Fills a local row and moves it to `row` at the end, so a line that fails leaves the caller's row
// untouched. Only broken JSON, a line that is no object and a missing url text are failures; other
// absent keys take their defaults. `problem` may be null.
bool readJsonLine(const QByteArray &line, ResultRow *row, QString *problem)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    const auto fail = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return false;
    };
    if (parseError.error != QJsonParseError::NoError)
        return fail(parseError.errorString());
    if (!document.isObject())
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    if (!object.value(QLatin1String("url")).isString())
        return fail(QStringLiteral("no \"url\" text"));

    ResultRow result;
    const QJsonValue timings = object.value(QLatin1String("timings"));
    result.checked = timings.isObject();
    if (result.checked) {
        const QJsonObject t = timings.toObject();
        result.timings.nameLookupUs = readUs(t, "name_lookup");
        result.timings.connectUs = readUs(t, "connect");
        result.timings.tlsUs = readUs(t, "tls");
        result.timings.firstByteUs = readUs(t, "first_byte");
        result.timings.totalUs = readUs(t, "total");
    }
    RowCells &cells = result.cells;
    for (int column = 0; column < ResultsTable::ColumnCount; ++column) {
        const QJsonValue value = object.value(QLatin1String(jsonNames[column]));
        if (column == ResultsTable::TimeColumn) {
            // 0: answered within the millisecond, which the table leaves empty.
            if (value.isDouble() && value.toDouble() != 0)
                readNumber(&cells, column, value);
        } else if (isNumberColumn(column)) {
            readNumber(&cells, column, value);
        } else if (value.isString()) {
            cells.set(column, value.toString());
        }
    }
    // Has to come after the columns: the status was null there, and this sets the cell to ERROR
    // with the text as its tool tip, the way jsonLine() found it.
    const QJsonValue error = object.value(QLatin1String("error"));
    if (error.isString())
        cells.set(ResultsTable::CodeColumn, QLatin1String(ResultsTable::kError), error.toString());
    // A name that matches none of the marker columns is passed over without an error.
    for (const QJsonValue &name : object.value(QLatin1String("more_than_one")).toArray()) {
        for (int column : ResultsTable::kMarkerColumns) {
            if (name.toString() == QLatin1String(jsonNames[column]))
                cells.setMoreThanOne(column);
        }
    }
    const QJsonValue h1Text = object.value(QLatin1String("h1_text"));
    if (h1Text.isString())
        result.h1Text = h1Text.toString();

    const QJsonValue redirects = object.value(QLatin1String("redirects"));
    result.followedRedirects = redirects.isArray();
    if (result.followedRedirects) {
        // Each hop from where the last one pointed, the first from the row's address.
        QString from = cells.text(ResultsTable::UrlColumn);
        for (const QJsonValue &item : redirects.toArray()) {
            const QJsonObject h = item.toObject();
            RedirectChain::Hop hop;
            hop.status = h.value(QLatin1String("status")).toInt();
            hop.location = h.value(QLatin1String("location")).toString().toUtf8();
            hop.from = from;
            hop.target = QUrl(from)
                             .resolved(QUrl::fromEncoded(hop.location))
                             .toString(QUrl::FullyEncoded);
            from = hop.target;
            result.redirects.hops.append(hop);
        }
        // Without hops the final values only repeat the row's own address and status, and
        // addRedirects() takes them from the cells again.
        if (!result.redirects.hops.isEmpty()) {
            result.redirects.finalUrl = object.value(QLatin1String("final_url")).toString();
            result.redirects.finalStatus = readInt(object, "final_status", 0);
        }
    }

    const QJsonValue foundOn = object.value(QLatin1String("found_on"));
    if (foundOn.isString())
        result.foundOn = foundOn.toString();
    result.linkedFrom = readTexts(object.value(QLatin1String("linked_from")));
    const QJsonValue fragments = object.value(QLatin1String("missing_fragments"));
    result.fragmentsChecked = fragments.isArray();
    for (const QJsonValue &item : fragments.toArray()) {
        const QJsonObject missing = item.toObject();
        result.missingFragments.append({missing.value(QLatin1String("target")).toString(),
                                        missing.value(QLatin1String("fragment")).toString()});
    }
    const QJsonValue inSitemap = object.value(QLatin1String("in_sitemap"));
    // The presence of the key tells whether a sitemap was compared; its value alone could not, as
    // an absent key also reads as false.
    result.sitemapCompared = inSitemap.isBool();
    result.inSitemap = inSitemap.toBool();
    result.linked = object.value(QLatin1String("linked")).toBool();

    result.contentType = object.value(QLatin1String("content_type")).toString().toLatin1();
    result.xRobotsTag = object.value(QLatin1String("x_robots_tag")).toString().toLatin1();
    // Absent numbers become -1, not 0, so that writing the row again leaves their keys out.
    result.titleLength = readInt(object, "title_length", -1);
    result.descriptionLength = readInt(object, "description_length", -1);
    result.wordCount = readInt(object, "word_count", -1);
    result.depth = readInt(object, "depth", -1);
    result.inlinks = readInt(object, "inlinks", -1);
    result.attempts = readInt(object, "attempts", 0);
    const QJsonValue index = object.value(QLatin1String("index"));
    result.index = index.isDouble() ? qint64(index.toDouble()) : -1;
    result.baseline = object.value(QLatin1String("baseline")).toString();
    *row = std::move(result);
    return true;
}
