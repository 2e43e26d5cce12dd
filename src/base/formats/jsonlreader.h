#pragma once

#include "rows/resultrow.h"

#include <QFile>
#include <QIODevice>
#include <QString>
#include <QtConcurrentMap>

#include <algorithm>
#include <vector>

// Reads jsonl as brindlewick-cli writes it (a saved run, a shard's part) a block at a time,
// each non-blank line into one row, in file order. A block's lines are read on several
// threads, a few hundred lines a task, so that neither the whole file nor its text is held at
// once. The thread that made it only.
class JsonlReader
{
public:
    // False, with `problem` saying why, for a file that cannot be opened.
    bool open(const QString &path, QString *problem);
    // Reads `device` (open for reading, kept by the caller) instead; `name` names it in the
    // problems.
    void open(QIODevice *device, const QString &name);
    // The rows of the next block of lines, appended to `rows`; false at the end of the file
    // and when the file cannot be read or a line is no row, then with `problem` naming the
    // file (and the line, from 1, with readJsonLine's reason).
    bool next(std::vector<ResultRow> *rows, QString *problem);
    // The same, but each task's rows (in file order) are handed, on the pool thread that read
    // them, to `convert(std::vector<ResultRow> &&rows, std::vector<Item> *items)`, which
    // appends what it keeps of them: a row is then made and freed on one thread, which the
    // allocator is far quicker at than freeing on another what a thread allocated.
    template <class Item, class Convert>
    bool next(std::vector<Item> *items, const Convert &convert, QString *problem);
    // The same for what is quicker read from a line's JSON than from its whole row: each line
    // goes to `read(const QByteArray &line, Item *item)` on the pool; a line it refuses is read
    // as a row, and refused as next() refuses it or handed to `fromRow(const ResultRow &row,
    // Item *item)`.
    template <class Item, class Read, class FromRow>
    bool nextLines(std::vector<Item> *items, const Read &read, const FromRow &fromRow,
                   QString *problem);
    bool atEnd() const { return finished && !aheadReady && aheadProblem.isEmpty(); }
    // After next() refused a line: its number (from 1) and readJsonLine's reason; 0 when no
    // line was refused.
    qint64 refusedLine() const { return refusedNumber; }
    QString refusedReason() const { return refusedWhy; }

private:
    struct Line
    {
        int start = 0;
        int length = 0;
        qint64 number = 0;          // from 1, in the whole file
    };

    // The next block that holds a line that is not blank, and those lines; false at the end
    // and when the file cannot be read (then with `problem`).
    bool readBlock(QByteArray *block, std::vector<Line> *lines, QString *problem);
    // False, with `problem` naming the file and the line, for a line that is no row.
    // A line that is no row: the problem in words, naming the file and the line, and the
    // line's number and readJsonLine's reason apart.
    struct Refusal
    {
        QString problem;
        qint64 line = 0;
        QString why;
    };
    bool parseLine(const QByteArray &block, const Line &line, ResultRow *row,
                   Refusal *refusal) const;

    // The next block's lines in tasks of a few hundred on the pool: `work(block, lines, count,
    // items, refusal)` appends the task's items or fills in its refusal.
    template <class Item, class Work>
    bool nextTasks(std::vector<Item> *items, const Work &work, QString *problem);
    // The next block into `current`: the one read ahead, or one read now.
    bool takeBlock(std::vector<Line> *lines, QString *problem);

    QFile file;
    QIODevice *device = &file;
    QString path;
    // The block being parsed, and the one after it, read meanwhile on the calling thread; the
    // two buffers are kept, so that a block's pages are not taken and zeroed anew each time.
    QByteArray current;
    QByteArray ahead;
    std::vector<Line> aheadLines;
    bool aheadReady = false;
    QString aheadProblem;
    QByteArray carried;             // the start of a line the last block broke off
    qint64 lineNumber = 0;
    bool finished = false;
    qint64 refusedNumber = 0;
    QString refusedWhy;
};

// Every row of the file, appended to `rows`. False with `problem` as JsonlReader says it.
bool readJsonlFile(const QString &path, std::vector<ResultRow> *rows, QString *problem);

template <class Item, class Work>
bool JsonlReader::nextTasks(std::vector<Item> *items, const Work &work, QString *problem)
{
    const int linesPerTask = 128;
    std::vector<Line> lines;
    if (!takeBlock(&lines, problem))
        return false;
    const QByteArray &block = current;
    struct Task
    {
        const Line *lines = nullptr;
        int count = 0;
        std::vector<Item> items;
        Refusal refusal;
    };
    std::vector<Task> tasks;
    for (size_t first = 0; first < lines.size(); first += linesPerTask) {
        Task task;
        task.lines = lines.data() + first;
        task.count = int(std::min(lines.size() - first, size_t(linesPerTask)));
        tasks.push_back(std::move(task));
    }
    QFuture<void> parsed = QtConcurrent::map(tasks, [&block, &work](Task &task) {
        work(block, task.lines, task.count, &task.items, &task.refusal);
    });
    aheadLines.clear();
    aheadReady = readBlock(&ahead, &aheadLines, &aheadProblem);
    parsed.waitForFinished();
    for (Task &task : tasks) {
        if (!task.refusal.problem.isEmpty()) {
            *problem = task.refusal.problem;
            refusedNumber = task.refusal.line;
            refusedWhy = task.refusal.why;
            finished = true;
            return false;
        }
        std::move(task.items.begin(), task.items.end(), std::back_inserter(*items));
    }
    return true;
}

template <class Item, class Convert>
bool JsonlReader::next(std::vector<Item> *items, const Convert &convert, QString *problem)
{
    return nextTasks(
        items,
        [this, &convert](const QByteArray &block, const Line *lines, int count,
                         std::vector<Item> *made, Refusal *refusal) {
            std::vector<ResultRow> rows;
            rows.reserve(size_t(count));
            for (int i = 0; i < count; ++i) {
                ResultRow row;
                if (!parseLine(block, lines[i], &row, refusal))
                    return;
                rows.push_back(std::move(row));
            }
            convert(std::move(rows), made);
        },
        problem);
}

template <class Item, class Read, class FromRow>
bool JsonlReader::nextLines(std::vector<Item> *items, const Read &read, const FromRow &fromRow,
                            QString *problem)
{
    return nextTasks(
        items,
        [this, &read, &fromRow](const QByteArray &block, const Line *lines, int count,
                                std::vector<Item> *made, Refusal *refusal) {
            made->resize(size_t(count));
            for (int i = 0; i < count; ++i) {
                const QByteArray text =
                    QByteArray::fromRawData(block.constData() + lines[i].start, lines[i].length);
                if (read(text, &(*made)[size_t(i)]))
                    continue;
                ResultRow row;
                if (!parseLine(block, lines[i], &row, refusal))
                    return;
                fromRow(row, &(*made)[size_t(i)]);
            }
        },
        problem);
}
