#pragma once

#include "rows/resultrow.h"
#include "rows/runfacts.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Most broken links a Markdown report lists; a line "and N more" counts the rest.
const int kMarkdownBrokenLinks = 100;

// A text from a page or an address made inert for GitHub-flavoured Markdown, in a table cell
// as in a line. An address (http, https or ftp, up to white space, a control character, '<',
// '>' or a backslash) becomes an autolink, which Markdown reads literally: it stays readable
// and links to itself; the dot of a "www." is escaped, since GitHub would link it with the
// escapes that follow shown. Elsewhere the ASCII characters that can open markup, an entity,
// math, a table cell or a block are backslash-escaped, so that the text reads back as
// written; an '@' that could mention someone, a '#' before a digit (an issue reference) and a
// ':' that could open an emoji code stand alone in a code span, because GitHub links those in
// text whether escaped or not, but never in code. Line breaks (CR, LF, CR LF, U+2028, U+2029)
// become one space.
QString markdownText(const QString &text);

// A run for a pull request's comment or a CI summary, in UTF-8: the counts of the summary
// (checked of all, the status classes, duplicates, MORE THAN ONE!, and the baseline's marks
// when the rows carry them), then the broken links (4xx, 5xx, ERROR) as a table of address,
// status, reason and the page it was found on, at most kMarkdownBrokenLinks of them.
QByteArray markdownReport(const std::vector<ResultRow> &rows, const RunFacts &run);
