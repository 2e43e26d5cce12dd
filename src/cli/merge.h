#pragma once

#include "rows/resultrow.h"

#include <QString>

#include <vector>

namespace Cli {

// One shard's rows as its jsonl file holds them.
struct MergePart
{
    QString name;                   // the file, as given
    std::vector<ResultRow> rows;
};

// The parts' rows as one run of the whole list would write them: the rows that know their
// place in the input (`index`) in that order, then those that do not, in the order of the parts
// and their lines; every `index` then -1, for the merge is the whole result. The parts are
// emptied. False, with `problem` naming the index and the files, when two rows claim one place.
bool mergeParts(std::vector<MergePart> *parts, std::vector<ResultRow> *merged, QString *problem);

} // namespace Cli
