#pragma once

#include "rows/resultrow.h"

#include <QString>

#include <vector>

namespace Cli {

// Reads a jsonl file as brindlewick-cli writes it (a saved run, a shard's part), each non-blank
// line into one row appended to `rows`, in file order. The lines are read on several threads,
// a block of the file at a time, so that neither the whole file nor its text is held at once.
// False, with `problem` naming the file (and the line, from 1, with readJsonLine's reason), for
// a file that cannot be read or a line that is no row.
bool readJsonlFile(const QString &path, std::vector<ResultRow> *rows, QString *problem);

} // namespace Cli
