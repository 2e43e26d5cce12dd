#include "cli/mergestream.h"

#include "cli/outcome.h"
#include "formats/csv.h"
#include "formats/jsonl.h"
#include "formats/jsonlreader.h"
#include "formats/tabseparated.h"
#include "rows/duplicateflags.h"
#include "rows/resultcolumns.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTextCodec>
#include <QtConcurrent>

#include <algorithm>
#include <iterator>
#include <cstring>

namespace Cli {

namespace {

const int *const kTextColumns = kDuplicateColumns;
const int kTextColumnCount = int(std::size(kDuplicateColumns));
const int kBytesPerWrite = 4 * 1024 * 1024;
const int kErrorLines = 10;             // the summary's, as summaryLines() has them
const int kUtf8Mib = 106;

// A page text by its MD5: 128 bits make two different texts of a million rows alike with a
// chance far below that of a memory fault, at 16 bytes a text instead of the text itself.
struct Digest
{
    quint64 high = 0;
    quint64 low = 0;
    bool operator<(const Digest &other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
    bool operator==(const Digest &other) const
    {
        return high == other.high && low == other.low;
    }
};

Digest digestOf(const QString &text)
{
    const QByteArray md5 = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char *>(text.utf16()), text.size() * 2),
        QCryptographicHash::Md5);
    Digest digest;
    std::memcpy(&digest.high, md5.constData(), 8);
    std::memcpy(&digest.low, md5.constData() + 8, 8);
    return digest;
}

// What the first reading keeps of a row: its place, and its page texts as digests.
struct Facts
{
    Digest digests[kTextColumnCount];
    bool compared[kTextColumnCount] = {};
    qint64 index = -1;
    bool crawled = false;
    QString cellsText;              // the cells one after another, when the codec is in doubt
    QString foundOn;
};

struct Index
{
    qint64 index = 0;
    int part = 0;
    bool operator<(const Index &other) const
    {
        return index != other.index ? index < other.index : part < other.part;
    }
};

// The texts of the page fields seen in every row, then only those that stand twice or more:
// usually few, so the second reading looks them up in a small sorted list.
struct SeenTexts
{
    std::vector<Digest> digests[kTextColumnCount];
    void keepDuplicated()
    {
        for (std::vector<Digest> &seen : digests) {
            std::sort(seen.begin(), seen.end());
            std::vector<Digest> twice;
            for (size_t i = 1; i < seen.size(); ++i) {
                if (seen[i] == seen[i - 1] && (twice.empty() || !(twice.back() == seen[i])))
                    twice.push_back(seen[i]);
            }
            seen.swap(twice);
        }
    }
    bool duplicated(int slot, const RowCells::Cell &cell) const
    {
        return canBeDuplicate(cell) && !digests[slot].empty()
               && std::binary_search(digests[slot].begin(), digests[slot].end(),
                                     digestOf(cell.text));
    }
};

// A row as the second reading leaves it: its place and its bytes (its text, for a codec other
// than UTF-8, which is used on the main thread only).
struct Written
{
    qint64 index = -1;
    QByteArray bytes;
    QString text;
    QString errorLine;              // errorLine() of an ERROR row
};

// A part read a block at a time, its rows waiting in order.
struct Cursor
{
    JsonlReader reader;
    std::vector<Written> rows;
    size_t next = 0;
};

QString rowText(const ResultRow &row)
{
    QString text;
    for (int column = 0; column < ResultsTable::ColumnCount; ++column)
        text += row.cells.text(column);
    return text;
}

} // namespace

bool canStream(Format format)
{
    return format == Format::Tsv || format == Format::Csv || format == Format::Jsonl;
}

Streamed streamMerge(const QStringList &parts, Format format, int slowMs,
                     const QSet<QString> &failOn,
                     const std::function<bool(const QByteArray &, QString *)> &write,
                     MergeOutcome *outcome, QString *problem)
{
    QTextCodec *locale = QTextCodec::codecForLocale();
    const bool checkCodec = format != Format::Jsonl && locale->mibEnum() != kUtf8Mib;

    // First reading: the indices, in order within each part, and the page texts.
    const auto factsOfRow = [checkCodec](const ResultRow &row, Facts *fact) {
        for (int slot = 0; slot < kTextColumnCount; ++slot) {
            const RowCells::Cell &cell = row.cells.cell(kTextColumns[slot]);
            fact->compared[slot] = canBeDuplicate(cell);
            if (fact->compared[slot])
                fact->digests[slot] = digestOf(cell.text);
        }
        fact->index = row.index;
        fact->crawled = row.depth >= 0;
        if (checkCodec) {
            fact->cellsText = rowText(row);
            fact->foundOn = row.foundOn;
        }
    };
    // Most lines need no whole row: the few fields read straight from the JSON, as
    // readJsonLine() reads them (a cell is present when its value is a string; the marker
    // columns are named in "more_than_one"). The codec in doubt needs every cell: whole rows.
    const auto factsOfLine = [checkCodec](const QByteArray &line, Facts *fact) {
        if (checkCodec)
            return false;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        const QJsonObject object = document.object();
        if (!object.value(QLatin1String("url")).isString())
            return false;
        const QJsonArray markers = object.value(QLatin1String("more_than_one")).toArray();
        for (int slot = 0; slot < kTextColumnCount; ++slot) {
            const char *name = jsonNames[kTextColumns[slot]];
            const QJsonValue value = object.value(QLatin1String(name));
            // The description has no marker (jsonl never names it there).
            const bool marked = kTextColumns[slot] != ResultsTable::DescriptionColumn
                                && markers.contains(QJsonValue(QLatin1String(name)));
            fact->compared[slot] = value.isString() && !value.toString().isEmpty() && !marked;
            if (fact->compared[slot])
                fact->digests[slot] = digestOf(value.toString());
        }
        const QJsonValue index = object.value(QLatin1String("index"));
        fact->index = index.isDouble() ? qint64(index.toDouble()) : -1;
        const QJsonValue depth = object.value(QLatin1String("depth"));
        fact->crawled = depth.isDouble() && depth.toInt() >= 0;
        return true;
    };
    std::vector<Index> indices;
    SeenTexts seen;
    bool cellsEncodable = true;
    bool foundOnEncodable = true;
    bool crawled = false;
    for (int p = 0; p < parts.size(); ++p) {
        JsonlReader reader;
        if (!reader.open(parts.at(p), problem))
            return Streamed::Refused;
        std::vector<Facts> facts;
        problem->clear();
        qint64 last = -1;
        while (reader.nextLines(&facts, factsOfLine, factsOfRow, problem)) {
            for (const Facts &fact : facts) {
                if (fact.index < 0 || fact.index < last)
                    return Streamed::NotInOrder;
                last = fact.index;
                indices.push_back({fact.index, p});
                crawled = crawled || fact.crawled;
                // On this thread: a codec's conversion is not known to be safe on several.
                if (checkCodec) {
                    cellsEncodable = cellsEncodable && locale->canEncode(fact.cellsText);
                    foundOnEncodable = foundOnEncodable && locale->canEncode(fact.foundOn);
                }
                for (int slot = 0; slot < kTextColumnCount; ++slot) {
                    if (fact.compared[slot])
                        seen.digests[slot].push_back(fact.digests[slot]);
                }
            }
            facts.clear();
        }
        if (!problem->isEmpty())
            return Streamed::Refused;
    }
    std::sort(indices.begin(), indices.end());
    for (size_t i = 1; i < indices.size(); ++i) {
        if (indices[i - 1].index != indices[i].index)
            continue;
        const QString &a = parts.at(indices[i - 1].part);
        const QString &b = parts.at(indices[i].part);
        *problem = QStringLiteral("index %1 appears in two parts: ").arg(indices[i].index)
                   + (indices[i - 1].part == indices[i].part ? a + QStringLiteral(" twice")
                                                             : a + QStringLiteral(" and ") + b);
        return Streamed::Refused;
    }
    std::vector<Index>().swap(indices);
    seen.keepDuplicated();

    // The codec render() would choose for the whole text: the locale's when it holds every
    // character written, UTF-8 otherwise.
    const bool localeHoldsAll =
        !checkCodec || (cellsEncodable && (format == Format::Tsv || !crawled || foundOnEncodable));
    QTextCodec *codec = format == Format::Jsonl || !localeHoldsAll
                            ? QTextCodec::codecForName("UTF-8")
                            : locale;
    const bool utf8 = codec->mibEnum() == kUtf8Mib;
    const QString header = format == Format::Tsv   ? Tsv::text({})
                           : format == Format::Csv ? csvText({}, crawled)
                                                   : QString();
    if (!header.isEmpty() && !write(codec->fromUnicode(header), problem))
        return Streamed::Refused;

    // Second reading: each row written on the thread that read it, with the flags of the whole;
    // the counts do not depend on the order, and are added up as the tasks end.
    *outcome = MergeOutcome();
    outcome->crawled = crawled;
    QMutex counting;
    const auto written = [&](std::vector<ResultRow> &&rows, std::vector<Written> *out) {
        std::vector<DuplicateFlags> flags(rows.size());
        bool failing = false;
        out->resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            ResultRow &row = rows[i];
            flags[i].title = seen.duplicated(0, row.cells.cell(kTextColumns[0]));
            flags[i].h1 = seen.duplicated(1, row.cells.cell(kTextColumns[1]));
            flags[i].description = seen.duplicated(2, row.cells.cell(kTextColumns[2]));
            Written &item = (*out)[i];
            item.index = row.index;
            row.index = -1;                 // the merge is the whole list
            QString text;
            if (format == Format::Jsonl) {
                text = jsonLine(row, flags[i], crawled, slowMs) + QLatin1Char('\n');
            } else if (format == Format::Csv) {
                text = csvText({row}, crawled).mid(header.size());
            } else {
                text = Tsv::text({row.cells}).mid(header.size());
            }
            if (utf8)
                item.bytes = text.toUtf8();
            else
                item.text = text;
            const QString type = statusClass(row.cells);
            failing = failing || failOn.contains(type);
            if (type == QLatin1String("error"))
                item.errorLine = errorLine(row);
        }
        const Tally counts = tally(rows, flags);
        QMutexLocker locker(&counting);
        outcome->counts += counts;
        outcome->failing = outcome->failing || failing;
    };
    std::vector<Cursor> cursors(size_t(parts.size()));
    for (int p = 0; p < parts.size(); ++p) {
        if (!cursors[size_t(p)].reader.open(parts.at(p), problem))
            return Streamed::Refused;
    }
    QByteArray pending;
    pending.reserve(2 * kBytesPerWrite);
    for (;;) {
        Cursor *lowest = nullptr;
        for (Cursor &cursor : cursors) {
            if (cursor.next == cursor.rows.size() && !cursor.reader.atEnd()) {
                // Freed on the pool, which made them: this thread has the rest to do.
                QtConcurrent::run([spent = std::move(cursor.rows)] {});
                cursor.rows = std::vector<Written>();
                cursor.next = 0;
                problem->clear();
                if (!cursor.reader.next(&cursor.rows, written, problem) && !problem->isEmpty())
                    return Streamed::Refused;
            }
            if (cursor.next == cursor.rows.size())
                continue;
            if (!lowest || cursor.rows[cursor.next].index < lowest->rows[lowest->next].index)
                lowest = &cursor;
        }
        if (!lowest)
            break;
        const Written &item = lowest->rows[lowest->next++];
        pending += utf8 ? item.bytes : codec->fromUnicode(item.text);
        if (!item.errorLine.isEmpty() && ++outcome->errorRows <= kErrorLines)
            outcome->firstErrors << item.errorLine;
        if (pending.size() >= kBytesPerWrite) {
            if (!write(pending, problem))
                return Streamed::Refused;
            pending.resize(0);          // the capacity reserved stays
        }
    }
    if (!pending.isEmpty() && !write(pending, problem))
        return Streamed::Refused;
    return Streamed::Written;
}

} // namespace Cli
