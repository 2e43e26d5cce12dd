#pragma once

#include "net/httpengine.h"
#include "rows/rowcells.h"

// Writes what an answer says into columns 1 to 5 of a row: the time when `elapsedMs` is not 0;
// ERROR with the reason for no complete answer, else the size when above 0, the code, the
// Location for 300 to 309, and for a Content-Type starting with "text/html" (case-sensitive)
// its charset label. The code cell's tooltip holds retryText() (after
// the reason for ERROR). True when the page's fields belong in the row: status 200 and HTML.
bool writeAnswer(RowCells *row, qint64 elapsedMs, const Net::Response &response);

// What the retries of an answer came to, for the code cell's tooltip: the retry note and
// "3 attempts" when it took more than one, joined by "; ". Empty for a single attempt.
QString retryText(const Net::Response &response);

// A Content-Type that makes the answer an HTML page: "text/html" at its start, in this case.
bool isHtml(const QByteArray &contentType);
