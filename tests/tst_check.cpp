#include "net/limits.h"
#include "results/resultstable.h"
#include "check/check.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTextCodec>

Q_DECLARE_METATYPE(TestServer::Reply)

namespace {

void addRow(QTableWidget *table, const QString &address)
{
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, ResultsTable::UrlColumn, new QTableWidgetItem(address));
}

QByteArray headAndBody(const QByteArray &head, int bodySize)
{
    return head + QByteArray(bodySize, 'b');
}

} // namespace

class tst_Check : public QObject
{
    Q_OBJECT

public:
    tst_Check() { ResultsTable::setUpColumns(&table); }

private slots:
    void init();
    void cleanup();
    void replies_data();
    void replies();
    void pageText_data();
    void pageText();
    void requestSent();
    void brokenTransfers_data();
    void brokenTransfers();
    void bodyBeyondKeptLimit();
    void staleRows_data();
    void staleRows();
    void cancelInFlight();
    void passwordsStayOutOfLog();

private:
    // A worker for `row` as the run control makes one: counted, its clock running.
    Check *makeWorker(int row);
    // Starts the worker and waits until it has deleted itself.
    bool runToEnd(Check *worker, int timeoutMs = 20000);

    QTableWidget table;
    QMutex mutex;
    quint64 generation = 0;
    TestServer server;
    Net::HttpEngine engine;
};

void tst_Check::init()
{
    QMutexLocker locker(&mutex);
    table.setRowCount(0);
    ++generation;
}

void tst_Check::cleanup()
{
    QCOMPARE(checkThreadCount, 0);
}

Check *tst_Check::makeWorker(int row)
{
    auto *worker = new Check;
    worker->table = &table;
    worker->mutex = &mutex;
    worker->row = row;
    worker->tableGeneration = &generation;
    worker->generation = generation;
    worker->engine = &engine;
    ++checkThreadCount;
    worker->clock.start();
    return worker;
}

bool tst_Check::runToEnd(Check *worker, int timeoutMs)
{
    QSignalSpy gone(worker, &QObject::destroyed);
    worker->startCheck();
    return gone.wait(timeoutMs);
}

void tst_Check::replies_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("size");          // null: cell absent
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<bool>("html");             // logged as "Done " rather than "body skipped"

    const QByteArray page = "<html><head><title>T</title></head><body></body></html>";
    const QString none;
    QTest::newRow("301 with Location, iso-8859-1")
        << TestServer::response(301, "text/html; charset=iso-8859-1", page,
                                {"Location: /new-page"}, "Moved Permanently")
        << QString::number(page.size()) << "ISO-8859-1" << "301" << "/new-page" << true;
    QTest::newRow("304 without Location")
        << TestServer::response(304, "", "", {}, "Not Modified")
        << none << none << "304" << "" << false;
    QTest::newRow("309 is still a redirect")
        << TestServer::response(309, "text/plain", "x", {"Location: http://elsewhere/"}, "R")
        << "1" << none << "309" << "http://elsewhere/" << false;
    QTest::newRow("310 with Location")
        << TestServer::response(310, "text/plain", "x", {"Location: /new-page"}, "Too many")
        << "1" << none << "310" << none << false;
    QTest::newRow("charset=utf-8")
        << TestServer::response(200, "text/html; charset=utf-8", page)
        << QString::number(page.size()) << "UTF-8" << "200" << none << true;
    QTest::newRow("Charset= is not charset=")
        << TestServer::response(200, "text/html;Charset=UTF-8", page)
        << QString::number(page.size()) << none << "200" << none << true;
    QTest::newRow("charset= without a name")
        << TestServer::response(200, "text/html; charset=", page)
        << QString::number(page.size()) << none << "200" << none << true;
    QTest::newRow("TEXT/HTML is not HTML")
        << TestServer::response(200, "TEXT/HTML; charset=UTF-8", page)
        << QString::number(page.size()) << none << "200" << none << false;
    QTest::newRow("xhtml is not HTML")
        << TestServer::response(200, "application/xhtml+xml; charset=utf-8", page)
        << QString::number(page.size()) << none << "200" << none << false;
    QTest::newRow("text/plain, 120 bytes")
        << TestServer::response(200, "text/plain", QByteArray(120, 'p'))
        << "120" << none << "200" << none << false;
    QTest::newRow("no Content-Type")
        << TestServer::response(200, "", page)
        << QString::number(page.size()) << none << "200" << none << false;
    QTest::newRow("empty body")
        << TestServer::response(200, "text/html; charset=utf-8", "")
        << none << "UTF-8" << "200" << none << true;
    QTest::newRow("404 HTML page")
        << TestServer::response(404, "text/html; charset=windows-1251", page, {}, "Not Found")
        << QString::number(page.size()) << "WINDOWS-1251" << "404" << none << true;
    QTest::newRow("500")
        << TestServer::response(500, "text/plain", "oops", {}, "Internal Server Error")
        << "4" << none << "500" << none << false;
    QTest::newRow("body ended by closing the connection")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + QByteArray(70, 'c'))
        << "70" << none << "200" << none << false;
    // Asking for identity ourselves turns off Qt's inflation: the bytes are counted as sent.
    QTest::newRow("gzip body left as it is")
        << TestServer::response(200, "text/plain", "not really gzip", {"Content-Encoding: gzip"})
        << "15" << none << "200" << none << false;
}

void tst_Check::replies()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, size);
    QFETCH(QString, encoding);
    QFETCH(QString, code);
    QFETCH(QString, redirect);
    QFETCH(bool, html);

    DebugLines log;
    server.route("/page", raw);
    const QString address = server.url("/page");
    addRow(&table, address);
    QVERIFY(runToEnd(makeWorker(0)));

    const QStringList row = rowTexts(&table, 0);
    QCOMPARE(row.at(ResultsTable::UrlColumn), address);
    const QString time = row.at(ResultsTable::TimeColumn);
    QVERIFY2(time.isNull() || time.toInt() > 0, qPrintable(time));
    QCOMPARE(row.at(ResultsTable::SizeColumn), size);
    QCOMPARE(row.at(ResultsTable::SizeColumn).isNull(), size.isNull());
    QCOMPARE(row.at(ResultsTable::EncodingColumn), encoding);
    QCOMPARE(row.at(ResultsTable::EncodingColumn).isNull(), encoding.isNull());
    QCOMPARE(row.at(ResultsTable::CodeColumn), code);
    QCOMPARE(row.at(ResultsTable::RedirectColumn), redirect);
    QCOMPARE(row.at(ResultsTable::RedirectColumn).isNull(), redirect.isNull());
    if (!(html && code == "200")) {
        for (int column = ResultsTable::TitleColumn; column < ResultsTable::ColumnCount; ++column)
            QVERIFY2(row.at(column).isNull(), qPrintable(QString::number(column)));
    }
    for (int column = 1; column <= ResultsTable::RedirectColumn; ++column) {
        if (const QTableWidgetItem *item = table.item(0, column))
            QCOMPARE(item->foreground().style(), Qt::NoBrush);
    }

    const QString url = QStringLiteral("QUrl(\"%1\")").arg(address);
    QStringList expected;
    expected << QStringLiteral("Started  0   %1 , threads  1").arg(url);
    if (html)
        expected << QStringLiteral("Done  0   %1 , threads  1").arg(url);
    else
        expected << QStringLiteral("Done, body skipped  \"%1\" , threads  1").arg(address);
    QCOMPARE(log.lines(), expected);
}

void tst_Check::pageText_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title");

    const QString word = QString::fromUtf8("Привет, мир");
    const QByteArray utf8 = word.toUtf8();
    const QByteArray cp1251 = QTextCodec::codecForName("windows-1251")->fromUnicode(word);
    const QByteArray head = "<html><head><title>";
    const QByteArray tail = "</title></head><body>x</body></html>";
    QTest::newRow("charset of the answer")
        << QByteArray("text/html; charset=windows-1251") << head + cp1251 + tail << word;
    QTest::newRow("no charset: meta charset")
        << QByteArray("text/html")
        << "<html><head><meta charset=\"windows-1251\"><title>" + cp1251 + tail << word;
    QTest::newRow("no charset, no meta: UTF-8") << QByteArray("text/html") << head + utf8 + tail
                                                << word;
    QTest::newRow("unknown charset: UTF-8")
        << QByteArray("text/html; charset=x-no-such-set") << head + utf8 + tail << word;
    QTest::newRow("no charset: byte-order mark")
        << QByteArray("text/html") << "\xEF\xBB\xBF" + head + utf8 + tail << word;
}

// A status 200 HTML page reaches the metadata step decoded, whatever its answer says about
// its character set.
void tst_Check::pageText()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, title);

    server.route("/text", TestServer::response(200, contentType, body));
    addRow(&table, server.url("/text"));
    QVERIFY(runToEnd(makeWorker(0)));
    QCOMPARE(table.item(0, ResultsTable::CodeColumn)->text(), QStringLiteral("200"));
    QVERIFY(table.item(0, ResultsTable::TitleColumn));
    QCOMPARE(table.item(0, ResultsTable::TitleColumn)->text(), title);
}

void tst_Check::requestSent()
{
    server.route("/one", TestServer::response(200, "text/plain", "x"));
    addRow(&table, server.url("/one"));
    QVERIFY(runToEnd(makeWorker(0)));
    const QList<TestServer::Request> requests = server.requests();
    const auto request = std::find_if(requests.cbegin(), requests.cend(),
                                      [](const TestServer::Request &r) { return r.path == "/one"; });
    QVERIFY(request != requests.cend());
    QCOMPARE(request->method, QByteArray("GET"));
    QCOMPARE(request->headers.value("accept-encoding"), QByteArray("identity"));
}

void tst_Check::brokenTransfers_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<bool>("toClosedPort");
    QTest::addColumn<int>("transferTimeoutMs");     // 0: the program's own limit
    QTest::addColumn<int>("overallTimeoutMs");

    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                            "Content-Length: 4000\r\n\r\n";
    TestServer::Reply reply;
    reply.raw = headAndBody(head, 4000);

    reply.behaviour = TestServer::Reply::Drop;
    reply.bytes = head.size() + 1500;
    QTest::newRow("closed mid-body") << reply << false << 0 << 0;
    reply.behaviour = TestServer::Reply::Reset;
    QTest::newRow("reset mid-body") << reply << false << 0 << 0;
    reply.behaviour = TestServer::Reply::Drop;
    reply.bytes = 0;
    QTest::newRow("closed before answering") << reply << false << 0 << 0;
    reply.behaviour = TestServer::Reply::Stall;
    reply.bytes = head.size() + 1500;
    QTest::newRow("stalls after the headers") << reply << false << 600 << 0;
    reply.behaviour = TestServer::Reply::NeverAnswer;
    QTest::newRow("never answers") << reply << false << 600 << 0;
    // One byte every 100 ms is progress, so only the overall limit ends it.
    reply.behaviour = TestServer::Reply::Trickle;
    reply.intervalMs = 100;
    QTest::newRow("trickles") << reply << false << 0 << 1500;
    QTest::newRow("closed port") << TestServer::Reply() << true << 0 << 0;
}

// No complete answer: the time and "ERROR", nothing else, whatever part of an answer came.
void tst_Check::brokenTransfers()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(bool, toClosedPort);
    QFETCH(int, transferTimeoutMs);
    QFETCH(int, overallTimeoutMs);

    const RequestLimits limits(transferTimeoutMs, overallTimeoutMs);
    DebugLines log;
    server.route("/broken", reply);
    const QString address = toClosedPort
                                ? QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort())
                                : server.url("/broken");
    addRow(&table, address);
    QVERIFY(runToEnd(makeWorker(0)));

    const QStringList row = rowTexts(&table, 0);
    QCOMPARE(row.at(ResultsTable::CodeColumn), QString(ResultsTable::kError));
    const QString time = row.at(ResultsTable::TimeColumn);
    QVERIFY2(time.isNull() || time.toInt() > 0, qPrintable(time));
    // Ended by the limit, not by anything sooner (Qt's timers may fire 5% early).
    if (transferTimeoutMs > 0 || overallTimeoutMs > 0)
        QVERIFY2(time.toInt() >= qMax(transferTimeoutMs, overallTimeoutMs) * 9 / 10,
                 qPrintable(time));
    for (int column = ResultsTable::SizeColumn; column < ResultsTable::ColumnCount; ++column) {
        if (column != ResultsTable::CodeColumn)
            QVERIFY2(row.at(column).isNull(), qPrintable(QString::number(column)));
    }
    QCOMPARE(log.lines().size(), 2);
    QVERIFY2(log.lines().at(1).startsWith("Done, body skipped  \"" + address + "\" , threads  1"),
             qPrintable(log.lines().at(1)));
}

// The kept part of a body is bounded; the size cell still counts every byte.
void tst_Check::bodyBeyondKeptLimit()
{
    const qint64 bodySize = 4 * Net::kMaxKeptBody;
    TestServer::Reply reply;
    reply.behaviour = TestServer::Reply::Endless;
    reply.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                + QByteArray::number(bodySize) + "\r\n\r\n";
    // A server of its own: this one goes on sending filler past the length, so its connection
    // must not be kept for the next test.
    TestServer huge;
    huge.route("/huge", reply);
    addRow(&table, huge.url("/huge"));

    const qint64 before = peakRssKb();
    QVERIFY(runToEnd(makeWorker(0), 120000));
    const qint64 grownMb = (peakRssKb() - before) / 1024;

    QCOMPARE(table.item(0, ResultsTable::CodeColumn)->text(), QStringLiteral("200"));
    QCOMPARE(table.item(0, ResultsTable::SizeColumn)->text(), QString::number(bodySize));
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed blocks in quarantine (256 MB by default), so only the
    // normal build can tell a bounded body from one held whole.
    QVERIFY2(grownMb < 2 * Net::kMaxKeptBody / (1024 * 1024),
             qPrintable(QStringLiteral("peak grew by %1 MB").arg(grownMb)));
#else
    Q_UNUSED(grownMb)
#endif
}

void tst_Check::staleRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("clearBeforeStart");
    QTest::addColumn<bool>("clearInFlight");
    QTest::addColumn<bool>("reload");
    QTest::addColumn<bool>("sends");

    QTest::newRow("row beyond the table") << 3 << false << false << false << false;
    QTest::newRow("cleared before start") << 0 << true << false << false << false;
    QTest::newRow("cleared and reloaded before start") << 0 << true << false << true << false;
    QTest::newRow("cleared in flight") << 0 << false << true << false << true;
    QTest::newRow("cleared and reloaded in flight") << 0 << false << true << true << true;
}

// A worker whose row is gone writes nothing (not even into a new row at the same index), and
// still ends and frees its place.
void tst_Check::staleRows()
{
    QFETCH(int, row);
    QFETCH(bool, clearBeforeStart);
    QFETCH(bool, clearInFlight);
    QFETCH(bool, reload);
    QFETCH(bool, sends);

    server.route("/old", TestServer::response(200, "text/html; charset=utf-8", "<title>o</title>"),
                 800);
    server.resetStatistics();
    addRow(&table, server.url("/old"));
    const auto clear = [&] {
        QMutexLocker locker(&mutex);
        table.clearContents();
        table.setRowCount(0);
        ++generation;
        if (reload)
            addRow(&table, server.url("/new"));
    };

    Check *worker = makeWorker(row);
    QSignalSpy gone(worker, &QObject::destroyed);
    if (clearBeforeStart)
        clear();
    worker->startCheck();
    if (clearInFlight) {
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, 10000);
        clear();
    }
    QVERIFY(gone.wait(20000));

    QCOMPARE(server.requestCount(), sends ? 1 : 0);
    for (int r = 0; r < table.rowCount(); ++r) {
        const QStringList texts = rowTexts(&table, r);
        for (int column = 1; column < ResultsTable::ColumnCount; ++column)
            QVERIFY2(texts.at(column).isNull(), qPrintable(QString::number(column)));
    }
}

// Used when the window closes: the request ends at once, the row stays as it was.
void tst_Check::cancelInFlight()
{
    TestServer::Reply never;
    never.behaviour = TestServer::Reply::NeverAnswer;
    server.route("/never", never);
    server.resetStatistics();
    addRow(&table, server.url("/never"));
    Check *worker = makeWorker(0);
    QSignalSpy gone(worker, &QObject::destroyed);
    worker->startCheck();
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 1, 10000);
    worker->cancel();
    QVERIFY(gone.wait(10000));
    const QStringList texts = rowTexts(&table, 0);
    for (int column = 1; column < ResultsTable::ColumnCount; ++column)
        QVERIFY2(texts.at(column).isNull(), qPrintable(QString::number(column)));
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 10000);
}

void tst_Check::passwordsStayOutOfLog()
{
    DebugLines log;
    server.route("/plain", TestServer::response(200, "text/plain", "x"));
    server.route("/html", TestServer::response(200, "text/html", "<title>t</title>"));
    const QString base = QStringLiteral("http://user:s3cret@127.0.0.1:%1").arg(server.port());
    addRow(&table, base + "/plain");
    addRow(&table, base + "/html");
    addRow(&table, QStringLiteral("http://user:s3cret@127.0.0.1:%1/x").arg(closedPort()));
    for (int row = 0; row < table.rowCount(); ++row)
        QVERIFY(runToEnd(makeWorker(row)));

    QCOMPARE(table.item(0, ResultsTable::CodeColumn)->text(), QStringLiteral("200"));
    QCOMPARE(table.item(1, ResultsTable::CodeColumn)->text(), QStringLiteral("200"));
    QCOMPARE(table.item(2, ResultsTable::CodeColumn)->text(), QString(ResultsTable::kError));
    QCOMPARE(table.item(0, ResultsTable::UrlColumn)->text(), base + "/plain");
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.filter("s3cret"), QStringList());
    QCOMPARE(lines.filter("user@127.0.0.1").size(), 6);
}

QTEST_MAIN(tst_Check)
#include "tst_check.moc"
