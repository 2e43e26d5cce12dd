/*
 * Checks a command-line link checker at two levels: functions called in-process, and the built
 * executable started as a child process. The in-process cases compare a result with literal text
 * or with what the window's own widgets hold. The process cases set up a local server with known
 * answers, feed in a list, sitemap or start page, and then compare exit status, output rows, error
 * text and often the server's log of requests. Small helpers at the top build pages and rows and
 * turn output into columns, and times are masked or matched loosely because they differ between
 * runs. The cases share no server or folder, so they can run singly and in any order once the
 * executable has been found.
 */
#include "cli/checker.h"
#include "cli/crawler.h"
#include "jobs/crawljob.h"
#include "cli/formats.h"
#include "cli/options.h"
#include "cli/outcome.h"
#include "formats/csv.h"
#include "formats/jsonl.h"
#include "grabber/grabber.h"
#include "mainwindow/mainwindow.h"
#include "results/metadatacells.h"
#include "results/resultstable.h"
#include "rows/rowcells.h"
#include "formats/tabseparated.h"
#include "results/tableexport.h"
#include "support/hostilereplies.h"
#include "support/listsupport.h"
#include "support/sitemapdocuments.h"
#include "support/sites.h"
#include "support/stagingcredentials.h"
#include "support/cliprocess.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <csignal>
#include <atomic>
#include <memory>

#include <sys/types.h>



// QTest::addColumn and QFETCH carry values through QVariant, which accepts a type only once it is
// declared to the meta-type system. Without these lines the tables with such columns do not
// compile. A new column type that is a plain struct needs its own line here; Qt's own lists of
// known types do not.
Q_DECLARE_METATYPE(Cli::Options)
Q_DECLARE_METATYPE(ResultRow)
Q_DECLARE_METATYPE(std::vector<ResultRow>)
Q_DECLARE_METATYPE(PageMetadata)
Q_DECLARE_METATYPE(TestServer::Reply)

// brindlewick-cli: its plain functions (cells, renderings, options, exit status), then the real
// executable through QProcess against the loopback test server, its output compared with what
// a real main window saves for the same list.
class tst_Cli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // QtTest pairs a slot with the slot of the same name plus _data: the _data slot fills a table,
    // then the test slot runs once for each table row. Renaming one of the two without the other
    // breaks the pair, and QFETCH then finds no data to read.
    void rowCellsFollowWriteMetadata_data();
    void rowCellsFollowWriteMetadata();
    void rowsRenderAsTable();
    void csvField_data();
    void csvField();
    void csvText();
    void jsonString_data();
    void jsonString();
    void jsonLine_data();
    void jsonLine();
    // A line read back and written again is the same line: nothing jsonl tells is lost.
    void jsonLineReadsBack_data() { jsonLine_data(); }
    void jsonLineReadsBack();
    void jsonLineRefused_data();
    void jsonLineRefused();
    void duplicateFlags_data();
    void duplicateFlags();
    void parseCommandLine_data();
    void parseCommandLine();
    void usageErrors_data();
    void usageErrors();
    void exitStatus_data();
    void exitStatus();
    void summaryWithoutPassword();

    void tsvAsWindowSavesIt_data();
    void tsvAsWindowSavesIt();
    void csvQuoting();
    void jsonlFieldsAndDuplicates();
    void jsonlSlowFlag();
    void noMetadata();
    void sitemapIndexFollowed_data();
    void sitemapIndexFollowed();
    void sitemapNotReadable_data();
    void sitemapNotReadable();
    void sitemapRedirectsRobotsGzip_data();
    void sitemapRedirectsRobotsGzip();
    void crawl_data();
    void crawl();
    void crawlLinksSite_data();
    void crawlLinksSite();
    void exitCodes_data();
    void exitCodes();
    void outputNotWritable();
    void interruptWritesFinishedRows_data();
    void interruptWritesFinishedRows();
    void secondSignalExitsAtOnce();
    void standardInput_data();
    void standardInput();
    void timeLimits_data();
    void timeLimits();
    void userAgent();
    void noPasswordInStandardError();
    void credentialsToInputHosts_data();
    void credentialsToInputHosts();
    void credentialOptionsRead();
    void credentialOptionsRefused_data();
    void credentialOptionsRefused();
    void insecure_data();
    void insecure();
    void noWidgetNeeded();
    void progressOnlyOnTerminal();
    void helpAndVersion();
    void retriesAndPerHost();
    void crawlDelayKeptForChecks();

    void crawlOptions_data();
    void crawlOptions();
    void crawlerBounds_data();
    void crawlerBounds();
    void sameCrawlBothFaces_data();
    void sameCrawlBothFaces();
    void followRedirects();
    void crawlListsWhereChainsEnd();
};

namespace {

const char kLineA[] = "http://a.example/";

using Finished = ProcessFinished;

// Runs the executable to its end with `input` on its standard input.
Finished runCli(const QStringList &arguments, const QByteArray &input = QByteArray(),
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    // CLI_EXECUTABLE has to expand to a string literal, because QStringLiteral builds its data at
    // compile time. The environment is passed on whole, so a caller that wants one variable
    // changed starts from systemEnvironment() and edits that copy.
    return runProcess(QStringLiteral(CLI_EXECUTABLE), arguments, input, environment);
}

// Joins with line feeds and adds one at the end, so even an empty list gives a file with one blank
// line. A case that needs a really empty file, or a last line without its end, writes the bytes
// itself. The result says whether the write worked and belongs in a QVERIFY.
bool writeList(const QString &path, const QStringList &lines)
{
    return writeBytes(path, lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}

// Head and body go in unescaped, so that a case can supply any tags it likes, including repeated
// or empty ones.
QByteArray html(const QByteArray &head, const QByteArray &body = QByteArray())
{
    return "<!DOCTYPE html><html><head>" + head + "</head><body>" + body + "</body></html>";
}

// The default type names its charset, and the rows for such pages are expected to show UTF-8 as
// their encoding. Passing plain text/html leaves the charset out, as the error pages here do.
TestServer::Reply page(const QByteArray &head, const QByteArray &body = QByteArray(),
                       const QByteArray &type = "text/html; charset=utf-8", int status = 200)
{
    return TestServer::answer(TestServer::response(status, type, html(head, body)));
}

// An address on 127.0.0.1 that refuses connections: a port that was just free.
QString refusedAddress()
{
    return QStringLiteral("http://127.0.0.1:%1/refused").arg(closedPort());
}

// The rows of a tab-separated file with column 1 replaced by "T": the time differs from run to
// run, and a loopback answer may come in under a millisecond (no time cell).
QList<QByteArray> withoutTimes(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        QList<QByteArray> fields = lines[i].split('\t');
        // The empty piece after the last line feed splits into a single field and is left alone. A
        // row "u, 12, 345" and a row "u, no time, 345" (fields parted by tabs) both become "u, T,
        // 345", so a missing time does not count as a difference either.
        if (fields.size() > 1)
            fields[1] = "T";
        lines[i] = fields.join('\t');
    }
    return lines;
}

// Reads one JSON object from each non-empty line. A line that does not parse is reported as a
// warning and still adds an empty object, so the number of rows stays that of the lines and the
// caller's comparison of values is what fails.
QList<QJsonObject> jsonRows(const QByteArray &text)
{
    QList<QJsonObject> rows;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &line : lines) {
        // The text ends in a line feed, so split() leaves an empty last piece that is no row.
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            qWarning("not a JSON object: %s", line.constData());
        rows << document.object();
    }
    return rows;
}

// Turns one key of every row into text so that a whole column can be compared at once. A JSON null
// becomes "(null)", while a key that is absent gives an empty string, so the two stay
// distinguishable. Numbers go through QString::number with its six significant digits: 404 gives
// "404", but 1234567 would give "1.23457e+06", so large numbers have to be read from the object
// itself.
QStringList jsonColumn(const QList<QJsonObject> &rows, const QString &name)
{
    QStringList values;
    for (const QJsonObject &row : rows) {
        const QJsonValue value = row.value(name);
        values << (value.isNull() ? QStringLiteral("(null)")
                   : value.isDouble() ? QString::number(value.toDouble())
                   : value.isBool() ? (value.toBool() ? QStringLiteral("true")
                                                      : QStringLiteral("false"))
                                    : value.toString());
    }
    return values;
}

// Method and path must both match exactly, which lets a case tell the HEAD for a page from the GET
// for the same page.
int requestsFor(const TestServer &server, const QByteArray &method, const QByteArray &path)
{
    int count = 0;
    const QList<TestServer::Request> requests = server.requests();
    for (const TestServer::Request &request : requests)
        count += request.method == method && request.path == path ? 1 : 0;
    return count;
}

// For columns that hold the same text in every row: repeated(4, "200") is the status column of
// four good pages. A count of 0 gives an empty list.
QStringList repeated(int count, const QString &text)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << text;
    return list;
}

// A row before any check: it has its address and no other cell. The braces fill ResultRow by
// position, so a change to its leading members has to be followed here.
ResultRow row(const QString &address)
{
    return {RowCells(address), false, {}, QString()};
}

// A row the way the check leaves a status-200 page.
ResultRow checkedPage(const QString &address, const QString &title, const QString &h1 = QString(),
                      const QString &description = QString())
{
    ResultRow result = row(address);
    result.checked = true;
    result.cells.set(ResultsTable::TimeColumn, QStringLiteral("12"));
    result.cells.set(ResultsTable::SizeColumn, QStringLiteral("345"));
    result.cells.set(ResultsTable::CodeColumn, QStringLiteral("200"));
    PageMetadata metadata;
    // Null and empty differ here. A null text, the default for the last two parameters, means the
    // page has no such tag, while "" means the tag is there with nothing in it. checkedPage("1",
    // "") therefore records one empty title and checkedPage("1", QString()) records none.
    if (!title.isNull())
        metadata.titles << title;
    if (!h1.isNull())
        metadata.h1s << h1;
    if (!description.isNull())
        metadata.descriptions << description;
    result.cells.setMetadata(metadata);
    return result;
}

// A braced list cannot be an operand of <<, so the data tables need a named call that turns the
// list into a vector.
std::vector<ResultRow> rowsOf(std::initializer_list<ResultRow> list)
{
    return std::vector<ResultRow>(list);
}

} // namespace

// QtTest runs this once before the other slots and runs none of them if it fails, so a missing
// executable shows as one clear message with its path. Quitting on the last closed window is
// turned off because one case shows a window and destroys it; by default that asks the application
// to quit while later cases still need its event loop.
void tst_Cli::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY2(QFile::exists(QStringLiteral(CLI_EXECUTABLE)), CLI_EXECUTABLE);
}

// RowCells::setMetadata against the window's own writeMetadata() on a real table row: the same
// cells present, the same texts, the marker where the table has a red item.
void tst_Cli::rowCellsFollowWriteMetadata_data()
{
    // The lists inside PageMetadata stand in the order titles, h1s, descriptions, keywords,
    // robots, canonicals. The result columns have canonical before robots, so the braces below
    // must not be written in column order.
    QTest::addColumn<PageMetadata>("metadata");
    const QStringList none;
    QTest::newRow("no fields") << PageMetadata();
    QTest::newRow("one of each")
        << PageMetadata{{"T"}, {"H"}, {"D"}, {"K"}, {"index"}, {"http://c/"}};
    QTest::newRow("two titles, two h1")
        << PageMetadata{{"T1", "T2"}, {"H1", "H2"}, none, none, none, none};
    QTest::newRow("two equal titles") << PageMetadata{{"T", "T"}, none, none, none, none, none};
    // One tag without text is not the same as no tag: the list holds one empty string, and the
    // comparison shows whether both sides then make a cell or leave it out.
    QTest::newRow("empty title and h1") << PageMetadata{{""}, {""}, {""}, none, none, none};
    QTest::newRow("three descriptions, two keywords: the last")
        << PageMetadata{none, none, {"D1", "D2", "D3"}, {"K1", "K2"}, none, none};
    QTest::newRow("two robots, three canonicals")
        << PageMetadata{none, none, none, none, {"a", "b"}, {"x", "y", "z"}};
}

void tst_Cli::rowCellsFollowWriteMetadata()
{
    QFETCH(PageMetadata, metadata);
    QTableWidget table;
    // The columns and the row have to exist before writeMetadata() fills row 0.
    ResultsTable::setUpColumns(&table);
    table.setRowCount(1);
    writeMetadata(&table, 0, metadata);

    RowCells cells;
    cells.setMetadata(metadata);
    // Starts at the title column because the columns before it (address, time, size, encoding,
    // code, redirect) come from the answer and not from the page's metadata.
    for (int column = ResultsTable::TitleColumn; column < ResultsTable::ColumnCount; ++column) {
        const QTableWidgetItem *item = table.item(0, column);
        // Presence is compared before the text: an absent cell and an empty one look alike as
        // text, and item must not be dereferenced when there is none.
        QCOMPARE(cells.has(column), item != nullptr);
        if (!item)
            continue;
        QCOMPARE(cells.text(column), item->text());
        // The table has no flag for "more than one"; it shows it by the red text colour alone. The
        // colour is therefore what moreThanOne is compared with.
        QCOMPARE(cells.cell(column).moreThanOne,
                 item->foreground().color() == ResultsTable::red());
    }
}

// The rows' rendering is the table's, byte for byte, for a table with every kind of cell.
void tst_Cli::rowsRenderAsTable()
{
    QTableWidget table;
    ResultsTable::setUpColumns(&table);
    Sample::fill(&table);
    std::vector<RowCells> rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        RowCells cells;
        // Copies a cell only where the table has an item. A column without an item stays unset in
        // RowCells too, so the rendering is tested on absent cells as well as on empty ones.
        for (int column = 0; column < ResultsTable::ColumnCount; ++column) {
            if (const QTableWidgetItem *item = table.item(r, column))
                cells.set(column, item->text());
        }
        rows.push_back(cells);
    }
    // Compared with the table's exporter and then with a fixed text. The first shows that the two
    // renderers agree; the second would still fail if both changed in the same way. Without rows
    // the heading line is all that is left.
    QCOMPARE(Tsv::text(rows), TableExport::tabSeparated(&table));
    QCOMPARE(Tsv::text(rows), Sample::text());
    QCOMPARE(Tsv::text(std::vector<RowCells>()),
             QString::fromUtf8(Sample::kHeaderLine));
}

// A field is quoted when it holds a comma, a quote, a line feed or a carriage return, and a tab, a
// leading space or an equals sign does not cause it. Inside the quotes each quote is doubled, so a
// text that is a single quote becomes four: the pair around it and itself twice.
void tst_Cli::csvField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Home page" << "Home page";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("tab stays unquoted") << "a\tb" << "a\tb";
    QTest::newRow("comma") << "a, b" << "\"a, b\"";
    QTest::newRow("quote doubled") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
    QTest::newRow("line feed") << "a\nb" << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
    QTest::newRow("CR LF and tab") << "a\r\n\tb" << "\"a\r\n\tb\"";
    QTest::newRow("only a quote") << "\"" << "\"\"\"\"";
    QTest::newRow("leading space kept") << " x" << " x";
    QTest::newRow("formula text as it is") << "=1+1" << "=1+1";
}

void tst_Cli::csvField()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    // The leading :: is needed. Inside the class the plain name means this test slot, which hides
    // the function under test; the same holds for csvText, jsonString, jsonLine and duplicateFlags
    // below.
    QCOMPARE(::csvField(text), field);
}

void tst_Cli::csvText()
{
    std::vector<ResultRow> rows = rowsOf({checkedPage(kLineA, "A, \"quoted\"\nline"),
                                          row("http://b.example/")});
    // Only the second row gets a page it was found on, so the longer form is tested with a filled
    // and an empty last field.
    rows[1].foundOn = kLineA;
    const QString header = QStringLiteral("URL,\"Resp. Time, ms.\",Size,Encoding,HTTP Code,"
                                          "Redirect Target,<title>,<h1>,meta description,"
                                          "meta keywords,canonical,robots");
    // Twelve columns mean eleven commas: the unchecked row is its address and eleven commas. The
    // line feed inside the first title stays a bare line feed between quotes, while the lines
    // themselves end in CR LF. The time heading is quoted because it holds a comma.
    QCOMPARE(::csvText(rows, false),
             header + "\r\n"
             "http://a.example/,12,345,,200,,\"A, \"\"quoted\"\"\nline\",,,,,\r\n"
             "http://b.example/,,,,,,,,,,,\r\n");
    // The extra column adds one comma to every line, so the unchecked row has twelve before its
    // found_on address, and the first row ends in one more empty field.
    QCOMPARE(::csvText(rows, true),
             header + ",found_on\r\n"
             "http://a.example/,12,345,,200,,\"A, \"\"quoted\"\"\nline\",,,,,,\r\n"
             "http://b.example/,,,,,,,,,,,,http://a.example/\r\n");
}

void tst_Cli::jsonString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << "abc" << "\"abc\"";
    QTest::newRow("quote and backslash") << "a\"b\\c" << "\"a\\\"b\\\\c\"";
    QTest::newRow("named controls") << "\b\f\n\r\t" << "\"\\b\\f\\n\\r\\t\"";
    QTest::newRow("other controls") << QString::fromLatin1("\x01\x1f", 2) << "\"\\u0001\\u001f\"";
    // Built from a QChar because a C string would end at the NUL and leave an empty text.
    QTest::newRow("nul") << QString(QChar(0)) << "\"\\u0000\"";
    QTest::newRow("non-ASCII as it is") << QString::fromUtf8("Café ✓") << QString::fromUtf8(
                                                                            "\"Café ✓\"");
    QTest::newRow("slash unescaped") << "a/b" << "\"a/b\"";
}

void tst_Cli::jsonString()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(::jsonString(text), literal);
    // The literal is put into an array because a JSON document in Qt 5 has to be an array or an
    // object. Reading it back shows that the escapes mean the text they came from, besides looking
    // as expected.
    const QJsonDocument back = QJsonDocument::fromJson(("[" + literal + "]").toUtf8());
    QCOMPARE(back.array().at(0).toString(), text);
}

void tst_Cli::jsonLine_data()
{
    // These rows feed two tests: one renders the row and compares the line, the other reads the
    // line, renders it again and expects the same text. A case added here has to hold for both.
    QTest::addColumn<ResultRow>("row");
    QTest::addColumn<bool>("duplicateTitle");
    QTest::addColumn<bool>("foundOn");
    QTest::addColumn<int>("slowMs");
    QTest::addColumn<QString>("line");

    // Two stretches of keys that many expected lines share: redirect to robots, all null, and the
    // duplicate flags with an empty marker list. The lines are compared as text, so the order of
    // keys in these strings is part of what is tested.
    const QString nulls = QStringLiteral("\"redirect\":null,\"title\":null,\"h1\":null,"
                                         "\"h1_text\":null,\"description\":null,\"keywords\":null,"
                                         "\"canonical\":null,\"robots\":null,");
    const QString noFlags = QStringLiteral("\"duplicate_title\":false,\"duplicate_h1\":false,"
                                           "\"duplicate_description\":false,"
                                           "\"more_than_one\":[],");
    QTest::newRow("not checked")
        << row(kLineA) << false << false << 1000
        << "{\"url\":\"http://a.example/\",\"time_ms\":null,\"size\":null,\"encoding\":null,"
           "\"status\":null," + nulls + noFlags + "\"error\":null,\"timings\":null,\"slow\":false}";

    // The code cell reads ERROR, which is no number: status becomes null and the cell's reason
    // goes to the error key. Timings are kept in microseconds and written in milliseconds with
    // three decimals, so 1500 becomes 1.500 and 30000123 becomes 30000.123. The time_ms value
    // comes from the time cell, here 30001, and not from the total.
    ResultRow error = row(kLineA);
    error.checked = true;
    error.timings.nameLookupUs = 1500;
    error.timings.totalUs = 30000123;
    error.cells.set(ResultsTable::TimeColumn, "30001");
    error.cells.set(ResultsTable::CodeColumn, "ERROR", "timed out after 30 s without data");
    QTest::newRow("error with reason and timings")
        << error << false << false << 1000
        << "{\"url\":\"http://a.example/\",\"time_ms\":30001,\"size\":null,\"encoding\":null,"
           "\"status\":null," + nulls + noFlags
           + "\"error\":\"timed out after 30 s without data\",\"timings\":{\"name_lookup\":"
             "1.500,\"connect\":0.000,\"tls\":0.000,\"first_byte\":0.000,\"total\":30000.123},\"slow\":false}";

    // Two titles and two robots tags give the marker text and put both names in more_than_one, in
    // column order. The single empty h1 is written as "" and not as null. h1_text comes from its
    // own member, and duplicate_title from the flags passed in, which is why it can be true beside
    // a marker.
    ResultRow full = row("http://a.example/\t\"q\"");
    full.checked = true;
    full.foundOn = "http://a.example/";
    full.cells.set(ResultsTable::TimeColumn, "5");
    full.cells.set(ResultsTable::SizeColumn, "1024");
    full.cells.set(ResultsTable::EncodingColumn, "UTF-8");
    full.cells.set(ResultsTable::CodeColumn, "200");
    full.cells.setMetadata({{"T1", "T2"}, {""}, {"Tea & cakes"}, {"k"}, {"a", "b"}, {"/c"}});
    full.h1Text = QString::fromUtf8("\"Tea\" \u00b6");
    QTest::newRow("every field, markers, found on, escapes")
        << full << true << true << 1000
        << "{\"url\":\"http://a.example/\\t\\\"q\\\"\",\"time_ms\":5,\"size\":1024,"
           "\"encoding\":\"UTF-8\",\"status\":200,\"redirect\":null,"
           "\"title\":\"MORE THAN ONE!\",\"h1\":\"\",\"h1_text\":\"\\\"Tea\\\" \u00b6\","
           "\"description\":\"Tea & cakes\","
           "\"keywords\":\"k\",\"canonical\":\"/c\",\"robots\":\"MORE THAN ONE!\","
           "\"duplicate_title\":true,\"duplicate_h1\":false,\"duplicate_description\":false,"
           "\"more_than_one\":[\"title\",\"robots\"],\"error\":null,"
           "\"found_on\":\"http://a.example/\",\"linked_from\":[],"
           "\"timings\":{\"name_lookup\":0.000,"
           "\"connect\":0.000,\"tls\":0.000,\"first_byte\":0.000,\"total\":0.000},\"slow\":false}";

    ResultRow start = row(kLineA);
    start.cells.set(ResultsTable::CodeColumn, "301");
    // The cell is there but has no text, so the line says "" for redirect, while keys whose cells
    // are absent say null.
    start.cells.set(ResultsTable::RedirectColumn, "");
    start.checked = true;
    // Checked within the millisecond: no time cell, as in the table, but a time all the same.
    QTest::newRow("crawl start page, empty redirect cell")
        << start << false << true << 1000
        << "{\"url\":\"http://a.example/\",\"time_ms\":0,\"size\":null,\"encoding\":null,"
           "\"status\":301,\"redirect\":\"\",\"title\":null,\"h1\":null,\"h1_text\":null,"
           "\"description\":null,\"keywords\":null,\"canonical\":null,\"robots\":null,"
           + noFlags
           + "\"error\":null,\"found_on\":null,\"linked_from\":[],"
             "\"timings\":{\"name_lookup\":0.000,"
             "\"connect\":0.000,\"tls\":0.000,\"first_byte\":0.000,\"total\":0.000},\"slow\":false}";

    // The keys for missing fragments and for the sitemap appear because fragmentsChecked and
    // sitemapCompared are set; the other rows leave these members alone and their lines lack the
    // keys. An escaped fragment such as caf%C3%A9 is written as it is, not decoded. The row was
    // not checked, so its timings stay null.
    ResultRow linked = row(kLineA);
    linked.foundOn = "http://a.example/x";
    linked.linkedFrom = QStringList{"http://a.example/x", "http://a.example/y\"z"};
    linked.fragmentsChecked = true;
    linked.missingFragments = {{"http://a.example/b", "gone"}, {"http://a.example/", "caf%C3%A9"}};
    linked.sitemapCompared = true;
    linked.inSitemap = false;
    linked.linked = true;
    QTest::newRow("crawl: linked from, missing fragments, sitemap")
        << linked << false << true << 1000
        << "{\"url\":\"http://a.example/\",\"time_ms\":null,\"size\":null,\"encoding\":null,"
           "\"status\":null," + nulls + noFlags
           + "\"error\":null,\"found_on\":\"http://a.example/x\","
             "\"linked_from\":[\"http://a.example/x\",\"http://a.example/y\\\"z\"],"
             "\"missing_fragments\":[{\"target\":\"http://a.example/b\",\"fragment\":\"gone\"},"
             "{\"target\":\"http://a.example/\",\"fragment\":\"caf%C3%A9\"}],"
             "\"in_sitemap\":false,\"linked\":true,\"timings\":null,\"slow\":false}";

    // Slow: a whole answer whose request took more than --slow ms; exactly that is not slow,
    // and neither is a check without an answer however long it took.
    const auto answered = [](qint64 totalUs) {
        ResultRow r = row(kLineA);
        r.checked = true;
        r.timings.totalUs = totalUs;
        // The time cell says 1002 whatever the total is. With a threshold of 1000 and a total of
        // exactly 1,000,000 microseconds the expected flag is false, which shows that slow follows
        // the measured total and not the rounded cell.
        r.cells.set(ResultsTable::TimeColumn, "1002");
        r.cells.set(ResultsTable::CodeColumn, "200");
        return r;
    };
    // %1 takes the total in milliseconds and %2 the slow flag. The shared fragments hold no
    // percent sign, so arg() finds just these two places.
    const QString answeredLine = QStringLiteral(
        "{\"url\":\"http://a.example/\",\"time_ms\":1002,\"size\":null,\"encoding\":null,"
        "\"status\":200,") + nulls + noFlags
        + "\"error\":null,\"timings\":{\"name_lookup\":0.000,\"connect\":0.000,"
          "\"tls\":0.000,\"first_byte\":0.000,\"total\":%1},\"slow\":%2}";
    // The threshold is in milliseconds and the total in microseconds: 1000 ms is 1,000,000 us, so
    // 1,000,001 is slow and 1,000,000 is not. With a threshold of 1 ms the limit is 1000 us, which
    // puts 999 below it and 1001 above.
    QTest::newRow("one microsecond over the threshold")
        << answered(1000001) << false << false << 1000
        << answeredLine.arg("1000.001", "true");
    QTest::newRow("exactly at the threshold")
        << answered(1000000) << false << false << 1000
        << answeredLine.arg("1000.000", "false");
    QTest::newRow("under a lower threshold")
        << answered(999) << false << false << 1
        << answeredLine.arg("0.999", "false");
    QTest::newRow("over a lower threshold")
        << answered(1001) << false << false << 1
        << answeredLine.arg("1.001", "true");
    QTest::newRow("no answer is never slow")
        << error << false << false << 1
        << "{\"url\":\"http://a.example/\",\"time_ms\":30001,\"size\":null,\"encoding\":null,"
           "\"status\":null," + nulls + noFlags
           + "\"error\":\"timed out after 30 s without data\",\"timings\":{\"name_lookup\":"
             "1.500,\"connect\":0.000,\"tls\":0.000,\"first_byte\":0.000,\"total\":30000.123},"
             "\"slow\":false}";
}

void tst_Cli::jsonLine()
{
    QFETCH(ResultRow, row);
    QFETCH(bool, duplicateTitle);
    QFETCH(bool, foundOn);
    QFETCH(int, slowMs);
    QFETCH(QString, line);
    // The table has a column for the title flag alone; the other two flags keep their initial
    // values and every expected line says false for them.
    DuplicateFlags flags;
    flags.title = duplicateTitle;
    const QString rendered = ::jsonLine(row, flags, foundOn, slowMs);
    QCOMPARE(rendered, line);
    // The text comparison shows that the output equals the literal in the table. Parsing it as
    // well guards against a literal that was itself written as invalid JSON.
    QJsonParseError error;
    QJsonDocument::fromJson(rendered.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
}

void tst_Cli::jsonLineReadsBack()
{
    QFETCH(bool, duplicateTitle);
    QFETCH(bool, foundOn);
    QFETCH(int, slowMs);
    QFETCH(QString, line);
    // The row column is not fetched: this test starts from the expected line and has nothing but
    // that text to rebuild the row from.
    ResultRow read;
    QString problem;
    QVERIFY2(::readJsonLine(line.toUtf8(), &read, &problem), qPrintable(problem));
    // The title flag, whether crawl keys are written and the slow threshold are arguments of the
    // rendering and no part of a row, so the values of the first rendering have to be passed
    // again.
    DuplicateFlags flags;
    flags.title = duplicateTitle;
    QCOMPARE(::jsonLine(read, flags, foundOn, slowMs), line);
}

// Valid JSON is not enough to be a row: an array, an object without url and an object whose url is
// a number are refused too. The last case stops inside the object, as a file does when its writing
// was broken off.
void tst_Cli::jsonLineRefused_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("url\ttime");
    QTest::newRow("an array") << QByteArray("[\"http://a.example/\"]");
    QTest::newRow("no url") << QByteArray("{\"status\":200}");
    QTest::newRow("url not text") << QByteArray("{\"url\":5}");
    QTest::newRow("cut short") << QByteArray("{\"url\":\"http://a.example/\",\"status\":2");
}

void tst_Cli::jsonLineRefused()
{
    QFETCH(QByteArray, line);
    ResultRow read;
    QString problem;
    // Both halves matter to a caller: the false result, and a message to show. The contents of the
    // row after a refusal are not tested, so nothing should be built on them.
    QVERIFY(!::readJsonLine(line, &read, &problem));
    QVERIFY(!problem.isEmpty());
}

void tst_Cli::duplicateFlags_data()
{
    QTest::addColumn<std::vector<ResultRow>>("rows");
    QTest::addColumn<QString>("expected");      // per row: T, H, D or - for each flag

    // A null text, which leaves the title out, as against the "" of the case with empty texts.
    const QString null;
    QTest::newRow("shared title")
        << rowsOf({checkedPage("1", "Home"), checkedPage("2", "Home"), checkedPage("3", "Other")})
        << "T-- T-- ---";
    // Each row gets three characters, for title, h1 and description in that order. Here the titles
    // A and B differ while h1 and description agree, which gives -HD for both rows.
    QTest::newRow("shared h1 and description, titles differ")
        << rowsOf({checkedPage("1", "A", "Same", "D"), checkedPage("2", "B", "Same", "D")})
        << "-HD -HD";
    // Texts are compared within their own column: X is the title of one row and the h1 and
    // description of the other, and nothing is flagged.
    QTest::newRow("same text in different columns is no duplicate")
        << rowsOf({checkedPage("1", "X"), checkedPage("2", "Y", "X", "X")}) << "--- ---";
    QTest::newRow("empty texts are no duplicates")
        << rowsOf({checkedPage("1", "", "", ""), checkedPage("2", "", "", "")}) << "--- ---";
    QTest::newRow("markers are no duplicates")
        << rowsOf({checkedPage("1", null), checkedPage("2", null)}) << "--- ---";
    // The rows have the same address and no cells to compare, so an address listed twice does not
    // count as a duplicate by itself.
    QTest::newRow("unchecked rows") << rowsOf({row("1"), row("1")}) << "--- ---";
    QTest::newRow("case matters") << rowsOf({checkedPage("1", "home"), checkedPage("2", "Home")})
                                  << "--- ---";
}

void tst_Cli::duplicateFlags()
{
    QFETCH(std::vector<ResultRow>, rows);
    QFETCH(QString, expected);
    // The marker rows of the "markers" case: two titles each.
    for (ResultRow &r : rows) {
        // Picks the checked rows that have no title cell. Rows with an empty title do have the
        // cell, and unchecked rows are left out by the first condition. A new case with a null
        // title is therefore given a marker here as well.
        if (r.checked && !r.cells.has(ResultsTable::TitleColumn))
            r.cells.setMoreThanOne(ResultsTable::TitleColumn);
    }
    // Every row is needed at once, because a text is a duplicate only in relation to the other
    // rows. The result is one entry for each row, in row order, which is how the letters below
    // line up with the expected text.
    const std::vector<DuplicateFlags> flags = ::duplicateFlags(rows);
    QStringList seen;
    for (const DuplicateFlags &f : flags)
        seen << QString(f.title ? "T" : "-") + (f.h1 ? "H" : "-") + (f.description ? "D" : "-");
    QCOMPARE(seen.join(' '), expected);
}

void tst_Cli::parseCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Cli::Options>("expected");

    Cli::Options defaults;
    // A command line without --fail-on has to end up with the default classes, so they are part of
    // the expected values and the other cases start from a copy of them.
    defaults.failOn = Cli::defaultFailOn();
    QTest::newRow("check from standard input") << QStringList{"check"} << defaults;
    // The dash is kept as the input's text, so the options still tell "check -" from "check"
    // alone, although both read standard input.
    Cli::Options dash = defaults;
    dash.input = "-";
    QTest::newRow("check -") << QStringList{"check", "-"} << dash;

    // Options may stand before the command as well as after the list. --timeout and --max-time are
    // given in seconds and kept in milliseconds: 2.5 becomes 2500 and 60 becomes 60000. -qq counts
    // as two, and "5xx, ERROR" loses its space and its capitals on the way into the set.
    Cli::Options all = defaults;
    all.input = "list.txt";
    all.output = "out.csv";
    all.format = Cli::Format::Csv;
    all.concurrency = 16;
    all.userAgent = "Bot/1.0 (+x)";
    all.timeoutMs = 2500;
    all.maxTimeMs = 60000;
    all.metadata = false;
    all.quiet = 2;
    all.failOn = {"5xx", "error"};
    all.slowMs = 250;
    QTest::newRow("every option")
        << QStringList{"-o", "out.csv", "--format", "csv", "check", "list.txt", "--concurrency",
                       "16", "--user-agent", "Bot/1.0 (+x)", "--timeout", "2.5", "--max-time",
                       "60", "--no-metadata", "-qq", "--fail-on", "5xx, ERROR", "--slow", "250"}
        << all;

    // Quietness is counted over the whole command line, whatever mixture of -q and --quiet it
    // comes from and wherever they stand.
    Cli::Options quiet = defaults;
    quiet.input = "l";
    quiet.quiet = 2;
    QTest::newRow("-q twice, apart") << QStringList{"-q", "check", "l", "--quiet"} << quiet;

    Cli::Options crawl = defaults;
    crawl.command = Cli::Command::Crawl;
    crawl.input = "http://a.example/";
    crawl.maxPages = 50;
    crawl.format = Cli::Format::Jsonl;
    QTest::newRow("crawl")
        << QStringList{"crawl", "http://a.example/", "--max-pages", "50", "--format=jsonl"}
        << crawl;

    // --host-delay is given in milliseconds and kept so, unlike --timeout, whose value is in
    // seconds.
    Cli::Options polite = defaults;
    polite.input = "l";
    polite.perHost = 2;
    polite.hostDelayMs = 500;
    polite.retries = 3;
    QTest::newRow("politeness")
        << QStringList{"check", "l", "--per-host", "2", "--host-delay", "500", "--retries", "3"}
        << polite;

    // An empty value for --fail-on empties the set; it does not fall back to the defaults.
    Cli::Options sitemap = defaults;
    sitemap.command = Cli::Command::Sitemap;
    sitemap.input = "sitemap.xml";
    sitemap.failOn = {};
    QTest::newRow("sitemap file, nothing fails")
        << QStringList{"sitemap", "sitemap.xml", "--fail-on", ""} << sitemap;

    Cli::Options follow = defaults;
    follow.input = "l";
    follow.followRedirects = true;
    QTest::newRow("follow redirects") << QStringList{"check", "l", "--follow-redirects"}
                                      << follow;
}

void tst_Cli::parseCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(Cli::Options, expected);
    const Cli::ParsedCommandLine parsed =
        Cli::parseCommandLine(QStringList("brindlewick-cli") + arguments);
    // The text is compared before the outcome so that, when an argument is refused, the failure
    // report shows the parser's own message instead of two unequal numbers.
    QCOMPARE(parsed.text, QString());
    QCOMPARE(parsed.outcome, Cli::ParsedCommandLine::Run);
    // Options are compared member by member. A member without a line here passes unnoticed,
    // whatever its value; those for credentials and for the crawl's bounds have tests of their own
    // further down.
    const Cli::Options &o = parsed.options;
    QCOMPARE(o.command, expected.command);
    QCOMPARE(o.input, expected.input);
    QCOMPARE(o.output, expected.output);
    QCOMPARE(o.format, expected.format);
    QCOMPARE(o.concurrency, expected.concurrency);
    QCOMPARE(o.userAgent, expected.userAgent);
    QCOMPARE(o.timeoutMs, expected.timeoutMs);
    QCOMPARE(o.maxTimeMs, expected.maxTimeMs);
    QCOMPARE(o.metadata, expected.metadata);
    QCOMPARE(o.quiet, expected.quiet);
    QCOMPARE(o.maxPages, expected.maxPages);
    QCOMPARE(o.failOn, expected.failOn);
    QCOMPARE(o.followRedirects, expected.followRedirects);
    QCOMPARE(o.slowMs, expected.slowMs);
    QCOMPARE(o.perHost, expected.perHost);
    QCOMPARE(o.hostDelayMs, expected.hostDelayMs);
    QCOMPARE(o.retries, expected.retries);
}

void tst_Cli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");       // words the message holds

    QTest::newRow("no command") << QStringList() << "no command";
    QTest::newRow("unknown command") << QStringList{"walk"} << "'walk'";
    QTest::newRow("unknown option") << QStringList{"check", "--fast"} << "fast";
    QTest::newRow("missing value") << QStringList{"check", "--format"} << "format";
    QTest::newRow("two lists") << QStringList{"check", "a", "b"} << "one list";
    QTest::newRow("sitemap without input") << QStringList{"sitemap"} << "sitemap";
    QTest::newRow("crawl of no web address") << QStringList{"crawl", "example.com"} << "http";
    QTest::newRow("crawl of ftp") << QStringList{"crawl", "ftp://example.com/"} << "http";
    QTest::newRow("format") << QStringList{"check", "--format", "xml"} << "'xml'";
    // The numeric cases stand right outside the allowed range, 0 and 65 for a range of 1 to 64, so
    // that a limit off by one is noticed. Text that is no number has to give the same message as a
    // number out of range.
    QTest::newRow("concurrency 0") << QStringList{"check", "--concurrency", "0"} << "1 to 64";
    QTest::newRow("concurrency 65") << QStringList{"check", "--concurrency", "65"} << "1 to 64";
    QTest::newRow("concurrency text") << QStringList{"check", "--concurrency", "x"} << "1 to 64";
    QTest::newRow("timeout 0") << QStringList{"check", "--timeout", "0"} << "--timeout";
    QTest::newRow("timeout negative") << QStringList{"check", "--timeout", "-1"} << "--timeout";
    QTest::newRow("max-time text") << QStringList{"check", "--max-time", "soon"} << "--max-time";
    // 1e12 does read as a number; it is its size that is refused. In milliseconds it would be
    // 1e15, far more than a 32-bit integer holds.
    QTest::newRow("max-time huge") << QStringList{"check", "--max-time", "1e12"} << "--max-time";
    QTest::newRow("max-pages on check") << QStringList{"check", "--max-pages", "3"} << "crawl";
    QTest::newRow("max-pages 0")
        << QStringList{"crawl", "http://a/", "--max-pages", "0"} << "--max-pages";
    QTest::newRow("fail-on class") << QStringList{"check", "--fail-on", "4xx,2xx"} << "'2xx'";
    QTest::newRow("slow 0") << QStringList{"check", "--slow", "0"} << "--slow";
    QTest::newRow("slow in seconds") << QStringList{"check", "--slow", "1.5"} << "--slow";
    QTest::newRow("slow text") << QStringList{"check", "--slow", "soon"} << "--slow";
    // The value becomes part of a request header. A line break in it would end that header and
    // begin another, so it is refused when the command line is read.
    QTest::newRow("user agent line break")
        << QStringList{"check", "--user-agent", "a\r\nX-Evil: 1"} << "line break";
    // The crawl's own options.
    QTest::newRow("max-depth below 0")
        << QStringList{"crawl", "http://a/", "--max-depth", "-1"} << "--max-depth";
    QTest::newRow("max-depth no number")
        << QStringList{"crawl", "http://a/", "--max-depth", "deep"} << "--max-depth";
    QTest::newRow("max-depth on check") << QStringList{"check", "--max-depth", "2"} << "crawl";
    QTest::newRow("exclude not a regular expression")
        << QStringList{"crawl", "http://a/", "--exclude", "(open"} << "'(open'";
    QTest::newRow("exclude on sitemap")
        << QStringList{"sitemap", "s.xml", "--exclude", "x"} << "crawl";
    QTest::newRow("ignore-robots on check") << QStringList{"check", "--ignore-robots"} << "crawl";
    QTest::newRow("external on check") << QStringList{"check", "--external"} << "--external";
    QTest::newRow("resources on sitemap")
        << QStringList{"sitemap", "s.xml", "--resources"} << "--resources";
    QTest::newRow("check-fragments on check")
        << QStringList{"check", "--check-fragments"} << "--check-fragments";
    QTest::newRow("sitemap-compare on sitemap")
        << QStringList{"sitemap", "s.xml", "--sitemap-compare"} << "--sitemap-compare";
    // Politeness.
    QTest::newRow("per-host below 0") << QStringList{"check", "--per-host", "-1"} << "0 to 64";
    QTest::newRow("per-host 65") << QStringList{"check", "--per-host", "65"} << "0 to 64";
    QTest::newRow("host-delay text") << QStringList{"check", "--host-delay", "slow"}
                                     << "--host-delay";
    // One millisecond over the 60,000 that make a minute.
    QTest::newRow("host-delay over a minute") << QStringList{"check", "--host-delay", "60001"}
                                              << "--host-delay";
    QTest::newRow("retries 11") << QStringList{"check", "--retries", "11"} << "0 to 10";
    QTest::newRow("retries text") << QStringList{"check", "--retries", "some"} << "0 to 10";
    // --shard, merge and --baseline
    QTest::newRow("shard 0") << QStringList{"check", "--shard", "0/4"} << "K from 1 to N";
    QTest::newRow("shard above N") << QStringList{"check", "--shard", "5/4"} << "'5/4'";
    QTest::newRow("no shards") << QStringList{"check", "--shard", "0/0"} << "K from 1 to N";
    QTest::newRow("N 0") << QStringList{"check", "--shard", "1/0"} << "'1/0'";
    QTest::newRow("negative") << QStringList{"check", "--shard", "-1/4"} << "'-1/4'";
    QTest::newRow("one number") << QStringList{"check", "--shard", "2"} << "'2'";
    QTest::newRow("no K") << QStringList{"check", "--shard", "/4"} << "'/4'";
    QTest::newRow("no N") << QStringList{"check", "--shard", "1/"} << "'1/'";
    QTest::newRow("three numbers") << QStringList{"check", "--shard", "1/4/2"} << "'1/4/2'";
    QTest::newRow("fraction") << QStringList{"check", "--shard", "1.5/4"} << "'1.5/4'";
    QTest::newRow("words") << QStringList{"check", "--shard", "one/four"} << "'one/four'";
    QTest::newRow("spaces") << QStringList{"check", "--shard", " 1/4"} << "' 1/4'";
    QTest::newRow("no value") << QStringList{"check", "--shard"} << "shard";
    QTest::newRow("crawl") << QStringList{"crawl", "http://a/", "--shard", "1/4"}
                           << "check and sitemap only";
    QTest::newRow("merge") << QStringList{"merge", "a.jsonl", "--shard", "1/4"}
                           << "check and sitemap only";
    QTest::newRow("merge of nothing") << QStringList{"merge"} << "one or more jsonl parts";
    QTest::newRow("fail-on-new alone") << QStringList{"check", "--fail-on-new"}
                                       << "--fail-on-new needs --baseline";
    QTest::newRow("fail-on-new in a merge")
        << QStringList{"merge", "a.jsonl", "--fail-on-new"} << "needs --baseline";
    QTest::newRow("baseline empty") << QStringList{"check", "--baseline", ""} << "--baseline";
}

void tst_Cli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    const Cli::ParsedCommandLine parsed =
        Cli::parseCommandLine(QStringList("brindlewick-cli") + arguments);
    QCOMPARE(parsed.outcome, Cli::ParsedCommandLine::UsageError);
    QVERIFY2(parsed.text.contains(problem), qPrintable(parsed.text));
    // The message is kept to one line, which the process tests rely on when they count the line
    // feeds on standard error.
    QVERIFY(!parsed.text.contains(QLatin1Char('\n')));
}

void tst_Cli::exitStatus_data()
{
    QTest::addColumn<QStringList>("codes");     // the HTTP Code cells; "" for no cell
    QTest::addColumn<QStringList>("failOn");    // null: the default
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");

    // An empty list stands for "no --fail-on given". A list holding one empty name stands for an
    // empty set, as in the case where nothing fails.
    const QStringList byDefault;
    QTest::newRow("all 2xx and 3xx") << QStringList{"200", "301", "204", "399"} << byDefault << 0
                                     << 0;
    QTest::newRow("a 404") << QStringList{"200", "404"} << byDefault << 0 << 1;
    QTest::newRow("a 503") << QStringList{"503"} << byDefault << 0 << 1;
    QTest::newRow("an ERROR") << QStringList{"200", "ERROR"} << byDefault << 0 << 1;
    // 600 belongs to none of the classes a user can name, and it still fails under the default set
    // instead of slipping through.
    QTest::newRow("a status outside 2xx to 5xx") << QStringList{"600"} << byDefault << 0 << 1;
    QTest::newRow("not checked rows pass") << QStringList{"200", ""} << byDefault << 0 << 0;
    QTest::newRow("no rows") << QStringList() << byDefault << 0 << 0;
    QTest::newRow("5xx,error lets a 404 pass")
        << QStringList{"404", "200"} << QStringList{"5xx", "error"} << 0 << 0;
    QTest::newRow("5xx,error fails a 500")
        << QStringList{"404", "500"} << QStringList{"5xx", "error"} << 0 << 1;
    QTest::newRow("3xx fails a redirect") << QStringList{"302"} << QStringList{"3xx"} << 0 << 1;
    QTest::newRow("nothing fails") << QStringList{"ERROR", "500"} << QStringList{""} << 0 << 0;
    // A signal decides over the rows: the 500 would give 1, but the status is 128 plus the
    // signal's number, 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for SIGTERM. The SIGTERM row
    // has only a good page and does not give 0.
    QTest::newRow("SIGINT") << QStringList{"500"} << byDefault << SIGINT << 130;
    QTest::newRow("SIGTERM") << QStringList{"200"} << byDefault << SIGTERM << 143;
}

void tst_Cli::exitStatus()
{
    QFETCH(QStringList, codes);
    QFETCH(QStringList, failOn);
    QFETCH(int, signal);
    QFETCH(int, status);
    std::vector<ResultRow> rows;
    for (const QString &code : codes) {
        ResultRow r = row(kLineA);
        if (!code.isEmpty())
            r.cells.set(ResultsTable::CodeColumn, code);
        rows.push_back(r);
    }
    QSet<QString> classes = Cli::defaultFailOn();
    // The empty list leaves the defaults in place. A list with one empty name gets past this test,
    // clears the set and then adds nothing to it.
    if (!failOn.isEmpty()) {
        classes.clear();
        for (const QString &name : failOn) {
            if (!name.isEmpty())
                classes.insert(name);
        }
    }
    QCOMPARE(Cli::exitStatus(rows, classes, signal), status);
}

void tst_Cli::summaryWithoutPassword()
{
    // Twelve failing rows and one good one, with a limit of ten lines: the limit has to be
    // exceeded for the closing "and more" line to appear.
    std::vector<ResultRow> rows;
    for (int i = 0; i < 12; ++i) {
        ResultRow r = row(QStringLiteral("http://user:secret@h%1.example/").arg(i));
        r.cells.set(ResultsTable::CodeColumn, "ERROR", "name not resolved");
        rows.push_back(r);
    }
    rows.push_back(checkedPage("http://a.example/", "T"));
    const QStringList lines = Cli::summaryLines(rows, 1500, false, 10);
    // Two opening lines, ten ERROR lines and the closing one make 13; of the twelve failures, 12 -
    // 10 = 2 are left for "2 more". The 1500 passed in is milliseconds and shows as 1.5 s. In the
    // address the user name stays and the password with its colon goes.
    QCOMPARE(lines.size(), 2 + 10 + 1);
    QCOMPARE(lines.at(0), "checked 13 of 13 in 1.5 s: 2xx 1, 3xx 0, 4xx 0, 5xx 0, ERROR 12");
    QCOMPARE(lines.at(2), "ERROR http://user@h0.example/: name not resolved");
    QCOMPARE(lines.last(), "... and 2 more ERROR rows");
    QVERIFY(!lines.join('\n').contains("secret"));
}

// The strongest check of the tsv output: a real main window loads the same list file, checks
// it with START and saves it with Save To File; both files are the same but for the times.
// "every kind of row" needs UTF-8 (Cyrillic and Latin text); "Latin-1 text" fits a Latin-1
// locale codec too, so the file rule may pick either.
void tst_Cli::tsvAsWindowSavesIt_data()
{
    QTest::addColumn<QStringList>("paths");     // list lines; "" blank, "refused" a dead address
    QTest::newRow("every kind of row")
        << QStringList{"/home", "/again", "/cyrillic", "", "/latin", "/empty", "/moved",
                       "/found", "/gone", "/plain", "/upper", "/failing", "/home", "  /plain\t",
                       "refused"};
    QTest::newRow("Latin-1 text") << QStringList{"/latin", "/home", "/latin"};
}

void tst_Cli::tsvAsWindowSavesIt()
{
    QFETCH(QStringList, paths);
    TestServer server;
    // The routes cover what can differ between the two savers: full and repeated tags, two
    // charsets, empty tags, redirects with and without Location, error pages that have a title, a
    // type that is not HTML and a type in capitals.
    server.route("/home", page("<title>Home</title><meta name=description content='Tea &amp; "
                               "cakes'><meta name=keywords content='tea, cakes'>"
                               "<meta name=robots content='index, follow'>"
                               "<link rel=canonical href='http://example.com/'>",
                               "<h1>Welcome</h1>"));
    server.route("/again", page("<title>Home</title><link rel=canonical href=/a>"
                                "<link rel=canonical href=/b>",
                                "<h1>One</h1><h1>Two</h1>"));
    // The title is sent as single bytes that do not form valid UTF-8, so it comes out right only
    // if the charset named in the header is used.
    server.route("/cyrillic", TestServer::answer(TestServer::response(
                                  200, "text/html; charset=windows-1251",
                                  html("<title>\xcf\xf0\xe8\xe2\xe5\xf2</title>"))));
    server.route("/latin", page("<title>Caf\xc3\xa9 cr\xc3\xa8me</title>"));
    server.route("/empty", page("<title></title>", "<h1><img src=x></h1>"));
    server.route("/moved", TestServer::answer(TestServer::response(
                               301, "text/html", "", {"Location: /home"}, "Moved")));
    server.route("/found", TestServer::answer(TestServer::response(302, "", "", {}, "Found")));
    server.route("/gone", page("<title>Not here</title>", "", "text/html; charset=utf-8", 404));
    server.route("/plain", TestServer::answer(TestServer::response(200, "text/plain", "text")));
    server.route("/upper", TestServer::answer(TestServer::response(200, "TEXT/HTML",
                                                                   html("<title>U</title>"))));
    server.route("/failing", page("<title>Oops</title>", "", "text/html", 500));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = dir.filePath("list.txt");
    QStringList lines;
    int rows = 0;
    // Turns the table's short paths into list lines and counts the rows they should give. The
    // white space around a path goes into the file, since dropping it is part of what both
    // programs have to do; a blank line is written but adds no row.
    for (const QString &path : qAsConst(paths)) {
        const QString core = path.trimmed();
        if (path == "refused")
            lines << refusedAddress();
        else if (core.isEmpty())
            lines << path;
        else                                        // the white space around it kept
            lines << QString(path).replace(core, server.url(core));
        rows += core.isEmpty() ? 0 : 1;
    }
    QVERIFY(writeList(list, lines));

    const QString cliFile = dir.filePath("cli.txt");
    // Three requests run at a time, so answers can arrive out of order, and the file still has to
    // follow the list. With -qq and -o nothing may appear on either standard stream.
    const Finished cli = runCli({"check", list, "-o", cliFile, "--concurrency", "3", "-qq"});
    // The longer list has a 404, a 500 and a refused address, which fail by default; the shorter
    // one has good pages only.
    QCOMPARE(cli.exitCode, paths.contains("/gone") ? 1 : 0);
    QCOMPARE(cli.err, QByteArray());
    QCOMPARE(cli.out, QByteArray());

    MainWindow window;
    // The file dialog's answer is arranged before the action that opens it is triggered. The row
    // count is compared right after trigger(), so the loading has to be complete when that
    // returns.
    answerFileDialog(&window, list);
    window.findChild<QAction *>("actionLoad_From_File")->trigger();
    auto *table = tableOf(window);
    QCOMPARE(table->rowCount(), rows);
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        [table] {
            // Done means that every row has a code cell and that no check thread is left. The
            // cells alone would not do: a thread still running could change the table while it is
            // saved.
            for (int r = 0; r < table->rowCount(); ++r) {
                if (!table->item(r, ResultsTable::CodeColumn))
                    return false;
            }
            return checkThreadCount() == 0;
        }(),
        60000);
    const QString windowFile = dir.filePath("window.txt");
    answerFileDialog(&window, windowFile);
    window.findChild<QAction *>("actionSave_To_File")->trigger();

    const QByteArray saved = readBytes(windowFile);
    const QByteArray written = readBytes(cliFile);
    QCOMPARE(withoutTimes(written), withoutTimes(saved));
    // The file rule: the locale's codec when it encodes every character, UTF-8 otherwise.
    const QTextCodec *codec = Tsv::fileCodec(TableExport::tabSeparated(table));
    QVERIFY(codec->toUnicode(written).contains(QString::fromUtf8("\tCafé crème\t")));
    // The shorter list has neither a page with repeated tags nor a refused address, so these
    // markers are looked for in the longer one only.
    if (paths.contains("/again")) {
        QVERIFY(saved.contains("\tMORE THAN ONE!\t"));
        QVERIFY(saved.contains("\tERROR\t"));
    }
}

// Titles with commas and quotes, an address with a tab (list lines keep inner white space),
// and a Location with a comma: RFC 4180 fields and CR LF line ends.
void tst_Cli::csvQuoting()
{
    TestServer server;
    server.route("/q", page("<title>Say \"cheese\", please</title>", "<h1>a,b</h1>"));
    server.route("/r", TestServer::answer(TestServer::response(
                           301, "text/plain", "", {"Location: /x?a=1,2"}, "Moved")));
    // The address with a tab is answered by the fallback, so the test does not depend on how the
    // tab is written in the request line.
    server.setFallback([](const TestServer::Request &) {
        return page("<title>tab</title>");
    });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = dir.filePath("list.txt");
    QVERIFY(writeList(list, {server.url("/q"), server.url("/r"), server.url("/t\tu")}));

    const Finished cli = runCli({"check", list, "--format", "csv", "-qq"});
    QCOMPARE(cli.exitCode, 0);
    // Splitting at line feeds is sound here because no title or heading on these pages holds one;
    // a quoted line feed would cut a row in two.
    const QList<QByteArray> lines = cli.out.split('\n');
    QCOMPARE(lines.size(), 5);                      // four lines and the empty rest
    for (int i = 0; i < 4; ++i)
        QVERIFY2(lines[i].endsWith('\r'), lines[i].constData());
    QCOMPARE(lines[0], "URL,\"Resp. Time, ms.\",Size,Encoding,HTTP Code,Redirect Target,<title>,"
                       "<h1>,meta description,meta keywords,canonical,robots\r");
    // The pattern is tied to both ends, so the whole line has to fit, its closing carriage return
    // included.
    const auto matches = [](const QByteArray &line, const QString &pattern) {
        return QRegularExpression("^" + pattern + "$").match(QString::fromUtf8(line)).hasMatch();
    };
    // Digits or nothing: an answer within the same millisecond leaves the time cell empty.
    const QString time = QStringLiteral("\\d*");
    // Escaped because the dots in the address would otherwise match any character.
    const QString q = QRegularExpression::escape(server.url("/q"));
    QVERIFY2(matches(lines[1], q + "," + time + ",\\d+,UTF-8,200,,\"Say \"\"cheese\"\", "
                                                "please\",\"a,b\",,,,\r"),
             lines[1].constData());
    const QString r = QRegularExpression::escape(server.url("/r"));
    QVERIFY2(matches(lines[2], r + "," + time + ",,,301,\"/x\\?a=1,2\",,,,,,\r"),
             lines[2].constData());
    const QString t = QRegularExpression::escape(server.url("/t\tu"));
    QVERIFY2(matches(lines[3], t + "," + time + ",\\d+,UTF-8,200,,tab,,,,,\r"),
             lines[3].constData());
}

// Shared titles, shared h1 and description, two h1: the flags and markers of every row, and a
// timings object for every checked row.
void tst_Cli::jsonlFieldsAndDuplicates()
{
    TestServer server;
    // Pages 1 and 2 share a title, 2 and 4 an h1, 2 and 3 a description, and page 3 has two h1 and
    // two robots tags. Each pair is a different one, so a flag set on the wrong row or taken from
    // the wrong column shows up.
    server.route("/1", page("<title>Shared</title><meta name=description content=D1>",
                            "<h1>First</h1>"));
    server.route("/2", page("<title>Shared</title><meta name=description content=D2>",
                            "<h1>Same</h1>"));
    server.route("/3", page("<title>Own</title><meta name=description content=D2>"
                            "<meta name=robots content=noindex><meta name=robots content=none>",
                            "<h1>A</h1><h1>B</h1>"));
    server.route("/4", page("<title>Also own</title>", "<h1>Same</h1>"));
    // It carries the shared title too, but as a 404 its title is not read. It must neither be
    // flagged nor raise the number of duplicates.
    server.route("/5", page("<title>Shared</title>", "", "text/html", 404));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = dir.filePath("list.txt");
    QStringList addresses;
    for (const char *path : {"/1", "/2", "/3", "/4", "/5"})
        addresses << server.url(path);
    const QString refused = refusedAddress();
    addresses << refused;
    QVERIFY(writeList(list, addresses));

    const Finished cli = runCli({"check", list, "--format", "jsonl", "--concurrency", "4"});
    QCOMPARE(cli.exitCode, 1);
    const QList<QJsonObject> rows = jsonRows(cli.out);
    QCOMPARE(rows.size(), 6);
    QCOMPARE(jsonColumn(rows, "url"), addresses);
    QCOMPARE(jsonColumn(rows, "status"),
             QStringList({"200", "200", "200", "200", "404", "(null)"}));
    QCOMPARE(jsonColumn(rows, "title"),
             QStringList({"Shared", "Shared", "Own", "Also own", "(null)", "(null)"}));
    QCOMPARE(jsonColumn(rows, "h1"),
             QStringList({"First", "Same", "MORE THAN ONE!", "Same", "(null)", "(null)"}));
    // Where the h1 column has the marker, h1_text gives the text of the first of the headings: A
    // for the page with A and B.
    QCOMPARE(jsonColumn(rows, "h1_text"),
             QStringList({"First", "Same", "A", "Same", "(null)", "(null)"}));
    QCOMPARE(jsonColumn(rows, "encoding"),
             QStringList({"UTF-8", "UTF-8", "UTF-8", "UTF-8", "(null)", "(null)"}));
    QCOMPARE(jsonColumn(rows, "robots"),
             QStringList({"(null)", "(null)", "MORE THAN ONE!", "(null)", "(null)", "(null)"}));
    QCOMPARE(jsonColumn(rows, "duplicate_title"),
             QStringList({"true", "true", "false", "false", "false", "false"}));
    QCOMPARE(jsonColumn(rows, "duplicate_h1"),
             QStringList({"false", "true", "false", "true", "false", "false"}));
    QCOMPARE(jsonColumn(rows, "duplicate_description"),
             QStringList({"false", "true", "true", "false", "false", "false"}));
    // The names follow the order of the columns, h1 before robots, and a row without markers has
    // an empty array and not null.
    QCOMPARE(rows[2].value("more_than_one").toArray(), QJsonArray({"h1", "robots"}));
    QCOMPARE(rows[0].value("more_than_one").toArray(), QJsonArray());
    QCOMPARE(jsonColumn(rows, "error").mid(0, 5), repeated(5, "(null)"));
    QCOMPARE(rows[5].value("error").toString(), "connection refused");
    // found_on belongs to a crawl; a check of a list leaves the key out altogether.
    QVERIFY(!rows[0].contains("found_on"));
    const QStringList names{"url", "time_ms", "size", "encoding", "status", "redirect", "title",
                            "h1", "h1_text", "description", "keywords", "canonical",
                            "robots", "duplicate_title", "duplicate_h1", "duplicate_description",
                            "more_than_one", "error", "timings", "slow"};
    // The details no column shows, each only where known: a page read has its type, lengths
    // and word count; the 404 its type; a row without an answer none.
    const QStringList pageDetails{"content_type", "title_length", "description_length",
                                  "word_count"};
    const QList<QStringList> details{pageDetails, pageDetails, pageDetails, pageDetails,
                                     {"content_type"}, {}};
    // The keys are compared as a complete set, so a key added to the output fails here until it is
    // entered in the names or in the details of the rows that have it.
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject &r = rows.at(i);
        QStringList keys = r.keys();
        QStringList expected = names + details.at(i);
        keys.sort();
        expected.sort();
        QCOMPARE(keys, expected);
        const QJsonObject timings = r.value("timings").toObject();
        // QJsonObject returns its keys sorted, hence the alphabetical order here, which is not the
        // order in the line.
        QCOMPARE(timings.keys(),
                 QStringList({"connect", "first_byte", "name_lookup", "tls", "total"}));
        QVERIFY(timings.value("total").toDouble() > 0);
        QVERIFY(r.value("size").isNull() || r.value("size").toDouble() > 0);
    }
    QCOMPARE(rows[0].value("title_length").toInt(), 6);             // "Shared"
    QVERIFY(rows[0].value("content_type").toString().startsWith("text/html"));
    QVERIFY(rows[0].value("word_count").toInt() > 0);
    // These numbers count rows and not groups: one title shared by two pages gives "duplicate
    // titles 2". The page with two h1 and two robots tags has two markers and counts once under
    // MORE THAN ONE!.
    QVERIFY(cli.err.contains("duplicate titles 2, duplicate h1 2, duplicate descriptions 2, "
                             "MORE THAN ONE! 1"));
    QVERIFY(cli.err.contains("2xx 4, 3xx 0, 4xx 1, 5xx 0, ERROR 1"));
}

// --slow against the request's own time: a page answered after its delay is slow, one answered
// at once is not, and no answer is never slow; without --slow the threshold is 1,000 ms.
void tst_Cli::jsonlSlowFlag()
{
    TestServer server;
    // The answer is held back for 600 ms, which lies between the two thresholds used below: over
    // the 300 given with --slow and under the default of 1000. The same page is therefore slow in
    // the first run and not in the second.
    server.route("/late", TestServer::answer(
                              TestServer::response(200, "text/html", html("<title>Late</title>",
                                                                          "")),
                              600));
    server.route("/prompt", page("<title>Prompt</title>", ""));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = dir.filePath("list.txt");
    const QStringList addresses{server.url("/late"), server.url("/prompt"), refusedAddress()};
    QVERIFY(writeList(list, addresses));

    const Finished flagged = runCli({"check", list, "--format", "jsonl", "--slow", "300", "-qq"});
    const QList<QJsonObject> rows = jsonRows(flagged.out);
    QCOMPARE(jsonColumn(rows, "url"), addresses);
    QCOMPARE(jsonColumn(rows, "slow"), QStringList({"true", "false", "false"}));
    QVERIFY(rows[0].value("timings").toObject().value("total").toDouble() > 300);

    const Finished byDefault = runCli({"check", list, "--format", "jsonl", "-qq"});
    QCOMPARE(jsonColumn(jsonRows(byDefault.out), "slow"),
             QStringList({"false", "false", "false"}));

    // The tsv is what it was, apart from the times: --slow changes nothing in it.
    const Finished with = runCli({"check", list, "--slow", "1", "-qq"});
    const Finished without = runCli({"check", list, "-qq"});
    QCOMPARE(with.exitCode, without.exitCode);
    QCOMPARE(withoutTimes(with.out), withoutTimes(without.out));
}

// Without metadata the title and h1 stay null even though the page has both, while status,
// encoding and size, which belong to the answer itself, are still filled in.
void tst_Cli::noMetadata()
{
    TestServer server;
    server.route("/p", page("<title>T</title>", "<h1>H</h1>"));
    const Finished cli = runCli({"check", "--no-metadata", "--format", "jsonl", "-qq"},
                                server.url("/p").toUtf8() + "\n");
    QCOMPARE(cli.exitCode, 0);
    const QList<QJsonObject> rows = jsonRows(cli.out);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("status").toInt(), 200);
    QCOMPARE(rows[0].value("encoding").toString(), "UTF-8");
    QVERIFY(rows[0].value("size").toInt() > 0);
    QVERIFY(rows[0].value("title").isNull());
    QVERIFY(rows[0].value("h1").isNull());
}

// An index listing a urlset, a nested index (which lists the first index again and a second
// urlset), the first urlset again and a sitemap that is missing: each fetched once, the
// addresses in document order, the missing one reported, the exit status that of the pages.
void tst_Cli::sitemapIndexFollowed_data()
{
    QTest::addColumn<bool>("localFile");
    QTest::newRow("address") << false;
    QTest::newRow("local file") << true;
}

void tst_Cli::sitemapIndexFollowed()
{
    QFETCH(bool, localFile);
    TestServer server;
    const auto xml = [](const QByteArray &body) {
        return TestServer::answer(TestServer::response(200, "application/xml",
                                                       "<?xml version=\"1.0\"?>" + body));
    };
    // Builds an index or, below, a urlset from paths on this server. The addresses hold the
    // server's port, so the documents cannot be constants.
    const auto index = [&server](const QList<QByteArray> &paths) {
        QByteArray body = "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
        for (const QByteArray &path : paths)
            body += "<sitemap><loc>" + server.url(path).toUtf8() + "</loc></sitemap>";
        return body + "</sitemapindex>";
    };
    const auto urlset = [&server](const QList<QByteArray> &paths) {
        QByteArray body = "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
        for (const QByteArray &path : paths)
            body += "<url><loc>" + server.url(path).toUtf8() + "</loc></url>";
        return body + "</urlset>";
    };
    // Kept apart because it serves twice: as the answer for /index.xml and, in the second case, as
    // the contents of a local file.
    const QByteArray top = "<?xml version=\"1.0\"?>"
                           + index({"/s1.xml", "/nested.xml", "/s1.xml", "/missing.xml"});
    server.route("/index.xml", TestServer::answer(TestServer::response(200, "text/xml", top)));
    server.route("/s1.xml", xml(urlset({"/a", "/b"})));
    // Names the first index again. A loader that did not remember what it had fetched would go
    // round between the two without end.
    server.route("/nested.xml", xml(index({"/index.xml", "/s2.xml"})));
    // Slow, so that its answer comes after those of sitemaps listed after it.
    server.route("/s2.xml", TestServer::answer(TestServer::response(
                                200, "text/xml", "<?xml version=\"1.0\"?>" + urlset({"/c", "/a"})),
                                300));
    // /missing.xml has no route and gets its 404 here. All other paths become pages whose title is
    // the path, which lets the titles show that each row got the answer for its own address.
    server.setFallback([](const TestServer::Request &request) {
        if (request.path.endsWith(".xml"))
            return TestServer::answer(TestServer::response(404, "text/html", "no"));
        return page("<title>" + request.path + "</title>");
    });

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString input = server.url("/index.xml");
    if (localFile) {
        input = dir.filePath("sitemap.xml");
        QVERIFY(writeBytes(input, top));
    }
    const Finished cli = runCli({"sitemap", input, "--format", "jsonl", "--concurrency", "4"});
    // The missing sitemap does not change the exit status: the pages that were read are all good,
    // and the problem goes to standard error.
    QCOMPARE(cli.exitCode, 0);
    const QList<QJsonObject> rows = jsonRows(cli.out);
    // Traced in document order: /s1.xml gives /a and /b; /nested.xml names the index, already
    // known, and /s2.xml, which gives /c and /a; the second /s1.xml adds nothing. Sitemaps are
    // fetched once, but addresses are not thinned out, so /a has two rows.
    QCOMPARE(jsonColumn(rows, "url"), QStringList({server.url("/a"), server.url("/b"),
                                                   server.url("/c"), server.url("/a")}));
    QCOMPARE(jsonColumn(rows, "title"), QStringList({"/a", "/b", "/c", "/a"}));
    // Once, also for the local file: the nested index lists it by its address.
    QCOMPARE(requestsFor(server, "GET", "/index.xml"), 1);
    for (const char *path : {"/s1.xml", "/nested.xml", "/s2.xml", "/missing.xml"})
        QCOMPARE(requestsFor(server, "GET", path), 1);
    // Two rows for /a mean two requests: the answer for the first is not reused for the second.
    QCOMPARE(requestsFor(server, "GET", "/a"), 2);
    QVERIFY2(cli.err.contains("sitemap " + server.url("/missing.xml").toUtf8() + ": status 404"),
             cli.err.constData());
}

void tst_Cli::sitemapNotReadable_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("problem");
    QTest::newRow("404") << QByteArray("/gone.xml") << "status 404";
    QTest::newRow("not a sitemap") << QByteArray("/page.html") << "not a sitemap";
    QTest::newRow("not XML") << QByteArray("/broken.xml") << "not a sitemap";
    // The empty path stands for an address where nothing listens.
    QTest::newRow("refused") << QByteArray() << "connection refused";
}

void tst_Cli::sitemapNotReadable()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, problem);
    TestServer server;
    server.route("/page.html", page("<title>x</title>"));
    // The url element is not closed, so the document is not well-formed although its root is that
    // of a sitemap.
    server.route("/broken.xml", TestServer::answer(TestServer::response(
                                    200, "text/xml", "<urlset><url><loc>x</loc></urlset>")));
    const QString address = path.isEmpty() ? refusedAddress() : server.url(path);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath("out.txt");
    // An output file from an earlier run. A sitemap that cannot be read must leave its contents
    // alone.
    QVERIFY(writeBytes(out, "old"));
    const Finished cli = runCli({"sitemap", address, "-o", out});
    QCOMPARE(cli.exitCode, 2);
    QCOMPARE(cli.err, "brindlewick-cli: sitemap " + address.toUtf8() + ": " + problem.toUtf8()
                          + "\n");
    QCOMPARE(readBytes(out), "old");                  // untouched
    // The folder holds the old file and nothing more, so no temporary file was left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList("out.txt"));
}

// Redirects, robots.txt and gzip for the sitemap command: the pages reached, or the problem
// reported for the first document (exit status 2).
void tst_Cli::sitemapRedirectsRobotsGzip_data()
{
    QTest::addColumn<QByteArray>("start");       // a path on the server, or "file:" + a path
    QTest::addColumn<QStringList>("pages");      // paths of the addresses read
    QTest::addColumn<QString>("problem");        // the first document's, else empty

    // The sitemap job's suite holds every case of these rules; these show the command's rows
    // in document order and its words for each kind of problem.
    QTest::newRow("301 chain to the sitemap") << QByteArray("/r0") << QStringList{"/a", "/b"}
                                              << QString();
    // /six0 to /six5 are six redirects in a row before the sitemap. The chain is given up on the
    // way, and the message names the status of a redirect.
    QTest::newRow("six hops") << QByteArray("/six0") << QStringList() << "status 301";
    // The order of the rows follows the Sitemap lines: /c.xml first, then /old.xml, which
    // redirects to the sitemap with /a and /b. The second line has its key in capitals and has to
    // count as well.
    QTest::newRow("robots.txt with two Sitemap lines")
        << QByteArray("/robots.txt") << QStringList{"/c", "/a", "/b"} << QString();
    QTest::newRow("robots.txt without Sitemap lines")
        << QByteArray("/robots.txt?none") << QStringList() << "no sitemap listed in robots.txt";
    QTest::newRow("gzip sitemap") << QByteArray("/s.xml.gz") << QStringList{"/a", "/b"}
                                  << QString();
    QTest::newRow("gzip bomb") << QByteArray("/bomb.xml.gz") << QStringList()
                               << "larger than 64 MiB";
    QTest::newRow("truncated gzip") << QByteArray("/cut.xml.gz") << QStringList()
                                    << "not a sitemap";
    QTest::newRow("local gzip file") << QByteArray("file:sitemap.xml.gz")
                                     << QStringList{"/a", "/b"} << QString();
}

void tst_Cli::sitemapRedirectsRobotsGzip()
{
    QFETCH(QByteArray, start);
    QFETCH(QStringList, pages);
    QFETCH(QString, problem);
    TestServer server;
    const auto xml = [](const QByteArray &body, int status = 200) {
        return TestServer::answer(TestServer::response(status, "application/xml", body));
    };
    const auto moved = [](int status, const QByteArray &location) {
        return TestServer::answer(TestServer::response(status, "text/html", "moved",
                                                       {"Location: " + location}, "Moved"));
    };
    const QByteArray ab = urlsetXml({server.url("/a"), server.url("/b")});
    const QByteArray c = urlsetXml({server.url("/c")});
    server.route("/s.xml", xml(ab));
    server.route("/c.xml", xml(c));
    server.route("/r0", moved(301, "/r1"));
    server.route("/r1", moved(301, server.url("/s.xml").toUtf8()));
    // The hops before the last use a Location without a leading slash, such as six1, which has to
    // be resolved against the address that sent it. The last one points to the sitemap, so only
    // the length of the chain stands in the way.
    for (int i = 0; i < 6; ++i) {
        const QByteArray next = QByteArray::number(i + 1);
        server.route("/six" + QByteArray::number(i), moved(301, i == 5 ? "/s.xml" : "six" + next));
    }
    server.route("/old.xml", moved(301, "/s.xml"));
    server.route("/robots.txt", TestServer::answer(TestServer::response(
        200, "text/plain",
        "User-agent: *\nDisallow: /x\nSitemap: " + server.url("/c.xml").toUtf8()
            + "\nSITEMAP: " + server.url("/old.xml").toUtf8() + "\n")));
    // A query leaves the path /robots.txt: these are robots.txt files too.
    server.route("/robots.txt?none",
                 TestServer::answer(TestServer::response(200, "text/plain", "User-agent: *\n")));
    server.route("/s.xml.gz", TestServer::answer(TestServer::response(200, "application/gzip",
                                                                      gzipped(ab))));
    server.route("/bomb.xml.gz", TestServer::answer(TestServer::response(
                                     200, "application/gzip", Hostile::gzipBomb())));
    // A gzip file ends in eight bytes of checksum and length. Cutting nine also takes the last
    // byte of the compressed data, so the stream itself is incomplete and not just its trailer.
    const QByteArray packed = gzipped(ab);
    server.route("/cut.xml.gz", TestServer::answer(TestServer::response(
                                    200, "application/gzip", packed.left(packed.size() - 9))));
    server.setFallback([](const TestServer::Request &request) {
        if (request.path.endsWith(".xml") || request.path.endsWith(".txt")) {
            return TestServer::answer(TestServer::response(404, "text/html", "no"));
        }
        return page("<title>" + request.path + "</title>");
    });

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString input = server.url(QString::fromUtf8(start));
    if (start.startsWith("file:")) {
        input = dir.filePath(QString::fromUtf8(start.mid(5)));
        QVERIFY(writeBytes(input, gzipped(ab)));
    }
    const Finished cli = runCli({"sitemap", input, "--format", "jsonl", "--concurrency", "4"});
    if (!problem.isEmpty()) {
        // When the first document cannot be read, the problem is the whole result: status 2, one
        // line on standard error and nothing at all on standard output, not even an empty set of
        // rows.
        QCOMPARE(cli.exitCode, 2);
        QCOMPARE(cli.err, "brindlewick-cli: sitemap " + input.toUtf8() + ": " + problem.toUtf8()
                              + "\n");
        QCOMPARE(cli.out, QByteArray());
        return;
    }
    QVERIFY2(cli.exitCode == 0, cli.err.constData());
    QStringList expected;
    for (const QString &path : pages)
        expected << server.url(path);
    QCOMPARE(jsonColumn(jsonRows(cli.out), "url"), expected);
    // Each sitemap and hop fetched once.
    for (const char *path : {"/s.xml", "/r0", "/r1", "/old.xml", "/c.xml", "/robots.txt"})
        QVERIFY(requestsFor(server, "GET", path) <= 1);
}

// A site of seven pages: the start page links to /a, /b, /a again, /t (plain text) and another
// host; /a, slow to answer, links to /c and back; /b to /e; /c to /d. Every page found is
// checked, each with the page it was first found on, in the same order whatever the
// concurrency: /b's links come back before /a's and are still listed after them.
void tst_Cli::crawl_data()
{
    QTest::addColumn<int>("concurrency");
    QTest::addColumn<int>("maxPages");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("foundOn");

    // The two lists run side by side: entry i of the second is the page on which entry i of the
    // first was found. The order is by distance from the start: / gives /a, /b and /t; then /a
    // gives /c and /b gives /e; then /c gives /d. A bound on pages cuts both lists at the same
    // place.
    const QStringList all{"/", "/a", "/b", "/t", "/c", "/e", "/d"};
    const QStringList from{"(null)", "/", "/", "/", "/a", "/b", "/c"};
    QTest::newRow("one at a time") << 1 << 0 << all << from;
    QTest::newRow("four at a time") << 4 << 0 << all << from;
    QTest::newRow("at most three pages")
        << 4 << 3 << QStringList(all.mid(0, 3)) << QStringList(from.mid(0, 3));
    QTest::newRow("at most one page")
        << 2 << 1 << QStringList(all.mid(0, 1)) << QStringList(from.mid(0, 1));
}

void tst_Cli::crawl()
{
    QFETCH(int, concurrency);
    QFETCH(int, maxPages);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, foundOn);

    TestServer server;
    // A page needs both a HEAD and a GET answer, because the crawl asks for the type first. The
    // delay is applied to both, so a slow page is slow at each step.
    const auto site = [&server](const QByteArray &path, const QByteArray &body, int delayMs) {
        server.route("HEAD", path, TestServer::answer(TestServer::headResponse("text/html"),
                                                      delayMs));
        server.route("GET", path,
                     TestServer::answer(TestServer::response(200, "text/html",
                                                             html("<title>" + path + "</title>",
                                                                  body)),
                                        delayMs));
    };
    // The link to /a#top differs from the first one only in its fragment and must not give a
    // second row. The link to another host is left out, since the crawl stays on its site.
    site("/", "<a href=/a>a</a><a href=/b>b</a><a href='/a#top'>a</a><a href=/t>t</a>"
              "<a href=http://elsewhere.example/>x</a>", 0);
    site("/a", "<a href=/c>c</a><a href=/>home</a>", 300);
    site("/b", "<a href=/e>e</a>", 0);
    site("/c", "<a href=/d>d</a>", 0);
    site("/d", "", 0);
    site("/e", "", 0);
    // Plain text is listed and checked but is not searched for links and has no title.
    server.route("HEAD", "/t", TestServer::answer(TestServer::headResponse("text/plain")));
    server.route("GET", "/t", TestServer::answer(TestServer::response(200, "text/plain", "t")));

    QStringList arguments{"crawl", server.url("/"), "--format", "jsonl", "--concurrency",
                          QString::number(concurrency)};
    // In the table 0 means that no bound is wanted; the option is then left out, since the parser
    // refuses a value of 0.
    if (maxPages > 0)
        arguments << "--max-pages" << QString::number(maxPages);
    const Finished cli = runCli(arguments);
    QCOMPARE(cli.exitCode, 0);
    const QList<QJsonObject> rows = jsonRows(cli.out);
    QStringList urls;
    QStringList found;
    for (int i = 0; i < paths.size(); ++i) {
        urls << server.url(paths.at(i));
        found << (foundOn.at(i) == "(null)" ? foundOn.at(i) : server.url(foundOn.at(i)));
    }
    QCOMPARE(jsonColumn(rows, "url"), urls);
    QCOMPARE(jsonColumn(rows, "found_on"), found);
    QCOMPARE(jsonColumn(rows, "status"), repeated(paths.size(), "200"));
    // The title of each page is its own path, so this column shows that a row holds the answer for
    // its address and not for a neighbour that was fetched at the same time.
    QStringList titles;
    for (const QString &path : qAsConst(paths))
        titles << (path == "/t" ? "(null)" : path);
    QCOMPARE(jsonColumn(rows, "title"), titles);
    // Each page found: a HEAD, and one GET: the crawl's when HTML (its row is that answer),
    // else the check's; nothing else.
    for (const char *path : {"/", "/a", "/b", "/t", "/c", "/d", "/e"}) {
        const bool listed = paths.contains(path);
        QCOMPARE(requestsFor(server, "HEAD", path), listed ? 1 : 0);
        QCOMPARE(requestsFor(server, "GET", path), listed ? 1 : 0);
    }
}

// The links cases' site through the crawl's options: what is listed and written, and what is
// asked for. Off: the site's pages only, one HEAD and one GET each (the crawl's GET is the
// row's answer). Off-site rows are checked by the check, which reaches the second host name
// on the same server.
void tst_Cli::crawlLinksSite_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("paths");         // "AWAY": the second host's base
    QTest::addColumn<QStringList>("status");

    const QStringList pages{"/", "/a", "/b", "/c"};
    QTest::newRow("options off") << QStringList() << pages << repeated(4, "200");
    QTest::newRow("check fragments") << QStringList{"--check-fragments"} << pages
                                     << repeated(4, "200");
    // AWAY marks addresses on the other host name. Resources and outside links take their place
    // among the pages in the order they were found, and those the server does not have are 404
    // rows.
    QTest::newRow("links leaving the site and resources")
        << QStringList{"--external", "--resources"}
        << QStringList{"/", "/style.css", "/app.js", "/logo.png", "/a", "/b", "AWAY/away", "/c",
                       "AWAY/pic.png"}
        << QStringList{"200", "404", "404", "404", "200", "200", "404", "200", "404"};
    // /orphan is linked from nowhere and known from the sitemap alone, so it comes after the pages
    // that the crawl reached.
    QTest::newRow("sitemap compare") << QStringList{"--sitemap-compare"}
                                     << QStringList{"/", "/a", "/b", "/c", "/orphan"}
                                     << repeated(5, "200");
}

void tst_Cli::crawlLinksSite()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, status);
    TestServer server;
    serveLinksSite(&server);
    const QString away = QStringLiteral("http://localhost:%1").arg(server.port());

    // With --fail-on 5xx the expected 404 rows leave the exit status at 0.
    const Finished cli = runCli(QStringList{"crawl", server.url("/"), "--format", "jsonl",
                                            "--fail-on", "5xx"}
                                + options);
    QCOMPARE(cli.exitCode, 0);
    const QList<QJsonObject> rows = jsonRows(cli.out);
    QStringList urls;
    for (const QString &path : qAsConst(paths))
        urls << (path.startsWith("AWAY") ? away + path.mid(4) : server.url(path));
    QCOMPARE(jsonColumn(rows, "url"), urls);
    QCOMPARE(jsonColumn(rows, "status"), status);

    // Every address listed: at most one HEAD (the crawl's, none off the site) and one GET (the
    // crawl's for an HTML page, else the check's); robots.txt once, and once more with the
    // sitemap's load, which reads the sitemap it names.
    const bool sitemap = options.contains("--sitemap-compare");
    // The Host header tells under which name a request came; the connection is to the same machine
    // either way.
    int offSite = 0;
    const QList<TestServer::Request> requests = server.requests();
    for (const TestServer::Request &request : requests)
        offSite += request.headers.value("host").startsWith("localhost");
    const int offSiteRows = urls.filter(away).size();
    QCOMPARE(offSite, offSiteRows);
    // Two requests for each row, one fewer for each row off the site, which gets no HEAD, and one
    // for robots.txt. Without options that is 8 + 1 = 9. With outside links and resources it is 18
    // - 2 + 1 = 17. The sitemap comparison gives 10 + 1 + 2 = 13, the 2 being the second
    // robots.txt and the sitemap.
    QCOMPARE(server.requestCount(),
             2 * paths.size() - offSiteRows + 1 + (sitemap ? 2 : 0));
    for (const QString &path : qAsConst(paths)) {
        if (path.startsWith("AWAY"))
            continue;
        QCOMPARE(requestsFor(server, "HEAD", path.toUtf8()), 1);
        QCOMPARE(requestsFor(server, "GET", path.toUtf8()), 1);
    }

    // Every page linking to a row, in the order found; found_on the first of them.
    const int b = paths.indexOf("/b");
    const QJsonArray linkedFrom = rows.at(b).value("linked_from").toArray();
    QCOMPARE(linkedFrom.size(), 2);
    QCOMPARE(linkedFrom.at(0).toString(), server.url("/"));
    QCOMPARE(linkedFrom.at(1).toString(), server.url("/a"));
    QCOMPARE(rows.at(b).value("found_on").toString(), server.url("/"));
    // Its details: one step from the start page, four links to it (three on /, one on /a).
    QCOMPARE(rows.at(b).value("depth").toInt(), 1);
    QCOMPARE(rows.at(b).value("inlinks").toInt(), 4);
    QCOMPARE(rows.at(0).value("depth").toInt(), 0);

    const bool fragments = options.contains("--check-fragments");
    for (int i = 0; i < rows.size(); ++i) {
        // The keys have to be absent without their option, not merely null or empty, so that a
        // reader of the output can tell "not looked at" from "nothing found".
        QCOMPARE(rows.at(i).contains("missing_fragments"), fragments);
        QCOMPARE(rows.at(i).contains("in_sitemap"), sitemap);
        QCOMPARE(rows.at(i).contains("linked"), sitemap);
    }
    if (fragments) {
        const QJsonArray missing = rows.at(0).value("missing_fragments").toArray();
        QCOMPARE(missing.size(), 2);
        QCOMPARE(missing.at(0).toObject().value("target").toString(), server.url("/b"));
        QCOMPARE(missing.at(0).toObject().value("fragment").toString(), QStringLiteral("missing"));
        QCOMPARE(missing.at(1).toObject().value("target").toString(), server.url("/"));
        QCOMPARE(missing.at(1).toObject().value("fragment").toString(), QStringLiteral("nowhere"));
        // A page whose fragments are all there keeps the key, with an empty array.
        QCOMPARE(rows.at(1).value("missing_fragments").toArray().size(), 0);
    }
    if (sitemap) {
        // The fourth row, /c, is linked but not in the sitemap, and the last, /orphan, is the
        // reverse. As no page links to /orphan, it has no page it was found on.
        QCOMPARE(jsonColumn(rows, "in_sitemap"),
                 (QStringList{"true", "true", "true", "false", "true"}));
        QCOMPARE(jsonColumn(rows, "linked"), (QStringList{"true", "true", "true", "true", "false"}));
        QCOMPARE(jsonColumn(rows, "found_on").last(), QStringLiteral("(null)"));
    }
}

void tst_Cli::exitCodes_data()
{
    QTest::addColumn<QStringList>("paths");     // list lines; "refused" for a dead address
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");

    QTest::newRow("all 200") << QStringList{"/ok", "/ok2"} << QStringList() << 0;
    QTest::newRow("redirects pass") << QStringList{"/ok", "/moved"} << QStringList() << 0;
    QTest::newRow("a 404") << QStringList{"/ok", "/missing"} << QStringList() << 1;
    QTest::newRow("a 500") << QStringList{"/error"} << QStringList() << 1;
    QTest::newRow("an ERROR") << QStringList{"refused"} << QStringList() << 1;
    // --fail-on replaces the default classes and does not add to them: a 404 fails by default and
    // passes when only 5xx and error are named.
    QTest::newRow("--fail-on 5xx,error lets a 404 pass")
        << QStringList{"/missing"} << QStringList{"--fail-on", "5xx,error"} << 0;
    QTest::newRow("--fail-on 5xx,error fails an ERROR")
        << QStringList{"/missing", "refused"} << QStringList{"--fail-on", "5xx,error"} << 1;
    QTest::newRow("--fail-on 3xx") << QStringList{"/moved"} << QStringList{"--fail-on", "3xx"}
                                   << 1;
    QTest::newRow("empty list") << QStringList() << QStringList() << 0;
}

void tst_Cli::exitCodes()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    TestServer server;
    // /missing has no route on purpose: the server's answer for an unknown path supplies the 404.
    server.route("/ok", page("<title>ok</title>"));
    server.route("/ok2", page("<title>ok</title>"));
    server.route("/moved", TestServer::answer(TestServer::response(
                               301, "text/html", "", {"Location: /ok"}, "Moved")));
    server.route("/error", page("<title>e</title>", "", "text/html", 500));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList lines;
    for (const QString &path : paths)
        lines << (path == "refused" ? refusedAddress() : server.url(path));
    const QString list = dir.filePath("list.txt");
    // Written without a line feed at the end, so the last address ends with the file. The empty
    // list gives a file of no bytes, where writeList() would have left a blank line.
    QVERIFY(writeBytes(list, lines.join('\n').toUtf8()));
    const Finished cli = runCli(QStringList{"check", list, "-qq"} + options);
    QCOMPARE(cli.exitStatus, QProcess::NormalExit);
    QCOMPARE(cli.exitCode, status);
    // One line for each address and one for the headings, each with its line end. An empty list
    // still gives the heading line.
    QCOMPARE(cli.out.count('\n'), lines.size() + 1);
}

// Nothing is sent when the output cannot be written, the message names the file, and an
// unreadable list or a bad option give status 2 with one line.
void tst_Cli::outputNotWritable()
{
    TestServer server;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = dir.filePath("list.txt");
    QVERIFY(writeList(list, {server.url("/p")}));
    // The folders on the way do not exist, so the file cannot be created whatever the user's
    // rights are.
    const QString target = dir.filePath("no/such/folder/out.txt");

    Finished cli = runCli({"check", list, "-o", target});
    QCOMPARE(cli.exitCode, 2);
    QVERIFY2(cli.err.startsWith("brindlewick-cli: cannot write " + target.toUtf8() + ": "),
             cli.err.constData());
    QCOMPARE(cli.err.count('\n'), 1);
    // No request reached the server, so the output is tried before the work starts. A long check
    // cannot end with nowhere to put its rows.
    QCOMPARE(server.requestCount(), 0);

    cli = runCli({"check", dir.filePath("absent.txt")});
    QCOMPARE(cli.exitCode, 2);
    QCOMPARE(cli.err, "brindlewick-cli: cannot read " + dir.filePath("absent.txt").toUtf8()
                          + ": No such file or directory\n");
    QCOMPARE(cli.out, QByteArray());

    // A folder can be opened under some systems and fails only when it is read, so it is tested
    // apart from a path that does not exist.
    cli = runCli({"check", dir.path()});            // a folder is no list
    QCOMPARE(cli.exitCode, 2);
    QCOMPARE(cli.err.count('\n'), 1);

    cli = runCli({"check", list, "--colour"});
    QCOMPARE(cli.exitCode, 2);
    QCOMPARE(cli.err.count('\n'), 1);
    QVERIFY(cli.err.contains("colour"));
    QCOMPARE(cli.out, QByteArray());
    QCOMPARE(server.requestCount(), 0);
}

// A signal while two answers are outstanding: the finished rows and the unchecked ones (the
// address alone) in a complete file that replaced the old one, exit status 128 + the signal.
void tst_Cli::interruptWritesFinishedRows_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void tst_Cli::interruptWritesFinishedRows()
{
    QFETCH(int, signal);
    TestServer server;
    // Paths that begin with /slow are left without an answer, so these requests stay outstanding
    // for as long as the test needs them.
    server.setFallback([](const TestServer::Request &request) {
        if (request.path.startsWith("/slow")) {
            TestServer::Reply reply;
            reply.behaviour = TestServer::Reply::NeverAnswer;
            return reply;
        }
        return page("<title>" + request.path + "</title>");
    });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = dir.filePath("list.txt");
    QStringList addresses;
    for (const char *path : {"/fast0", "/fast1", "/slow0", "/fast2", "/slow1", "/fast3"})
        addresses << server.url(path);
    QVERIFY(writeList(list, addresses));
    const QString out = dir.filePath("out.txt");
    QVERIFY(writeBytes(out, "old content\n"));

    // Started directly and not through runCli(), which returns after the process has ended; here
    // the signal has to be sent while it is running.
    QProcess process;
    process.start(CLI_EXECUTABLE, {"check", list, "-o", out, "--format", "jsonl"});
    QVERIFY(process.waitForStarted());
    // Both slow requests out means the three fast ones before them have been answered.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 5, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 2, 30000);
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);

    const QList<QJsonObject> rows = jsonRows(readBytes(out));
    QCOMPARE(jsonColumn(rows, "url"), addresses);
    // A request cut off by the signal and one that was not sent look the same in the output: an
    // address with nulls. Neither is an error, so the error column stays null throughout.
    QCOMPARE(jsonColumn(rows, "status"),
             QStringList({"200", "200", "(null)", "200", "(null)", "(null)"}));
    QCOMPARE(jsonColumn(rows, "title"),
             QStringList({"/fast0", "/fast1", "(null)", "/fast2", "(null)", "(null)"}));
    QCOMPARE(jsonColumn(rows, "error"), repeated(6, "(null)"));
    QVERIFY(rows[2].value("timings").isNull());
    QCOMPARE(server.requestCount(), 5);             // /fast3 was never sent
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("interrupted: checked 3 of 6"), err.constData());
    // The list and the output are all there is, so the temporary file has taken the place of the
    // old output and was not left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"list.txt", "out.txt"}));
}

// A second signal ends the process at once: the output is never put in place, and its
// temporary file (a named one where the file system has no unnamed ones) is gone. The process
// is stopped while both signals are sent, so that both are pending together (two SIGINTs
// would merge into one); SIGINT and SIGTERM differ.
void tst_Cli::secondSignalExitsAtOnce()
{
    TestServer server;
    server.setFallback([](const TestServer::Request &request) {
        if (request.path.startsWith("/slow")) {
            TestServer::Reply reply;
            reply.behaviour = TestServer::Reply::NeverAnswer;
            return reply;
        }
        return page("<title>t</title>");
    });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = dir.filePath("list.txt");
    QVERIFY(writeList(list, {server.url("/fast"), server.url("/slow0"), server.url("/slow1")}));
    const QString out = dir.filePath("out.txt");
    QVERIFY(writeBytes(out, "old content\n"));

    QProcess process;
    process.start(CLI_EXECUTABLE, {"check", list, "-o", out});
    QVERIFY(process.waitForStarted());
    // Both places are taken by requests that get no answer, so the process cannot finish by itself
    // before the signals arrive.
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 2, 30000);
    const pid_t pid = pid_t(process.processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QCOMPARE(::kill(pid, SIGINT), 0);
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QCOMPARE(::kill(pid, SIGCONT), 0);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The order in which two pending signals are delivered is not fixed, so either number may
    // decide the status.
    QVERIFY2(process.exitCode() == 128 + SIGINT || process.exitCode() == 128 + SIGTERM,
             qPrintable(QString::number(process.exitCode())));
    // Unlike after a single signal, the rows finished so far are given up and the earlier contents
    // stay.
    QCOMPARE(readBytes(out), "old content\n");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"list.txt", "out.txt"}));
}

void tst_Cli::standardInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no file") << QStringList{"check"};
    QTest::newRow("-") << QStringList{"check", "-"};
}

// The list on standard input is read as Load From File reads a file: blank lines and lines of
// spaces skipped, CR LF ends and the white space around an address dropped.
void tst_Cli::standardInput()
{
    QFETCH(QStringList, arguments);
    TestServer server;
    server.setFallback([](const TestServer::Request &request) {
        return page("<title>" + request.path + "</title>");
    });
    // Three addresses with, in between, an empty line, a line of spaces, a leading tab and
    // trailing spaces. The last address has no line end, so the end of the input has to finish it.
    const QByteArray input = server.url("/one").toUtf8() + "\r\n\r\n   \n\t"
                             + server.url("/two").toUtf8() + "  \r\n" + server.url("/3").toUtf8();
    const Finished cli = runCli(arguments + QStringList{"--format", "jsonl", "-qq"}, input);
    QCOMPARE(cli.exitCode, 0);
    const QList<QJsonObject> rows = jsonRows(cli.out);
    QCOMPARE(jsonColumn(rows, "url"),
             QStringList({server.url("/one"), server.url("/two"), server.url("/3")}));
    QCOMPARE(jsonColumn(rows, "title"), QStringList({"/one", "/two", "/3"}));
}

void tst_Cli::timeLimits_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("reason");

    // The server accepts the request and then says nothing, so the wait without data runs out.
    TestServer::Reply silent;
    silent.behaviour = TestServer::Reply::NeverAnswer;
    QTest::newRow("--timeout") << silent << QStringList{"--timeout", "0.5"}
                               << "timed out after 0.5 s without data";
    // The other limit needs a server that keeps sending. A piece every 50 ms stays well within the
    // 5 s of --timeout, which leaves the 1 s of --max-time as the limit that can end the request.
    TestServer::Reply trickle;
    trickle.behaviour = TestServer::Reply::Trickle;
    trickle.raw = TestServer::response(200, "text/plain", QByteArray(1000, 'x'));
    // indexOf() finds the start of the blank line that closes the headers, and 4 is the length of
    // that CR LF CR LF, so the count covers the status line and the headers to the last byte.
    trickle.bytes = trickle.raw.indexOf("\r\n\r\n") + 4;
    trickle.intervalMs = 50;
    QTest::newRow("--max-time") << trickle << QStringList{"--max-time", "1", "--timeout", "5"}
                                << "timed out after 1 s in all";
}

void tst_Cli::timeLimits()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(QStringList, options);
    QFETCH(QString, reason);
    TestServer server;
    server.route("/p", reply);
    const Finished cli = runCli(QStringList{"check", "--format", "jsonl", "-qq"} + options,
                                server.url("/p").toUtf8());
    // A request that ran out of time is an ERROR row, and ERROR fails by default. The reason
    // repeats the limit in the seconds the user gave, 0.5 and not 500 ms.
    QCOMPARE(cli.exitCode, 1);
    const QList<QJsonObject> rows = jsonRows(cli.out);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("error").toString(), reason);
}

void tst_Cli::userAgent()
{
    TestServer server;
    server.setFallback([](const TestServer::Request &) { return page("<title>t</title>"); });
    const QString input = server.url("/p") + "\n";
    Finished cli = runCli({"check", "--user-agent", "BrindlewickTest/2.0", "-qq"},
                          input.toUtf8());
    QCOMPARE(cli.exitCode, 0);
    cli = runCli({"check", "-qq"}, input.toUtf8());
    QCOMPARE(cli.exitCode, 0);
    // The server keeps its log over both runs, so the first entry belongs to the run with the
    // option and the second to the run that shows the default.
    const QList<TestServer::Request> requests = server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].headers.value("user-agent"), "BrindlewickTest/2.0");
    QCOMPARE(requests[1].headers.value("user-agent"), "Mozilla/5.0");
}

// --retries: a 503 then 200 takes two attempts, a 429 that stays stands as the answer, and
// jsonl says the attempts; --per-host 1 keeps the host to one request at a time even at 4.
void tst_Cli::retriesAndPerHost()
{
    TestServer server;
    // Shared and atomic because the answer function is called by the server, which reads requests
    // on its own thread, while the test sets the flag again later on. exchange(false) returns the
    // old value, so exactly one request sees true and gets the 503.
    auto busyOnce = std::make_shared<std::atomic<bool>>(true);
    server.setFallback([busyOnce](const TestServer::Request &request) {
        if (request.path == "/busy" && busyOnce->exchange(false))
            return TestServer::answer(
                TestServer::response(503, "text/plain", "busy", {"Retry-After: 0"}, "Busy"));
        if (request.path == "/limited")
            return TestServer::answer(
                TestServer::response(429, "text/plain", "slow down", {}, "Too Many"));
        // The 30 ms keep a request open long enough for others to overlap with it. If the limit
        // for each host were ignored, four workers would push the peak above 1.
        return TestServer::answer(TestServer::response(200, "text/plain", "fine"), 30);
    });
    QStringList addresses{server.url("/busy"), server.url("/limited")};
    for (int i = 0; i < 4; ++i)
        addresses << server.url(QStringLiteral("/fine/%1").arg(i));
    const QByteArray input = addresses.join('\n').toUtf8() + '\n';

    const Finished cli = runCli({"check", "--format", "jsonl", "--retries", "1", "--per-host", "1",
                                 "--concurrency", "4", "-qq"},
                                input);
    QCOMPARE(cli.exitCode, 1);                      // the 429 is a 4xx
    const QList<QJsonObject> rows = jsonRows(cli.out);
    QCOMPARE(rows.size(), 6);
    QCOMPARE(jsonColumn(rows, "status"), QStringList({"200", "429", "200", "200", "200", "200"}));
    QStringList attempts;
    for (const QJsonObject &row : rows)
        attempts << QString::number(row.value("attempts").toInt());
    // One retry allows two attempts. /busy needs both and ends as 200; /limited uses both and
    // stays 429; the four others need one each. That is 2 + 2 + 4 = 8 requests in all.
    QCOMPARE(attempts, QStringList({"2", "2", "1", "1", "1", "1"}));
    QCOMPARE(server.requestCount(), 8);
    QCOMPARE(server.peakPending("127.0.0.1"), 1);

    // Without --retries the first answer is the row's, and jsonl has no attempts.
    busyOnce->store(true);
    const Finished once = runCli({"check", "--format", "jsonl", "-qq"}, input);
    const QList<QJsonObject> plain = jsonRows(once.out);
    QCOMPARE(plain.size(), 6);
    QCOMPARE(jsonColumn(plain, "status"), QStringList({"503", "429", "200", "200", "200", "200"}));
    for (const QJsonObject &row : plain)
        QVERIFY(!row.contains("attempts"));
}

// A crawl that obeys robots.txt keeps its Crawl-delay for the check of the pages it found too,
// and says so on standard error (not with -qq).
void tst_Cli::crawlDelayKeptForChecks()
{
    TestServer server;
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    200, "text/plain", "User-agent: *\nCrawl-delay: 0.2\n")));
    server.route("HEAD", "/", TestServer::answer(TestServer::headResponse("text/html")));
    server.route("GET", "/", TestServer::answer(TestServer::response(
                                 200, "text/html", "<a href=/a>a</a><a href=/b>b</a>")));
    // Both are plain text, so the crawl stops at a HEAD for each and leaves the GET to the check.
    // That gives requests from both stages, with a boundary between them where the delay could be
    // lost.
    for (const QByteArray path : {"/a", "/b"}) {
        server.route("HEAD", path, TestServer::answer(TestServer::headResponse("text/plain")));
        server.route("GET", path, TestServer::answer(TestServer::response(200, "text/plain", "x")));
    }
    // One -q turns off the progress but leaves this notice, and the run with -qq below shows that
    // the second one removes it.
    const Finished cli = runCli({"crawl", server.url("/"), "-q"});
    QCOMPARE(cli.exitCode, 0);
    QVERIFY2(cli.err.contains(QStringLiteral("Crawl-delay: %1 asks for 0.2 s between requests")
                                  .arg(server.baseUrl())
                                  .toUtf8()),
             cli.err.constData());
    QList<TestServer::Request> requests = server.requests();
    // The request for robots.txt is taken off the list: the delay is not known before it has been
    // answered, so it cannot apply to the first gap.
    QCOMPARE(requests.takeFirst().path, QByteArray("/robots.txt"));
    // The crawl's four (HEAD and GET of /, the HEADs of /a and /b), then the check's two (/ is
    // checked by the crawl's GET).
    QCOMPARE(requests.size(), 6);
    for (int i = 1; i < requests.size(); ++i) {
        const qint64 gap = requests.at(i).receivedMs - requests.at(i - 1).receivedMs;
        // The server notes a request when its thread reads it, a few ms late under load: a
        // lower bound below the delay still tells a kept delay from none (about 1 ms).
        QVERIFY2(gap >= 160, qPrintable(QString::number(gap)));
    }
    const Finished quiet = runCli({"crawl", server.url("/"), "-qq"});
    QVERIFY(!quiet.err.contains("Crawl-delay"));
}

// Addresses with a password in a list, a sitemap index and a crawl: the summary, the ERROR
// lines and the sitemap problems show them without it.
void tst_Cli::noPasswordInStandardError()
{
    TestServer server;
    // The user name and password are put in front of the server's own address, so these addresses
    // do work and the runs get as far as their reports.
    const QString authority = QStringLiteral("user:secret@127.0.0.1:%1").arg(server.port());
    server.route("/index.xml",
                 TestServer::answer(TestServer::response(
                     200, "text/xml",
                     "<sitemapindex><sitemap><loc>http://" + authority.toUtf8()
                         + "/gone.xml</loc></sitemap><sitemap><loc>http://" + authority.toUtf8()
                         + "/s.xml</loc></sitemap></sitemapindex>")));
    server.route("/s.xml", TestServer::answer(TestServer::response(
                               200, "text/xml",
                               "<urlset><url><loc>http://" + authority.toUtf8()
                                   + "/missing</loc></url></urlset>")));
    // A dead address with the same login, for the ERROR line that prints an address together with
    // its reason.
    const QString refused = refusedAddress().replace("http://", "http://user:secret@");
    server.route("HEAD", "/", TestServer::answer(TestServer::headResponse("text/html")));
    // The base element holds the login, so the relative link to /missing resolves to an address
    // with a password in it, although the link itself shows none.
    server.route("GET", "/", page("<title>t</title><base href=http://" + authority.toUtf8()
                                      + "/>",
                                  "<a href=/missing>m</a><a href=" + refused.toUtf8() + ">r</a>"));

    QList<Finished> runs;
    // The rows go to /dev/null, since the subject is what standard error shows. The four runs
    // cover a list, a sitemap index, a crawl and a sitemap that cannot be reached at all.
    runs << runCli({"check", "-o", "/dev/null"},
                   ("http://" + authority + "/missing\n" + refused + "\n").toUtf8());
    runs << runCli({"sitemap", "http://" + authority + "/index.xml", "-o", "/dev/null"});
    runs << runCli({"crawl", "http://" + authority + "/", "-o", "/dev/null"});
    runs << runCli({"sitemap", refused, "-o", "/dev/null"});
    for (const Finished &run : qAsConst(runs)) {
        // 1 for rows that fail, 2 for the last run, whose first document is refused. A 0 would
        // mean that the failing addresses were not reached and the messages not printed.
        QVERIFY2(run.exitCode == 1 || run.exitCode == 2, run.err.constData());
        QVERIFY2(!run.err.contains("secret"), run.err.constData());
        // The user name has to be there. Otherwise a run that printed no address at all would pass
        // the test above without showing anything.
        QVERIFY2(run.err.contains("user@127.0.0.1"), run.err.constData());
    }
    QVERIFY(runs[0].err.contains("ERROR http://user@127.0.0.1"));
    QVERIFY(runs[1].err.contains("/gone.xml: status 404"));
}

void tst_Cli::credentialsToInputHosts_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("input");         // a path on the server, or a list of them
    QTest::addColumn<QStringList>("extra");     // more arguments
    QTest::addColumn<int>("toLoopback");        // requests to 127.0.0.1, all carrying them
    QTest::addColumn<int>("toLocalhost");       // requests to localhost
    QTest::addColumn<bool>("localhostCarries");
    const QStringList none;
    // /p1 and /p2 are pages, /moved a redirect to localhost (not followed), L: stands for
    // "http://localhost:PORT".
    QTest::newRow("check") << "check" << "/p1 /moved" << none << 2 << 0 << false;
    // Both hosts stand in the list, so both count as the input's own and get the credentials.
    QTest::newRow("check, both hosts listed") << "check" << "/p1 L:/p2" << none << 1 << 1 << true;
    // The server's own host gets two requests, for the sitemap and for /p1. The address on
    // localhost stands inside the sitemap and not in the input, so its request goes out without
    // credentials, unless --header-host names that host as in the next case.
    QTest::newRow("sitemap") << "sitemap" << "/map.xml" << none << 2 << 1 << false;
    QTest::newRow("sitemap, localhost named")
        << "sitemap" << "/map.xml" << QStringList{"--header-host", "localhost"} << 2 << 1 << true;
    // robots.txt, HEAD and GET of /, HEAD of /p1 (not HTML), then the check of /p1 (/ is
    // checked by the crawl's GET)
    QTest::newRow("crawl") << "crawl" << "/" << none << 5 << 0 << false;
}

// --header and --cookies go to the input's hosts only, and their values show nowhere: not on
// standard error (summary, problems), not in the rows written.
void tst_Cli::credentialsToInputHosts()
{
    QFETCH(QString, command);
    QFETCH(QString, input);
    QFETCH(QStringList, extra);
    QFETCH(int, toLoopback);
    QFETCH(int, toLocalhost);
    QFETCH(bool, localhostCarries);
    const StagingCredentials staging;
    QVERIFY(staging.isValid());
    TestServer server;
    const QString localhost = QStringLiteral("http://localhost:%1").arg(server.port());
    server.route("/p1", page("<title>one</title>"));
    server.route("/p2", page("<title>two</title>"));
    server.route("/moved", TestServer::answer(TestServer::response(
                               301, "text/html", "moved",
                               {"Location: " + localhost.toUtf8() + "/p2"}, "Moved")));
    server.route("/map.xml", TestServer::answer(TestServer::response(
                                 200, "application/xml",
                                 urlsetXml({server.url("/p1"), localhost + "/p2"}))));
    // The site: / links to /p1 and to a page on localhost, which is no page of the site.
    server.route("/robots.txt", robotsStatus(404));
    server.route("HEAD", "/", TestServer::answer(TestServer::headResponse("text/html")));
    server.route("GET", "/", page("<title>home</title>",
                                  "<a href=/p1>1</a><a href=" + localhost.toUtf8() + "/p2>2</a>"));
    server.route("HEAD", "/p1", TestServer::answer(TestServer::headResponse("text/plain")));

    QStringList arguments{command};
    QByteArray list;
    if (command == QLatin1String("check")) {
        // The table's paths become the list on standard input; L: is cut off and replaced by the
        // address on localhost. The other commands take their single input as an argument instead.
        for (QString path : input.split(QLatin1Char(' '))) {
            list += (path.startsWith("L:") ? localhost + path.mid(2) : server.url(path)).toUtf8()
                    + '\n';
        }
    } else {
        arguments << server.url(input);
    }
    // The header comes from the command line and the cookie from a file, so both ways of passing
    // credentials are in use in every case.
    arguments << "--header" << QString::fromLatin1(staging.headerLine()) << "--cookies"
              << staging.cookieFile() << "--format" << "jsonl" << extra;
    const Finished cli = runCli(arguments, list);
    QCOMPARE(cli.exitStatus, QProcess::NormalExit);
    QVERIFY2(cli.exitCode == 0 || cli.exitCode == 1, cli.err.constData());

    const QList<TestServer::Request> loopback = server.requestsTo("127.0.0.1");
    const QList<TestServer::Request> other = server.requestsTo("localhost");
    // The counts are compared first. With no requests in a list, the test of its headers below
    // would have nothing to look at and would pass.
    QCOMPARE(loopback.size(), toLoopback);
    QCOMPARE(other.size(), toLocalhost);
    QCOMPARE(StagingCredentials::wrong(loopback, true), QStringList());
    QCOMPARE(StagingCredentials::wrong(other, localhostCarries), QStringList());
    for (const char *secret : {StagingCredentials::kHeaderSecret,
                               StagingCredentials::kCookieSecret}) {
        QVERIFY2(!cli.err.contains(secret), cli.err.constData());
        QVERIFY2(!cli.out.contains(secret), cli.out.constData());
    }
    // The values are absent from any empty text as well, so both streams have to hold something
    // for the search above to mean anything.
    QVERIFY(!cli.out.isEmpty());
    QVERIFY(!cli.err.isEmpty());            // the summary
}

void tst_Cli::credentialOptionsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");       // words the message holds
    QTest::newRow("header without a colon") << QStringList{"--header", "X-Token zq-value"}
                                            << "--header";
    QTest::newRow("header name with a space") << QStringList{"--header", "X Token: zq-value"}
                                              << "--header";
    // The part after the line break would become a header of its own in the request.
    QTest::newRow("header with a line break")
        << QStringList{"--header", "X-Token: zq-value\r\nX-Evil: 1"} << "line break";
    QTest::newRow("cookie file not there") << QStringList{"--cookies", "/nonexistent/cookies"}
                                           << "--cookies: cannot read /nonexistent/cookies";
    // A host made of spaces names nothing, and it is refused instead of being ignored.
    QTest::newRow("blank header host") << QStringList{"--header-host", " "} << "--header-host";
}

void tst_Cli::credentialOptionsRead()
{
    const StagingCredentials staging;
    QVERIFY(staging.isValid());
    Cli::ParsedCommandLine parsed = Cli::parseCommandLine(
        {"brindlewick-cli", "check", "--header", "X-One: 1", "--header", " X-Two:2 ",
         "--header-host", "stage.example.com", "--header-host", "cdn.example.com", "--cookies",
         staging.cookieFile(), "--insecure"});
    QCOMPARE(parsed.outcome, Cli::ParsedCommandLine::Run);
    // Repeated options add up in the order given. White space around a header is dropped and the
    // form after the colon made uniform, so " X-Two:2 " is kept as "X-Two: 2".
    QCOMPARE(parsed.options.headers, (QList<QByteArray>{"X-One: 1", "X-Two: 2"}));
    QCOMPARE(parsed.options.headerHosts, (QStringList{"stage.example.com", "cdn.example.com"}));
    QCOMPARE(parsed.options.cookieFile, staging.cookieFile());
    QVERIFY(parsed.options.insecure);
    // A second parse with no credential options shows that certificates are verified unless asked
    // otherwise and that nothing is carried over from the first parse.
    parsed = Cli::parseCommandLine({"brindlewick-cli", "check"});
    QVERIFY(parsed.options.headers.isEmpty());
    QVERIFY(parsed.options.headerHosts.isEmpty());
    QVERIFY(parsed.options.cookieFile.isEmpty());
    QVERIFY(!parsed.options.insecure);
}

// A header that cannot be sent is refused by naming the option, never by repeating its value.
void tst_Cli::credentialOptionsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    const Cli::ParsedCommandLine parsed =
        Cli::parseCommandLine(QStringList{"brindlewick-cli", "check"} + arguments);
    QCOMPARE(parsed.outcome, Cli::ParsedCommandLine::UsageError);
    QVERIFY2(parsed.text.contains(problem), qPrintable(parsed.text));
    // zq-value is the value used in the header rows above, picked up here to show that the message
    // does not repeat it. A new header row has to use the same text, or this line tests nothing
    // for it.
    QVERIFY2(!parsed.text.contains(QLatin1String("zq-value")), qPrintable(parsed.text));
}

void tst_Cli::insecure_data()
{
    QTest::addColumn<bool>("insecure");
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("verified") << false << QByteArray("ERROR");
    QTest::newRow("--insecure") << true << QByteArray("200");
}

// A staging server's self-signed certificate: refused, unless --insecure.
void tst_Cli::insecure()
{
    QFETCH(bool, insecure);
    QFETCH(QByteArray, code);
    // HTTPS needs support from the system's libraries; where it is not to be had, the case is
    // skipped with the reason and does not fail.
    const QString unavailable = TestServer::tlsUnavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no HTTPS test server: ") + unavailable));
    TestServer server(TestServer::Transport::TlsSelfSigned);
    server.route("/p", page("<title>staging</title>"));
    QStringList arguments{"check", "-qq"};
    if (insecure)
        arguments << "--insecure";
    const Finished cli = runCli(arguments, server.url("/p").toUtf8() + '\n');
    QCOMPARE(cli.exitCode, insecure ? 0 : 1);
    const QList<QByteArray> fields = cli.out.split('\n').value(1).split('\t');
    QCOMPARE(fields.value(4), code);
    // With verification on, the connection ends during the TLS handshake, before any HTTP request
    // is sent, so the server has counted none.
    QCOMPARE(server.requestCount(), insecure ? 1 : 0);
}

// The executable makes no widget: it runs where no display and no platform plug-in is set.
void tst_Cli::noWidgetNeeded()
{
    TestServer server;
    server.route("/p", page("<title>t</title>"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    // Names a platform plug-in that does not exist. A process that creates a GUI application
    // object ends at once with this setting, so a normal exit shows that none is made, even on a
    // machine with a display.
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    const Finished cli = runCli({"check", "-qq"}, server.url("/p").toUtf8(), environment);
    QCOMPARE(cli.exitStatus, QProcess::NormalExit);
    QCOMPARE(cli.exitCode, 0);
    QCOMPARE(cli.err, QByteArray());
    QVERIFY(cli.out.contains("\t200\t"));
}

// Standard error through a pipe gets the summary and no progress line; on a terminal (made
// by script(1)) the progress line comes, and -q turns it off.
void tst_Cli::progressOnlyOnTerminal()
{
    TestServer server;
    server.setFallback([](const TestServer::Request &) { return page("<title>t</title>"); });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = dir.filePath("list.txt");
    QVERIFY(writeList(list, {server.url("/1"), server.url("/2")}));
    const QString out = dir.filePath("out.txt");

    const Finished piped = runCli({"check", list, "-o", out});
    QCOMPARE(piped.exitCode, 0);
    // The progress line redraws itself with carriage returns, so one such character in the piped
    // text would give it away.
    QVERIFY(!piped.err.contains('\r'));
    QVERIFY(piped.err.contains("checked 2 of 2"));

    const QString script = QStandardPaths::findExecutable("script");
    // The part that uses a pipe has been tested by now; only the terminal cases are skipped on a
    // system without the tool.
    if (script.isEmpty())
        QSKIP("no script(1) to give the process a terminal");
    // script runs the command on a terminal of its own and copies what appears there to its
    // standard output. Standard output and standard error of the command are mixed in it, so the
    // result is read from one stream. The -o option keeps the rows out of it, and the tool's own
    // record goes to /dev/null.
    const auto onTerminal = [&](const QString &extra) {
        QProcess process;
        process.start(script, {"-qec",
                               QStringLiteral("'%1' check '%2' -o '%3' %4")
                                   .arg(CLI_EXECUTABLE, list, out, extra),
                               "/dev/null"});
        process.waitForFinished(60000);
        return process.readAllStandardOutput();
    };
    const QByteArray shown = onTerminal(QString());
    // Carriage return and the escape sequence that clears the line: each new state overwrites the
    // one before, where a line feed would fill the screen.
    QVERIFY2(shown.contains("\r\033[Kchecking 0/2"), shown.constData());
    QVERIFY(shown.contains("checked 2 of 2"));
    const QByteArray quiet = onTerminal("-q");
    QVERIFY2(!quiet.contains("checking"), quiet.constData());
    QVERIFY(quiet.contains("checked 2 of 2"));
    const QByteArray silent = onTerminal("-qq");
    QVERIFY2(!silent.contains("checked"), silent.constData());
}

void tst_Cli::helpAndVersion()
{
    const Finished help = runCli({"--help"});
    QCOMPARE(help.exitCode, 0);
    // A list of words to look for and not the whole text, so the wording of the help can change as
    // long as these commands and options are named.
    for (const char *word : {"check", "sitemap", "crawl", "--format", "--concurrency",
                             "--user-agent", "--timeout", "--max-time", "--no-metadata",
                             "--quiet", "--max-pages", "--fail-on", "--output", "--header",
                             "--header-host", "--cookies", "--insecure", "--slow"})
        QVERIFY2(help.out.contains(word), word);
    const Finished version = runCli({"--version"});
    QCOMPARE(version.exitCode, 0);
    // The two literals are joined by the compiler, which is why BRINDLEWICK_VERSION has to be a
    // string literal and not a number.
    QCOMPARE(version.out, "brindlewick-cli " BRINDLEWICK_VERSION "\n");
}

// The crawl's bounds and robots.txt on the command line.
void tst_Cli::crawlOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<QStringList>("excludes");
    QTest::addColumn<bool>("obeyRobots");

    // -1 stands for no bound on the depth. 0 is a real bound, the start page alone, so the two
    // must not be mixed up in a test such as "greater than 0".
    QTest::newRow("defaults") << QStringList{"crawl", "http://a.example/"} << -1 << QStringList()
                              << true;
    QTest::newRow("start page only")
        << QStringList{"crawl", "http://a.example/", "--max-depth", "0"} << 0 << QStringList()
        << true;
    // --exclude can be given more than once; the patterns keep their order even with another
    // option between them.
    QTest::newRow("every crawl option")
        << QStringList{"crawl", "http://a.example/", "--max-depth=3", "--exclude", ".*\\.pdf",
                       "--ignore-robots", "--exclude", ".*/tag/.*"}
        << 3 << QStringList{".*\\.pdf", ".*/tag/.*"} << false;
}

void tst_Cli::crawlOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, maxDepth);
    QFETCH(QStringList, excludes);
    QFETCH(bool, obeyRobots);
    const Cli::ParsedCommandLine parsed =
        Cli::parseCommandLine(QStringList("brindlewick-cli") + arguments);
    QCOMPARE(parsed.text, QString());
    QCOMPARE(parsed.outcome, Cli::ParsedCommandLine::Run);
    QCOMPARE(parsed.options.maxDepth, maxDepth);
    QCOMPARE(parsed.options.excludes, excludes);
    QCOMPARE(parsed.options.obeyRobots, obeyRobots);

    // The second half follows the values on into the crawl's own settings. The order of pages is
    // fixed there whatever the arguments, since the output has to come out the same at any
    // concurrency.
    const CrawlOptions settings = Cli::crawlOptions(parsed.options);
    QCOMPARE(settings.maxDepth, maxDepth);
    QCOMPARE(settings.order, CrawlOrder::PageOrder);
    QCOMPARE(settings.obeyRobots, obeyRobots);
    QCOMPARE(settings.excludes.size(), excludes.size());
    for (const QRegularExpression &pattern : settings.excludes)
        QVERIFY(pattern.isValid());
}

// The command line's crawl options wired to the crawl job (tst_crawljob holds every case of
// the rules), on a generated trap: /trap/N links to /trap/N+1 and /trap/N+2, up to /trap/2000.
// The server counts what was asked; a page robots.txt disallows is never asked for and is left
// out of the pages.
void tst_Cli::crawlerBounds_data()
{
    QTest::addColumn<QStringList>("arguments");     // after "crawl START"; "PORT": the port
    QTest::addColumn<QByteArray>("robots");         // robots.txt's body; empty: a 404
    QTest::addColumn<int>("robotsStatus");
    QTest::addColumn<QList<int>>("pages");          // the trap pages listed, in order
    QTest::addColumn<QList<int>>("disallowed");

    const QByteArray none;
    // Page N links to N+1 and N+2. Five pages are 0 to 4. A depth of two gives the same set by
    // another way: 0, then 1 and 2, then 3 and 4.
    QTest::newRow("max pages") << QStringList{"--max-pages", "5"} << none << 404
                               << QList<int>{0, 1, 2, 3, 4} << QList<int>();
    QTest::newRow("depth two") << QStringList{"--max-depth", "2"} << none << 404
                               << QList<int>{0, 1, 2, 3, 4} << QList<int>();
    // The pattern has to match the whole address. /trap/1 is only the end of one, so nothing is
    // excluded and page 1 stays in the result.
    QTest::newRow("exclude anchored") << QStringList{"--max-depth", "1", "--exclude", "/trap/1"}
                                      << none << 404 << QList<int>{0, 1, 2} << QList<int>();
    // The dollar sign ends the rule's path, so it covers /trap/2 and not /trap/20. Page 3 is still
    // reached through page 1, but page 4 is linked from 2, which is not read, and from 3, which
    // already lies at the full depth of two.
    QTest::newRow("robots disallow")
        << QStringList{"--max-depth", "2"} << QByteArray("User-agent: *\nDisallow: /trap/2$\n")
        << 200 << QList<int>{0, 1, 3} << QList<int>{2};
    // The group for trapbot is used for TrapBot/2.0, without regard to case or version, and
    // replaces the general group that forbids everything. With page 1 closed, the crawl goes from
    // 0 to 2 and from there to 3 and 4.
    QTest::newRow("robots for the user agent's token")
        << QStringList{"--max-depth", "2", "--user-agent", "TrapBot/2.0"}
        << QByteArray("User-agent: *\nDisallow: /\n\nUser-agent: trapbot\nDisallow: /trap/1\n")
        << 200 << QList<int>{0, 2, 3, 4} << QList<int>{1};
    QTest::newRow("robots ignored")
        << QStringList{"--max-depth", "2", "--ignore-robots"}
        << QByteArray("User-agent: *\nDisallow: /\n") << 200 << QList<int>{0, 1, 2, 3, 4}
        << QList<int>();
    // A server error for robots.txt counts as a refusal of the whole site: no page is listed, and
    // the start page is the one reported as disallowed.
    QTest::newRow("robots 503") << QStringList{"--max-depth", "2"} << QByteArray("busy") << 503
                                << QList<int>() << QList<int>{0};
}

void tst_Cli::crawlerBounds()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, robots);
    QFETCH(int, robotsStatus);
    QFETCH(QList<int>, pages);
    QFETCH(QList<int>, disallowed);
    // Far more pages than any case should reach, so a bound that fails shows at once as extra
    // pages.
    const int last = 2000;
    TestServer server;
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    robotsStatus, "text/plain", robots.isEmpty() ? "no" : robots,
                                    {}, robotsStatus == 200 ? "OK" : "Whatever")));
    serveTrapSite(&server, last);
    for (QString &argument : arguments)
        argument.replace("PORT", QString::number(server.port()));
    const Cli::ParsedCommandLine parsed = Cli::parseCommandLine(
        QStringList{"brindlewick-cli", "crawl", server.url("/trap/0")} + arguments);
    QCOMPARE(parsed.text, QString());

    Net::HttpEngine engine;
    // The crawl runs in this process, on the options that the real parser produced. The engine is
    // declared first and is therefore destroyed after the job that points to it.
    CrawlJob crawler(&engine, Cli::crawlOptions(parsed.options));
    // The spy is connected before start(), so a crawl that ends at once cannot finish unnoticed.
    QSignalSpy finished(&crawler, &CrawlJob::finished);
    crawler.start(parsed.options.input);
    QVERIFY(finished.wait(60000));

    QStringList expected;
    for (const int n : pages)
        expected << server.url(QStringLiteral("/trap/%1").arg(n));
    QStringList found;
    for (const Cli::CrawledPage &page : Cli::crawledPages(crawler))
        found << page.address;
    // Compared while expected is still in page order. It is sorted further down for the comparison
    // of requests, so the two must not change places.
    QCOMPARE(found, expected);
    QStringList notAllowed;
    for (const int n : disallowed)
        notAllowed << server.url(QStringLiteral("/trap/%1").arg(n));
    QCOMPARE(Cli::disallowedPages(crawler), notAllowed);

    // Each listed allowed page: one HEAD and one GET; robots.txt once unless ignored.
    QStringList heads;
    QStringList gets;
    int robotsAsked = 0;
    for (const TestServer::Request &request : server.requests()) {
        if (request.path == "/robots.txt")
            ++robotsAsked;
        else if (request.method == "HEAD")
            heads << server.url(QString::fromLatin1(request.path));
        else
            gets << server.url(QString::fromLatin1(request.path));
    }
    // Several requests run at once, so the order in which the server sees them may vary; only the
    // sets are compared. Repeated requests still show, because sorting keeps them.
    heads.sort();
    gets.sort();
    expected.sort();
    QCOMPARE(heads, expected);
    QCOMPARE(gets, expected);
    QCOMPARE(robotsAsked, parsed.options.obeyRobots ? 1 : 0);
    if (parsed.options.obeyRobots && !parsed.options.userAgent.isEmpty()) {
        // The first request is the one for robots.txt, so the user's own agent has to be sent
        // there too and not just for the pages.
        QCOMPARE(server.requests().first().headers.value("user-agent"),
                 parsed.options.userAgent);
    }
}

// One crawl, two faces: the Site Grabber and brindlewick-cli list the same set of pages from
// the same site, unbounded and with a depth bound, and with Max pages N each sends exactly N
// HEADs. /trap/N links to /trap/N+1 and /trap/N+2, up to /trap/40.
void tst_Cli::sameCrawlBothFaces_data()
{
    QTest::addColumn<int>("maxPages");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<int>("heads");                 // each face's HEADs

    // The chain 0 to 40 has 41 pages. Each step reaches at most two numbers further, so a depth of
    // three ends at page 6, which makes seven.
    QTest::newRow("unbounded") << 0 << -1 << 41;
    QTest::newRow("depth three") << 0 << 3 << 7;
    QTest::newRow("five pages") << 5 << -1 << 5;
}

void tst_Cli::sameCrawlBothFaces()
{
    QFETCH(int, maxPages);
    QFETCH(int, maxDepth);
    QFETCH(int, heads);
    TestServer server;
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    404, "text/plain", "no", {}, "Not Found")));
    serveTrapSite(&server, 40);
    const auto headsSent = [&server] {
        int count = 0;
        for (const TestServer::Request &request : server.requests())
            count += request.method == "HEAD";
        return count;
    };

    QStringList window;
    {
        // The window lives in its own block so that it is gone before the requests are counted and
        // the command line takes its turn on the same server.
        Grabber grabber(nullptr);
        grabber.show();
        grabber.findChild<QSpinBox *>("maxPagesSpinBox")->setValue(maxPages);
        grabber.findChild<QSpinBox *>("maxDepthSpinBox")->setValue(maxDepth);
        grabber.findChild<QLineEdit *>("lineEdit")->setText(server.url("/trap/0"));
        QTest::mouseClick(grabber.findChild<QPushButton *>("scanButton"), Qt::LeftButton);
        // The list is read straight after the click, so this rests on the scan being over when the
        // click returns; a thread still running would mean an incomplete list.
        QCOMPARE(grabber.grabThreadCount(), 0);
        window = listTexts(grabber.findChild<QListWidget *>("listWidget"));
    }
    QCOMPARE(headsSent(), heads);

    // Without the reset the second count would include the window's requests as well.
    server.resetStatistics();
    QStringList arguments{"crawl", server.url("/trap/0"), "--format", "jsonl", "--no-metadata"};
    // 0 pages and a depth of -1 mean "no bound" in the window's fields. On the command line that
    // is said by leaving the option out, because the parser refuses those values.
    if (maxPages > 0)
        arguments << "--max-pages" << QString::number(maxPages);
    if (maxDepth >= 0)
        arguments << "--max-depth" << QString::number(maxDepth);
    const Finished cli = runCli(arguments);
    QCOMPARE(cli.exitCode, 0);
    const QStringList command = jsonColumn(jsonRows(cli.out), "url");
    QCOMPARE(headsSent(), heads);
    QCOMPARE(command.size(), heads);

    // The sets show that both list the same pages, whatever their order, and the equal sizes show
    // that neither lists a page twice.
    if (maxPages == 0) {
        QCOMPARE(QSet<QString>(window.begin(), window.end()),
                 QSet<QString>(command.begin(), command.end()));
        QCOMPARE(window.size(), command.size());
    } else {
        // The window lists the links of the pages it requested, too; the command line writes
        // the pages requested.
        QVERIFY(window.size() >= heads);
    }
}

// --follow-redirects: each hop a request of its own, the chain in jsonl beside the columns,
// which keep the first answer, so tsv stays as without it. Off, one request an address.
void tst_Cli::followRedirects()
{
    TestServer server;
    // /a leads to /b and, through a Location without a slash, to /c. /to404 ends at a missing
    // page, and /loop points to itself.
    server.route("/a", redirectAnswer(301, "/b"));
    server.route("/b", redirectAnswer(302, "c"));
    server.route("/c", page("<title>C</title>", "<h1>C</h1>"));
    server.route("/to404", redirectAnswer(307, "/gone"));
    server.route("/loop", redirectAnswer(308, "/loop"));
    server.route("/plain", TestServer::response(200, "text/plain", "plain"));
    const QByteArray list = (server.url("/a") + "\n" + server.url("/to404") + "\n"
                             + server.url("/loop") + "\n" + server.url("/plain") + "\n")
                                .toUtf8();

    const Finished plain = runCli({"check", "--format", "jsonl", "-qq"}, list);
    // All four first answers are below 400, so the run passes. The run with the option has the
    // same status although one chain ends in a 404: the first answer decides, not the last.
    QCOMPARE(plain.exitCode, 0);
    QCOMPARE(server.requestCount(), 4);
    const QList<QJsonObject> before = jsonRows(plain.out);
    QCOMPARE(before.size(), 4);
    for (const QJsonObject &row : before) {
        QVERIFY(!row.contains("redirects"));
        QVERIFY(!row.contains("final_url"));
        QVERIFY(!row.contains("final_status"));
    }

    server.resetStatistics();
    const Finished cli = runCli({"check", "--follow-redirects", "--format", "jsonl", "-qq"},
                                list);
    QCOMPARE(cli.exitCode, 0);
    QStringList paths;
    for (const TestServer::Request &request : server.requests())
        paths << QString::fromUtf8(request.path);
    paths.sort();
    // Seven addresses, each asked for once: the four in the list and the three the chains lead to.
    // /loop is there a single time, since an address already visited is not requested again.
    QCOMPARE(paths, QStringList({"/a", "/b", "/c", "/gone", "/loop", "/plain", "/to404"}));
    const QList<QJsonObject> rows = jsonRows(cli.out);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(jsonColumn(rows, "status"), QStringList({"301", "307", "308", "200"}));
    QCOMPARE(jsonColumn(rows, "redirect"), QStringList({"/b", "/gone", "/loop", "(null)"}));
    QCOMPARE(jsonColumn(rows, "title"), QStringList({"(null)", "(null)", "(null)", "(null)"}));
    // Each location stands as the server sent it, here "c" without its slash. The resolved address
    // is found in final_url.
    QCOMPARE(rows[0].value("redirects").toArray(),
             QJsonArray({QJsonObject{{"status", 301}, {"location", "/b"}},
                         QJsonObject{{"status", 302}, {"location", "c"}}}));
    QCOMPARE(rows[1].value("redirects").toArray(),
             QJsonArray({QJsonObject{{"status", 307}, {"location", "/gone"}}}));
    QCOMPARE(rows[2].value("redirects").toArray(),
             QJsonArray({QJsonObject{{"status", 308}, {"location", "/loop"}}}));
    QCOMPARE(rows[3].value("redirects").toArray(), QJsonArray());
    QCOMPARE(jsonColumn(rows, "final_url"),
             QStringList({server.url("/c"), server.url("/gone"), server.url("/loop"),
                          server.url("/plain")}));
    // The loop ends with the 308 itself, as there is no further answer to report. An address
    // without a redirect has an empty chain and repeats its own address and status.
    QCOMPARE(jsonColumn(rows, "final_status"), QStringList({"200", "404", "308", "200"}));
    // Takes away the three keys of the chain and the two that hold times. What remains has to
    // equal the row of the run without the option, which also catches a title taken from the page
    // at the end of the chain.
    for (int i = 0; i < rows.size(); ++i) {
        QJsonObject withoutChain = rows[i];
        for (const char *name : {"redirects", "final_url", "final_status", "time_ms", "timings"})
            withoutChain.remove(name);
        QJsonObject earlier = before[i];
        earlier.remove("time_ms");
        earlier.remove("timings");
        QCOMPARE(withoutChain, earlier);
    }

    const Finished tsvPlain = runCli({"check", "-qq"}, list);
    const Finished tsvFollowed = runCli({"check", "--follow-redirects", "-qq"}, list);
    QCOMPARE(withoutTimes(tsvFollowed.out), withoutTimes(tsvPlain.out));
}

// Crawling with --follow-redirects, an on-site chain's end is listed and checked, as found on
// the page that linked the chain's first address.
void tst_Cli::crawlListsWhereChainsEnd()
{
    TestServer server;
    const auto htmlPage = [&server](const QByteArray &path, const QByteArray &body) {
        server.route("HEAD", path, TestServer::answer(TestServer::headResponse("text/html")));
        const QByteArray text = html("<title>" + path + "</title>", body);
        server.route("GET", path,
                     TestServer::answer(TestServer::response(200, "text/html", text)));
    };
    htmlPage("/", "<a href=/old>old</a>");
    server.route("/old", redirectAnswer(301, "/older"));
    server.route("/older", redirectAnswer(302, "/new"));
    htmlPage("/new", "");

    const Finished off = runCli({"crawl", server.url("/"), "--format", "jsonl", "-qq"});
    QCOMPARE(off.exitCode, 0);
    // Without the option /old is a row like any other, with its redirect, and the page behind it
    // is not looked for.
    QCOMPARE(jsonColumn(jsonRows(off.out), "url"), QStringList({server.url("/"),
                                                                server.url("/old")}));

    const Finished cli = runCli({"crawl", server.url("/"), "--follow-redirects", "--format",
                                 "jsonl", "-qq"});
    QCOMPARE(cli.exitCode, 0);
    const QList<QJsonObject> rows = jsonRows(cli.out);
    // /older is passed through and gets no row; only the end of the chain, /new, is added. It
    // counts as found on the start page, since that holds the link that led there.
    QCOMPARE(jsonColumn(rows, "url"),
             QStringList({server.url("/"), server.url("/old"), server.url("/new")}));
    QCOMPARE(jsonColumn(rows, "found_on"),
             QStringList({"(null)", server.url("/"), server.url("/")}));
    QCOMPARE(jsonColumn(rows, "status"), QStringList({"200", "301", "200"}));
    // Pages without a redirect name themselves, so the column is filled in every row.
    QCOMPARE(jsonColumn(rows, "final_url"),
             QStringList({server.url("/"), server.url("/new"), server.url("/new")}));
    QCOMPARE(jsonColumn(rows, "title"), QStringList({"/", "(null)", "/new"}));
}

// QTEST_MAIN supplies main() with the application object that the widgets need. The .moc file has
// to be included after the class because the class with Q_OBJECT is declared in a source file, and
// without it the slots have no meta-object code to be found through.
QTEST_MAIN(tst_Cli)
#include "tst_cli.moc"
