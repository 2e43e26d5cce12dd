/*
 * Turns the bytes of a saved run back into rows. read() lets isJsonl() pick the format and hands
 * over to readJsonFile() or readTsv(). Both gather rows in a local vector and append them to the
 * caller's only once the whole input is accepted, so a refusal leaves `rows` untouched and earlier
 * rows are kept. addresses() goes through readTsv() alone and keeps just the URL column.
 */
#include "formats/resultsfile.h"

#include "formats/jsonlreader.h"
#include "formats/textlines.h"
#include "rows/resultcolumns.h"

#include <QBuffer>
#include <QTextCodec>

#include <iterator>

namespace ResultsFile {

namespace {

// Built from exportNames and compared exactly, so renaming or reordering an export column makes
// files saved before unreadable.
QString headerLine()
{
    QStringList names;
    for (const char *name : ResultsTable::exportNames)
        names << QLatin1String(name);
    return names.join(QLatin1Char('\t'));
}

// Takes off one carriage return at most, for lines that ended in CR LF and were split at the LF.
template <class Text>
Text withoutCarriageReturn(Text line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Fields map to columns by position. "a", an empty field and "b" set columns 0 and 2 and leave
// column 1 unset, which is what has() tells apart below.
ResultRow tsvRow(const QString &line)
{
    const QStringList fields = line.split(QLatin1Char('\t'));
    ResultRow row;
    row.cells = RowCells(fields.value(0));
    for (int column = 1; column < ResultsTable::ColumnCount && column < fields.size();
         ++column) {
        const QString &text = fields.at(column);
        if (text.isEmpty())
            continue;
        // The marker text counts as a marker only in a marker column; elsewhere it is kept as
        // ordinary text.
        if (ResultsTable::isMarkerColumn(column) && text == QLatin1String(ResultsTable::kMoreThanOne))
            row.cells.setMoreThanOne(column);
        else
            row.cells.set(column, text);
    }
    row.checked = row.cells.has(ResultsTable::CodeColumn);
    return row;
}

// Returns false so that a caller can report and leave in one statement; `problem` may be null.
bool fail(QString *problem, const QString &why)
{
    if (problem)
        *problem = why;
    return false;
}

} // namespace

bool isResultsHeader(const QString &line)
{
    return withoutCarriageReturn(line) == headerLine();
}

bool startsWithResultsHeader(const QByteArray &bytes)
{
    // Without a line break the whole input is taken as the first line.
    const int end = bytes.indexOf('\n');
    return isResultsHeader(QString::fromLatin1(end < 0 ? bytes : bytes.left(end)));
}

QString decode(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(),
                                                                       bytes.size(), &state);
    // remainingChars catches input that stops in the middle of a UTF-8 sequence, which
    // invalidChars alone would not count.
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return QTextCodec::codecForLocale()->toUnicode(bytes);
}

bool readTsv(const QByteArray &bytes, std::vector<ResultRow> *rows, QString *problem)
{
    const QString text = decode(bytes);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Empty input splits into one empty line, which is not the header, so it is refused here too.
    if (!isResultsHeader(lines.value(0)))
        return fail(problem, QStringLiteral("its first line is not the header of a results "
                                            "file"));
    std::vector<ResultRow> read;
    read.reserve(size_t(lines.size()));
    for (int i = 1; i < lines.size(); ++i) {
        // The line break at the end of a file leaves an empty last line, skipped here like a blank
        // one.
        const QString line = withoutCarriageReturn(lines.at(i));
        if (line.isEmpty())
            continue;
        read.push_back(tsvRow(line));
    }
    rows->insert(rows->end(), read.begin(), read.end());
    return true;
}

bool readJsonFile(const QByteArray &bytes, std::vector<ResultRow> *rows, QString *problem)
{
    QBuffer buffer;
    // QBuffer takes new data only while closed, so this comes before open(). The buffer is
    // declared before the reader that points to it and so outlives it.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    JsonlReader reader;
    reader.open(&buffer, QString());
    std::vector<ResultRow> read;
    QString why;
    while (reader.next(&read, &why)) {
    }
    // The loop ends both at the end of the input and at a refused line; the line number tells
    // which.
    if (reader.refusedLine() > 0)
        return fail(problem, QStringLiteral("line %1 is no result row: %2")
                                     .arg(reader.refusedLine())
                                     .arg(reader.refusedReason()));
    rows->insert(rows->end(), std::make_move_iterator(read.begin()),
                 std::make_move_iterator(read.end()));
    return true;
}

// Empty or blank input is not jsonl, so read() passes it to readTsv(), which refuses it for want
// of a header.
bool isJsonl(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            continue;
        return c == '{';
    }
    return false;
}

bool read(const QByteArray &bytes, std::vector<ResultRow> *rows, QString *problem)
{
    return isJsonl(bytes) ? readJsonFile(bytes, rows, problem) : readTsv(bytes, rows, problem);
}

// A refused file gives an empty list, just as one without rows does. Repeated addresses are kept,
// in file order.
QStringList addresses(const QByteArray &bytes)
{
    std::vector<ResultRow> rows;
    QStringList addresses;
    if (!readTsv(bytes, &rows))
        return addresses;
    addresses.reserve(int(rows.size()));
    for (const ResultRow &row : rows) {
        const QString address =
                TextLines::addressFromLine(row.cells.text(ResultsTable::UrlColumn));
        if (!address.isEmpty())
            addresses << address;
    }
    return addresses;
}

} // namespace ResultsFile
