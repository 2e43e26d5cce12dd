/*
 * Writes a run as GitHub-flavoured Markdown: a heading, a sentence on progress, a table of counts
 * and a table of broken links. markdownReport() joins the texts of summary() and brokenLinks(),
 * which each walk the rows on their own. cells() and ruler() lay out the tables but escape
 * nothing, so text taken from the rows or the run goes through markdownText() first, and addresses
 * lose their password before that. markdownText() scans from left to right, asking the small
 * helpers what starts at each position.
 */
#include "formats/markdownreport.h"

#include "net/withoutpassword.h"
#include "rows/duplicateflags.h"
#include "rows/resultcolumns.h"
#include "rows/tally.h"

#include <QMap>
#include <QStringList>

namespace {

const QChar kLineSeparator(0x2028);
const QChar kParagraphSeparator(0x2029);

// isLetterOrNumber() accepts letters of other scripts too, so the bound at 0x80 is what keeps this
// to ASCII.
bool isAsciiWordCharacter(QChar c)
{
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
}

// GitHub's mention names: letters, digits and hyphens; emoji codes add '_' and '+'.
bool isNameCharacter(QChar c)
{
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('-'));
}

// Looks ahead from the colon for at least one name character and then a closing colon. ":+1:"
// passes and "::" fails for want of a name; in "10:20:30" the first colon passes, while the second
// runs into the end of the text and fails.
bool opensEmojiCode(const QString &text, int colon)
{
    int i = colon + 1;
    while (i < text.size()
           && (isAsciiWordCharacter(text.at(i)) || text.at(i) == QLatin1Char('+')
               || text.at(i) == QLatin1Char('-')))
        ++i;
    return i > colon + 1 && i < text.size() && text.at(i) == QLatin1Char(':');
}

// Whether GitHub would link the character at `i` in a text node: a mention, an issue
// reference, an emoji code.
bool startsReference(const QString &text, int i)
{
    const QChar c = text.at(i);
    // At the end of the text `next` is a null character, neither a name character nor a digit, so
    // a trailing '@' or '#' is no reference.
    const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
    if (c == QLatin1Char('@'))
        return isNameCharacter(next);
    if (c == QLatin1Char('#'))
        return next.isDigit();
    return c == QLatin1Char(':') && opensEmojiCode(text, i);
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == kLineSeparator
           || c == kParagraphSeparator;
}

// Where an address that starts at `i` (with a scheme GitHub links by itself: http, https,
// ftp) ends: at white space, a control character, '<', '>' or a backslash, none of which an
// autolink can hold; `i` when none starts there.
int addressEnd(const QString &text, int i)
{
    const QStringRef rest = text.midRef(i);
    const bool address = rest.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                         || rest.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
                         || rest.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive);
    if (!address)
        return i;
    int end = i;
    while (end < text.size()) {
        const QChar c = text.at(end);
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSpace() || isLineBreak(c)
            || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('\\'))
            break;
        ++end;
    }
    return end;
}

// One table row with its line end. A bare pipe in a text would start another cell, so callers
// escape first; an empty text still takes up its cell.
QString cells(const QStringList &texts)
{
    return QStringLiteral("| ") + texts.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
}

// The delimiter row under a header: two columns of "---:" give "|---:|---:|", aligned right.
// GitHub reads a table only when this row has as many cells as the header, so `columns` must match
// the list given to cells().
QString ruler(int columns, const QString &each)
{
    QStringList marks;
    for (int i = 0; i < columns; ++i)
        marks << each;
    return QLatin1Char('|') + marks.join(QLatin1Char('|')) + QStringLiteral("|\n");
}

QString summary(const std::vector<ResultRow> &rows, const RunFacts &run)
{
    const Tally counts = tally(rows, duplicateFlags(rows));
    QString text = QStringLiteral("### Brindlewick");
    if (!run.subject.isEmpty())
        text += QStringLiteral(": ") + markdownText(Net::withoutPassword(run.subject));
    text += QStringLiteral("\n\n");
    text += run.interrupted ? QStringLiteral("Interrupted: checked ") : QStringLiteral("Checked ");
    text += QStringLiteral("%1 of %2").arg(counts.checked).arg(counts.rows);
    // A negative time leaves the duration out. Dividing by 1000.0 keeps the fraction, so 1540 ms
    // reads "1.5 s".
    if (run.elapsedMs >= 0)
        text += QStringLiteral(" in %1 s").arg(QString::number(run.elapsedMs / 1000.0, 'f', 1));
    text += QStringLiteral(".\n\n");

    // `names` and `values` are parallel lists: whatever is added to one needs its partner at the
    // same position in the other, or the counts shift under the wrong headings.
    QStringList names{QStringLiteral("2xx"), QStringLiteral("3xx"), QStringLiteral("4xx"),
                      QStringLiteral("5xx")};
    QStringList values{QString::number(counts.ok), QString::number(counts.redirects),
                       QString::number(counts.clientErrors), QString::number(counts.serverErrors)};
    if (counts.other > 0) {
        names << QStringLiteral("other");
        values << QString::number(counts.other);
    }
    names << QStringLiteral("ERROR") << QStringLiteral("duplicate titles")
          << QStringLiteral("duplicate h1") << QStringLiteral("duplicate descriptions")
          << QLatin1String(ResultsTable::kMoreThanOne);
    values << QString::number(counts.errors) << QString::number(counts.duplicateTitles)
           << QString::number(counts.duplicateH1s)
           << QString::number(counts.duplicateDescriptions)
           << QString::number(counts.moreThanOne);
    text += cells(names) + ruler(names.size(), QStringLiteral("---:")) + cells(values);

    QMap<QString, int> marks;
    for (const ResultRow &row : rows) {
        if (!row.baseline.isEmpty())
            ++marks[row.baseline];
    }
    if (!marks.isEmpty()) {
        QStringList told;
        // take() removes each known mark and gives 0 for one that no row carries, so these four
        // are told in this order even when absent: "2 new, 0 changed, 0 fixed, 3 same". What
        // remains in the map is some other mark and follows in key order.
        for (const char *name : {"new", "changed", "fixed", "same"})
            told << QStringLiteral("%1 %2").arg(marks.take(QLatin1String(name))).arg(name);
        for (auto other = marks.cbegin(); other != marks.cend(); ++other)
            told << QStringLiteral("%1 %2").arg(other.value()).arg(markdownText(other.key()));
        // The leading line break makes a blank line, which ends the table; without it this
        // sentence would be read as another table row.
        text += QStringLiteral("\nAgainst the saved run: ") + told.join(QStringLiteral(", "))
                + QStringLiteral(".\n");
    }
    return text;
}

// The table is gathered before the heading is written, because the heading states the total, known
// only after the last row.
QString brokenLinks(const std::vector<ResultRow> &rows)
{
    QString table;
    int broken = 0;
    for (const ResultRow &row : rows) {
        const QString type = statusClass(row.cells);
        // The count goes up for each broken row, even past the limit, and only then is the row
        // left out. With 103 broken rows the heading says 103, the table holds 100 and the last
        // line says "and 3 more".
        if (!isBrokenClass(type) || ++broken > kMarkdownBrokenLinks)
            continue;
        const RowCells::Cell &code = row.cells.cell(ResultsTable::CodeColumn);
        QString reason;
        // Only the error class fills the reason; for other broken rows the status tells enough and
        // the cell stays empty.
        if (type == QLatin1String("error"))
            reason = code.toolTip.isEmpty() ? QStringLiteral("no complete answer") : code.toolTip;
        const QString foundOn = row.foundOn.isEmpty()
                                        ? QString()
                                        : markdownText(Net::withoutPassword(row.foundOn));
        // The password is removed while the text is still a plain address; markdownText() would
        // already have put it in angle brackets.
        table += cells({markdownText(Net::withoutPassword(
                            row.cells.text(ResultsTable::UrlColumn))),
                        markdownText(code.text), markdownText(reason), foundOn});
    }
    if (broken == 0)
        return QStringLiteral("\nNo broken links.\n");
    QString text = QStringLiteral("\n#### Broken links (%1)\n\n").arg(broken);
    text += cells({QStringLiteral("Address"), QStringLiteral("Status"), QStringLiteral("Reason"),
                   QStringLiteral("Found on")});
    text += ruler(4, QStringLiteral("---"));
    text += table;
    if (broken > kMarkdownBrokenLinks)
        text += QStringLiteral("\nand %1 more\n").arg(broken - kMarkdownBrokenLinks);
    return text;
}

} // namespace

// The order of the branches matters. An address is taken whole before its characters could be
// escaped one by one, and a reference is tested before kEscaped, which also holds '@' and '#' and
// would give them a mere backslash.
QString markdownText(const QString &text)
{
    static const QString kEscaped = QStringLiteral("\\|*_`[]!<>@#~&$");
    QString inert;
    inert.reserve(text.size() + text.size() / 4);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const int end = addressEnd(text, i);
        if (end > i) {
            // An autolink is read literally, so the address needs no escape and stays as it
            // is; only the table, which splits its cells before anything else is read, needs
            // its pipes escaped. GitHub's own autolinks would show the escapes of a bare one.
            inert += QLatin1Char('<')
                     + text.mid(i, end - i).replace(QLatin1Char('|'), QStringLiteral("\\|"))
                     + QLatin1Char('>');
            // The loop adds one more, so the scan goes on at the character that ended the address.
            i = end - 1;
        } else if (text.midRef(i, 4).compare(QLatin1String("www."), Qt::CaseInsensitive) == 0) {
            // GitHub would link it as it stands, escapes and all: an escaped dot keeps it text.
            inert += text.midRef(i, 3) + QStringLiteral("\\.");
            i += 3;
        } else if (isLineBreak(c)) {
            const bool crLf = c == QLatin1Char('\r') && i + 1 < text.size()
                              && text.at(i + 1) == QLatin1Char('\n');
            i += crLf ? 1 : 0;                      // CR LF: one line break
            inert += QLatin1Char(' ');
        } else if (startsReference(text, i)) {
            // "@bob" becomes "`@`bob": only the sign goes into the code span, and the name after
            // it is read on as usual.
            inert += QLatin1Char('`') + c + QLatin1Char('`');
        } else if (kEscaped.contains(c)) {
            inert += QLatin1Char('\\') + c;
        } else {
            inert += c;
        }
    }
    return inert;
}

QByteArray markdownReport(const std::vector<ResultRow> &rows, const RunFacts &run)
{
    // summary() ends with a line break and brokenLinks() starts with one, so a blank line parts
    // them.
    return (summary(rows, run) + brokenLinks(rows)).toUtf8();
}
