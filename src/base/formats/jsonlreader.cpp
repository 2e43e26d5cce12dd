/*
 * Cuts a file or device into blocks of whole lines and turns the non-blank ones into rows. An
 * open() comes first; after it, takeBlock() fills `current`, by a fresh readBlock() or by swapping
 * in the block read ahead, and parseLine() reads one line out of it. `carried`, `lineNumber` and
 * `finished` pass from one readBlock() to the next, so blocks are read strictly in file order.
 */
#include "formats/jsonlreader.h"

#include "formats/jsonl.h"

#include <cstring>

namespace {

// Bytes read at a time: enough lines for every thread to have work, little enough that a
// block's text is small beside the rows it becomes.
const qint64 kBlockBytes = 16 * 1024 * 1024;

// The uchar cast keeps a byte above 127 from becoming a negative number and so a huge code point.
// The '\r' of a CRLF ending counts as space, and an empty line is blank.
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

void JsonlReader::open(QIODevice *source, const QString &name)
{
    path = name;
    device = source;
}

bool JsonlReader::readBlock(QByteArray *block, std::vector<Line> *lines, QString *problem)
{
    while (!finished) {
        // The broken-off line first, the new bytes read in behind it.
        const int kept = carried.size();
        if (block->capacity() < kept + int(kBlockBytes))
            block->reserve(kept + int(kBlockBytes));
        block->resize(kept + int(kBlockBytes));
        std::memcpy(block->data(), carried.constData(), size_t(kept));
        const qint64 got = device->read(block->data() + kept, kBlockBytes);
        if (got < 0) {
            *problem = QStringLiteral("cannot read ") + path + QStringLiteral(": ")
                       + device->errorString();
            finished = true;
            return false;
        }
        block->resize(kept + int(got));
        finished = got == 0;
        // The lines that end in this block; at the end of the file, the last one too.
        const char *data = block->constData();
        // With "ab\ncd" read, end is 3 and "cd" is carried; if "e\n" comes next, the block is
        // "cde\n". With no line end at all, end is 0 and the whole block is carried.
        const int end = finished ? block->size() : block->lastIndexOf('\n') + 1;
        carried = block->mid(end);
        for (int start = 0; start < end;) {
            const void *found = std::memchr(data + start, '\n', size_t(end - start));
            const int stop = found ? int(static_cast<const char *>(found) - data) : end;
            // Counted before the blank test, so that a reported number matches the line in the
            // file.
            ++lineNumber;
            if (!isBlank(data + start, stop - start))
                lines->push_back({start, stop - start, lineNumber});
            start = stop + 1;
        }
        if (!lines->empty())
            return true;
    }
    return false;
}

bool JsonlReader::takeBlock(std::vector<Line> *lines, QString *problem)
{
    if (!aheadReady) {
        // A failure met while reading ahead waits until here, after the block before it was
        // handled, and is told once.
        if (!aheadProblem.isEmpty()) {
            *problem = aheadProblem;
            aheadProblem.clear();
            return false;
        }
        return readBlock(&current, lines, problem);
    }
    aheadReady = false;
    current.swap(ahead);
    lines->swap(aheadLines);
    return true;
}

bool JsonlReader::parseLine(const QByteArray &block, const Line &line, ResultRow *row,
                            Refusal *refusal) const
{
    // fromRawData: the line is read where it stands in the block, not copied.
    const QByteArray text = QByteArray::fromRawData(block.constData() + line.start, line.length);
    if (readJsonLine(text, row, &refusal->why))
        return true;
    refusal->line = line.number;
    refusal->problem = path + QStringLiteral(" line %1: ").arg(line.number) + refusal->why;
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
    // next() returns false at the end as well as on a failure, so only an empty problem tells the
    // two apart.
    problem->clear();
    while (reader.next(rows, problem)) {
    }
    return problem->isEmpty();
}
