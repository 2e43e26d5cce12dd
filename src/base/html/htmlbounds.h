#pragma once

#include <QByteArray>
#include <QtGlobal>

// Limits on what the HTML parser is handed, so that a hostile or broken page can neither freeze
// nor crash the program. gumbo's time grows with the number of tags times the depth of its
// stack of open elements (it walks the stack for most tags), with the square of the attributes
// of one element, and with the number of nodes; and it releases its tree recursively. A cheap
// scan over the UTF-8 bytes follows the nesting roughly as the parser will build it (closing
// what the parser closes implicitly, erring towards deeper) and finds where a page goes past
// these limits; the text is cut there, or an element's extra attributes are left out. Pages
// within them, every ordinary page, come back byte for byte unchanged.
namespace HtmlBounds {

// Only the first 16 MiB of a page are parsed (cut at a character boundary).
const int kMaxBytes = 16 * 1024 * 1024;
// Elements open at once. Void elements, raw text (script, style, textarea, title, ...) and
// comments do not nest; p, li, td, tr, option, a, ... are closed by the next of their kind.
const int kMaxDepth = 4096;
// The parser's walks over its stack: the sum, over all tags, of how far the nearest scope
// boundary (html, table, td, template, ...) lies below the current element.
const qint64 kMaxStackWork = qint64(64) * 1000 * 1000;
// Nodes and attributes the parser would build; each costs it about 200 bytes.
const int kMaxNodes = 1000 * 1000;
// Attributes of one start tag past this many are left out.
const int kMaxAttributes = 1000;
// gumbo compares each attribute of an element with those before it. Once a page has spent this
// many such comparisons, later elements keep only their first kMaxAttributesAfterBudget.
const qint64 kAttributePairBudget = qint64(32) * 1000 * 1000;
const int kMaxAttributesAfterBudget = 32;

struct Report
{
    bool sizeCut = false;         // the page was longer than kMaxBytes
    bool depthCut = false;        // cut where nesting went past kMaxDepth
    bool workCut = false;         // cut where the stack work went past kMaxStackWork
    bool nodeCut = false;         // cut where the nodes went past kMaxNodes
    int droppedAttributes = 0;    // attributes left out of the parser's input
    int maxDepth = 0;             // deepest nesting the scan counted in what was kept
    qint64 stackWork = 0;
    int nodes = 0;

    bool changed() const
    {
        return sizeCut || depthCut || workCut || nodeCut || droppedAttributes > 0;
    }
};

// The bytes to parse: `utf8` itself when it is within every limit, otherwise a cut or trimmed
// copy. The result always owns its data and so is NUL-terminated.
QByteArray bounded(const QByteArray &utf8, Report *report = nullptr);

} // namespace HtmlBounds
