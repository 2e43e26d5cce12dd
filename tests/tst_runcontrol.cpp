#include "results/resultstable.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/runcontrol.h"
#include "settings/preferences.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

QProgressBar *progressOf(MainWindow &window)
{
    return window.findChild<QProgressBar *>("progressBar");
}

QStatusBar *statusOf(MainWindow &window)
{
    return window.findChild<QStatusBar *>("statusbar");
}

void press(MainWindow &window, const char *button)
{
    window.findChild<QPushButton *>(button)->click();
}

// Addresses "/p0", "/p1", ... of the server.
QStringList addresses(const TestServer &server, int count, const QString &prefix = "/p")
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << server.url(prefix + QString::number(i));
    return list;
}

int requestsFor(const TestServer &server, const QByteArray &prefix)
{
    int count = 0;
    const QList<TestServer::Request> requests = server.requests();
    for (const TestServer::Request &request : requests)
        count += request.path.startsWith(prefix) ? 1 : 0;
    return count;
}

// Every path answers 200 text/plain after `delayMs`.
void answerAllAfter(TestServer &server, int delayMs)
{
    server.setFallback([delayMs](const TestServer::Request &) {
        return TestServer::answer(TestServer::response(200, "text/plain", "fine"), delayMs);
    });
}

} // namespace

class tst_RunControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nothingToDo();
    void walkRunsTwoAtATime();
    void firstTwoRowsGoOutAtOnce();
    void waitCountsInResponseTime();
    void pauseAndStop_data();
    void pauseAndStop();
    void flagsOutsideAWalk();
    void rowsAddedDuringWalk();
    void clearAllDuringWalk_data();
    void clearAllDuringWalk();
    void secondStartDuringWalk();
    void statusHidesPasswords();
    void closeDuringWalk_data();
    void closeDuringWalk();
    void rowWrittenAndLogged_data();
    void rowWrittenAndLogged();
    void logHidesPasswords();
    void rowBeyondTableSendsNothing();
    void retryWaitEnded_data();
    void retryWaitEnded();
    void pauseLetsWaitsGoOn();
    void slowHostHoldsNoFastOne();

private:
    std::unique_ptr<TestServer> server;
};

void tst_RunControl::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_RunControl::init()
{
    server = std::make_unique<TestServer>();
}

void tst_RunControl::cleanup()
{
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);
    server.reset();
}

void tst_RunControl::nothingToDo()
{
    MainWindow window;
    progressOf(window)->setRange(0, 7);
    progressOf(window)->setValue(3);
    press(window, "startButton");
    QCOMPARE(statusOf(window)->currentMessage(), QStringLiteral("Nothing to do"));
    QCOMPARE(progressOf(window)->maximum(), 7);
    QCOMPARE(progressOf(window)->value(), 3);
    QCOMPARE(checkThreadCount(), 0);
}

void tst_RunControl::walkRunsTwoAtATime()
{
    answerAllAfter(*server, 20);
    MainWindow window;
    const QStringList urls = addresses(*server, 50);
    window.addGrabbedUrls(urls);
    QSignalSpy messages(statusOf(window), &QStatusBar::messageChanged);

    press(window, "startButton");
    QCOMPARE(statusOf(window)->currentMessage(), QStringLiteral("All requests sent..."));
    QCOMPARE(progressOf(window)->maximum(), 50);
    QCOMPARE(progressOf(window)->value(), 50);
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 10000);

    QCOMPARE(server->requestCount(), 50);
    QVERIFY2(server->peakPending() <= 2, qPrintable(QString::number(server->peakPending())));
    QVERIFY(checksIdle(window));
    QStringList shown;
    for (const QList<QVariant> &message : qAsConst(messages))
        shown << message.at(0).toString();
    for (const QString &url : urls)
        QVERIFY2(shown.contains(url), qPrintable(url));
    for (int row = 0; row < 50; ++row)
        QCOMPARE(cellText(tableOf(window), row, ResultsTable::CodeColumn), QStringLiteral("200"));
}

// Two free places: both rows are handed out without waiting for any reply.
void tst_RunControl::firstTwoRowsGoOutAtOnce()
{
    answerAllAfter(*server, 500);
    MainWindow window;
    window.addGrabbedUrls(addresses(*server, 2));
    press(window, "startButton");
    QCOMPARE(statusOf(window)->currentMessage(), QStringLiteral("All requests sent..."));
    QCOMPARE(checkThreadCount(), 2);
    QVERIFY(cellText(tableOf(window), 0, ResultsTable::CodeColumn).isNull());
    QVERIFY(cellText(tableOf(window), 1, ResultsTable::CodeColumn).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 20000);
}

// The third row's clock runs while it waits for a place.
void tst_RunControl::waitCountsInResponseTime()
{
    const int delay = 600;
    answerAllAfter(*server, delay);
    MainWindow window;
    window.addGrabbedUrls(addresses(*server, 3));
    press(window, "startButton");
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 20000);
    QVERIFY(cellText(tableOf(window), 0, ResultsTable::TimeColumn).toInt() >= delay);
    const int third = cellText(tableOf(window), 2, ResultsTable::TimeColumn).toInt();
    QVERIFY2(third >= 2 * delay, qPrintable(QString::number(third)));
    QVERIFY2(server->peakPending() <= 2, qPrintable(QString::number(server->peakPending())));
}

void tst_RunControl::pauseAndStop_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("presses");       // "ms:button,..." counted from START
    QTest::addColumn<QList<int>>("requestsAtPresses");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("lastRow");           // row whose address is the last message; -1: done

    // Each answer takes 500 ms, so at 100 ms the walk waits for a place for row 2.
    QTest::newRow("stop while waiting for a place")
        << 5 << "100:stopButton" << QList<int>{2} << 3 << 3;
    QTest::newRow("stop while the last row waits")
        << 3 << "100:stopButton" << QList<int>{2} << 3 << -1;
    QTest::newRow("pause, then resume")
        << 4 << "100:pauseButton,2000:pauseButton" << QList<int>{2, 3} << 4 << -1;
    QTest::newRow("stop while paused")
        << 6 << "100:pauseButton,2000:stopButton,3000:pauseButton" << QList<int>{2, 3, 3} << 4
        << 4;
}

void tst_RunControl::pauseAndStop()
{
    QFETCH(int, rows);
    QFETCH(QString, presses);
    QFETCH(QList<int>, requestsAtPresses);
    QFETCH(int, requests);
    QFETCH(int, lastRow);

    answerAllAfter(*server, 500);
    MainWindow window;
    const QStringList urls = addresses(*server, rows);
    window.addGrabbedUrls(urls);
    QList<int> seen;
    int pausedMessages = 0;
    connect(statusOf(window), &QStatusBar::messageChanged, &window,
            [&](const QString &text) { pausedMessages += text == "Paused" ? 1 : 0; });
    const QStringList steps = presses.split(',');
    for (const QString &step : steps) {
        const int at = step.section(':', 0, 0).toInt();
        const QByteArray button = step.section(':', 1).toLatin1();
        QTimer::singleShot(at, &window, [&, button] {
            seen << server->requestCount();
            press(window, button.constData());
        });
    }

    press(window, "startButton");
    // The presses all fall inside the walk.
    QCOMPARE(seen, requestsAtPresses);
    QCOMPARE(statusOf(window)->currentMessage(),
             lastRow < 0 ? QStringLiteral("All requests sent...") : urls.at(lastRow));
    QCOMPARE(progressOf(window)->value(), lastRow < 0 ? rows : lastRow);
    QCOMPARE(pausedMessages, steps.filter("pause").size());
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 20000);
    QCOMPARE(server->requestCount(), requests);
    for (int row = 0; row < rows; ++row)
        QCOMPARE(cellText(tableOf(window), row, ResultsTable::CodeColumn).isNull(),
                 row >= requests);
}

// Outside a walk Pause and Stop only show their message; the next START clears both.
void tst_RunControl::flagsOutsideAWalk()
{
    answerAllAfter(*server, 0);
    MainWindow window;
    press(window, "pauseButton");
    QCOMPARE(statusOf(window)->currentMessage(), QStringLiteral("Paused"));
    press(window, "stopButton");
    QCOMPARE(statusOf(window)->currentMessage(), QStringLiteral("Stopped"));
    window.addGrabbedUrls(addresses(*server, 3));
    press(window, "startButton");
    QCOMPARE(statusOf(window)->currentMessage(), QStringLiteral("All requests sent..."));
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 20000);
    QCOMPARE(server->requestCount(), 3);
}

void tst_RunControl::rowsAddedDuringWalk()
{
    answerAllAfter(*server, 400);
    MainWindow window;
    window.addGrabbedUrls(addresses(*server, 3));
    QTimer::singleShot(100, &window,
                       [&] { window.addGrabbedUrls(addresses(*server, 3, "/added")); });
    press(window, "startButton");
    QCOMPARE(tableOf(window)->rowCount(), 6);
    QCOMPARE(progressOf(window)->maximum(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 20000);
    QCOMPARE(requestsFor(*server, "/added"), 3);
}

void tst_RunControl::clearAllDuringWalk_data()
{
    QTest::addColumn<bool>("reload");
    QTest::newRow("cleared") << false;
    QTest::newRow("cleared and reloaded") << true;
}

// The walk ends; checks of the old list write nothing into the new one.
void tst_RunControl::clearAllDuringWalk()
{
    QFETCH(bool, reload);
    answerAllAfter(*server, 600);
    MainWindow window;
    window.addGrabbedUrls(addresses(*server, 6, "/old"));
    QTimer::singleShot(100, &window, [&] {
        window.findChild<QAction *>("actionClea_r_All")->trigger();
        if (reload)
            window.addGrabbedUrls(addresses(*server, 6, "/new"));
    });
    press(window, "startButton");
    QCOMPARE(statusOf(window)->currentMessage(), QStringLiteral("All requests sent..."));
    QCOMPARE(progressOf(window)->value(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(server->pending(), 0, 10000);
    // The number on the bar went with the old list; the walk's end does not bring it back.
    QCOMPARE(progressOf(window)->findChild<QLabel *>("progressText")->text(), QString());

    QCOMPARE(requestsFor(*server, "/old"), 2);
    QCOMPARE(requestsFor(*server, "/new"), 0);
    QCOMPARE(tableOf(window)->rowCount(), reload ? 6 : 0);
    for (int row = 0; row < tableOf(window)->rowCount(); ++row) {
        for (int column = 1; column < ResultsTable::ColumnCount; ++column)
            QVERIFY(cellText(tableOf(window), row, column).isNull());
    }
}

// A second START inside the walk runs a whole walk of its own, sharing the two places.
void tst_RunControl::secondStartDuringWalk()
{
    answerAllAfter(*server, 300);
    MainWindow window;
    window.addGrabbedUrls(addresses(*server, 4));
    DebugLines log;
    QTimer::singleShot(50, &window, [&] { press(window, "startButton"); });
    press(window, "startButton");
    QCOMPARE(statusOf(window)->currentMessage(), QStringLiteral("All requests sent..."));
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 20000);
    QCOMPARE(server->requestCount(), 8);
    // The outer walk's third row waits while the inner walk runs: only the innermost loop
    // hands rows out.
    QStringList started;
    for (const QString &line : log.lines().filter(QRegularExpression("^Started ")))
        started << line.section(' ', 2, 2);
    QCOMPARE(started, QStringList({"0", "1", "0", "1", "2", "3", "2", "3"}));
    QVERIFY2(server->peakPending() <= 2, qPrintable(QString::number(server->peakPending())));
    QVERIFY(allRowsHaveCodes(window));
}

void tst_RunControl::statusHidesPasswords()
{
    answerAllAfter(*server, 0);
    MainWindow window;
    const QString address =
        QStringLiteral("http://user:s3cret@127.0.0.1:%1/secret-free").arg(server->port());
    window.addGrabbedUrls({address});
    QStringList shown;
    connect(statusOf(window), &QStatusBar::messageChanged, &window,
            [&](const QString &text) { shown << text; });
    press(window, "startButton");
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 20000);
    QVERIFY(shown.contains(
        QStringLiteral("http://user@127.0.0.1:%1/secret-free").arg(server->port())));
    QCOMPARE(shown.filter("s3cret"), QStringList());
    QCOMPARE(cellText(tableOf(window), 0, ResultsTable::UrlColumn), address);
}

void tst_RunControl::closeDuringWalk_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<int>("requests");
    QTest::newRow("waiting for a place") << "waiting" << 2;
    QTest::newRow("paused") << "paused" << 3;
    QTest::newRow("walk over, requests in flight") << "inflight" << 2;
    QTest::newRow("window destroyed with requests in flight") << "destroyed" << 2;
    QTest::newRow("START pressed while the window closes") << "restart" << 2;
}

// Requests that never end (the transfer limit is 30 s) must not keep a closed window's
// program alive: no more rows go out, the requests are aborted and their checks ended.
void tst_RunControl::closeDuringWalk()
{
    QFETCH(QString, moment);
    QFETCH(int, requests);
    const bool inWalk = moment == "waiting" || moment == "paused";
    // For "paused", /p0 answers after 300 ms: row 2 gets its place, and the walk, paused
    // by then, stops at the top of row 3.
    const bool firstAnswers = moment == "paused";
    server->setFallback([firstAnswers](const TestServer::Request &request) {
        if (firstAnswers && request.path == "/p0")
            return TestServer::answer(TestServer::response(200, "text/plain", "fine"), 300);
        TestServer::Reply reply;
        reply.behaviour = TestServer::Reply::NeverAnswer;
        return reply;
    });
    auto window = std::make_unique<MainWindow>();
    window->addGrabbedUrls(addresses(*server, inWalk ? 10 : 2));

    QElapsedTimer elapsed;
    elapsed.start();
    int requestsAtClose = -1;
    if (moment == "paused")
        QTimer::singleShot(100, window.get(), [&] { press(*window, "pauseButton"); });
    if (inWalk) {
        QTimer::singleShot(moment == "paused" ? 1500 : 400, window.get(), [&] {
            requestsAtClose = server->requestCount();
            window->close();
        });
    }
    press(*window, "startButton");
    if (moment == "inflight") {
        QTRY_COMPARE_WITH_TIMEOUT(server->pending(), 2, 10000);
        window->close();
    } else if (moment == "restart") {
        // Handled while closing waits for the aborted checks: no new walk may start, or it
        // would hand out all ten rows before the window could finish closing.
        QTRY_COMPARE_WITH_TIMEOUT(server->pending(), 2, 10000);
        window->addGrabbedUrls(addresses(*server, 8, "/q"));
        QTimer::singleShot(0, window.get(), [&] { press(*window, "startButton"); });
        window->close();
    } else if (moment == "destroyed") {
        QTRY_COMPARE_WITH_TIMEOUT(server->pending(), 2, 10000);
        window.reset();
    }
    QVERIFY2(elapsed.elapsed() < 20000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(checkThreadCount(), 0);
    if (inWalk)
        QCOMPARE(requestsAtClose, requests);
    if (window)
        QVERIFY(checksIdle(*window));

    QTRY_COMPARE_WITH_TIMEOUT(server->pending(), 0, 10000);
    QTest::qWait(300);
    QCOMPARE(server->requestCount(), requests);
    if (window) {
        for (int row = 0; row < tableOf(*window)->rowCount(); ++row)
            QCOMPARE(cellText(tableOf(*window), row, ResultsTable::CodeColumn).isNull(),
                     !(firstAnswers && row == 0));
    }
}

void tst_RunControl::rowWrittenAndLogged_data()
{
    QTest::addColumn<QByteArray>("raw");        // empty: an address nothing listens on
    QTest::addColumn<bool>("html");             // logged as "Done " rather than "body skipped"

    const QByteArray page = "<html><head><title>T</title></head><body></body></html>";
    QTest::newRow("HTML page")
        << TestServer::response(200, "text/html; charset=utf-8", page) << true;
    QTest::newRow("301 HTML page")
        << TestServer::response(301, "text/html; charset=iso-8859-1", page,
                                {"Location: /new-page"}, "Moved Permanently")
        << true;
    QTest::newRow("empty HTML body")
        << TestServer::response(200, "text/html; charset=utf-8", "") << true;
    QTest::newRow("404 HTML page")
        << TestServer::response(404, "text/html", page, {}, "Not Found") << true;
    QTest::newRow("TEXT/HTML is not HTML")
        << TestServer::response(200, "TEXT/HTML; charset=UTF-8", page) << false;
    QTest::newRow("text/plain")
        << TestServer::response(200, "text/plain", QByteArray(120, 'p')) << false;
    QTest::newRow("no Content-Type") << TestServer::response(200, "", page) << false;
    QTest::newRow("closed port") << QByteArray() << false;
}

// Each check logs when its request goes out and when its row has been written, with the
// number of checks alive, this one included; the answer's cells carry no colour.
void tst_RunControl::rowWrittenAndLogged()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, html);

    server->route("/page", raw);
    const QString address = raw.isEmpty()
                                ? QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort())
                                : server->url("/page");
    MainWindow window;
    window.addGrabbedUrls({address});
    DebugLines log;
    press(window, "startButton");
    QTRY_VERIFY_WITH_TIMEOUT(checksIdle(window), 20000);

    QVERIFY(!cellText(tableOf(window), 0, ResultsTable::CodeColumn).isEmpty());
    for (int column = 1; column <= ResultsTable::RedirectColumn; ++column) {
        if (const QTableWidgetItem *item = tableOf(window)->item(0, column))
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

void tst_RunControl::logHidesPasswords()
{
    server->route("/plain", TestServer::response(200, "text/plain", "x"));
    server->route("/html", TestServer::response(200, "text/html", "<title>t</title>"));
    const QString base = QStringLiteral("http://user:s3cret@127.0.0.1:%1").arg(server->port());
    MainWindow window;
    window.addGrabbedUrls({base + "/plain", base + "/html",
                           QStringLiteral("http://user:s3cret@127.0.0.1:%1/x").arg(closedPort())});
    DebugLines log;
    press(window, "startButton");
    QTRY_VERIFY_WITH_TIMEOUT(checksIdle(window), 20000);

    QCOMPARE(cellText(tableOf(window), 0, ResultsTable::CodeColumn), QStringLiteral("200"));
    QCOMPARE(cellText(tableOf(window), 1, ResultsTable::CodeColumn), QStringLiteral("200"));
    QCOMPARE(cellText(tableOf(window), 2, ResultsTable::CodeColumn), QString(ResultsTable::kError));
    QCOMPARE(cellText(tableOf(window), 0, ResultsTable::UrlColumn), base + "/plain");
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.filter("s3cret"), QStringList());
    QCOMPARE(lines.filter("user@127.0.0.1").size(), 6);
}

// A row index that names no row (updateurl is reachable by name) sends nothing and leaves
// no check behind.
void tst_RunControl::rowBeyondTableSendsNothing()
{
    answerAllAfter(*server, 0);
    MainWindow window;
    window.addGrabbedUrls(addresses(*server, 1));
    DebugLines log;
    QVERIFY(QMetaObject::invokeMethod(&window, "updateurl", Q_ARG(int, 3)));
    QVERIFY(checksIdle(window));
    QCOMPARE(runControlOf(window)->checkThreadCount(), 0);
    QCOMPARE(log.lines(), QStringList());
    QCOMPARE(server->requestCount(), 0);
    QVERIFY(cellText(tableOf(window), 0, ResultsTable::CodeColumn).isNull());
}

void tst_RunControl::retryWaitEnded_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Stop") << "stop";
    QTest::newRow("Clear All") << "clear";
    QTest::newRow("closing the window") << "close";
}

// With retries on, a 503 that asks for 30 s more: Stop, Clear All and closing the window each
// end the wait at once. After Stop the row keeps its 503, with the reason in its tooltip.
void tst_RunControl::retryWaitEnded()
{
    QFETCH(QString, how);
    Preferences preferences;
    preferences.retries = 2;
    preferences.save();
    const auto forget = qScopeGuard([] { Preferences().save(); });
    server->route("/busy", TestServer::answer(TestServer::response(
                               503, "text/plain", "busy", {"Retry-After: 30"}, "Busy")));
    answerAllAfter(*server, 0);
    auto window = std::make_unique<MainWindow>();
    window->addGrabbedUrls({server->url("/busy"), server->url("/fine")});
    press(*window, "startButton");
    QTRY_COMPARE_WITH_TIMEOUT(cellText(tableOf(*window), 1, ResultsTable::CodeColumn),
                              QStringLiteral("200"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(server->requestCount(), 2, 10000);
    QCOMPARE(checkThreadCount(), 1);                // the busy row, waiting

    QElapsedTimer elapsed;
    elapsed.start();
    if (how == "stop") {
        press(*window, "stopButton");
        QTRY_COMPARE_WITH_TIMEOUT(cellText(tableOf(*window), 0, ResultsTable::CodeColumn),
                                  QStringLiteral("503"), 5000);
        QCOMPARE(tableOf(*window)->item(0, ResultsTable::CodeColumn)->toolTip(),
                 QStringLiteral("retry cancelled"));
    } else if (how == "clear") {
        window->findChild<QAction *>("actionClea_r_All")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 5000);
        QCOMPARE(tableOf(*window)->rowCount(), 0);
    } else {
        window->close();
    }
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 5000);
    QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(checksIdle(*window));
    QCOMPARE(server->requestCount(), 2);
}

// Pause holds the hand-out of rows only: a row waiting for another attempt goes on, and the
// rows after it wait for Pause to be pressed again.
void tst_RunControl::pauseLetsWaitsGoOn()
{
    Preferences preferences;
    preferences.retries = 1;
    preferences.save();
    const auto forget = qScopeGuard([] { Preferences().save(); });
    auto busy = std::make_shared<std::atomic<bool>>(true);
    server->setFallback([busy](const TestServer::Request &request) {
        if (request.path == "/busy" && busy->exchange(false))
            return TestServer::answer(TestServer::response(
                503, "text/plain", "busy", {"Retry-After: 1"}, "Busy"));
        return TestServer::answer(TestServer::response(200, "text/plain", "fine"), 50);
    });
    MainWindow window;
    QStringList urls{server->url("/busy")};
    urls << addresses(*server, 4);
    window.addGrabbedUrls(urls);
    // Paused while the first rows go out; the busy one waits 1 s for its second attempt, which
    // comes while the walk is paused. Then Pause again lets the walk go on.
    QString firstCode;
    QString firstTip;
    QString lastCode;
    int sentWhilePaused = -1;
    QTimer::singleShot(0, &window, [&] { press(window, "pauseButton"); });
    // Looked at once the busy row is written, which happens while the walk is paused.
    QTimer look;
    look.setInterval(10);
    connect(&look, &QTimer::timeout, &window, [&] {
        if (cellText(tableOf(window), 0, ResultsTable::CodeColumn).isNull())
            return;
        look.stop();
        firstCode = cellText(tableOf(window), 0, ResultsTable::CodeColumn);
        firstTip = tableOf(window)->item(0, ResultsTable::CodeColumn)->toolTip();
        lastCode = cellText(tableOf(window), 4, ResultsTable::CodeColumn);
        sentWhilePaused = server->requestCount();
        press(window, "pauseButton");
    });
    look.start();
    press(window, "startButton");                   // returns once the walk is over
    QCOMPARE(firstCode, QStringLiteral("200"));
    QCOMPARE(firstTip, QStringLiteral("2 attempts"));
    QVERIFY(lastCode.isNull());
    // The busy row twice, and the two rows out beside it; the last two waited for Pause.
    QCOMPARE(sentWhilePaused, 4);
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 10000);
    QCOMPARE(server->requestCount(), 6);
}

// The window's walk with two hosts, 4 checks at a time and 2 per host: the slow host's rows
// wait without a place, so the fast host's rows are all written while the slow ones still
// come; a row's time counts its wait, from its hand-out.
void tst_RunControl::slowHostHoldsNoFastOne()
{
    Preferences preferences;
    preferences.checksAtATime = 4;
    preferences.perHost = 2;
    preferences.save();
    const auto forget = qScopeGuard([] { Preferences().save(); });
    const int slowMs = 400;
    SecondHost::answerByHost(server.get(), slowMs, 5);
    const SecondHost second(*server);
    MainWindow window;
    QStringList urls;
    QList<int> slowRows;
    for (int i = 0; i < 24; ++i) {
        const bool slow = i % 4 == 0;
        if (slow)
            slowRows << i;
        urls << (slow ? second.url(QStringLiteral("/slow/%1").arg(i))
                      : server->url(QStringLiteral("/fast/%1").arg(i)));
    }
    window.addGrabbedUrls(urls);
    bool fastDoneFirst = false;
    QTimer look;
    look.setInterval(5);
    connect(&look, &QTimer::timeout, &window, [&] {
        for (int row = 0; row < urls.size(); ++row) {
            if (!slowRows.contains(row)
                && cellText(tableOf(window), row, ResultsTable::CodeColumn).isNull())
                return;
        }
        look.stop();
        // Six slow rows at two at a time: the last is not written before the third round.
        fastDoneFirst = cellText(tableOf(window), slowRows.last(), ResultsTable::CodeColumn)
                            .isNull();
    });
    look.start();
    press(window, "startButton");
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 20000);
    QVERIFY(fastDoneFirst);
    QCOMPARE(server->peakPending("localhost"), 2);
    QVERIFY(server->peakPending("127.0.0.1") <= 2);
    QCOMPARE(server->requestCount(), 24);
    const int lastSlowTime =
        cellText(tableOf(window), slowRows.last(), ResultsTable::TimeColumn).toInt();
    // Handed out at once (the fast rows around it wait for nothing), it waited two rounds for
    // its host before its own 400 ms.
    QVERIFY2(lastSlowTime >= 2 * slowMs + slowMs / 2, qPrintable(QString::number(lastSlowTime)));
}

QTEST_MAIN(tst_RunControl)
#include "tst_runcontrol.moc"
