#include "cli/options.h"
#include "formats/junitreport.h"
#include "formats/markdownreport.h"
#include "rows/resultcolumns.h"
#include "rows/resultrow.h"
#include "rows/runfacts.h"
#include "support/cliprocess.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <vector>

Q_DECLARE_METATYPE(QSet<QString>)

// The reports for CI: JUnit XML read back field by field with QXmlStreamReader, Markdown read
// back by GitHub's own Markdown parser (cmark-gfm, with GitHub's extensions), and both written
// by brindlewick-cli against the loopback test server.
class tst_CiReports : public QObject
{
    Q_OBJECT

private slots:
    void xmlSafe_data();
    void xmlSafe();
    void junitCasesAndFailures_data();
    void junitCasesAndFailures();
    void junitRunFacts();
    void junitHostileTexts_data();
    void junitHostileTexts();
    void junitBaselineAndPasswords();

    void markdownBrokenLinks_data();
    void markdownBrokenLinks();
    void markdownSummary();
    void markdownTextInert_data();
    void markdownTextInert();
    void markdownAddressesReadable_data();
    void markdownAddressesReadable();

    void formatNames_data();
    void formatNames();
    void cliJunit();
    void cliMarkdown();
};

namespace {

ResultRow row(const QString &address)
{
    ResultRow result;
    result.cells = RowCells(address);
    return result;
}

// A row as a check leaves it: `code` a status or "ERROR" with `reason`.
ResultRow checked(const QString &address, const QString &code, int ms = 12,
                  const QString &reason = QString())
{
    ResultRow result = row(address);
    result.checked = true;
    result.cells.set(ResultsTable::TimeColumn, QString::number(ms));
    if (code == QLatin1String(ResultsTable::kError)) {
        result.cells.set(ResultsTable::CodeColumn, code, reason);
    } else {
        result.cells.set(ResultsTable::SizeColumn, QStringLiteral("345"));
        result.cells.set(ResultsTable::CodeColumn, code);
    }
    return result;
}

// The rows of every class: 200, 301, 404, 500, 600, ERROR, not checked.
std::vector<ResultRow> everyClass()
{
    std::vector<ResultRow> rows{
        checked(QStringLiteral("http://127.0.0.1/ok"), QStringLiteral("200"), 12),
        checked(QStringLiteral("http://127.0.0.1/moved"), QStringLiteral("301"), 7),
        checked(QStringLiteral("http://localhost/missing"), QStringLiteral("404"), 1500),
        checked(QStringLiteral("http://127.0.0.1/fail"), QStringLiteral("500"), 3),
        checked(QStringLiteral("http://127.0.0.1/odd"), QStringLiteral("600"), 4),
        checked(QStringLiteral("http://127.0.0.1:9/refused"), QStringLiteral("ERROR"), 2,
                QStringLiteral("connection refused")),
        row(QStringLiteral("http://127.0.0.1/later")),
    };
    rows[1].cells.set(ResultsTable::RedirectColumn, QStringLiteral("/ok"));
    rows[2].foundOn = QStringLiteral("http://127.0.0.1/ok");
    return rows;
}

struct JunitCase
{
    QMap<QString, QString> attributes;
    bool failure = false;
    QMap<QString, QString> failureAttributes;
    QString failureText;
    bool skipped = false;
    QString skippedMessage;
    QString systemOut;
};

struct Junit
{
    QString error;                          // empty: the document is well-formed
    QMap<QString, QString> suites;          // <testsuites>' attributes
    QMap<QString, QString> suite;           // <testsuite>'s attributes
    int suiteCount = 0;
    QMap<QString, QString> properties;
    QList<JunitCase> cases;
};

QMap<QString, QString> attributesOf(const QXmlStreamReader &xml)
{
    QMap<QString, QString> map;
    const QXmlStreamAttributes attributes = xml.attributes();
    for (const QXmlStreamAttribute &attribute : attributes)
        map.insert(attribute.name().toString(), attribute.value().toString());
    return map;
}

// Reads the document as a CI server does, refusing any element it does not know.
Junit readJunit(const QByteArray &bytes)
{
    Junit junit;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("testsuites")) {
            junit.suites = attributesOf(xml);
        } else if (name == QLatin1String("testsuite")) {
            junit.suite = attributesOf(xml);
            ++junit.suiteCount;
        } else if (name == QLatin1String("properties")) {
        } else if (name == QLatin1String("property")) {
            const QMap<QString, QString> property = attributesOf(xml);
            junit.properties.insert(property.value("name"), property.value("value"));
        } else if (name == QLatin1String("testcase")) {
            junit.cases << JunitCase();
            junit.cases.last().attributes = attributesOf(xml);
        } else if (name == QLatin1String("failure") && !junit.cases.isEmpty()) {
            junit.cases.last().failure = true;
            junit.cases.last().failureAttributes = attributesOf(xml);
            junit.cases.last().failureText = xml.readElementText();
        } else if (name == QLatin1String("skipped") && !junit.cases.isEmpty()) {
            junit.cases.last().skipped = true;
            junit.cases.last().skippedMessage = attributesOf(xml).value("message");
        } else if (name == QLatin1String("system-out") && !junit.cases.isEmpty()) {
            junit.cases.last().systemOut = xml.readElementText();
        } else {
            junit.error = QStringLiteral("unexpected element ") + name;
            return junit;
        }
    }
    if (xml.hasError())
        junit.error = xml.errorString() + QStringLiteral(" at line %1").arg(xml.lineNumber());
    return junit;
}

RunFacts factsFailingOn(const QSet<QString> &failOn)
{
    RunFacts run;
    run.failOn = failOn;
    return run;
}

// --- Markdown read as GitHub reads it ---------------------------------------------------------

// The table lines of a Markdown text (those that begin with '|').
QStringList tableLines(const QString &markdown)
{
    QStringList lines;
    const QStringList all = markdown.split(QLatin1Char('\n'));
    for (const QString &line : all) {
        if (line.startsWith(QLatin1Char('|')))
            lines << line;
    }
    return lines;
}

// The cell separators of a table line as GFM splits it: pipes not escaped by a backslash.
int separators(const QString &line)
{
    int count = 0;
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('\\'))
            ++i;
        else if (line.at(i) == QLatin1Char('|'))
            ++count;
    }
    return count;
}

struct Cell
{
    QString text;                   // every text node inside, entities read
    QStringList elements;           // the elements inside, in document order
    QStringList codeTexts;          // the texts of the <code> elements inside
};

struct Html
{
    QString error;
    QStringList elements;           // every element of the document, in order
    bool comment = false;           // cmark writes omitted raw HTML as a comment
    QList<QList<Cell>> rows;        // of every table, <th> and <td> alike
    QStringList headings;           // the texts of the <h3> elements
};

const char kNoGfm[] = "cmark-gfm is not installed: the reading by GFM is not checked";

QString gfmProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("cmark-gfm"));
}

// The HTML cmark-gfm makes of `markdown`, with the table, autolink and strikethrough extensions
// GitHub uses; null when it could not run to its end.
QByteArray gfmHtml(const QByteArray &markdown)
{
    QProcess process;
    process.start(gfmProgram(), {"-e", "table", "-e", "autolink", "-e", "strikethrough", "-e",
                                 "tagfilter"});
    if (!process.waitForStarted(10000))
        return QByteArray();
    process.write(markdown);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QByteArray();
    const QByteArray html = process.readAllStandardOutput();
    return html.isNull() ? QByteArray("") : html;
}

// cmark writes XHTML: well-formed, with only the entities XML knows.
Html readHtml(const QByteArray &html)
{
    Html read;
    QXmlStreamReader xml("<d>" + html + "</d>");
    int cellDepth = 0;
    bool inHeading = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const QString name = xml.name().toString();
        if (token == QXmlStreamReader::Comment) {
            read.comment = true;
        } else if (token == QXmlStreamReader::StartElement) {
            read.elements << name;
            if (name == QLatin1String("h3")) {
                inHeading = true;
                read.headings << QString();
            } else if (name == QLatin1String("tr")) {
                read.rows << QList<Cell>();
            } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
                if (!read.rows.isEmpty())
                    read.rows.last() << Cell();
                cellDepth = 1;
            } else if (cellDepth > 0 && !read.rows.isEmpty() && !read.rows.last().isEmpty()) {
                ++cellDepth;
                read.rows.last().last().elements << name;
                if (name == QLatin1String("code"))
                    read.rows.last().last().codeTexts << QString();
            }
        } else if (token == QXmlStreamReader::EndElement && name == QLatin1String("h3")) {
            inHeading = false;
        } else if (token == QXmlStreamReader::EndElement && cellDepth > 0) {
            --cellDepth;
        } else if (token == QXmlStreamReader::Characters && inHeading) {
            read.headings.last() += xml.text();
        } else if (token == QXmlStreamReader::Characters && cellDepth > 0
                   && !read.rows.isEmpty() && !read.rows.last().isEmpty()) {
            Cell &cell = read.rows.last().last();
            cell.text += xml.text();
            if (cellDepth == 2 && cell.elements.value(cell.elements.size() - 1)
                                      == QLatin1String("code"))
                cell.codeTexts.last() += xml.text();
        }
    }
    if (xml.hasError())
        read.error = xml.errorString();
    return read;
}

// One ERROR row whose reason is `text`, alone in a report: its cells as GFM reads them.
std::vector<ResultRow> errorRow(const QString &address, const QString &reason,
                                const QString &foundOn)
{
    std::vector<ResultRow> rows{checked(address, QStringLiteral("ERROR"), 1, reason)};
    rows[0].foundOn = foundOn;
    return rows;
}

QString withSpaces(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar lineBreak : {QChar('\r'), QChar('\n'), QChar(0x2028), QChar(0x2029)})
        text.replace(lineBreak, QLatin1Char(' '));
    return text;
}

// --- the command line ---------------------------------------------------------------------------

using Finished = ProcessFinished;

Finished runCli(const QStringList &arguments)
{
    return runProcess(QStringLiteral(CLI_EXECUTABLE), arguments);
}

// The end-to-end runs' site and list: 200, 404, 500 and a refused connection, in that order;
// `list` is empty when the list could not be written.
struct ServedList
{
    TestServer server;
    QTemporaryDir dir;
    QStringList addresses;
    QString list;

    ServedList()
    {
        server.route("/ok", TestServer::response(200, "text/html; charset=utf-8",
                                                 "<title>fine</title>"));
        server.route("/missing", TestServer::response(404, "text/html", "gone", {},
                                                      "Not Found"));
        server.route("/fail", TestServer::response(500, "text/html", "oops", {}, "Error"));
        addresses = QStringList{server.url("/ok"), server.url("/missing"), server.url("/fail"),
                                QStringLiteral("http://127.0.0.1:%1/refused").arg(closedPort())};
        const QString path = dir.filePath("list.txt");
        if (dir.isValid() && writeBytes(path, addresses.join('\n').toUtf8() + '\n'))
            list = path;
    }
};

} // namespace

void tst_CiReports::xmlSafe_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString r(QChar::ReplacementCharacter);
    QTest::newRow("plain") << "a <b> & \"c\"" << "a <b> & \"c\"";
    QTest::newRow("tab, LF, CR kept") << "a\tb\nc\rd" << "a\tb\nc\rd";
    QTest::newRow("controls") << QString::fromLatin1("a\x01" "b\x0b" "c\x1f" "d")
                              << "a" + r + "b" + r + "c" + r + "d";
    QTest::newRow("NUL") << QString(QChar(0)) + "x" << r + "x";
    const QString allowed = QString::fromUtf8("\x7f\xc2\x85");
    QTest::newRow("DEL and C1 allowed") << allowed << allowed;
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + "x" << r + "x";
    QTest::newRow("lone low surrogate") << "x" + QString(QChar(0xDC00)) << "x" + r;
    QTest::newRow("reversed pair") << QString(QChar(0xDC00)) + QChar(0xD800) << r + r;
    const QString pair = QString::fromUtf8("\xf0\x9f\x98\x80");
    QTest::newRow("pair kept") << pair << pair;
    QTest::newRow("FFFE FFFF") << QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xFFFD)
                               << r + r + r;
}

void tst_CiReports::xmlSafe()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::xmlSafe(text), expected);
}

void tst_CiReports::junitCasesAndFailures_data()
{
    QTest::addColumn<QSet<QString>>("failOn");
    QTest::addColumn<QStringList>("failing");   // the failure type of each row, "" for none
    QTest::newRow("none") << QSet<QString>() << QStringList{"", "", "", "", "", "", ""};
    QTest::newRow("default") << Cli::defaultFailOn()
                             << QStringList{"", "", "4xx", "5xx", "other", "error", ""};
    QTest::newRow("5xx,error") << QSet<QString>{"5xx", "error"}
                               << QStringList{"", "", "", "5xx", "", "error", ""};
    QTest::newRow("3xx") << QSet<QString>{"3xx"} << QStringList{"", "3xx", "", "", "", "", ""};
    QTest::newRow("every class") << QSet<QString>{"3xx", "4xx", "5xx", "other", "error"}
                                 << QStringList{"", "3xx", "4xx", "5xx", "other", "error", ""};
}

void tst_CiReports::junitCasesAndFailures()
{
    QFETCH(QSet<QString>, failOn);
    QFETCH(QStringList, failing);
    const std::vector<ResultRow> rows = everyClass();
    const Junit junit = readJunit(junitReport(rows, factsFailingOn(failOn)));
    QVERIFY2(junit.error.isEmpty(), qPrintable(junit.error));

    const int failures = int(rows.size()) - failing.count(QString());
    QCOMPARE(junit.suiteCount, 1);
    for (const auto &attributes : {junit.suites, junit.suite}) {
        QCOMPARE(attributes.value("name"), QStringLiteral("brindlewick"));
        QCOMPARE(attributes.value("tests"), QStringLiteral("7"));
        QCOMPARE(attributes.value("failures"), QString::number(failures));
        QCOMPARE(attributes.value("errors"), QStringLiteral("0"));
        QCOMPARE(attributes.value("skipped"), QStringLiteral("1"));
    }

    QCOMPARE(junit.cases.size(), int(rows.size()));
    const QStringList times{"0.012", "0.007", "1.500", "0.003", "0.004", "0.002", "0.000"};
    const QStringList messages{"", "HTTP 301", "HTTP 404", "HTTP 500", "HTTP 600",
                               "ERROR: connection refused", ""};
    for (int i = 0; i < junit.cases.size(); ++i) {
        const JunitCase &testCase = junit.cases.at(i);
        const QString address = rows[size_t(i)].cells.text(ResultsTable::UrlColumn);
        QCOMPARE(testCase.attributes.value("name"), address);
        QCOMPARE(testCase.attributes.value("classname"),
                 i == 2 ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"));
        QCOMPARE(testCase.attributes.value("time"), times.at(i));
        QCOMPARE(testCase.skipped, i == 6);
        QCOMPARE(testCase.skippedMessage, i == 6 ? QStringLiteral("not checked") : QString());
        QCOMPARE(testCase.failure, !failing.at(i).isEmpty());
        if (!testCase.failure)
            continue;
        QCOMPARE(testCase.failureAttributes.value("type"), failing.at(i));
        QCOMPARE(testCase.failureAttributes.value("message"), messages.at(i));
        // What a reader looks at next: where a redirect goes, where the link stands.
        if (i == 1)
            QCOMPARE(testCase.failureText, QStringLiteral("Redirect target: /ok"));
        else if (i == 2)
            QCOMPARE(testCase.failureText, QStringLiteral("Found on: http://127.0.0.1/ok"));
        else
            QCOMPARE(testCase.failureText, QString());
    }
}

void tst_CiReports::junitRunFacts()
{
    const std::vector<ResultRow> rows = everyClass();
    RunFacts run = factsFailingOn(Cli::defaultFailOn());
    Junit junit = readJunit(junitReport(rows, run));
    QVERIFY2(junit.error.isEmpty(), qPrintable(junit.error));
    QVERIFY(!junit.suite.contains("time"));
    QVERIFY(!junit.suite.contains("timestamp"));
    QVERIFY(junit.properties.isEmpty());

    run.subject = QStringLiteral("urls.txt");
    run.finished = QDateTime(QDate(2026, 12, 31), QTime(23, 0, 2, 500), Qt::UTC);
    run.elapsedMs = 2500;
    run.interrupted = true;
    junit = readJunit(junitReport(rows, run));
    QVERIFY2(junit.error.isEmpty(), qPrintable(junit.error));
    QCOMPARE(junit.suite.value("time"), QStringLiteral("2.500"));
    QCOMPARE(junit.suites.value("time"), QStringLiteral("2.500"));
    // When the suite began, as JUnit has it.
    QCOMPARE(junit.suite.value("timestamp"), QStringLiteral("2026-12-31T23:00:00Z"));
    QCOMPARE(junit.properties.value("subject"), QStringLiteral("urls.txt"));
    QCOMPARE(junit.properties.value("interrupted"), QStringLiteral("true"));
    QCOMPARE(junit.cases.value(6).skippedMessage, QStringLiteral("not checked: interrupted"));

    // A row without a host is of the run's subject.
    junit = readJunit(junitReport({checked(QStringLiteral("not an address"), "404")}, run));
    QCOMPARE(junit.cases.value(0).attributes.value("classname"), QStringLiteral("urls.txt"));
}

void tst_CiReports::junitHostileTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << "<script>alert(1)</script>";
    QTest::newRow("quotes") << "\"><img onerror='x'> &amp;";
    QTest::newRow("CDATA end") << "]]> <![CDATA[ x ]]>";
    QTest::newRow("controls") << QString::fromLatin1("a\x01\x02\x08\x0b\x0c\x1b" "b");
    QTest::newRow("NUL") << QString(QChar(0)) + "x";
    QTest::newRow("white space") << "a\tb\nc\rd\r\ne";
    QTest::newRow("surrogates") << QString(QChar(0xD800)) + "x" + QChar(0xDFFF)
                                       + QString::fromUtf8("\xf0\x9f\x98\x80");
    QTest::newRow("non-characters") << QString(QChar(0xFFFE)) + QChar(0xFFFF);
    QTest::newRow("formula") << "=HYPERLINK(\"http://x\",\"y\")";
}

// A hostile text in every place a row's text goes (address, reason, found-on, redirect,
// subject, baseline) still gives a document that parses, and reads back as the text with only
// the characters XML cannot hold replaced.
void tst_CiReports::junitHostileTexts()
{
    QFETCH(QString, text);
    const QString address = QStringLiteral("http://127.0.0.1/") + text;
    std::vector<ResultRow> rows{checked(address, QStringLiteral("ERROR"), 1, text),
                                checked(text, QStringLiteral("302"), 1)};
    rows[0].foundOn = text;
    rows[0].baseline = text;
    rows[1].cells.set(ResultsTable::RedirectColumn, text);
    RunFacts run = factsFailingOn({"error", "3xx"});
    run.subject = text;
    const Junit junit = readJunit(junitReport(rows, run));
    QVERIFY2(junit.error.isEmpty(), qPrintable(junit.error));
    const QString safe = ::xmlSafe(text);
    QCOMPARE(junit.cases.size(), 2);
    QCOMPARE(junit.cases[0].attributes.value("name"), ::xmlSafe(address));
    QCOMPARE(junit.cases[0].failureAttributes.value("message"), "ERROR: " + safe);
    // Text content: a parser reads CR LF and a lone CR as LF.
    QString lines = safe;
    lines.replace("\r\n", "\n").replace('\r', '\n');
    QCOMPARE(junit.cases[0].failureText, "Found on: " + lines);
    QCOMPARE(junit.cases[0].systemOut, "baseline: " + lines);
    QCOMPARE(junit.cases[1].attributes.value("name"), safe);
    QCOMPARE(junit.cases[1].failureText, "Redirect target: " + lines);
    QCOMPARE(junit.properties.value("subject"), safe);
}

void tst_CiReports::junitBaselineAndPasswords()
{
    std::vector<ResultRow> rows{
        checked(QStringLiteral("http://user:secret@127.0.0.1/a"), "404"),
        checked(QStringLiteral("http://127.0.0.1/b"), "200"),
        checked(QStringLiteral("http://127.0.0.1/c"), "200"),
    };
    rows[0].baseline = QStringLiteral("new");
    rows[1].baseline = QStringLiteral("same");
    rows[0].foundOn = QStringLiteral("http://user:secret@127.0.0.1/");
    RunFacts run = factsFailingOn(Cli::defaultFailOn());
    run.subject = QStringLiteral("http://user:secret@127.0.0.1/sitemap.xml");
    const QByteArray bytes = junitReport(rows, run);
    QVERIFY(!bytes.contains("secret"));
    const Junit junit = readJunit(bytes);
    QVERIFY2(junit.error.isEmpty(), qPrintable(junit.error));
    QCOMPARE(junit.cases[0].attributes.value("name"), QStringLiteral("http://user@127.0.0.1/a"));
    QCOMPARE(junit.cases[0].systemOut, QStringLiteral("baseline: new"));
    QCOMPARE(junit.cases[1].systemOut, QStringLiteral("baseline: same"));
    QCOMPARE(junit.cases[2].systemOut, QString());
}

void tst_CiReports::markdownBrokenLinks_data()
{
    QTest::addColumn<int>("broken");
    QTest::addColumn<int>("listed");
    QTest::addColumn<QString>("more");          // the line after the table; empty: none
    QTest::newRow("none") << 0 << 0 << QString();
    QTest::newRow("one") << 1 << 1 << QString();
    QTest::newRow("100") << 100 << 100 << QString();
    QTest::newRow("101") << 101 << 100 << "and 1 more";
    QTest::newRow("250") << 250 << 100 << "and 150 more";
}

void tst_CiReports::markdownBrokenLinks()
{
    QFETCH(int, broken);
    QFETCH(int, listed);
    QFETCH(QString, more);
    // Broken rows of each class among fine ones, which the table leaves out.
    const QStringList codes{"404", "500", "ERROR"};
    std::vector<ResultRow> rows;
    for (int i = 0; i < broken; ++i) {
        rows.push_back(checked(QStringLiteral("http://127.0.0.1/ok%1").arg(i), "200"));
        rows.push_back(checked(QStringLiteral("http://127.0.0.1/broken%1").arg(i),
                               codes.at(i % 3), 1, QStringLiteral("timed out")));
        rows.push_back(checked(QStringLiteral("http://127.0.0.1/moved%1").arg(i), "301"));
    }
    rows.push_back(row(QStringLiteral("http://127.0.0.1/not-checked")));
    const QString markdown = QString::fromUtf8(markdownReport(rows, RunFacts()));

    const QStringList lines = markdown.split('\n');
    QCOMPARE(lines.contains("No broken links."), broken == 0);
    QCOMPARE(lines.contains(QStringLiteral("#### Broken links (%1)").arg(broken)), broken > 0);
    const int tableAt = lines.indexOf("| Address | Status | Reason | Found on |");
    QCOMPARE(tableAt >= 0, broken > 0);
    int listedRows = 0;
    for (int i = tableAt + 2; tableAt >= 0 && lines.value(i).startsWith('|'); ++i) {
        QCOMPARE(separators(lines.at(i)), 5);
        const QString expected = QStringLiteral("| <http://127.0.0.1/broken%1> | %2 | %3 |  |")
                                     .arg(listedRows)
                                     .arg(codes.at(listedRows % 3))
                                     .arg(listedRows % 3 == 2 ? "timed out" : "");
        QCOMPARE(lines.at(i), expected);
        ++listedRows;
    }
    QCOMPARE(listedRows, listed);
    QCOMPARE(lines.filter(QRegularExpression("^and \\d+ more$")),
             more.isEmpty() ? QStringList() : QStringList{more});

    if (gfmProgram().isEmpty())
        QSKIP(kNoGfm);
    const QByteArray rendered = gfmHtml(markdown.toUtf8());
    QVERIFY(!rendered.isNull());
    const Html html = readHtml(rendered);
    QVERIFY2(html.error.isEmpty(), qPrintable(html.error));
    // The summary's header and counts, then the broken links' header and rows.
    QCOMPARE(html.rows.size(), 2 + (broken > 0 ? 1 + listed : 0));
    for (int i = 2; i < html.rows.size(); ++i)
        QCOMPARE(html.rows.at(i).size(), 4);
}

void tst_CiReports::markdownSummary()
{
    std::vector<ResultRow> rows = everyClass();
    rows.push_back(checked(QStringLiteral("http://127.0.0.1/b"), "200"));
    rows.push_back(checked(QStringLiteral("http://127.0.0.1/c"), "200"));
    for (size_t i = rows.size() - 3; i < rows.size(); ++i) {
        PageMetadata metadata;
        metadata.titles << QStringLiteral("Same");
        metadata.h1s << QStringLiteral("h1 %1").arg(i);
        if (i + 1 == rows.size())
            metadata.h1s << QStringLiteral("second h1");
        rows[i].cells.setMetadata(metadata);
    }
    RunFacts run;
    run.subject = QStringLiteral("urls_1.txt");
    run.elapsedMs = 3456;
    const auto countsOf = [](const QString &markdown) {
        const QStringList table = tableLines(markdown);
        QMap<QString, QString> counts;
        if (table.size() < 3)
            return counts;
        const QStringList names = table.at(0).mid(2, table.at(0).size() - 4).split(" | ");
        const QStringList values = table.at(2).mid(2, table.at(2).size() - 4).split(" | ");
        for (int i = 0; i < names.size(); ++i)
            counts.insert(names.at(i), values.value(i));
        return counts;
    };
    QString markdown = QString::fromUtf8(markdownReport(rows, run));
    QVERIFY2(markdown.startsWith("### Brindlewick: urls\\_1.txt\n\nChecked 8 of 9 in 3.5 s.\n"),
             qPrintable(markdown));
    QMap<QString, QString> counts = countsOf(markdown);
    const QMap<QString, QString> expected{
        {"2xx", "3"}, {"3xx", "1"}, {"4xx", "1"}, {"5xx", "1"}, {"other", "1"}, {"ERROR", "1"},
        {"duplicate titles", "3"}, {"duplicate h1", "0"}, {"duplicate descriptions", "0"},
        {"MORE THAN ONE!", "1"}};
    QCOMPARE(counts, expected);
    QVERIFY(!markdown.contains("saved run"));

    // "other" only when there is one, as in the command line's summary; the baseline's marks
    // when the rows carry them.
    rows.erase(rows.begin() + 4);
    const QStringList marks{"new", "same", "changed", "fixed", "same", "same", "new", "same"};
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].baseline = marks.at(int(i));
    run.interrupted = true;
    run.elapsedMs = -1;
    markdown = QString::fromUtf8(markdownReport(rows, run));
    QVERIFY2(markdown.contains("\n\nInterrupted: checked 7 of 8.\n"), qPrintable(markdown));
    counts = countsOf(markdown);
    QVERIFY(!counts.contains("other"));
    QCOMPARE(counts.value("2xx"), QStringLiteral("3"));
    QVERIFY2(markdown.contains("\nAgainst the saved run: 2 new, 1 changed, 1 fixed, 4 same.\n"),
             qPrintable(markdown));
}

void tst_CiReports::markdownTextInert_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("pipe") << "a | b || c";
    QTest::newRow("bold") << "*bold* **strong**";
    QTest::newRow("underscores") << "_x_ __y__ snake_case_name";
    QTest::newRow("code") << "`code` ``two``";
    QTest::newRow("link") << "[a](http://x)";
    QTest::newRow("image") << "![i](http://x/i.png)";
    QTest::newRow("reference image") << "![i][1]\n\n[1]: http://x/i.png";
    QTest::newRow("html") << "<b>bold</b> <img src=x onerror=alert(1)> <script>x</script>";
    QTest::newRow("autolink bracket") << "<http://x/>";
    QTest::newRow("mention") << "@everyone and @org/team, mail@example.com";
    QTest::newRow("issue") << "#1 fixes org/repo#2";
    QTest::newRow("heading") << "# Heading";
    QTest::newRow("strike") << "~~gone~~ ~x~";
    QTest::newRow("entities") << "&lt;b&gt; &amp; &#64; &copy;";
    QTest::newRow("emoji") << ":smile: :+1: 12:30";
    QTest::newRow("math") << "$x^2$ $$y$$";
    QTest::newRow("backslashes") << "\\ \\| \\\\| \\* end\\";
    QTest::newRow("CR LF") << "one\r\ntwo\nthree\rfour";
    QTest::newRow("line separators") << QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c";
    QTest::newRow("table row") << "| x | y |\n|---|---|";
    QTest::newRow("code span with pipe") << "`a|b` @`x`";
    QTest::newRow("www") << "www.example.com/_x_ and WWW.example.com/*y*";
    QTest::newRow("email") << "mail@example.com, a@_b";
}

// A hostile text as the run's subject, and the reason and the page of a broken link: the
// heading stays one line, every table line keeps its cells, and GFM reads the heading and the
// cells back as the text (line breaks as spaces), with no markup but the code spans that keep
// a mention, a reference or an emoji code from being linked.
void tst_CiReports::markdownTextInert()
{
    QFETCH(QString, text);
    RunFacts run;
    run.subject = text;
    const QString markdown = QString::fromUtf8(markdownReport(
        errorRow(QStringLiteral("no address ") + text, text, text), run));
    const QStringList table = tableLines(markdown);
    QCOMPARE(table.size(), 3 + 3);                  // the counts; the header, ruler, row
    for (int i = 3; i < table.size(); ++i)
        QCOMPARE(separators(table.at(i)), 5);
    QVERIFY(!markdown.contains('\r'));
    QCOMPARE(markdown.count('\n'), 13);             // heading, blank, checked, blank, counts,
                                                    // blank, broken links, blank, table
    if (gfmProgram().isEmpty())
        QSKIP(kNoGfm);
    const QByteArray rendered = gfmHtml(markdown.toUtf8());
    QVERIFY(!rendered.isNull());
    const Html html = readHtml(rendered);
    QVERIFY2(html.error.isEmpty(), qPrintable(html.error));
    QVERIFY(!html.comment);                         // no raw HTML, which cmark would omit
    QCOMPARE(html.rows.size(), 4);
    const QList<Cell> cells = html.rows.at(3);
    QCOMPARE(cells.size(), 4);
    const QString expected = withSpaces(text);
    QCOMPARE(cells.at(0).text, "no address " + expected);
    QCOMPARE(cells.at(1).text, QStringLiteral("ERROR"));
    QCOMPARE(cells.at(2).text, expected);
    QCOMPARE(cells.at(3).text, expected);
    QCOMPARE(html.headings, QStringList{"Brindlewick: " + expected});
    for (const Cell &cell : cells) {
        // Autolinks of an address in the text are fine: they embed nothing and ping no one.
        for (const QString &element : cell.elements)
            QVERIFY2(element == "code" || element == "a", qPrintable(element));
        for (const QString &code : cell.codeTexts)
            QVERIFY2(code == "@" || code == "#" || code == ":", qPrintable(code));
    }
    // Nothing the mention, issue and emoji filters read: each stands in a code span.
    for (const QString &element : html.elements)
        QVERIFY2(element != "img" && element != "em" && element != "strong" && element != "del"
                     && element != "h1" && element != "script" && element != "b",
                 qPrintable(element));
    const QString outsideCode =
        QString::fromUtf8(rendered).remove(QRegularExpression("<code>.</code>"));
    QVERIFY(!outsideCode.contains(QRegularExpression("(^|\\W)@[A-Za-z0-9]")));
    QVERIFY(!outsideCode.contains(QRegularExpression("#\\d")));
    QVERIFY(!outsideCode.contains(QRegularExpression(":[A-Za-z0-9_+-]+:")));
}

void tst_CiReports::markdownAddressesReadable_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("written");        // as the cell holds it
    QTest::newRow("plain") << "https://example.com/a_b/c*d?x=1&y=2#top"
                           << "<https://example.com/a_b/c*d?x=1&y=2#top>";
    QTest::newRow("mention and issue in the path") << "http://127.0.0.1/@everyone/#1"
                                                   << "<http://127.0.0.1/@everyone/#1>";
    QTest::newRow("image syntax") << "http://127.0.0.1/![i](http://x/i.png)"
                                  << "<http://127.0.0.1/![i](http://x/i.png)>";
    QTest::newRow("pipe") << "http://127.0.0.1/a|b" << "<http://127.0.0.1/a\\|b>";
    QTest::newRow("upper-case scheme") << "HTTPS://127.0.0.1/_x_" << "<HTTPS://127.0.0.1/_x_>";
    QTest::newRow("space ends it") << "http://127.0.0.1/a b_c" << "<http://127.0.0.1/a> b\\_c";
    QTest::newRow("angle bracket ends it") << "http://127.0.0.1/<b>"
                                           << "<http://127.0.0.1/>\\<b\\>";
    QTest::newRow("backslash ends it") << "http://127.0.0.1/a\\|b"
                                       << "<http://127.0.0.1/a>\\\\\\|b";
    QTest::newRow("in a text") << "see [x](http://127.0.0.1/i.png), then"
                               << "see \\[x\\](<http://127.0.0.1/i.png),> then";
    QTest::newRow("ftp") << "ftp://127.0.0.1/a_b" << "<ftp://127.0.0.1/a_b>";
    QTest::newRow("www") << "www.example.com/a_b" << "www\\.example.com/a\\_b";
    QTest::newRow("no scheme") << "example.com/*x*" << "example.com/\\*x\\*";
}

// An address stays readable (an autolink, read literally) and GFM reads it back.
void tst_CiReports::markdownAddressesReadable()
{
    QFETCH(QString, address);
    QFETCH(QString, written);
    QCOMPARE(markdownText(address), written);
    const QString markdown = QString::fromUtf8(
        markdownReport(errorRow(address, QString(), address), RunFacts()));
    const QStringList table = tableLines(markdown);
    QCOMPARE(table.value(5), "| " + written + " | ERROR | no complete answer | " + written + " |");
    if (gfmProgram().isEmpty())
        QSKIP(kNoGfm);
    const QByteArray rendered = gfmHtml(markdown.toUtf8());
    QVERIFY(!rendered.isNull());
    const Html html = readHtml(rendered);
    QVERIFY2(html.error.isEmpty(), qPrintable(html.error));
    QCOMPARE(html.rows.size(), 4);
    QCOMPARE(html.rows[3].size(), 4);
    QCOMPARE(html.rows[3][0].text, address);
    QCOMPARE(html.rows[3][3].text, address);
    for (const QString &element : html.rows[3][0].elements)
        QVERIFY2(element == "code" || element == "a", qPrintable(element));
}

void tst_CiReports::formatNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");            // -1: refused
    QTest::newRow("junit") << "junit" << int(Cli::Format::Junit);
    QTest::newRow("markdown") << "markdown" << int(Cli::Format::Markdown);
    QTest::newRow("jsonl kept") << "jsonl" << int(Cli::Format::Jsonl);
    QTest::newRow("xml") << "xml" << -1;
    QTest::newRow("md") << "md" << -1;
}

void tst_CiReports::formatNames()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    const Cli::ParsedCommandLine parsed =
        Cli::parseCommandLine({"brindlewick-cli", "check", "--format", name, "list.txt"});
    if (format < 0) {
        QCOMPARE(parsed.outcome, Cli::ParsedCommandLine::UsageError);
        QCOMPARE(parsed.text, "unknown format '" + name + "': tsv, csv, jsonl, junit, markdown or html");
        return;
    }
    QCOMPARE(parsed.outcome, Cli::ParsedCommandLine::Run);
    QCOMPARE(int(parsed.options.format), format);
    const Cli::ParsedCommandLine help = Cli::parseCommandLine({"brindlewick-cli", "--help"});
    QVERIFY(help.text.contains(name));
}

void tst_CiReports::cliJunit()
{
    ServedList served;
    const QString &list = served.list;
    const QStringList &addresses = served.addresses;
    QVERIFY(!list.isEmpty());
    const QString report = served.dir.filePath("report.xml");
    const Finished run = runCli({"check", list, "--format", "junit", "--fail-on", "4xx,error",
                                 "-q", "-o", report});
    QCOMPARE(run.exitCode, 1);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const Junit junit = readJunit(bytes);
    QVERIFY2(junit.error.isEmpty(), qPrintable(junit.error));
    QCOMPARE(junit.suite.value("tests"), QStringLiteral("4"));
    QCOMPARE(junit.suite.value("failures"), QStringLiteral("2"));
    QCOMPARE(junit.suite.value("skipped"), QStringLiteral("0"));
    QVERIFY(junit.suite.value("time").contains(QRegularExpression("^\\d+\\.\\d{3}$")));
    QVERIFY(QDateTime::fromString(junit.suite.value("timestamp"), Qt::ISODate).isValid());
    QCOMPARE(junit.properties.value("subject"), list);
    QCOMPARE(junit.cases.size(), 4);
    const QStringList types{"", "4xx", "", "error"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(junit.cases[i].attributes.value("name"), addresses.at(i));
        QCOMPARE(junit.cases[i].attributes.value("classname"), QStringLiteral("127.0.0.1"));
        QCOMPARE(junit.cases[i].failureAttributes.value("type"), types.at(i));
    }
    QCOMPARE(junit.cases[1].failureAttributes.value("message"), QStringLiteral("HTTP 404"));
    QCOMPARE(junit.cases[3].failureAttributes.value("message"),
             QStringLiteral("ERROR: connection refused"));
    QCOMPARE(served.server.requestCount(), 3);
}

void tst_CiReports::cliMarkdown()
{
    ServedList served;
    const QStringList &addresses = served.addresses;
    QVERIFY(!served.list.isEmpty());
    const Finished run = runCli({"check", served.list, "--format", "markdown", "-qq"});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QByteArray());
    const QString markdown = QString::fromUtf8(run.out);
    QVERIFY2(markdown.contains(QRegularExpression("\n\nChecked 4 of 4 in \\d+\\.\\d s\\.\n")),
             qPrintable(markdown));
    const QStringList table = tableLines(markdown);
    QCOMPARE(table.size(), 3 + 2 + 3);
    QCOMPARE(table.at(2), QStringLiteral("| 1 | 0 | 1 | 1 | 1 | 0 | 0 | 0 | 0 |"));
    QCOMPARE(table.at(5), "| <" + addresses.at(1) + "> | 404 |  |  |");
    QCOMPARE(table.at(6), "| <" + addresses.at(2) + "> | 500 |  |  |");
    QCOMPARE(table.at(7), "| <" + addresses.at(3) + "> | ERROR | connection refused |  |");
}

QTEST_GUILESS_MAIN(tst_CiReports)
#include "tst_cireports.moc"
