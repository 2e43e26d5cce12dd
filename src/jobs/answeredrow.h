#pragma once

#include "jobs/checkrow.h"

// The row an answer makes for `address`, before any page fields: the cells by the one rule
// (writeAnswer, with `elapsedMs` as the time), whether it was whole and HTML, the reason and
// the timings. `*page` says whether the page's fields belong in it (status 200 and HTML). The
// one place a check and a crawl's kept answer take a row from an answer.
CheckedRow answeredRow(const QString &address, qint64 elapsedMs, const Net::Response &response,
                       bool *page);
