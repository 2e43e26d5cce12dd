#include "jobs/answeredrow.h"

#include "rows/answercells.h"

CheckedRow answeredRow(const QString &address, qint64 elapsedMs, const Net::Response &response,
                       bool *page)
{
    CheckedRow row;
    row.address = address;
    row.cells = RowCells(address);
    // A transfer that broke off (closed, reset, timed out) is no answer, whatever status line
    // and part of a body had arrived.
    row.complete = response.complete;
    row.html = response.complete && isHtml(response.contentType);
    row.reason = response.error;
    row.timings = response.timings;
    row.attempts = response.attempts;
    row.contentType = response.contentType;
    row.xRobotsTag = response.xRobotsTag;
    *page = writeAnswer(&row.cells, elapsedMs, response);
    return row;
}
