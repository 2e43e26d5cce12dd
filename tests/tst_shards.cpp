/*
 * Exercises address sharding, merging of parts and comparison with a baseline, first by calling
 * the Cli functions directly and then by running the executable as a child process. The end-to-end
 * tests follow one path: routes are set on an in-process TestServer, address lists and jsonl files
 * go into a temporary folder, and runCli's exit code, output and error text are compared with
 * expected values. The jsonl that one run writes is often the input of the next, so the order of
 * runs within a test matters. Outputs of two separate runs are compared only after withoutTimes
 * has masked their times, and the server's request log shows which run asked for what.
 */
#include "cli/baselinerun.h"
#include "cli/merge.h"
#include "cli/options.h"
#include "cli/shard.h"
#include "formats/jsonl.h"
#include "rows/resultcolumns.h"
#include "support/cliprocess.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// brindlewick-cli across runs and machines: --shard's rule, merge putting the parts back
// together, and --baseline setting a run against a saved one. The plain functions first, then
// the real executable through QProcess against the loopback test server.
class tst_Shards : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before the others and runs none of them if it fails.
    void initTestCase();

    // Qt Test pairs a slot with its _data slot by name and runs it once for each row added there,
    // so both names must change together.
    void shardOfIsStable_data();
    void shardOfIsStable();
    void shardsCoverEachAddressOnce_data();
    void shardsCoverEachAddressOnce();
    void shardOption_data();
    void shardOption();
    void mergeParts_data();
    void mergeParts();
    void applyBaseline();
    void exitStatusOnNew_data();
    void exitStatusOnNew();

    void shardsMergeToOneRun_data();
    void shardsMergeToOneRun();
    void sitemapShards();
    void mergeKeepsACrawl();
    void mergeInTheFilesCodec_data();
    void mergeInTheFilesCodec();
    void mergeRefuses_data();
    void mergeRefuses();
    void baselineMarks_data();
    void baselineMarks();
    void baselineRefused_data();
    void baselineRefused();
};

namespace {

using Finished = ProcessFinished;

// CLI_EXECUTABLE has to expand to a string literal, because QStringLiteral does not take a
// variable. The child gets this process's environment unless the caller passes another, as the
// codec test does to set the locale.
Finished runCli(const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return runProcess(QStringLiteral(CLI_EXECUTABLE), arguments, QByteArray(), environment);
}

// Failure yields a marker text and not an empty array, because an empty part is a valid result in
// shardsMergeToOneRun and its blank line is skipped there. The marker is no JSON, so its index
// reads as -1 and the test fails.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The output with what differs from run to run set aside: the time cells and fields.
QByteArray withoutTimes(QByteArray text, const QString &format)
{
    QString result = QString::fromUtf8(text);
    if (format == QLatin1String("jsonl")) {
        // Only the value is masked, so a missing or moved key still shows up as a difference:
        // "time_ms":37 becomes "time_ms":T.
        result.replace(QRegularExpression(QStringLiteral("\"time_ms\":[0-9]+")),
                       QStringLiteral("\"time_ms\":T"));
        // The pattern stops at the first closing brace, so it holds only while the timings object
        // contains no nested object.
        result.replace(QRegularExpression(QStringLiteral("\"timings\":\\{[^}]*\\}")),
                       QStringLiteral("\"timings\":T"));
        // Slowness varies with the time taken, so true and false are both reduced to the same
        // mark.
        result.replace(QRegularExpression(QStringLiteral("\"slow\":(true|false)")),
                       QStringLiteral("\"slow\":T"));
        return result.toUtf8();
    }
    // tsv and csv: the second field of every line but the header (no field before it holds a
    // separator here).
    const QString separator = format == QLatin1String("csv") ? QStringLiteral(",")
                                                               : QStringLiteral("\t");
    QStringList lines = result.split(QLatin1Char('\n'));
    // Counting from 1 leaves the header line to be compared as it is.
    for (int i = 1; i < lines.size(); ++i) {
        QStringList fields = lines[i].split(separator);
        // The text ends in a newline, so the split yields a last empty line with a single field,
        // which has no time to mask. A separator inside a later field, such as a title, does no
        // harm, since join puts back what split took out.
        if (fields.size() > 1)
            fields[1] = QStringLiteral("T");
        lines[i] = fields.join(separator);
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

// Title and h1 carry the same text, so pages that share a title also share an h1, and the two
// duplicate counts expected in the summary are equal. The title goes into the markup unescaped and
// must therefore hold no HTML special characters.
TestServer::Reply page(const QByteArray &title, int status = 200)
{
    return TestServer::answer(TestServer::response(
        status, "text/html; charset=utf-8",
        "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><h1>" + title
            + "</h1></body></html>"));
}

// Paths are compared whole, so /p1 does not count requests for /p10.
int requestsFor(const QList<TestServer::Request> &requests, const QByteArray &path)
{
    int count = 0;
    for (const TestServer::Request &request : requests)
        count += request.path == path ? 1 : 0;
    return count;
}

// A checked row as a check leaves it: with a title, the page's fields as page() serves them
// (the title and an h1 of the same text).
ResultRow savedRow(const QString &address, const QString &code, const QString &title)
{
    // The second value marks the row as checked. The applyBaseline test builds one row by hand
    // with false there, to have an address the run did not get to.
    ResultRow row{RowCells(address), true, {}, QString()};
    row.cells.set(ResultsTable::TimeColumn, QStringLiteral("3"));
    row.cells.set(ResultsTable::CodeColumn, code);
    // The test is for null, not empty: QString() gives a row without metadata, as used for the
    // error rows, while an empty but non-null title would still add an empty title and h1.
    if (!title.isNull()) {
        PageMetadata metadata;
        metadata.titles << title;
        metadata.h1s << title;
        row.cells.setMetadata(metadata);
    }
    return row;
}

} // namespace

void tst_Shards::initTestCase()
{
    // Without this check a missing executable would show up as a separate, less clear failure in
    // each test that starts it.
    QVERIFY2(QFile::exists(QStringLiteral(CLI_EXECUTABLE)), CLI_EXECUTABLE);
}

// The shard of an address is the same on every machine and in every run: these are fixed.
void tst_Shards::shardOfIsStable_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("shard");

    // The shard depends on the number of shards as well as on the address: this one is in shard 4
    // of 4 but in shard 1 of 7. Machines that share a list must therefore all use the same N.
    QTest::newRow("root of 4") << "https://example.com/" << 4 << 4;
    QTest::newRow("a of 4") << "https://example.com/a" << 4 << 2;
    QTest::newRow("b of 4") << "https://example.com/b" << 4 << 4;
    QTest::newRow("loopback of 2") << "http://127.0.0.1/x" << 2 << 1;
    // The expected shard rests on the two UTF-8 bytes of the accented letter, so a rule working on
    // UTF-16 units or a locale's encoding could give another one.
    QTest::newRow("non-ASCII, by its UTF-8") << "https://example.com/\u00e9" << 3 << 2;
    QTest::newRow("root of 7") << "https://example.com/" << 7 << 1;
    // An empty address is still given a valid shard, so no input falls outside 1 to N.
    QTest::newRow("empty") << "" << 5 << 1;
    QTest::newRow("one shard") << "https://example.com/a" << 1 << 1;
}

void tst_Shards::shardOfIsStable()
{
    QFETCH(QString, address);
    QFETCH(int, n);
    QFETCH(int, shard);
    QCOMPARE(Cli::shardOf(address, n), shard);
    // Shards count from 1, and inShard has to agree with shardOf for each k: with shard 2 of 4 it
    // is true for k = 2 and false for 1, 3 and 4.
    for (int k = 1; k <= n; ++k)
        QCOMPARE(Cli::inShard(address, k, n), k == shard);
}

void tst_Shards::shardsCoverEachAddressOnce_data()
{
    QTest::addColumn<int>("n");
    for (int n : {1, 2, 3, 4, 7, 16})
        QTest::addRow("%d shards", n) << n;
}

// K = 1 to N together take every address exactly once, none of them empty-handed for a list
// long enough, and far from lopsided.
void tst_Shards::shardsCoverEachAddressOnce()
{
    QFETCH(int, n);
    const int addresses = 2000;
    // One element more than there are shards, so that sizes can be indexed by k from 1; element 0
    // stays unused.
    QVector<int> sizes(n + 1, 0);
    for (int i = 0; i < addresses; ++i) {
        const QString address = QStringLiteral("https://example.com/page/%1").arg(i);
        int taken = 0;
        for (int k = 1; k <= n; ++k) {
            if (Cli::inShard(address, k, n)) {
                ++taken;
                ++sizes[k];
            }
        }
        // Zero would mean an address that no machine checks, and two an address checked twice.
        QCOMPARE(taken, 1);
    }
    for (int k = 1; k <= n; ++k) {
        // The bounds are half and double the even share, in integer division. For 16 shards the
        // share is 125, so each size must lie between 63 and 249; for 7 it is 285, giving 143 to
        // 569. The addresses are fixed, so the result cannot vary between runs.
        QVERIFY2(sizes[k] > addresses / n / 2 && sizes[k] < addresses / n * 2,
                 qPrintable(QStringLiteral("shard %1 of %2: %3 addresses").arg(k).arg(n)
                                .arg(sizes[k])));
    }
}

void tst_Shards::shardOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("shard");
    QTest::addColumn<int>("shards");

    // Without the option both numbers are 0, which keeps a plain run apart from 1/1, a sharded run
    // that happens to take everything.
    QTest::newRow("none") << QStringList{"check"} << 0 << 0;
    QTest::newRow("1/1") << QStringList{"check", "--shard", "1/1"} << 1 << 1;
    QTest::newRow("3/4") << QStringList{"check", "--shard", "3/4"} << 3 << 4;
    // K may equal N, and the form with an equals sign is read like the one with a separate
    // argument.
    QTest::newRow("4/4") << QStringList{"check", "--shard=4/4"} << 4 << 4;
    QTest::newRow("sitemap") << QStringList{"sitemap", "s.xml", "--shard", "2/16"} << 2 << 16;
}

void tst_Shards::shardOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, shard);
    QFETCH(int, shards);
    // The program's name goes first, as it does in argv, so the command is the second element.
    const Cli::ParsedCommandLine parsed =
        Cli::parseCommandLine(QStringList("brindlewick-cli") + arguments);
    QCOMPARE(parsed.outcome, Cli::ParsedCommandLine::Run);
    QCOMPARE(parsed.options.shard, shard);
    QCOMPARE(parsed.options.shards, shards);
}

void tst_Shards::mergeParts_data()
{
    QTest::addColumn<QList<QList<int>>>("parts");   // each row's index; -1: none
    QTest::addColumn<QStringList>("order");         // "part.row" of each merged row
    // Sorting by index gives 0 from part 0, 1 and 2 from part 1, 3 and 4 from part 0, then 5 from
    // part 1. The labels therefore alternate between the parts while each part keeps its own
    // order.
    QTest::newRow("interleaved") << QList<QList<int>>{{0, 3, 4}, {1, 2, 5}}
                                 << QStringList{"0.0", "1.0", "1.1", "0.1", "0.2", "1.2"};
    // The second row of part 0 has index 0 and its first has index 4, so the result takes 0.1,
    // then index 2 from part 1, then 0.0. A merge that only looked at the head of each part would
    // get this wrong.
    QTest::newRow("a part out of order") << QList<QList<int>>{{4, 0}, {2}}
                                         << QStringList{"0.1", "1.0", "0.0"};
    // Indices serve for ordering alone; they need not start at 0 or be consecutive, so a merge of
    // only some of the shards can still be put in order.
    QTest::newRow("gaps in the indices") << QList<QList<int>>{{10, 30}, {20}}
                                         << QStringList{"0.0", "1.0", "0.1"};
    // Rows that do not know their place follow, in the order of the parts and their lines.
    QTest::newRow("some without index") << QList<QList<int>>{{-1, 1, -1}, {-1, 0}}
                                        << QStringList{"1.1", "0.1", "0.0", "0.2", "1.0"};
    QTest::newRow("none with index") << QList<QList<int>>{{-1, -1}, {-1}}
                                     << QStringList{"0.0", "0.1", "1.0"};
    // A shard may have taken no address at all, and its empty part must not disturb the others.
    QTest::newRow("an empty part") << QList<QList<int>>{{}, {0}} << QStringList{"1.0"};
}

void tst_Shards::mergeParts()
{
    QFETCH(QList<QList<int>>, parts);
    QFETCH(QStringList, order);
    std::vector<Cli::MergePart> given;
    for (int p = 0; p < parts.size(); ++p) {
        Cli::MergePart part;
        part.name = QStringLiteral("part-%1").arg(p);
        for (int r = 0; r < parts.at(p).size(); ++r) {
            // The address doubles as the label "part.row", so the merged order can be read back
            // from the url column alone.
            ResultRow row = savedRow(QStringLiteral("%1.%2").arg(p).arg(r), "200", "T");
            row.index = parts.at(p).at(r);
            part.rows.push_back(row);
        }
        given.push_back(std::move(part));
    }
    std::vector<ResultRow> merged;
    QString problem;
    // The parts are handed over by pointer because merging consumes them; the end of the test
    // checks that the vector is left empty.
    QVERIFY(Cli::mergeParts(&given, &merged, &problem));
    QStringList found;
    for (const ResultRow &row : merged) {
        found << row.cells.text(ResultsTable::UrlColumn);
        // The index has done its work once the rows are in order, and it is set back to -1, the
        // value for none. The end-to-end test expects no "index" in the merged output.
        QCOMPARE(row.index, qint64(-1));
        QCOMPARE(row.cells.text(ResultsTable::TitleColumn), QStringLiteral("T"));
    }
    QCOMPARE(found, order);
    QVERIFY(given.empty());
}

// Each mark, the counts, what got worse, and a row the run never checked left alone.
void tst_Shards::applyBaseline()
{
    // Order matters only among rows of one address: the first /twice in the run pairs with the one
    // saved here, which leaves nothing for the second.
    const std::vector<ResultRow> saved = {
        savedRow("http://s/same", "200", "A"),
        savedRow("http://s/changed", "200", "A"),
        savedRow("http://s/fixed", "404", QString()),
        savedRow("http://s/broken", "500", QString()),
        savedRow("http://s/worse", "200", "W"),
        savedRow("http://s/twice", "200", "T"),
    };
    std::vector<ResultRow> rows = {
        savedRow("http://s/same", "200", "A"),
        savedRow("http://s/changed", "200", "B"),
        savedRow("http://s/fixed", "200", "F"),
        savedRow("http://s/broken", "500", QString()),
        savedRow("http://s/worse", "503", QString()),
        savedRow("http://s/new", "200", "N"),
        savedRow("http://s/new-and-broken", "404", QString()),
        savedRow("http://s/twice", "200", "T"),
        savedRow("http://s/twice", "200", "T"),    // the second occurrence: no saved one
        ResultRow{RowCells("http://s/same"), false, {}, QString()},
    };
    // The rows are marked in place, while the counts are returned. The four marks add up to the
    // nine checked rows: 3 + 1 + 2 + 3. The count of worse rows is not a fifth group but overlaps
    // the others: /worse is also counted as changed and /new-and-broken as new.
    const Cli::BaselineCounts counts = Cli::applyBaseline(&rows, saved, Cli::defaultFailOn());
    QStringList marks;
    for (const ResultRow &row : rows)
        marks << row.baseline;
    // The outer parentheses keep the preprocessor from taking the commas inside the braces as
    // separators of the macro's arguments. The last mark is empty because the unchecked row is
    // skipped, although its address has a saved row.
    QCOMPARE(marks, (QStringList{"same", "changed", "fixed", "same", "changed", "new", "new",
                                 "same", "new", ""}));
    QCOMPARE(counts.added, 3);
    QCOMPARE(counts.fixed, 1);
    QCOMPARE(counts.changed, 2);
    QCOMPARE(counts.same, 3);
    QCOMPARE(counts.worse, 2);          // /worse, /new-and-broken; /broken was broken before
    QCOMPARE(Cli::baselineLine(counts), "baseline: new 3, fixed 1, changed 2, same 3");
    // The mark is the last field of the jsonl line, so lines written without a baseline differ
    // from these only at their end.
    QVERIFY(jsonLine(rows[1], {}, false).endsWith(",\"baseline\":\"changed\"}"));
}

void tst_Shards::exitStatusOnNew_data()
{
    QTest::addColumn<int>("worse");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::newRow("nothing worse") << 0 << 0 << 0;
    QTest::newRow("one worse") << 1 << 0 << 1;
    // An interrupted run ends with 128 plus the signal's number, the shell's convention: SIGINT is
    // 2, hence 130, and SIGTERM is 15, hence 143.
    QTest::newRow("SIGINT") << 0 << SIGINT << 130;
    // The signal wins over the three worse rows, which alone would give 1.
    QTest::newRow("SIGTERM, worse") << 3 << SIGTERM << 143;
}

void tst_Shards::exitStatusOnNew()
{
    QFETCH(int, worse);
    QFETCH(int, signal);
    QFETCH(int, status);
    Cli::BaselineCounts counts;
    counts.worse = worse;
    counts.fixed = 5;                   // fixed rows never make it fail, nor pass
    QCOMPARE(Cli::exitStatusOnNew(counts, signal), status);
}

void tst_Shards::shardsMergeToOneRun_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("reversed");     // each part's lines in reverse order
    QTest::newRow("jsonl") << "jsonl" << false;
    QTest::newRow("tsv") << "tsv" << false;
    QTest::newRow("csv") << "csv" << false;
    // Parts not in index order are put in order with every row held; the bytes are the same.
    QTest::newRow("jsonl, parts out of order") << "jsonl" << true;
    QTest::newRow("tsv, parts out of order") << "tsv" << true;
}

// Four shards of one list (with repeated addresses, titles shared across shards, a 404, a
// redirect, a refused address) run against the test server, then merged: the same bytes as one
// run over the whole list, the time fields aside, and each address requested by one shard only,
// as often as the single run requests it.
void tst_Shards::shardsMergeToOneRun()
{
    QFETCH(QString, format);
    QFETCH(bool, reversed);
    TestServer server;
    QStringList list;
    for (int i = 0; i < 16; ++i) {
        const QByteArray path = "/p" + QByteArray::number(i);
        // Four titles among sixteen pages: duplicates across the shards.
        server.route(path, page("Title " + QByteArray::number(i % 4)));
        list << server.url(QString::fromLatin1(path));
    }
    // The 404 page has a title of its own and is listed twice, yet it must stay out of the
    // duplicate counts checked at the end.
    server.route("/missing", page("Gone", 404));
    server.route("/moved", TestServer::answer(TestServer::response(
                               301, "text/html", "", {"Location: /p1"}, "Moved")));
    // Nothing listens on that port, so the connection fails and the row becomes an ERROR. The
    // address is put together by hand because server.url would use the test server's own port.
    list << server.url("/missing") << server.url("/moved")
         << QStringLiteral("http://127.0.0.1:%1/refused").arg(closedPort());
    // The list now holds 23 addresses. /p3 stands at indices 3, 19 and 21, and since the shard
    // follows from the address alone, all three go to the same shard.
    list << list.at(3) << list.at(7) << list.at(3) << server.url("/missing");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString listFile = dir.filePath("list.txt");
    QVERIFY(writeBytes(listFile, list.join('\n').toUtf8() + '\n'));

    const Finished single = runCli({"check", listFile, "--format", format, "-q"});
    QCOMPARE(single.exitCode, 1);       // the 404 and the refused address
    // This copy has to be taken before the loop below, which resets the server's log for each
    // shard.
    const QList<TestServer::Request> singleRequests = server.requests();

    QStringList parts;
    QList<QList<TestServer::Request>> shardRequests;
    int partRows = 0;
    for (int k = 1; k <= 4; ++k) {
        // Clearing the log here makes the requests read after the run belong to this shard alone.
        server.resetStatistics();
        const QString part = dir.filePath(QStringLiteral("part-%1.jsonl").arg(k));
        // The parts are jsonl whatever the final format is, because that is what merge reads; only
        // the merge itself is asked for tsv or csv.
        const Finished shard = runCli({"check", listFile, "--shard", QStringLiteral("%1/4").arg(k),
                                       "--format", "jsonl", "-o", part, "-qq"});
        // Whether a shard ends with 0 or 1 depends on whether it took /missing or the refused
        // address. Anything else, such as the usage error 2, is a failure.
        QVERIFY2(shard.exitCode == 0 || shard.exitCode == 1, shard.err.constData());
        shardRequests << server.requests();
        QByteArray bytes = readFile(part);
        // Each row says where it stands in the whole list.
        const QList<QByteArray> lines = bytes.trimmed().split('\n');
        for (const QByteArray &line : lines) {
            // Splitting the empty text of a shard without rows still gives one empty item.
            if (line.isEmpty())
                continue;
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            // A missing index reads as -1 and fails the next check, where a default of 0 would
            // pass for the first address.
            const int index = object.value("index").toInt(-1);
            QVERIFY(index >= 0 && index < list.size());
            QCOMPARE(object.value("url").toString(), list.at(index));
            QVERIFY(Cli::inShard(list.at(index), k, 4));
            ++partRows;
        }
        // Turning the lines round makes the indices fall, for instance 2, 9, 19 becomes 19, 9, 2,
        // so merge cannot simply pass the rows on as it reads them.
        if (reversed) {
            QList<QByteArray> backwards;
            for (const QByteArray &line : lines)
                backwards.prepend(line);
            bytes = backwards.join('\n') + '\n';
            QVERIFY(writeBytes(part, bytes));
        }
        parts << part;
    }
    // Together with the checks on each row, the total of 23 shows that nothing was left out; had a
    // row been taken twice, merge would refuse the repeated index.
    QCOMPARE(partRows, list.size());

    QSet<QByteArray> paths;
    for (const TestServer::Request &request : singleRequests)
        paths.insert(request.path);
    // The paths come from the single run's log, so the refused address, which never reached this
    // server, is not among them. qAsConst keeps the loops from detaching the shared containers.
    for (const QByteArray &path : qAsConst(paths)) {
        int shardsAsking = 0;
        int requests = 0;
        for (const QList<TestServer::Request> &asked : qAsConst(shardRequests)) {
            const int count = requestsFor(asked, path);
            shardsAsking += count > 0 ? 1 : 0;
            requests += count;
        }
        QCOMPARE(shardsAsking, 1);
        // Requests are compared with the single run's and not with the list, so the test does not
        // fix how often a repeated address is fetched, only that sharding does not change it.
        QCOMPARE(requests, requestsFor(singleRequests, path));
    }

    const Finished merged = runCli(QStringList{"merge"} + parts + QStringList{"--format", format});
    QCOMPARE(merged.exitCode, 1);
    QCOMPARE(withoutTimes(merged.out, format), withoutTimes(single.out, format));
    QVERIFY(!merged.out.contains("\"index\""));
    // One summary for the whole: the counts and the duplicates across the parts.
    const QList<QByteArray> summary = merged.err.trimmed().split('\n');
    // One line each for the counts, the duplicates and the single ERROR row.
    QCOMPARE(summary.size(), 3);
    // The elapsed time stands in the middle of the line, so the text before and after it is
    // checked separately. The sixteen pages and three repeats give 19, /moved gives one 3xx,
    // /missing two 4xx, and the refused address the ERROR: 23 in all.
    QVERIFY2(summary.at(0).contains("checked 23 of 23 in ") && summary.at(0).endsWith(
                 "2xx 19, 3xx 1, 4xx 2, 5xx 0, ERROR 1"),
             summary.at(0).constData());
    // Each of the 19 rows with a 200 shares its title with others, for example /p3 and /p7, which
    // both carry "Title 3". Counting each part by itself would miss sharers that landed in
    // different shards.
    QCOMPARE(summary.at(1), "brindlewick-cli: duplicate titles 19, duplicate h1 19, "
                            "duplicate descriptions 0, MORE THAN ONE! 0");
    QVERIFY(summary.at(2).startsWith("brindlewick-cli: ERROR http://127.0.0.1:"));
    // --fail-on applies to the whole.
    QCOMPARE(runCli(QStringList{"merge"} + parts + QStringList{"--fail-on", "5xx", "-qq"})
                 .exitCode,
             0);
}

// A sitemap's shards: each reads the whole sitemap and checks its share, in document order.
void tst_Shards::sitemapShards()
{
    TestServer server;
    QByteArray sitemap = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (int i = 0; i < 10; ++i) {
        const QByteArray path = "/s" + QByteArray::number(i);
        // Three titles over ten pages, so pages in different shards share titles here too.
        server.route(path, page("Page " + QByteArray::number(i % 3)));
        sitemap += "<url><loc>" + server.url(QString::fromLatin1(path)).toUtf8() + "</loc></url>\n";
    }
    sitemap += "</urlset>\n";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("sitemap.xml");
    QVERIFY(writeBytes(file, sitemap));
    const Finished single = runCli({"sitemap", file, "--format", "jsonl", "-qq"});
    QCOMPARE(single.exitCode, 0);
    QCOMPARE(single.out.count('\n'), 10);
    QStringList parts;
    for (int k = 1; k <= 3; ++k) {
        parts << dir.filePath(QStringLiteral("part-%1.jsonl").arg(k));
        // Every page answers 200, so each shard must end with 0, whichever pages it took.
        QCOMPARE(runCli({"sitemap", file, "--shard", QStringLiteral("%1/3").arg(k), "--format",
                         "jsonl", "-qq", "-o", parts.last()})
                     .exitCode,
                 0);
    }
    // The log is not reset between the runs, so ten requests come from the single run and ten from
    // the three shards together.
    QCOMPARE(server.requestCount(), 20);    // each page once by the single run, once by a shard
    const Finished merged = runCli(QStringList{"merge"} + parts + QStringList{"--format", "jsonl"});
    QCOMPARE(merged.exitCode, 0);
    QCOMPARE(withoutTimes(merged.out, "jsonl"), withoutTimes(single.out, "jsonl"));
}

// A part without indices (a crawl, or any run written without --shard) comes out as it went in,
// found-on and all: merge of one part is that part in another format.
void tst_Shards::mergeKeepsACrawl()
{
    TestServer server;
    server.route("/", TestServer::answer(TestServer::response(
                          200, "text/html", "<title>Home</title><a href=\"/a\">a</a>"
                                            "<a href=\"/b\">b</a>")));
    server.route("/a", page("A"));
    server.route("/b", page("A"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString crawl = dir.filePath("crawl.jsonl");
    QCOMPARE(runCli({"crawl", server.url("/"), "--format", "jsonl", "-o", crawl, "-qq"}).exitCode,
             0);
    const QByteArray crawled = readFile(crawl);
    // Makes sure there is a found_on to lose; without it the comparison below could pass and prove
    // nothing about that field.
    QVERIFY(crawled.contains("\"found_on\":"));
    const Finished merged = runCli({"merge", crawl, "--format", "jsonl", "-qq"});
    QCOMPARE(merged.exitCode, 0);
    // Compared byte for byte with no masking: merge takes the times from the part, so even they
    // must match.
    QCOMPARE(merged.out, crawled);
}

void tst_Shards::mergeInTheFilesCodec_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("title");
    // "": the locale the test runs in (ctest runs it again in a Latin-1 one).
    for (const char *locale : {"C", "C.UTF-8", ""}) {
        for (const char *format : {"tsv", "csv"}) {
            // The three titles cover plain ASCII, a letter that Latin-1 has, and the euro sign,
            // which ISO 8859-1 lacks, so the choice of encoding can fall differently for each.
            for (const char *title : {"Plain", "Caf\u00e9", "100 \u20ac"})
                QTest::addRow("%s, %s, %s", locale, format, title) << locale << format
                                                                   << QString::fromUtf8(title);
        }
    }
}

// tsv and csv are written in the locale's encoding when it holds every character, UTF-8
// otherwise: parts merged as they are read choose as the rows held together do.
void tst_Shards::mergeInTheFilesCodec()
{
    QFETCH(QString, locale);
    QFETCH(QString, format);
    QFETCH(QString, title);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray inOrder;
    QByteArray backwards;
    // The special title is in the third row, so a merge that writes while reading meets two plain
    // rows before the character that may force UTF-8.
    for (int i = 0; i < 4; ++i) {
        ResultRow row = savedRow(QStringLiteral("http://a/%1").arg(i), "200",
                                 i == 2 ? title : QStringLiteral("T"));
        // The same four rows go into both files with the same indices; only the order of the lines
        // differs, and that decides whether merge can stream them or has to hold them.
        row.index = i;
        const QByteArray line = jsonLine(row, {}, false).toUtf8() + '\n';
        inOrder += line;
        backwards.prepend(line);
    }
    QVERIFY(writeBytes(dir.filePath("in-order.jsonl"), inOrder));
    QVERIFY(writeBytes(dir.filePath("backwards.jsonl"), backwards));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL takes precedence over LANG and the other LC_ variables, so setting it alone is
    // enough. An empty name leaves the inherited environment as it is.
    if (!locale.isEmpty())
        environment.insert("LC_ALL", locale);
    const Finished streamed = runCli({"merge", dir.filePath("in-order.jsonl"), "--format", format,
                                      "-qq"},
                                     environment);
    const Finished held = runCli({"merge", dir.filePath("backwards.jsonl"), "--format", format,
                                  "-qq"},
                                 environment);
    QCOMPARE(streamed.exitCode, 0);
    QCOMPARE(held.exitCode, 0);
    QCOMPARE(streamed.out, held.out);
    // A question mark is what a text codec usually writes for a character it cannot encode. None
    // of the addresses or titles holds one, so finding it would mean a lost character, which the
    // comparison of the two outputs would miss if both lost it.
    QVERIFY(!streamed.out.contains('?'));
}

void tst_Shards::mergeRefuses_data()
{
    QTest::addColumn<QStringList>("parts");     // file names in the folder; "missing" is none
    QTest::addColumn<QString>("problem");
    // Each %1 stands for the temporary folder, known only when the test runs; a single arg call
    // replaces all its occurrences.
    QTest::newRow("one index in two parts")
        << QStringList{"a.jsonl", "b.jsonl"} << "index 1 appears in two parts: %1/a.jsonl and "
                                                "%1/b.jsonl";
    QTest::newRow("one index twice in a part")
        << QStringList{"twice.jsonl"} << "index 0 appears in two parts: %1/twice.jsonl twice";
    // The first part holds indices 3 and 1, so the clash has to be found even when the rows are
    // not read in index order.
    QTest::newRow("one index in two parts, out of order")
        << QStringList{"backwards.jsonl", "b.jsonl"}
        << "index 1 appears in two parts: %1/backwards.jsonl and %1/b.jsonl";
    // The blank second line is skipped but still counted, so the reported number is the one an
    // editor shows.
    QTest::newRow("a line that is no row") << QStringList{"a.jsonl", "refused.jsonl"}
                                           << "%1/refused.jsonl line 3: ";
    QTest::newRow("a line that is no JSON") << QStringList{"garbage.jsonl"}
                                            << "%1/garbage.jsonl line 2: ";
    // This text and others here end in a colon because the reason that follows is not fixed by the
    // test; only the start of the message is compared.
    QTest::newRow("a missing part") << QStringList{"a.jsonl", "missing"}
                                    << "cannot read %1/missing: ";
}

// Merge's usage errors name the file (and the line), exit 2 and write nothing.
void tst_Shards::mergeRefuses()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Writes a row as a sharded run would, with its index, so a file differs from a valid part
    // only in the fault under test.
    const auto line = [](const QString &address, int index) {
        ResultRow row = savedRow(address, "200", "T");
        row.index = index;
        return jsonLine(row, {}, false).toUtf8() + '\n';
    };
    QVERIFY(writeBytes(dir.filePath("a.jsonl"), line("http://a/0", 0) + line("http://a/1", 1)));
    QVERIFY(writeBytes(dir.filePath("b.jsonl"), line("http://b/1", 1) + line("http://b/2", 2)));
    QVERIFY(writeBytes(dir.filePath("backwards.jsonl"),
                       line("http://a/3", 3) + line("http://a/1", 1)));
    QVERIFY(writeBytes(dir.filePath("twice.jsonl"), line("http://a/0", 0) + line("http://a/0", 0)));
    QVERIFY(writeBytes(dir.filePath("refused.jsonl"),
                       line("http://c/5", 5) + "\n" + "{\"status\":200}\n"));
    QVERIFY(writeBytes(dir.filePath("garbage.jsonl"), line("http://c/5", 5) + "{\"url\":\n"));
    QStringList arguments{"merge"};
    for (const QString &part : parts)
        arguments << dir.filePath(part);
    const QString output = dir.filePath("merged.tsv");
    const Finished merged = runCli(arguments + QStringList{"-o", output});
    QCOMPARE(merged.exitCode, 2);
    const QString expected = QStringLiteral("brindlewick-cli: ") + problem.arg(dir.path());
    QVERIFY2(QString::fromLocal8Bit(merged.err).startsWith(expected), merged.err.constData());
    // One line means that the first problem ends the merge, with no summary or second message
    // after it.
    QCOMPARE(merged.err.count('\n'), 1);
    // Several cases have good rows before the bad one, such as index 0 ahead of the repeated index
    // 1, and even then no partly written file may remain.
    QVERIFY(!QFile::exists(output));
}

void tst_Shards::baselineMarks_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("marks");         // the jsonl "baseline" of each row
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("status");            // without --fail-on-new
    QTest::addColumn<int>("statusOnNew");

    const QStringList known{"/same", "/changed", "/fixed", "/still-broken"};
    // The ordinary status is 1 because /still-broken answers 500. With --fail-on-new it is 0,
    // since that page was just as broken in the saved run.
    QTest::newRow("nothing worse") << known << "same changed fixed same"
                                   << "baseline: new 0, fixed 1, changed 1, same 2" << 1 << 0;
    // Of the two new pages only /new-broken, a 404, changes the status; /new answers 200 and is
    // merely counted.
    QTest::newRow("a new broken page")
        << known + QStringList{"/new-broken", "/new"} << "same changed fixed same new new"
        << "baseline: new 2, fixed 1, changed 1, same 2" << 1 << 1;
    // The saved run also knows /changed, /fixed and /still-broken, but the counts add up to 2, the
    // rows of this run: saved addresses that are no longer checked are not counted.
    QTest::newRow("a page broken since")
        << QStringList{"/same", "/broken-since"} << "same changed"
        << "baseline: new 0, fixed 0, changed 1, same 1" << 1 << 1;
}

// A saved run (written here by the jsonl writer, with the test server's port) against a real
// one: the marks in jsonl, the summary's line and the exit status with and without
// --fail-on-new; merge takes --baseline too.
void tst_Shards::baselineMarks()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, marks);
    QFETCH(QString, summary);
    QFETCH(int, status);
    QFETCH(int, statusOnNew);
    TestServer server;
    server.route("/same", page("Same"));
    server.route("/changed", page("Changed now"));
    server.route("/fixed", page("Fixed"));
    server.route("/still-broken", page("Broken", 500));
    server.route("/new-broken", page("New", 404));
    server.route("/new", page("New"));
    server.route("/broken-since", page("Broken", 503));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray saved;
    // /broken-since is saved with the title its page still serves, so the mark "changed" comes
    // from the code going from 200 to 503. /still-broken is saved without a title and must come
    // out as "same", although its 500 page has one.
    const std::vector<ResultRow> before = {
        savedRow(server.url("/same"), "200", "Same"),
        savedRow(server.url("/changed"), "200", "Changed before"),
        savedRow(server.url("/fixed"), "404", QString()),
        savedRow(server.url("/still-broken"), "500", QString()),
        savedRow(server.url("/broken-since"), "200", "Broken"),
    };
    QVERIFY(writeBytes(dir.filePath("saved.jsonl"), jsonLines(before, false).toUtf8()));
    QStringList list;
    for (const QString &path : paths)
        list << server.url(path);
    const QString listFile = dir.filePath("list.txt");
    // No newline follows the last address here, and it must still be read as part of the list.
    QVERIFY(writeBytes(listFile, list.join('\n').toUtf8()));

    const QStringList options{"--baseline", dir.filePath("saved.jsonl"), "-q"};
    const Finished run = runCli(QStringList{"check", listFile, "--format", "jsonl"} + options);
    // A baseline alone does not alter the exit status; only --fail-on-new makes it depend on the
    // comparison.
    QCOMPARE(run.exitCode, status);
    QStringList found;
    for (const QByteArray &line : run.out.trimmed().split('\n'))
        found << QJsonDocument::fromJson(line).object().value("baseline").toString();
    QCOMPARE(found.join(' '), marks);
    const QList<QByteArray> lines = run.err.trimmed().split('\n');
    QVERIFY(lines.size() >= 3);
    // The baseline's line comes third, after the counts and the duplicates, which is why at least
    // three lines are required first.
    QCOMPARE(QString::fromUtf8(lines.at(2)), QStringLiteral("brindlewick-cli: ") + summary);
    QVERIFY(!lines.at(0).contains("baseline"));

    QCOMPARE(runCli(QStringList{"check", listFile, "--fail-on-new"} + options).exitCode,
             statusOnNew);
    // The run's own output, marks included, becomes the part to merge. Its rows have no index and
    // so keep their order, and comparing them with the same baseline has to give the same marks
    // again.
    QVERIFY(writeBytes(dir.filePath("run.jsonl"), run.out));
    const Finished merged = runCli(QStringList{"merge", dir.filePath("run.jsonl"), "--format",
                                               "jsonl", "--fail-on-new"}
                                   + options);
    QCOMPARE(merged.exitCode, statusOnNew);
    QCOMPARE(withoutTimes(merged.out, "jsonl"), withoutTimes(run.out, "jsonl"));
    // Without --baseline nothing is compared and no line is added.
    const Finished plain = runCli({"check", listFile, "--format", "jsonl", "-q"});
    QVERIFY(!plain.out.contains("\"baseline\""));
    QVERIFY(!plain.err.contains("baseline"));
}

void tst_Shards::baselineRefused_data()
{
    QTest::addColumn<QByteArray>("saved");      // null: no such file
    QTest::addColumn<QString>("problem");
    // A null array means that the file is not created at all; an empty one would be written as an
    // empty file.
    QTest::newRow("missing") << QByteArray() << "--baseline: cannot read %1: ";
    QTest::newRow("a line that is no JSON")
        << QByteArray("{\"url\":\"http://a/\"}\n\n{\"url\":\"http://b/\",\n")
        << "--baseline: %1 line 3: ";
    // Well-formed JSON is not enough: without a url a saved row cannot be matched to any address.
    QTest::newRow("a line without url") << QByteArray("{\"status\":200}\n")
                                        << "--baseline: %1 line 1: no \"url\" text";
}

// A baseline that cannot be read is a usage error before any request goes out.
void tst_Shards::baselineRefused()
{
    QFETCH(QByteArray, saved);
    QFETCH(QString, problem);
    TestServer server;
    server.route("/ok", page("Ok"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString savedFile = dir.filePath("saved.jsonl");
    if (!saved.isNull())
        QVERIFY(writeBytes(savedFile, saved));
    const QString listFile = dir.filePath("list.txt");
    // The list itself is valid and its page answers 200, so the baseline alone can cause the
    // failure.
    QVERIFY(writeBytes(listFile, server.url("/ok").toUtf8()));
    const Finished run = runCli({"check", listFile, "--baseline", savedFile});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(QString::fromLocal8Bit(run.err)
                 .startsWith(QStringLiteral("brindlewick-cli: ") + problem.arg(savedFile)),
             run.err.constData());
    // Shows that the baseline is read before checking starts, so a mistyped file name does not
    // cost a whole run.
    QCOMPARE(server.requestCount(), 0);
    QVERIFY(run.out.isEmpty());
}

// Sets up a QCoreApplication, so the tests need no display. The moc file is included below because
// a class with Q_OBJECT is defined in a .cpp file, and its generated code has to see that
// definition.
QTEST_GUILESS_MAIN(tst_Shards)
#include "tst_shards.moc"
