/*
 * Turns a run's rows into a JUnit XML document, one test case a row, inside a single suite.
 * statusClass() decides a row's outcome: no type means skipped, a type listed in the run's
 * `failOn` means failure, and any other type passes. counts() works out the totals by the same
 * rule before testCase() writes the rows, because the totals are attributes of the elements around
 * them. Attribute values go through attribute(), and so through xmlSafe().
 */
#include "formats/junitreport.h"

#include "net/withoutpassword.h"
#include "rows/resultcolumns.h"
#include "rows/tally.h"

#include <QBuffer>
#include <QUrl>
#include <QXmlStreamWriter>

namespace {

const char kSuiteName[] = "brindlewick";

// 1234 ms becomes "1.234"; the decimal point does not change with the locale.
QString seconds(qint64 ms)
{
    return QString::number(ms / 1000.0, 'f', 3);
}

// Column 1's milliseconds; 0 for an answer within the millisecond (no cell) or no check.
qint64 rowMs(const ResultRow &row)
{
    return row.cells.text(ResultsTable::TimeColumn).toLongLong();
}

QString reasonOf(const ResultRow &row)
{
    const QString &reason = row.cells.cell(ResultsTable::CodeColumn).toolTip;
    return reason.isEmpty() ? QStringLiteral("no complete answer") : reason;
}

// "HTTP 404"; "ERROR: connection refused".
QString failureMessage(const ResultRow &row, const QString &type)
{
    if (type == QLatin1String("error"))
        return QLatin1String(ResultsTable::kError) + QStringLiteral(": ") + reasonOf(row);
    return QStringLiteral("HTTP ") + row.cells.text(ResultsTable::CodeColumn);
}

// What a reader of the failure looks at next: where the redirect goes, where the link stands.
QString failureText(const ResultRow &row)
{
    QStringList lines;
    const QString &target = row.cells.text(ResultsTable::RedirectColumn);
    if (!target.isEmpty())
        lines << QStringLiteral("Redirect target: ") + Net::withoutPassword(target);
    if (!row.foundOn.isEmpty())
        lines << QStringLiteral("Found on: ") + Net::withoutPassword(row.foundOn);
    return lines.join(QLatin1Char('\n'));
}

// An address without a scheme, such as "example.com/a", parses as a path with no host; it takes
// the run's subject or, if that is empty, the suite's name.
QString className(const QString &address, const RunFacts &run)
{
    const QString host = QUrl(address.trimmed(), QUrl::TolerantMode).host();
    if (!host.isEmpty())
        return host;
    return run.subject.isEmpty() ? QString::fromLatin1(kSuiteName)
                                 : Net::withoutPassword(run.subject);
}

// Attributes and text go through here: QXmlStreamWriter escapes markup but writes forbidden
// characters as they are.
void attribute(QXmlStreamWriter *xml, const char *name, const QString &value)
{
    xml->writeAttribute(QLatin1String(name), xmlSafe(value));
}

void testCase(QXmlStreamWriter *xml, const ResultRow &row, const RunFacts &run)
{
    const QString address = row.cells.text(ResultsTable::UrlColumn);
    const QString type = statusClass(row.cells);
    xml->writeStartElement(QStringLiteral("testcase"));
    attribute(xml, "name", Net::withoutPassword(address));
    attribute(xml, "classname", className(address, run));
    attribute(xml, "time", seconds(rowMs(row)));
    // A row with no type is skipped before `failOn` is asked. A type outside `failOn` gets neither
    // element, which is how JUnit shows a pass.
    if (type.isEmpty()) {
        xml->writeEmptyElement(QStringLiteral("skipped"));
        attribute(xml, "message", run.interrupted ? QStringLiteral("not checked: interrupted")
                                                  : QStringLiteral("not checked"));
    } else if (run.failOn.contains(type)) {
        const QString text = failureText(row);
        // An empty element closes itself, so writeEndElement() below is called only when there is
        // text; the attributes have to be written before that text.
        if (text.isEmpty())
            xml->writeEmptyElement(QStringLiteral("failure"));
        else
            xml->writeStartElement(QStringLiteral("failure"));
        attribute(xml, "message", failureMessage(row, type));
        attribute(xml, "type", type);
        if (!text.isEmpty()) {
            xml->writeCharacters(xmlSafe(text));
            xml->writeEndElement();
        }
    }
    // Written whatever the outcome was. writeTextElement() does not pass through attribute(), so
    // xmlSafe() is called here.
    if (!row.baseline.isEmpty())
        xml->writeTextElement(QStringLiteral("system-out"),
                              QStringLiteral("baseline: ") + xmlSafe(row.baseline));
    xml->writeEndElement();
}

// Has to apply the same tests as testCase(), or the totals differ from the elements written. For
// three rows, one unchecked, one of a type in `failOn` and one of another type, tests is 3,
// failures 1 and skipped 1. Call it before a child element is started, while attributes can still
// be added.
void counts(QXmlStreamWriter *xml, const std::vector<ResultRow> &rows, const RunFacts &run)
{
    int failures = 0;
    int skipped = 0;
    for (const ResultRow &row : rows) {
        const QString type = statusClass(row.cells);
        skipped += type.isEmpty() ? 1 : 0;
        failures += !type.isEmpty() && run.failOn.contains(type) ? 1 : 0;
    }
    attribute(xml, "tests", QString::number(rows.size()));
    attribute(xml, "failures", QString::number(failures));
    // testCase() writes no error element: a row of type "error" is a failure when `failOn` has it.
    attribute(xml, "errors", QStringLiteral("0"));
    attribute(xml, "skipped", QString::number(skipped));
    if (run.elapsedMs >= 0)
        attribute(xml, "time", seconds(run.elapsedMs));
}

} // namespace

QByteArray junitReport(const std::vector<ResultRow> &rows, const RunFacts &run)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    attribute(&xml, "name", QString::fromLatin1(kSuiteName));
    counts(&xml, rows, run);
    xml.writeStartElement(QStringLiteral("testsuite"));
    attribute(&xml, "name", QString::fromLatin1(kSuiteName));
    counts(&xml, rows, run);
    // JUnit's timestamp is when the suite began.
    if (run.finished.isValid()) {
        // Finished at 12:00:10 UTC after 10000 ms gives a timestamp ending in 12:00:00Z; with a
        // negative elapsed time the finish is used.
        const QDateTime began = run.elapsedMs >= 0 ? run.finished.addMSecs(-run.elapsedMs)
                                                   : run.finished;
        attribute(&xml, "timestamp", began.toUTC().toString(Qt::ISODate));
    }
    // Opened only when at least one property follows, so that no empty element is written.
    if (!run.subject.isEmpty() || run.interrupted) {
        xml.writeStartElement(QStringLiteral("properties"));
        const auto property = [&xml](const QString &name, const QString &value) {
            xml.writeEmptyElement(QStringLiteral("property"));
            attribute(&xml, "name", name);
            attribute(&xml, "value", value);
        };
        if (!run.subject.isEmpty())
            property(QStringLiteral("subject"), Net::withoutPassword(run.subject));
        if (run.interrupted)
            property(QStringLiteral("interrupted"), QStringLiteral("true"));
        xml.writeEndElement();
    }
    for (const ResultRow &row : rows)
        testCase(&xml, row, run);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
