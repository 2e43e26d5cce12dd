#pragma once

#include "rows/resultrow.h"
#include "rows/runfacts.h"

#include <QByteArray>
#include <QString>

#include <vector>

// A report of a run for people to read: one self-contained UTF-8 HTML file (no script, nothing
// loaded from anywhere; inline CSS, charts as inline SVG) with the summary, the charts and the
// sections of RunReport, their long lists cut. It is well-formed XML as well as HTML, every
// text from a page or an address is escaped, addresses show no password, and only http and
// https addresses become links.
QByteArray htmlReport(const std::vector<ResultRow> &rows, const RunFacts &run);

// `text` escaped for HTML and XML text and attribute values (& < > " '), characters XML does
// not allow (controls, lone surrogates, U+FFFE, U+FFFF) replaced by U+FFFD, appended to `out`.
void appendHtmlEscaped(QString *out, const QString &text);
