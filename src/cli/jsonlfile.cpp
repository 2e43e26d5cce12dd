#include "cli/jsonlfile.h"

#include "formats/jsonl.h"

#include <QFile>
#include <QtConcurrent>

namespace Cli {

namespace {

// Bytes read at a time, and lines parsed by one task: enough for every thread to have work,
// little enough that a block's text is small beside the rows it becomes.
const qint64 kBlockBytes = 8 * 1024 * 1024;
const int kLinesPerTask = 1024;

struct Line
{
    int start = 0;
    int length = 0;
    qint64 number = 0;              // from 1, in the whole file
};

// One task's lines and what became of them.
struct Task
{
    const QByteArray *block = nullptr;
    const Line *lines = nullptr;
    int count = 0;
    std::vector<ResultRow> rows;
    qint64 failedLine = 0;          // the first line refused; 0: none
    QString problem;
};

void parse(Task &task)
{
    task.rows.reserve(size_t(task.count));
    for (int i = 0; i < task.count; ++i) {
        const Line &line = task.lines[i];
        ResultRow row;
        // fromRawData: the line is read where it stands in the block, not copied.
        const QByteArray text =
            QByteArray::fromRawData(task.block->constData() + line.start, line.length);
        if (!readJsonLine(text, &row, &task.problem)) {
            task.failedLine = line.number;
            return;
        }
        task.rows.push_back(std::move(row));
    }
}

bool isBlank(const char *begin, int length)
{
    for (int i = 0; i < length; ++i) {
        if (!QChar::isSpace(uchar(begin[i])))
            return false;
    }
    return true;
}

} // namespace

bool readJsonlFile(const QString &path, std::vector<ResultRow> *rows, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot read ") + path + QStringLiteral(": ")
                   + file.errorString();
        return false;
    }
    qint64 lineNumber = 0;
    QByteArray carried;             // the start of a line the last block broke off
    bool atEnd = false;
    while (!atEnd) {
        QByteArray block = file.read(kBlockBytes);
        if (file.error() != QFileDevice::NoError) {
            *problem = QStringLiteral("cannot read ") + path + QStringLiteral(": ")
                       + file.errorString();
            return false;
        }
        atEnd = block.isEmpty();
        if (!carried.isEmpty()) {
            block.prepend(carried);
            carried.clear();
        }
        // The lines that end in this block; at the end of the file, the last one too.
        int end = block.lastIndexOf('\n') + 1;
        if (atEnd)
            end = block.size();
        carried = block.mid(end);
        std::vector<Line> lines;
        for (int start = 0; start < end;) {
            int stop = block.indexOf('\n', start);
            if (stop < 0 || stop > end)
                stop = end;
            ++lineNumber;
            if (!isBlank(block.constData() + start, stop - start))
                lines.push_back({start, stop - start, lineNumber});
            start = stop + 1;
        }
        std::vector<Task> tasks;
        for (size_t first = 0; first < lines.size(); first += kLinesPerTask) {
            Task task;
            task.block = &block;
            task.lines = lines.data() + first;
            task.count = int(std::min(lines.size() - first, size_t(kLinesPerTask)));
            tasks.push_back(std::move(task));
        }
        QtConcurrent::blockingMap(tasks, parse);
        for (Task &task : tasks) {
            if (task.failedLine > 0) {
                *problem = path + QStringLiteral(" line %1: ").arg(task.failedLine)
                           + task.problem;
                return false;
            }
            rows->insert(rows->end(), std::make_move_iterator(task.rows.begin()),
                         std::make_move_iterator(task.rows.end()));
        }
    }
    return true;
}

} // namespace Cli
