#pragma once

#include "cli/options.h"
#include "rows/tally.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace Cli {

// What a merge written as it was read leaves for the summary and the exit status.
struct MergeOutcome
{
    Tally counts;
    QStringList firstErrors;        // errorLine() of the first ERROR rows, in output order
    int errorRows = 0;
    bool failing = false;           // a row is in one of the failOn classes
    bool crawled = false;           // a row came from a crawl: found-on was written
};

enum class Streamed {
    Written,
    Refused,                        // `problem` says why; nothing more is written
    NotInOrder,                     // nothing written: the rows need mergeParts() and render()
};

// The formats a merge can write as it reads: tsv, csv and jsonl.
bool canStream(Format format);

// The parts' bytes as mergeParts() and render() make them, byte for byte, without holding the
// rows together. A first reading gathers the page texts (as digests, for the duplicate flags)
// and the indices; then the rows are read again, in index order, and handed to `write` a few
// thousand at a time. That order is the parts' own when each part's rows know their index and
// stand in increasing order, as --shard writes them; for parts of any other order NotInOrder
// is returned before anything is written. Refused for a file or a line that cannot be read
// and for an index two rows claim (the problem in mergeParts()'s and readJsonlFile()'s words),
// and when `write` fails (its problem). Main thread; the lines are read and written on several.
Streamed streamMerge(const QStringList &parts, Format format, int slowMs,
                     const QSet<QString> &failOn,
                     const std::function<bool(const QByteArray &, QString *)> &write,
                     MergeOutcome *outcome, QString *problem);

} // namespace Cli
