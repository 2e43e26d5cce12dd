/*
 * Reads a jsonl file in blocks and turns its non-blank lines into rows. After open(), readBlock()
 * cuts each block after its last newline and carries the remainder into the next one, while
 * takeBlock() prefers a block already read ahead. Once `finished` is set, by the end of the file
 * or a failure, readBlock() reads no more.
 */
#include "cli/jsonlreader.h"

#include "formats/jsonl.h"

namespace Cli {

namespace {

// Bytes read at a time: enough lines for every thread to have work, little enough that a
// block's text is small beside the rows it becomes.
const qint64 kBlockBytes = 16 * 1024 * 1024;

bool isBlank(const char *begin, int length)
{
    for (int i = 0; i < length; ++i) {
        if (!QChar::isSpace(uchar(begin[i])))
            return false;
    }
    return true;
}

} // namespace

bool JsonlReader::open(const QString &name, QString *problem)
{
    path = name;
    file.setFileName(name);
    if (file.open(QIODevice::ReadOnly))
        return true;
    *problem = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString();
    finished = true;
    return false;
}

bool JsonlReader::readBlock(QByteArray *block, std::vector<Line> *lines, QString *problem)
{
    // Goes on past blocks that yield no line, so true means at least one line. `lines` must come
    // in empty, as its offsets apply to this block only. False with `problem` untouched is the
    // plain end.
    while (!finished) {
        *block = file.read(kBlockBytes);
        if (file.error() != QFileDevice::NoError) {
            *problem = QStringLiteral("cannot read ") + path + QStringLiteral(": ")
                       + file.errorString();
            finished = true;
            return false;
        }
        finished = block->isEmpty();
        block->prepend(carried);
        // The lines that end in this block; at the end of the file, the last one too.
        const int end = finished ? block->size() : block->lastIndexOf('\n') + 1;
        // With no newline in the block `end` is 0, so all of it is carried and a line may span
        // several blocks.
        carried = block->mid(end);
        for (int start = 0; start < end;) {
            int stop = block->indexOf('\n', start);
            if (stop < 0 || stop > end)
                stop = end;
            // Blank lines are counted too, so that reported numbers match the file.
            ++lineNumber;
            if (!isBlank(block->constData() + start, stop - start))
                lines->push_back({start, stop - start, lineNumber});
            start = stop + 1;
        }
        if (!lines->empty())
            return true;
    }
    return false;
}

bool JsonlReader::takeBlock(QByteArray *block, std::vector<Line> *lines, QString *problem)
{
    if (!aheadReady) {
        // A failure met while reading ahead is held back until this call, then reported once.
        if (!aheadProblem.isEmpty()) {
            *problem = aheadProblem;
            aheadProblem.clear();
            return false;
        }
        return readBlock(block, lines, problem);
    }
    aheadReady = false;
    *block = std::move(ahead);
    // A moved-from array need not be empty, so it is reset explicitly.
    ahead = QByteArray();
    lines->swap(aheadLines);
    return true;
}

bool JsonlReader::parseLine(const QByteArray &block, const Line &line, ResultRow *row,
                            QString *problem) const
{
    // fromRawData: the line is read where it stands in the block, not copied.
    const QByteArray text = QByteArray::fromRawData(block.constData() + line.start, line.length);
    QString why;
    if (readJsonLine(text, row, &why))
        return true;
    *problem = path + QStringLiteral(" line %1: ").arg(line.number) + why;
    return false;
}

bool JsonlReader::next(std::vector<ResultRow> *rows, QString *problem)
{
    return next(
        rows,
        [](std::vector<ResultRow> &&read, std::vector<ResultRow> *kept) {
            *kept = std::move(read);
        },
        problem);
}

bool readJsonlFile(const QString &path, std::vector<ResultRow> *rows, QString *problem)
{
    JsonlReader reader;
    if (!reader.open(path, problem))
        return false;
    // next() returns false both at the end and on failure; only the text in `problem` tells them
    // apart, so it must start empty.
    problem->clear();
    while (reader.next(rows, problem)) {
    }
    return problem->isEmpty();
}

} // namespace Cli
