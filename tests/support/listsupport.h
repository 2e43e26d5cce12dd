#pragma once

// Shared by the tests of the text lists, Save To File, Copy To Clipboard and the command-line
// tool: the locale the run asked for, and one results table with every kind of cell.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTableWidget;

// The locale runs set LISTS_TEST_CODESET to the codeset they ask for; a machine that could not
// provide that locale would run the tests under another one, testing nothing new. Returns the
// codeset asked for and not in force, or nothing; logs the locale either way.
QByteArray missingLocaleCodeset();

namespace Sample {

// Six rows, as loaders and checks leave them: one not yet checked; a checked page whose
// title is a (blue) duplicate and whose description holds <, &, ", a tab and a line feed; a
// redirect; the duplicate page with red "MORE THAN ONE!" cells; a failed check of an address
// with a password; an address with & and ".
void fill(QTableWidget *table);

const char kHeaderLine[] = "URL\tResp. Time, ms.\tSize\tEncoding\tHTTP Code\tRedirect Target\t"
                           "<title>\t<h1>\tmeta description\tmeta keywords\tcanonical\trobots\n";

// The tab-separated rendering of fill(): the results file and the clipboard's text.
QString text();

const char kHtmlHead[] =
    "<html><style>br{mso-data-placement:same-cell;}</style>           <table><tr>"
    "<td><b>URL</b></td><td><b>Resp. Time, ms.</b></td><td><b>Size</b></td>"
    "<td><b>Encoding</b></td><td><b>HTTP Code</b></td><td><b>Redirect Target</b></td>"
    "<td><b>&lt;title&gt;</b></td><td><b>&lt;h1&gt;</b></td><td><b>meta description</b></td>"
    "<td><b>meta keywords</b></td><td><b>canonical</b></td><td><b>robots</b></td></tr>";

// The HTML rendering of fill().
QString html();

// Appends one row per address, column 0 only, as a loader leaves them.
void append(QTableWidget *table, const QStringList &addresses);

} // namespace Sample
