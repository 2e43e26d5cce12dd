#pragma once

#include "rows/resultrow.h"

#include <QString>

#include <vector>

// One CSV field: quoted (inner quotes doubled) when it holds a comma, a quote, a carriage
// return or a line feed; as it is otherwise.
QString csvField(const QString &text);
// A header line of the twelve export names (and "found_on" with `foundOn`), then one line
// per row; every line ends with CR LF.
QString csvText(const std::vector<ResultRow> &rows, bool foundOn);
