#include "formats/jsonl.h"
#include "formats/resultsfile.h"
#include "mainwindow/mainwindow.h"
#include "results/resultsrows.h"
#include "results/resultstable.h"
#include "results/tableresults.h"
#include "rows/foundon.h"
#include "support/listsupport.h"
#include "support/sites.h"
#include "support/cliprocess.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QUrl>

// Results read back: the readers of the results file and of jsonl, File › Open Results
// against the table of the run that wrote the file, Load From File of a results file, and
// File › Compare With Saved Results with its finding and tooltips.
class tst_OpenResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void readTsv_data();
    void readTsv();
    void readJsonFile_data();
    void readJsonFile();
    void isJsonl_data();
    void isJsonl();
    void decodesLocaleText();
    void tableRowsRoundTrip();
    void handedOverRowsTellFoundOn();
    void openGivesTheRunsTable();
    void openedRowsAreCheckedAgain();
    void savedLocaleFileReadsBack_data();
    void savedLocaleFileReadsBack();
    void refusedFilesAddNothing_data();
    void refusedFilesAddNothing();
    void loadFromFileTakesUrlColumn_data();
    void loadFromFileTakesUrlColumn();
    void compareMarksRows();
};

namespace {

const char kHeader[] = "URL\tResp. Time, ms.\tSize\tEncoding\tHTTP Code\tRedirect Target\t"
                       "<title>\t<h1>\tmeta description\tmeta keywords\tcanonical\trobots";

// A row as text: each cell "-" when absent, "*" for the red marker, "text" otherwise, the
// ERROR reason after a "#"; then "checked" when it was.
QString describe(const ResultRow &row)
{
    QStringList cells;
    for (int column = 0; column < ResultsTable::ColumnCount; ++column) {
        const RowCells::Cell &cell = row.cells.cell(column);
        QString text = !cell.present ? QStringLiteral("-")
                                     : cell.moreThanOne ? QStringLiteral("*") : cell.text;
        if (!cell.toolTip.isEmpty())
            text += QLatin1Char('#') + cell.toolTip;
        cells << text;
    }
    return cells.join(QLatin1Char('|')) + (row.checked ? QStringLiteral(" checked") : QString());
}

QStringList describe(const std::vector<ResultRow> &rows)
{
    QStringList texts;
    for (const ResultRow &row : rows)
        texts << describe(row);
    return texts;
}

// Every cell of the table as the user sees it: its text, its foreground brush and its tooltip;
// "none" for a cell without an item.
QStringList cellsSeen(const QTableWidget *table)
{
    QStringList seen;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            if (!item) {
                seen << QStringLiteral("%1,%2 none").arg(row).arg(column);
                continue;
            }
            const QVariant foreground = item->data(Qt::ForegroundRole);
            const QString brush = foreground.isValid()
                                          ? foreground.value<QBrush>().color().name()
                                          : QStringLiteral("no brush");
            seen << QStringLiteral("%1,%2 \"%3\" %4 [%5]")
                            .arg(row)
                            .arg(column)
                            .arg(item->text(), brush, item->toolTip());
        }
    }
    return seen;
}

// The jsonl objects without what depends on the moment of the run.
QList<QJsonObject> withoutTimes(const QByteArray &jsonl)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : jsonl.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonObject object = QJsonDocument::fromJson(line).object();
        object.remove(QStringLiteral("time_ms"));
        object.remove(QStringLiteral("timings"));
        object.remove(QStringLiteral("slow"));
        objects << object;
    }
    return objects;
}

QByteArray runCli(const QStringList &arguments)
{
    const ProcessFinished finished = runProcess(QStringLiteral(CLI_EXECUTABLE), arguments);
    return finished.started ? finished.err : QByteArray("(did not start)");
}

QByteArray html(const QByteArray &head, const QByteArray &body = QByteArray())
{
    return "<!DOCTYPE html><html><head>" + head + "</head><body>" + body + "</body></html>";
}

TestServer::Reply page(const QByteArray &head, const QByteArray &body = QByteArray(),
                       int status = 200)
{
    return TestServer::answer(
            TestServer::response(status, "text/html; charset=utf-8", html(head, body)));
}

// A site with every kind of row: duplicates (blue), markers (red), a redirect, an error
// status, a page that is not HTML, an empty title, Latin text.
void serveSite(TestServer *server)
{
    server->route("/home", page("<title>Home</title><meta name=description content='Tea'>"
                                "<meta name=keywords content='tea, cakes'>"
                                "<meta name=robots content='index'>"
                                "<link rel=canonical href='http://example.com/'>",
                                "<h1>Welcome</h1>"));
    server->route("/again", page("<title>Home</title><meta name=description content='Tea'>"
                                 "<link rel=canonical href=/a><link rel=canonical href=/b>",
                                 "<h1>One</h1><h1>Two</h1>"));
    server->route("/latin", page("<title>Caf\xc3\xa9 cr\xc3\xa8me</title>"));
    server->route("/empty", page("<title></title>", "<h1>Welcome</h1>"));
    server->route("/moved", TestServer::answer(TestServer::response(
                                    301, "text/html", "", {"Location: /home"}, "Moved")));
    server->route("/gone", page("<title>Not here</title>", "", 404));
    server->route("/plain", TestServer::answer(TestServer::response(200, "text/plain", "t")));
}

QString refusedAddress()
{
    return QStringLiteral("http://127.0.0.1:%1/refused").arg(closedPort());
}

void trigger(MainWindow &window, const char *action, const QString &fileName)
{
    answerFileDialog(&window, fileName);
    window.findChild<QAction *>(action)->trigger();
}

QByteArray tsvLine(const QStringList &cells)
{
    return cells.join(QLatin1Char('\t')).toUtf8() + '\n';
}

} // namespace

void tst_OpenResults::initTestCase()
{
    const QByteArray missing = missingLocaleCodeset();
    if (!missing.isEmpty())
        QSKIP(qPrintable("no locale with codeset " + missing + " on this machine"));
}

void tst_OpenResults::cleanup()
{
    QTextCodec::setCodecForLocale(nullptr);
}

void tst_OpenResults::readTsv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("rows");

    const QByteArray header = QByteArray(kHeader) + '\n';
    const QString none = QStringLiteral("|-|-|-|-|-|-|-|-|-|-|-");
    QTest::newRow("header only") << header << true << QStringList();
    QTest::newRow("not yet checked")
        << header + "http://a.example/\t\t\t\t\t\t\t\t\t\t\t\n" << true
        << QStringList("http://a.example/" + none);
    QTest::newRow("checked, marker, error")
        << header
               + tsvLine({"http://a.example/", "12", "100", "UTF-8", "200", "", "Home",
                          "MORE THAN ONE!", "Tea", "MORE THAN ONE!", "MORE THAN ONE!", "index"})
               + tsvLine({"http://b.example/", "3", "", "", "ERROR", "", "", "", "", "", "",
                          ""})
        << true
        << QStringList{"http://a.example/|12|100|UTF-8|200|-|Home|*|Tea|MORE THAN ONE!|*|index"
                       " checked",
                       "http://b.example/|3|-|-|ERROR|-|-|-|-|-|-|- checked"};
    QTest::newRow("carriage returns, blank lines")
        << QByteArray(kHeader) + "\r\n\r\nhttp://a.example/\t\t\t\t301\t/b\t\t\t\t\t\t\r\n\n"
        << true << QStringList("http://a.example/|-|-|-|301|/b|-|-|-|-|-|- checked");
    QTest::newRow("too many tabs: the first twelve cells")
        << header + "http://a.example/\t1\t2\t\t200\t\tT\t\t\t\t\t\tspill\tover\n" << true
        << QStringList("http://a.example/|1|2|-|200|-|T|-|-|-|-|- checked");
    QTest::newRow("a cell's line feed: cells as far as they go")
        << header + "http://a.example/\t1\t2\t\t200\t\tT\t\tfirst\nsecond\t\t\t\n" << true
        << QStringList{"http://a.example/|1|2|-|200|-|T|-|first|-|-|- checked",
                       "second" + none};
    QTest::newRow("no address") << header + "\t\t\t\t\t\t\t\t\t\t\t\n" << true
                                << QStringList(none);
    QTest::newRow("no header: a list") << QByteArray("http://a.example/\nhttp://b.example/\n")
                                       << false << QStringList();
    QTest::newRow("header not on the first line") << "\n" + header << false << QStringList();
    QTest::newRow("header with a column more") << QByteArray(kHeader) + "\textra\n" << false
                                               << QStringList();
    QTest::newRow("empty file") << QByteArray() << false << QStringList();
}

void tst_OpenResults::readTsv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    QFETCH(QStringList, rows);
    std::vector<ResultRow> results;
    QString problem;
    QCOMPARE(ResultsFile::readTsv(bytes, &results, &problem), read);
    QCOMPARE(describe(results), rows);
    QCOMPARE(problem.isEmpty(), read);
    QCOMPARE(ResultsFile::startsWithResultsHeader(bytes), read);
}

void tst_OpenResults::readJsonFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("problem");           // empty: read

    const QByteArray a = R"({"url":"http://a.example/","status":404,"title":"T"})";
    const QByteArray b = R"({"url":"http://b.example/","status":null,"error":"timed out",)"
                         R"("more_than_one":["h1"],"timings":{"total":1.5}})";
    QTest::newRow("two rows") << a + '\n' + b + '\n'
                              << QStringList{"http://a.example/|-|-|-|404|-|T|-|-|-|-|-",
                                             "http://b.example/|-|-|-|ERROR#timed out|-|-|*|-|"
                                             "-|-|- checked"}
                              << QString();
    QTest::newRow("blank lines and carriage returns")
        << "\n" + a + "\r\n  \n\r\n" + b
        << QStringList{"http://a.example/|-|-|-|404|-|T|-|-|-|-|-",
                       "http://b.example/|-|-|-|ERROR#timed out|-|-|*|-|-|-|- checked"}
        << QString();
    QTest::newRow("a line that is no JSON") << a + "\n\n" + "{\"url\": \n" + b << QStringList()
                                            << "line 3 is no result row: ";
    QTest::newRow("a line without an address")
        << a + "\n" + R"({"status":200})" << QStringList()
        << "line 2 is no result row: no \"url\" text";
    QTest::newRow("an array") << QByteArray("[1]") << QStringList()
                              << "line 1 is no result row: not a JSON object";
}

void tst_OpenResults::readJsonFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    QFETCH(QString, problem);
    std::vector<ResultRow> results;
    QString why;
    QCOMPARE(ResultsFile::readJsonFile(bytes, &results, &why), problem.isEmpty());
    QCOMPARE(describe(results), rows);
    QVERIFY2(why.startsWith(problem), qPrintable(why));
    QCOMPARE(why.isEmpty(), problem.isEmpty());
    QVERIFY(ResultsFile::isJsonl(bytes) || bytes.startsWith('['));
}

void tst_OpenResults::isJsonl_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("jsonl");
    QTest::newRow("object") << QByteArray("{\"url\":\"x\"}\n") << true;
    QTest::newRow("white space first") << QByteArray(" \r\n\t{") << true;
    QTest::newRow("results file") << QByteArray(kHeader) << false;
    QTest::newRow("list") << QByteArray("http://a.example/{x}\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void tst_OpenResults::isJsonl()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, jsonl);
    QCOMPARE(ResultsFile::isJsonl(bytes), jsonl);
}

// Bytes that are not UTF-8 were written in the locale's encoding; UTF-8 stays UTF-8 whatever
// the locale.
void tst_OpenResults::decodesLocaleText()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    QCOMPARE(ResultsFile::decode("Caf\xe9"), QString::fromUtf8("Café"));
    QCOMPARE(ResultsFile::decode("Caf\xc3\xa9"), QString::fromUtf8("Café"));
    QCOMPARE(ResultsFile::decode("\xd0\x9f"), QString::fromUtf8("П"));
}

// Rows of a jsonl file put into the table and read back are the rows the file held: jsonl
// gives every field back, the crawl's and the redirect chain's too.
void tst_OpenResults::tableRowsRoundTrip()
{
    std::vector<ResultRow> rows;
    ResultRow start{RowCells("http://site.example/"), true, {}, QString()};
    start.cells.set(ResultsTable::TimeColumn, "12");
    start.cells.set(ResultsTable::SizeColumn, "300");
    start.cells.set(ResultsTable::CodeColumn, "200");
    start.cells.set(ResultsTable::TitleColumn, "");
    start.cells.setMoreThanOne(ResultsTable::H1Column);
    start.cells.set(ResultsTable::DescriptionColumn, "Same");
    start.cells.setMoreThanOne(ResultsTable::RobotsColumn);
    start.timings.totalUs = 5000;
    start.depth = 0;
    start.inlinks = 1;
    start.linkedFrom = QStringList("http://site.example/a");
    start.fragmentsChecked = true;
    start.missingFragments = {{"http://site.example/a", "gone"}};
    start.contentType = "text/html";
    start.titleLength = 0;
    start.descriptionLength = 4;
    start.wordCount = 3;
    start.h1Text = "One";
    rows.push_back(start);
    ResultRow a{RowCells("http://site.example/a"), true, {}, "http://site.example/"};
    a.cells.set(ResultsTable::CodeColumn, "301");
    a.cells.set(ResultsTable::RedirectColumn, "/b");
    a.followedRedirects = true;
    a.redirects.hops.append({301, "/b", "http://site.example/a", "http://site.example/b"});
    a.redirects.finalUrl = "http://site.example/b";
    a.redirects.finalStatus = 200;
    a.linkedFrom = QStringList{"http://site.example/", "http://site.example/c"};
    a.depth = 1;
    a.inlinks = 2;
    a.fragmentsChecked = true;
    a.index = 7;
    rows.push_back(a);
    ResultRow failed{RowCells("http://other.example/"), true, {}, "http://site.example/"};
    failed.cells.set(ResultsTable::CodeColumn, ResultsTable::kError, "connection refused");
    failed.linkedFrom = QStringList("http://site.example/");
    failed.depth = 1;
    failed.fragmentsChecked = true;
    failed.sitemapCompared = true;
    rows.push_back(failed);
    ResultRow same{RowCells("http://site.example/c"), true, {}, "http://site.example/"};
    same.cells.set(ResultsTable::CodeColumn, "200");
    same.cells.set(ResultsTable::DescriptionColumn, "Same");
    same.titleLength = 0;
    same.depth = 2;
    same.fragmentsChecked = true;
    same.sitemapCompared = true;
    same.inSitemap = true;
    same.linked = true;
    rows.push_back(same);

    const QString written = jsonLines(rows, true);
    std::vector<ResultRow> read;
    QVERIFY(ResultsFile::readJsonFile(written.toUtf8(), &read));
    MainWindow window;
    QTableWidget *table = tableOf(window);
    ResultsRows resultsRows(table);
    TableResults::append(&resultsRows, read);
    QCOMPARE(jsonLines(TableResults::rows(table), true), written);

    // Blue for the two equal descriptions, red for the markers; the URL tooltip says where
    // the address was found.
    using namespace ResultsTable;
    QCOMPARE(table->item(0, DescriptionColumn)->foreground(), blueBrush());
    QCOMPARE(table->item(3, DescriptionColumn)->foreground(), blueBrush());
    QCOMPARE(table->item(0, H1Column)->foreground(), redBrush());
    QCOMPARE(table->item(0, RobotsColumn)->foreground(), redBrush());
    QCOMPARE(table->item(0, TitleColumn)->foreground(), blackBrush());
    QCOMPARE(table->item(1, UrlColumn)->toolTip(),
             "Found on 2 pages: http://site.example/, http://site.example/c");
    QCOMPARE(table->item(2, UrlColumn)->toolTip(), "Found on: http://site.example/");
    QCOMPARE(table->item(2, CodeColumn)->toolTip(), "connection refused");
    QVERIFY(!table->item(1, RedirectColumn)->toolTip().isEmpty());
}

// Rows the Site Grabber handed over keep where they were found only in the URL's tooltip:
// the rows take the pages it names, the first found first (at most the ones it names).
void tst_OpenResults::handedOverRowsTellFoundOn()
{
    MainWindow window;
    window.addGrabbedUrls({"http://s.example/a", "http://s.example/"},
                          {"http://user:secret@s.example/", ""});
    QTableWidget *table = tableOf(window);
    QStringList pages;
    for (int i = 1; i <= 7; ++i)
        pages << QStringLiteral("http://s.example/p%1").arg(i);
    window.addGrabbedUrls({"http://s.example/b"}, {""});
    table->item(2, ResultsTable::UrlColumn)->setToolTip(FoundOn::pagesLine(pages));

    const std::vector<ResultRow> rows = TableResults::rows(table);
    QCOMPARE(rows.at(0).foundOn, "http://user@s.example/");      // the tooltip has no password
    QCOMPARE(rows.at(0).linkedFrom, QStringList("http://user@s.example/"));
    QCOMPARE(rows.at(1).foundOn, QString());
    QCOMPARE(rows.at(1).linkedFrom, QStringList());
    QCOMPARE(rows.at(2).foundOn, pages.first());
    QCOMPARE(rows.at(2).linkedFrom, pages.mid(0, FoundOn::kMaxPagesNamed));
}

// A real run in the window, saved and opened again: the TSV gives every cell back with its
// colour, except what a results file cannot hold (an empty cell and no cell look alike, and
// the ERROR reason is not in it); the window's jsonl gives back every cell, colour and
// tooltip; the command line's jsonl of the same list the same but for the times. The rows
// the table gives are what the command line writes for the list, but for the times.
void tst_OpenResults::openGivesTheRunsTable()
{
    TestServer server;
    serveSite(&server);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList addresses;
    for (const char *path : {"/home", "/again", "/latin", "/empty", "/moved", "/gone",
                             "/plain", "/home"})
        addresses << server.url(path);
    addresses << refusedAddress();
    const QString list = dir.filePath("list.txt");
    QVERIFY(writeBytes(list, addresses.join('\n').toUtf8() + '\n'));
    const QString cliFile = dir.filePath("cli.jsonl");
    QCOMPARE(runCli({"check", list, "--format", "jsonl", "-o", cliFile, "-qq"}), QByteArray());

    MainWindow window;
    QTableWidget *table = tableOf(window);
    trigger(window, "actionLoad_From_File", list);
    QCOMPARE(table->rowCount(), addresses.size());
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window) && checksIdle(window), 60000);
    const QStringList run = cellsSeen(table);
    QVERIFY(run.contains("0,6 \"Home\" #0000ff []"));
    QVERIFY(run.contains("1,7 \"MORE THAN ONE!\" #ff0000 []"));

    const QByteArray windowJsonl = jsonLines(TableResults::rows(table), false).toUtf8();
    QCOMPARE(withoutTimes(windowJsonl), withoutTimes(readBytes(cliFile)));

    const QString tsv = dir.filePath("saved.tsv");
    trigger(window, "actionSave_To_File", tsv);
    const QString jsonl = dir.filePath("window.jsonl");
    QVERIFY(writeBytes(jsonl, windowJsonl));

    // What a results file cannot hold.
    QStringList fromTsv;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            const QString seen = run.at(row * table->columnCount() + column);
            const QString prefix = QStringLiteral("%1,%2 ").arg(row).arg(column);
            if (seen.startsWith(prefix + "\"\""))
                fromTsv << prefix + "none";
            else if (column == ResultsTable::CodeColumn && seen.contains("\"ERROR\""))
                fromTsv << prefix + "\"ERROR\" no brush []";
            else
                fromTsv << seen;
        }
    }
    QVERIFY(fromTsv != run);            // the empty title and the reason are in the run

    const struct
    {
        QString file;
        QStringList expected;
    } opens[] = {{tsv, fromTsv}, {jsonl, run}};
    for (const auto &open : opens) {
        window.findChild<QAction *>("actionClea_r_All")->trigger();
        trigger(window, "actionOpen_Results", open.file);
        QCOMPARE(statusText(window), "Opened from file " + open.file + ", "
                                         + QString::number(addresses.size()) + " row(s)");
        QCOMPARE(cellsSeen(table), open.expected);
    }

    // The command line's own file: its times are its own.
    window.findChild<QAction *>("actionClea_r_All")->trigger();
    trigger(window, "actionOpen_Results", cliFile);
    const QStringList fromCli = cellsSeen(table);
    QCOMPARE(fromCli.size(), run.size());
    for (int i = 0; i < run.size(); ++i) {
        if (i % ResultsTable::ColumnCount != ResultsTable::TimeColumn)
            QCOMPARE(fromCli.at(i), run.at(i));
    }
}

// Opened rows hold answers, as the rows of any finished run: START checks every one again.
// A comparison's marks and tooltip lines go with the answers they judged.
void tst_OpenResults::openedRowsAreCheckedAgain()
{
    TestServer server;
    serveSite(&server);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("results.tsv");
    QVERIFY(writeBytes(file, QByteArray(kHeader) + '\n'
                                     + tsvLine({server.url("/home"), "5", "9", "", "404", "",
                                                "Old", "", "", "", "", ""})
                                     + tsvLine({server.url("/plain"), "", "", "", "", "", "",
                                                "", "", "", "", ""})));
    MainWindow window;
    trigger(window, "actionOpen_Results", file);
    QTableWidget *table = tableOf(window);
    QCOMPARE(table->rowCount(), 2);
    const QStringList opened = cellsSeen(table);
    trigger(window, "actionCompare_With_Saved_Results", FIXTURES "/openresults/saved.tsv");
    QCOMPARE(table->item(0, ResultsTable::UrlColumn)->toolTip(), "Not in the saved results");
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window) && checksIdle(window), 30000);
    QCOMPARE(requestedPaths(server, "GET"), QStringList({"/home", "/plain"}));
    QCOMPARE(cellText(table, 0, ResultsTable::CodeColumn), "200");
    QCOMPARE(cellText(table, 0, ResultsTable::TitleColumn), "Home");
    QCOMPARE(table->item(0, ResultsTable::UrlColumn)->toolTip(), QString());
    for (const ResultRow &row : TableResults::rows(table))
        QCOMPARE(row.baseline, QString());
    QVERIFY(cellsSeen(table) != opened);
}

// Save To File writes in the locale's encoding when it holds every character (Tsv::fileCodec),
// else UTF-8: such a file, not UTF-8 under a Latin-1 locale, reads back as it was.
void tst_OpenResults::savedLocaleFileReadsBack_data()
{
    QTest::addColumn<QByteArray>("localeCodec");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("fileCodec");
    const QString latin = QString::fromUtf8("Café crème, ½");
    const QString cyrillic = QString::fromUtf8("Привет");
    QTest::newRow("Latin-1 locale, Latin-1 text") << QByteArray("ISO-8859-1") << latin
                                                  << QByteArray("ISO-8859-1");
    QTest::newRow("Latin-1 locale, Cyrillic text") << QByteArray("ISO-8859-1") << cyrillic
                                                   << QByteArray("UTF-8");
    QTest::newRow("UTF-8 locale") << QByteArray("UTF-8") << latin << QByteArray("UTF-8");
}

void tst_OpenResults::savedLocaleFileReadsBack()
{
    QFETCH(QByteArray, localeCodec);
    QFETCH(QString, title);
    QFETCH(QByteArray, fileCodec);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName(localeCodec));
    std::vector<ResultRow> rows;
    ResultRow row{RowCells(QString::fromUtf8("http://café.example/")), false, {}, QString()};
    row.cells.set(ResultsTable::CodeColumn, "200");
    row.cells.set(ResultsTable::TitleColumn, title);
    row.cells.set(ResultsTable::KeywordsColumn, QString::fromUtf8("thé"));
    rows.push_back(row);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainWindow window;
    QTableWidget *table = tableOf(window);
    ResultsRows resultsRows(table);
    TableResults::append(&resultsRows, rows);
    const QStringList before = cellsSeen(table);
    const QString file = dir.filePath("saved.tsv");
    trigger(window, "actionSave_To_File", file);
    QVERIFY(readBytes(file).contains(
            QTextCodec::codecForName(fileCodec)->fromUnicode("\t" + title + "\t")));
    window.findChild<QAction *>("actionClea_r_All")->trigger();
    trigger(window, "actionOpen_Results", file);
    QCOMPARE(cellsSeen(table), before);
}

// A file that is no results file, or a jsonl file with a line that is no row: a box says why,
// and nothing is added.
void tst_OpenResults::refusedFilesAddNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");
    QTest::newRow("a list") << QByteArray("http://a.example/\n")
                            << "is no results file: its first line is not the header Save To "
                               "File writes.\nTo load a list of addresses, use Load From File.";
    QTest::newRow("a refused jsonl line")
        << QByteArray("{\"url\":\"http://a.example/\"}\n\n{\"status\":200}\n")
        << "cannot be opened as results: line 3 is no result row: no \"url\" text. "
           "Nothing was added.";
}

void tst_OpenResults::refusedFilesAddNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("results.txt");
    QVERIFY(writeBytes(file, bytes));
    MainWindow window;
    Sample::append(tableOf(window), {"http://kept.example/"});
    BoxSeen box;
    answerFileDialog(&window, file, [&] { answerMessageBox(&window, &box); });
    window.findChild<QAction *>("actionOpen_Results")->trigger();
    QCOMPARE(box.shown, 1);
    QCOMPARE(box.title, "Open Results");
    QCOMPARE(box.text, file + ' ' + says);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(columnTexts(tableOf(window), ResultsTable::UrlColumn),
             QStringList("http://kept.example/"));
    QCOMPARE(statusText(window), "Opened from file " + file + ", 0 row(s)");
}

// A results file given to Load From File, or dropped on the window, is no list: its URL
// column alone is loaded, one address a row, and the debug log says so.
void tst_OpenResults::loadFromFileTakesUrlColumn_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::newRow("Load From File") << false;
    QTest::newRow("dropped") << true;
}

void tst_OpenResults::loadFromFileTakesUrlColumn()
{
    QFETCH(bool, dropped);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("saved.txt");
    QVERIFY(writeBytes(file, QByteArray(kHeader) + "\r\n"
                                     + tsvLine({"  http://a.example/ ", "5", "9", "", "200", "",
                                                "T", "", "", "", "", ""})
                                     + tsvLine({"http://b.example/", "", "", "", "", "", "",
                                                "", "", "", "", "", "more"})
                                     + "\n"
                                     + tsvLine({"", "", "", "", "", "", "", "", "", "", "", ""})
                                     + tsvLine({"http://c.example/"})));
    MainWindow window;
    QTest::ignoreMessage(QtDebugMsg, "results file: loading its URL column only");
    if (dropped) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const QPoint pos = window.rect().center();
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
    } else {
        trigger(window, "actionLoad_From_File", file);
    }
    QTableWidget *table = tableOf(window);
    QTRY_COMPARE(columnTexts(table, ResultsTable::UrlColumn),
                 QStringList({"http://a.example/", "http://b.example/", "http://c.example/"}));
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 1; column < ResultsTable::ColumnCount; ++column)
            QCOMPARE(table->item(row, column), nullptr);
    }
    QCOMPARE(statusText(window), "Loaded from file " + file + ", 3 url(s)");
}

// The fixture pair: a run's jsonl opened, then compared with an older results file. Rows are
// marked new, fixed or changed; the finding shows those; changed cells name the saved value
// under any tooltip they had. A second comparison replaces the first.
void tst_OpenResults::compareMarksRows()
{
    MainWindow window;
    window.show();
    QTableWidget *table = tableOf(window);
    trigger(window, "actionOpen_Results", FIXTURES "/openresults/now.jsonl");
    QCOMPARE(table->rowCount(), 6);
    const QStringList opened = cellsSeen(table);
    const QString saved = QStringLiteral(FIXTURES "/openresults/saved.tsv");
    trigger(window, "actionCompare_With_Saved_Results", saved);
    QCOMPARE(statusText(window), "Compared with " + saved + ": 3 changed, 1 new, 1 fixed");

    using namespace ResultsTable;
    QCOMPARE(table->item(1, TitleColumn)->toolTip(), "Saved: Old title");
    QCOMPARE(table->item(2, CodeColumn)->toolTip(), "connection refused\nSaved: 200");
    QCOMPARE(table->item(3, CodeColumn)->toolTip(), "Saved: 404");
    QCOMPARE(table->item(4, UrlColumn)->toolTip(), "Not in the saved results");
    QCOMPARE(table->item(5, UrlColumn)->toolTip(), "<title> Saved: Gone");
    QCOMPARE(table->item(0, TitleColumn)->toolTip(), QString());
    QCOMPARE(table->item(3, TitleColumn), nullptr);
    // The marks go out with the rows.
    QStringList marks;
    for (const ResultRow &row : TableResults::rows(table))
        marks << row.baseline;
    QCOMPARE(marks, QStringList({"same", "changed", "changed", "fixed", "new", "changed"}));

    window.findChild<QAction *>("actionFilter_Bar")->trigger();
    auto *findings = window.findChild<QComboBox *>("findingFilter");
    findings->setCurrentIndex(findings->findText("Changed since the saved results"));
    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (!table->isRowHidden(row))
            shown << cellText(table, row, UrlColumn);
    }
    QCOMPARE(shown, QStringList({"http://b.example/", "http://c.example/", "http://d.example/",
                                 "http://e.example/", "http://f.example/"}));

    // Against the run itself: every row the same, the tooltips as they were, nothing found.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString itself = dir.filePath("itself.jsonl");
    QVERIFY(writeBytes(itself, jsonLines(TableResults::rows(table), false).toUtf8()));
    trigger(window, "actionCompare_With_Saved_Results", itself);
    QCOMPARE(statusText(window), "Compared with " + itself + ": 0 changed, 0 new, 0 fixed");
    QCOMPARE(cellsSeen(table), opened);
    QTRY_COMPARE(table->verticalHeader()->hiddenSectionCount(), table->rowCount());

    window.findChild<QAction *>("actionClea_r_All")->trigger();
    QCOMPARE(table->rowCount(), 0);
}

QTEST_MAIN(tst_OpenResults)
#include "tst_openresults.moc"
