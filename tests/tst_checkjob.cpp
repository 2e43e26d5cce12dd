/*
 * Runs CheckJob against a local TestServer and checks what it reports. A typical test sets up the
 * server's answers, builds a job over an HTTP engine, attaches a Recorder, hands over rows with
 * check() and spins the event loop until finished(). It then compares the reported cells and the
 * order of events with the requests the server counted. Functions ending in _data() supply the
 * rows for the test of the same name. The engine member is shared by the whole run, while init()
 * replaces the server, so tests that change the engine's politeness build an engine of their own.
 */
#include "jobs/checkjob.h"
#include "net/limits.h"
#include "rows/answercells.h"
#include "rows/redirectchain.h"
#include "rows/resultcolumns.h"
#include "support/sites.h"
#include "support/testserver.h"
#include "support/stagingcredentials.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTextCodec>
#include <QTimer>

#include <algorithm>
#include <memory>

// QTest keeps column values by their registered meta-type, so a struct has to be declared here
// before addColumn() and QFETCH can carry it. answerCells_data() uses Net::Response as a column
// and brokenTransfers_data() uses TestServer::Reply; neither would compile without these lines.
Q_DECLARE_METATYPE(TestServer::Reply)
Q_DECLARE_METATYPE(Net::Response)

namespace {

// The paths the server was asked for, in order.
QStringList pathsAsked(const TestServer &server)
{
    // Repeats are kept, so a path asked for twice shows up twice. That is how the redirect tests
    // notice a request too many as well as one that is missing.
    QStringList paths;
    for (const TestServer::Request &request : server.requests())
        paths << QString::fromUtf8(request.path);
    return paths;
}

// Answers /r0 ... /r<count - 1> with a 301 to the next, and /r<count> with a page.
void hopsOf(TestServer &server, int count)
{
    // The count is of redirects, not of requests. hopsOf(server, 3) sets up /r0, /r1 and /r2 as
    // redirects and /r3 as the page, so following the chain takes four requests.
    for (int i = 0; i < count; ++i)
        server.route(QByteArray("/r") + QByteArray::number(i),
                     redirectAnswer(301, QByteArray("/r") + QByteArray::number(i + 1)));
    server.route(QByteArray("/r") + QByteArray::number(count),
                 TestServer::response(200, "text/html", "<title>End</title>"));
}

// Builds the paths that hopsOf() serves, with both ends included: hopPaths(0, 10) gives eleven
// entries, /r0 to /r10. A first above last gives an empty list.
QStringList hopPaths(int first, int last)
{
    QStringList paths;
    for (int i = first; i <= last; ++i)
        paths << QStringLiteral("/r%1").arg(i);
    return paths;
}

// The body's length is not written into the head, so the caller's head has to declare a
// Content-Length that agrees with bodySize. brokenTransfers_data() uses 4000 for both.
QByteArray headAndBody(const QByteArray &head, int bodySize)
{
    return head + QByteArray(bodySize, 'b');
}

// Every path answers 200 text/plain after `delayMs`.
void answerAllAfter(TestServer &server, int delayMs)
{
    // The delay is captured by value because the server calls the lambda long after this function
    // has returned. A path with a route of its own is still answered by that route, so tests can
    // mix the two.
    server.setFallback([delayMs](const TestServer::Request &) {
        return TestServer::answer(TestServer::response(200, "text/plain", "fine"), delayMs);
    });
}

// A null text where the row has no cell, as cellText() reads the window's table (a cell
// without text reads as an empty string).
QString textOf(const CheckedRow &row, int column)
{
    // The difference between null and empty matters to callers: QString's comparison treats the
    // two as equal, so tests that care whether a cell exists compare isNull() as well.
    if (!row.cells.has(column))
        return QString();
    const QString &text = row.cells.text(column);
    // A cell that exists may hold a null text. Turning that into a non-null empty string leaves
    // isNull() with one meaning here, that the row has no such cell.
    return text.isNull() ? QStringLiteral("") : text;
}

// What a job reported, in order: "sent ID" and "checked ID" events, the rows, and finished().
class Recorder : public QObject
{
public:
    // The job is borrowed, not owned. Tests declare the Recorder after the job, so it is destroyed
    // first, and since it is the context object of the three connections they end with it. It
    // needs no Q_OBJECT because it has no signals or slots of its own.
    explicit Recorder(CheckJob *job) : job(job)
    {
        // The backlog is read while rowSent is being handled, which gives its size at the moment
        // of sending; read after the wait it would have drained. The explicit this-> is needed
        // because the constructor's parameter hides the member, and the lambda captures this, not
        // the parameter.
        connect(job, &CheckJob::rowSent, this, [this](quint64 id) {
            events << QStringLiteral("sent %1").arg(id);
            backlogAtSend << this->job->parseBacklogBytes();
        });
        // The row is copied, as the signal's argument need not outlive the call. A later report
        // may make the vector grow and move its elements, so take references or pointers into rows
        // after the wait, not before it.
        connect(job, &CheckJob::rowChecked, this, [this](const CheckedRow &row) {
            events << QStringLiteral("checked %1").arg(row.id);
            rows.push_back(row);
        });
        // The event goes into the same list as the rows' events, which lets a test check that
        // finished() came after the last report. The counter is what waitForFinished() watches.
        connect(job, &CheckJob::finished, this, [this] {
            events << QStringLiteral("finished");
            ++finishedCount;
        });
    }

    // Waits for the next finished().
    bool waitForFinished(int timeoutMs = 20000)
    {
        // The count is taken on entry, so a finished() from before the call does not satisfy the
        // wait. In finishedWhenIdle() the second call starts from 1 and returns once the count is
        // 2. Calling this with no work outstanding runs into the timeout and returns false.
        const int before = finishedCount;
        // qWaitFor() processes events while it waits, and the job needs those events to make
        // progress. A plain sleep here would hold up the reports it is waiting for.
        return QTest::qWaitFor([&] { return finishedCount > before; }, timeoutMs);
    }
    // Returns null for a row that was not reported, which queueOrderAndWithdraw() uses to prove
    // that a withdrawn row stayed silent. Elsewhere the result is dereferenced directly, so call
    // it after the wait has succeeded. With equal ids the first one reported is found. The pointer
    // holds until the next row is recorded.
    const CheckedRow *row(quint64 id) const
    {
        const auto found = std::find_if(rows.cbegin(), rows.cend(),
                                        [id](const CheckedRow &r) { return r.id == id; });
        return found == rows.cend() ? nullptr : &*found;
    }

    CheckJob *job;
    // One list for the three signals, so that their order relative to each other can be compared
    // and not just the order within one signal. Tests pick out one kind with filter("sent ") or
    // filter("checked ").
    QStringList events;
    std::vector<CheckedRow> rows;
    // Holds one entry per rowSent, in the same order as the "sent" events.
    // parseBacklogBoundByBytes() checks each of them against the bound.
    QList<qint64> backlogAtSend;
    int finishedCount = 0;
};

} // namespace

// QtTest finds the private slots through the meta-object and runs them in the order declared. A
// slot named like a test with _data added supplies that test's rows and is not run as a test
// itself, so renaming one of a pair means renaming the other.
class tst_CheckJob : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void answerCells_data();
    void answerCells();
    void replies_data();
    void replies();
    void pageText_data();
    void pageText();
    void pageFields();
    void withoutMetadata();
    void requestSent();
    void credentialsToGivenHostsOnly_data();
    void credentialsToGivenHostsOnly();
    void brokenTransfers_data();
    void brokenTransfers();
    void bodyBeyondKeptLimit();
    void placesShared_data();
    void placesShared();
    void queueOrderAndWithdraw();
    void responseTimeFromHandOver();
    void parseBacklogBoundByBytes();
    void finishedWhenIdle();
    void stopInFlight();
    void stopBeforeSending();
    void destroyedWithRequestsOut();
    void redirectChains_data();
    void redirectChains();
    void redirectsNotFollowedByDefault();
    void redirectChainHoldsOnePlace();
    void redirectFromHttpsToHttp();
    void stopDuringRedirectChain();
    void slowHostHoldsNoFastOne();
    void rowsHeldOffNetworkBounded();
    void retriedRowCells_data();
    void retriedRowCells();
    void stopDuringRetryWait();

private:
    // Checks one address with a fresh job and returns what it reported.
    CheckedRow checkOne(const QString &address, int timeoutMs = 20000);

    // Declared before the engine, so at the end of the run the engine is destroyed first and the
    // server after it.
    std::unique_ptr<TestServer> server;
    // Lives as long as the test object, so whatever it keeps between requests, such as open
    // connections, passes from one test to the next. Leave its politeness alone here; a test that
    // needs other settings makes a local engine.
    Net::HttpEngine engine;
};

// QtTest calls this before each test function, and for a data-driven test before each row of its
// data. Every row therefore starts with a server that has no routes, no recorded requests and a
// peak of its own. The assignment builds the new server before it destroys the old one.
void tst_CheckJob::init()
{
    server = std::make_unique<TestServer>();
}

// Uses default options and the fixed id 7, which replies() compares. QVERIFY cannot be used here,
// since it leaves with a plain return and this function returns a value. On a timeout, or with any
// number of rows but one, the caller gets a default-constructed row and its own comparisons have
// to catch that.
CheckedRow tst_CheckJob::checkOne(const QString &address, int timeoutMs)
{
    CheckJob job(&engine, {});
    Recorder recorder(&job);
    job.check({7, address, {}});
    if (!recorder.waitForFinished(timeoutMs) || recorder.rows.size() != 1)
        return CheckedRow();
    // Returned by value because the recorder that owns the row goes away at this return.
    return recorder.rows.front();
}

// These rows are built before init() has made the server that will answer them, so ports cannot be
// written here. PORT and CLOSED stand in their place, and redirectChains() puts in the real
// numbers.
void tst_CheckJob::redirectChains_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("asked");         // the paths requested, in order
    QTest::addColumn<QString>("code");              // column 4: the first answer's
    QTest::addColumn<QString>("redirect");          // column 5: the first Location
    QTest::addColumn<QList<int>>("hops");           // each redirect's status
    QTest::addColumn<QString>("finalPath");         // the last request's
    QTest::addColumn<int>("finalStatus");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("lastLine");          // of the chain's text; PORT the server's
    // The findings: two or more hops, a loop, an end in an error.
    QTest::addColumn<bool>("isLong");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<bool>("error");

    // The enum is stored as an int so that the column needs no meta-type declaration; the test
    // converts the chain's own value the same way.
    const int answer = int(RedirectChain::End::Answer);
    // Three requests but two hops: the answer that ends the chain is held as the final URL and
    // status, not as a hop. Two hops are already enough for isLong.
    QTest::newRow("301, 302, 200")
        << "/a" << QStringList({"/a", "/b", "/c"}) << "301" << "/b" << QList<int>({301, 302})
        << "/c" << 200 << answer << "Final: http://127.0.0.1:PORT/c 200" << true << false
        << false;
    // The relative Location stays "gone" in column 5 as it was sent, while the next request and
    // the final URL use it resolved against /to404, as /gone. A single hop is not long, and the
    // 404 at the end counts as an error.
    QTest::newRow("ending in 404")
        << "/to404" << QStringList({"/to404", "/gone"}) << "302" << "gone" << QList<int>({302})
        << "/gone" << 404 << answer << "Final: http://127.0.0.1:PORT/gone 404" << false
        << false << true;
    // /loop2 points back to /loop, which was asked for already, so no third request goes out. The
    // last request made is /loop2, and its 307 is both the second hop and the final status. Being
    // long and being a loop are separate findings, and this chain has both.
    QTest::newRow("loop of two")
        << "/loop" << QStringList({"/loop", "/loop2"}) << "302" << "/loop2"
        << QList<int>({302, 307}) << "/loop2" << 307 << int(RedirectChain::End::Loop)
        << "Redirect loop: http://127.0.0.1:PORT/loop was asked for already" << true << true
        << false;
    // The address differs from the one asked for by its fragment alone, and a fragment is not sent
    // to a server, so this is a loop after one request. The text still shows the target with its
    // fragment.
    QTest::newRow("to itself, fragment aside")
        << "/self" << QStringList({"/self"}) << "308" << "/self#again" << QList<int>({308})
        << "/self" << 308 << int(RedirectChain::End::Loop)
        << "Redirect loop: http://127.0.0.1:PORT/self#again was asked for already" << false
        << true << false;
    // The longest chain that is followed to its end: eleven requests, /r0 to /r10, of which ten
    // are redirects. It pairs with the next row, which goes one redirect further.
    QTest::newRow("ten hops followed")
        << "/r0" << hopPaths(0, 10) << "301" << "/r1" << QVector<int>(10, 301).toList()
        << "/r10" << 200
        << answer << "Final: http://127.0.0.1:PORT/r10 200" << true << false << false;
    // Eleven requests again, /s0 to /s10, but the eleventh answer is a redirect too. It is
    // recorded as a hop, which makes eleven, and its target /s11 is not asked for. The empty list
    // of paths is filled in by the test.
    QTest::newRow("an eleventh hop ends it")
        << "/s0" << QStringList() << "301" << "/s1" << QVector<int>(11, 301).toList()
        << "/s10" << 301
        << int(RedirectChain::End::TooManyHops) << "Stopped: more than 10 redirects" << true
        << false << false;
    // The second request goes to a port outside this server, so the list of paths has one entry
    // although two addresses were tried. The blank final path tells the test to skip comparing the
    // final URL with one of this server's; the last line of the text covers it.
    QTest::newRow("303 to no answer")
        << "/refused" << QStringList({"/refused"}) << "303" << "http://127.0.0.1:CLOSED/x"
        << QList<int>({303}) << "" << 0 << int(RedirectChain::End::NoAnswer)
        << "Final: http://127.0.0.1:CLOSED/x ERROR (connection refused)" << false << false
        << true;
    // Column 5 shows the Location of a 300 although the job does not go there. With no hops the
    // test returns early, so the values after the empty list are just fillers in this row and the
    // two below it.
    QTest::newRow("300 is not followed")
        << "/choices" << QStringList({"/choices"}) << "300" << "/a" << QList<int>() << ""
        << 0 << answer << "" << false << false << false;
    QTest::newRow("301 without Location")
        << "/nowhere" << QStringList({"/nowhere"}) << "301" << "" << QList<int>() << "" << 0
        << answer << "" << false << false << false;
    QTest::newRow("no redirect") << "/c" << QStringList({"/c"}) << "200" << QString()
                                 << QList<int>() << "" << 0 << answer << "" << false << false
                                 << false;
}

// With redirects followed, each hop is a request of its own, and the row's cells still
// describe its first answer; the chain stands beside them.
void tst_CheckJob::redirectChains()
{
    QFETCH(QString, start);
    QFETCH(QStringList, asked);
    QFETCH(QString, code);
    QFETCH(QString, redirect);
    QFETCH(QList<int>, hops);
    QFETCH(QString, finalPath);
    QFETCH(int, finalStatus);
    QFETCH(int, end);
    QFETCH(QString, lastLine);
    QFETCH(bool, isLong);
    QFETCH(bool, loop);
    QFETCH(bool, error);

    // Fetched once and used both for the route's Location and for the expected texts, so the two
    // name the same port.
    const QString closed = QString::number(closedPort());
    server->route("/a", redirectAnswer(301, "/b"));
    server->route("/b", redirectAnswer(302, server->url("/c").toUtf8()));
    server->route("/c", TestServer::response(200, "text/html", "<title>C</title>"));
    server->route("/to404", redirectAnswer(302, "gone"));
    server->route("/gone", TestServer::response(404, "text/html", "gone", {}, "Not Found"));
    server->route("/loop", redirectAnswer(302, "/loop2"));
    server->route("/loop2", redirectAnswer(307, "/loop"));
    server->route("/self", redirectAnswer(308, "/self#again"));
    server->route("/refused", redirectAnswer(303, "http://127.0.0.1:" + closed.toUtf8() + "/x"));
    server->route("/choices", redirectAnswer(300, "/a"));
    // Built with response() because redirectAnswer() takes a Location, and this answer must come
    // without one.
    server->route("/nowhere", TestServer::response(301, "text/html", "", {}, "Moved"));
    hopsOf(*server, 10);
    // Sets up /s0 to /s11, all of them redirects, which is one more than the limit lets the job
    // ask for. Had the job gone too far, /s11 would answer and appear among the recorded paths.
    for (int i = 0; i < 12; ++i)
        server->route(QByteArray("/s") + QByteArray::number(i),
                      redirectAnswer(301, QByteArray("/s") + QByteArray::number(i + 1)));
    if (asked.isEmpty())
        asked = QStringList({"/s0", "/s1", "/s2", "/s3", "/s4", "/s5", "/s6", "/s7", "/s8", "/s9",
                             "/s10"});

    CheckJob::Options options;
    options.followRedirects = true;
    CheckJob job(&engine, options);
    Recorder recorder(&job);
    job.check({1, server->url(start), {}});
    QVERIFY(recorder.waitForFinished());
    QCOMPARE(recorder.rows.size(), size_t(1));
    const CheckedRow &row = recorder.rows.front();
    QCOMPARE(pathsAsked(*server), asked);
    // The hops between are not reported as rows: however many requests a chain takes, it gives one
    // "sent" and one "checked".
    QCOMPARE(recorder.events, QStringList({"sent 1", "checked 1", "finished"}));

    QCOMPARE(textOf(row, ResultsTable::CodeColumn), code);
    // A null expectation is passed on as it is, and the others are copied first because replace()
    // changes the string it is called on.
    QCOMPARE(textOf(row, ResultsTable::RedirectColumn),
             redirect.isNull() ? redirect : QString(redirect).replace("CLOSED", closed));
    // The page flag goes by the row's first answer. In the first data row the chain ends at an
    // HTML page with status 200, yet the row's own code is 301, so no page is expected.
    QCOMPARE(row.page, code == "200");
    const RedirectChain &chain = row.redirects;
    QList<int> statuses;
    for (const RedirectChain::Hop &hop : chain.hops)
        statuses << hop.status;
    QCOMPARE(statuses, hops);
    // An answer that was not followed has to leave an empty chain and no tooltip. Returning here
    // also keeps the calls to first() below away from an empty list of hops.
    if (hops.isEmpty()) {
        QVERIFY(chain.isEmpty());
        QCOMPARE(row.cells.cell(ResultsTable::RedirectColumn).toolTip, QString());
        return;
    }
    QCOMPARE(chain.hops.first().from, server->url(start));
    QCOMPARE(QString::fromUtf8(chain.hops.first().location),
             textOf(row, ResultsTable::RedirectColumn));
    // The final path is blank when the chain ended at an address that is not this server's.
    if (!finalPath.isEmpty())
        QCOMPARE(chain.finalUrl, server->url(finalPath));
    QCOMPARE(chain.finalStatus, finalStatus);
    QCOMPARE(int(chain.end), end);
    QCOMPARE(chain.isLong(), isLong);
    QCOMPARE(chain.isLoop(), loop);
    QCOMPARE(chain.endsInError(), error);
    QVERIFY(!chain.leavesHttps());

    // Column 5's tooltip is the chain in words: a line a hop, then where it ended.
    const QString text = row.cells.cell(ResultsTable::RedirectColumn).toolTip;
    QCOMPARE(text, Redirects::chainText(chain));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // One line for each hop and one for the end, so the 301, 302, 200 chain gives three lines and
    // the chain past the limit gives twelve.
    QCOMPARE(lines.size(), hops.size() + 1);
    QCOMPARE(lines.first(), QString::number(hops.first()) + QString::fromUtf8(" \u2192 ")
                                + chain.hops.first().target);
    QCOMPARE(lines.last(), QString(lastLine)
                               .replace("CLOSED", closed)
                               .replace("PORT", QString::number(server->port())));
}

// Off (the default), a redirect is the row's answer: one request per address, as ever.
void tst_CheckJob::redirectsNotFollowedByDefault()
{
    // /b is set up so that following the redirect by mistake would succeed and leave a second path
    // in the server's list, where the comparison below would show it.
    server->route("/a", redirectAnswer(301, "/b"));
    server->route("/b", redirectAnswer(302, "/c"));
    const CheckedRow row = checkOne(server->url("/a"));
    QCOMPARE(pathsAsked(*server), QStringList({"/a"}));
    QCOMPARE(textOf(row, ResultsTable::CodeColumn), QStringLiteral("301"));
    QCOMPARE(textOf(row, ResultsTable::RedirectColumn), QStringLiteral("/b"));
    QCOMPARE(row.cells.cell(ResultsTable::RedirectColumn).toolTip, QString());
    QVERIFY(row.redirects.isEmpty());
}

// A chain's hops go out on the row's one place: the next row waits for the whole chain.
void tst_CheckJob::redirectChainHoldsOnePlace()
{
    // Three redirects and a page, so the first row alone needs four requests. With one place,
    // /other must come after the last of them, and the server must not see two requests pending at
    // once.
    hopsOf(*server, 3);
    server->route("/other", TestServer::response(200, "text/plain", "other"));
    CheckJob::Options options;
    options.places = 1;
    options.followRedirects = true;
    CheckJob job(&engine, options);
    Recorder recorder(&job);
    job.check({1, server->url("/r0"), {}});
    job.check({2, server->url("/other"), {}});
    QVERIFY(recorder.waitForFinished());
    QCOMPARE(pathsAsked(*server), QStringList({"/r0", "/r1", "/r2", "/r3", "/other"}));
    QCOMPARE(server->peakPending(), 1);
    // The place goes to the next row as the chain's last answer comes, before its report.
    QCOMPARE(recorder.events,
             QStringList({"sent 1", "sent 2", "checked 1", "checked 2", "finished"}));
    QCOMPARE(recorder.row(1)->redirects.hops.size(), 3);
    QVERIFY(recorder.row(2)->redirects.isEmpty());
}

void tst_CheckJob::redirectFromHttpsToHttp()
{
    // Needs TLS support for the test server; without it the test is skipped with the reason given
    // and does not fail.
    const QString unavailable = TestServer::tlsUnavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    TestServer secure(TestServer::Transport::Tls);
    secure.route("/a", redirectAnswer(301, "/b"));
    // This is the one hop that crosses from https to http. Two servers are used, so each keeps its
    // own list of paths and shows which requests it received.
    secure.route("/b", redirectAnswer(302, server->url("/plain").toUtf8()));
    server->route("/plain", TestServer::response(200, "text/plain", "plain"));
    Net::HttpEngine::setCaFile(TestServer::caFile());
    // The CA file is set through a static function and so is not tied to this test's job. The
    // guard resets it on any way out, including the early return of a QCOMPARE that fails, so that
    // later tests do not run with it.
    const auto trustedAgain = qScopeGuard([] { Net::HttpEngine::setCaFile(QString()); });

    CheckJob::Options options;
    options.followRedirects = true;
    CheckJob job(&engine, options);
    Recorder recorder(&job);
    job.check({1, secure.url("/a"), {}});
    QVERIFY(recorder.waitForFinished());
    const RedirectChain &chain = recorder.rows.front().redirects;
    QCOMPARE(chain.hops.size(), 2);
    QCOMPARE(chain.hops.at(1).from, secure.url("/b"));
    QCOMPARE(chain.finalUrl, server->url("/plain"));
    QCOMPARE(chain.finalStatus, 200);
    QVERIFY(chain.leavesHttps());
    QVERIFY(!chain.endsInError());
    QCOMPARE(pathsAsked(secure), QStringList({"/a", "/b"}));
    QCOMPARE(pathsAsked(*server), QStringList({"/plain"}));

    // From https to https is no such hop.
    RedirectChain secureOnly = chain;
    // The copy keeps its final URL, which is the http one, and loses just the hop that led there.
    // That leavesHttps() is then false shows that it judges by the hops and not by where the chain
    // ended.
    secureOnly.hops.removeLast();
    QVERIFY(!secureOnly.leavesHttps());
}

// Stopped while a hop is on the network, the row ends as a cancelled one and nothing more
// goes out.
void tst_CheckJob::stopDuringRedirectChain()
{
    server->route("/a", redirectAnswer(301, "/b"));
    // The second hop is left without an answer, which holds the chain at a known point. Two
    // requests at the server mean that /a was answered and /b is out, so stop() is sure to hit the
    // middle of the chain.
    TestServer::Reply silent;
    silent.behaviour = TestServer::Reply::NeverAnswer;
    server->route("/b", silent);
    CheckJob::Options options;
    options.followRedirects = true;
    CheckJob job(&engine, options);
    Recorder recorder(&job);
    job.check({1, server->url("/a"), {}});
    QTRY_COMPARE_WITH_TIMEOUT(server->requestCount(), 2, 20000);
    job.stop();
    QVERIFY(recorder.waitForFinished());
    QCOMPARE(recorder.rows.size(), size_t(1));
    // The row counts as cancelled although its first answer, the 301, had come in before the stop.
    QVERIFY(recorder.rows.front().cancelled);
    QCOMPARE(pathsAsked(*server), QStringList({"/a", "/b"}));
}

// The rule itself, on answers made here: what turns an answer into columns 1 to 5.
void tst_CheckJob::answerCells_data()
{
    QTest::addColumn<Net::Response>("response");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<QStringList>("cells");     // columns 1 to 5; "-" for no cell
    QTest::addColumn<bool>("metadata");

    // Makes complete answers; the row for a failed request is built by hand further down. The
    // content type is passed whole, parameters included, since taking the charset out of it is
    // part of what is tested.
    const auto answer = [](int status, const QByteArray &type, qint64 size,
                           const QByteArray &location = QByteArray()) {
        Net::Response response;
        response.complete = true;
        response.status = status;
        response.contentType = type;
        response.size = size;
        response.location = location;
        return response;
    };
    QTest::newRow("html page") << answer(200, "text/html; charset=utf-8", 900) << qint64(7)
                               << QStringList{"7", "900", "UTF-8", "200", "-"} << true;
    QTest::newRow("html without charset") << answer(200, "text/html", 900) << qint64(7)
                                          << QStringList{"7", "900", "-", "200", "-"} << true;
    // The match on text/html is case-sensitive, so this answer gets no encoding cell although it
    // names a charset, and its page is not parsed for fields.
    QTest::newRow("upper-case type is no html")
        << answer(200, "TEXT/HTML; charset=utf-8", 900) << qint64(7)
        << QStringList{"7", "900", "-", "200", "-"} << false;
    // The encoding cell depends on the type and the page's fields on the status as well, so an
    // HTML 404 has the first and not the second.
    QTest::newRow("html 404: charset, no fields")
        << answer(404, "text/html; charset=windows-1251", 10) << qint64(3)
        << QStringList{"3", "10", "WINDOWS-1251", "404", "-"} << false;
    QTest::newRow("301 with location") << answer(301, "text/plain", 0, "/new") << qint64(2)
                                       << QStringList{"2", "-", "-", "301", "/new"} << false;
    // Tells an empty cell from none: a redirect status writes column 5 even with nothing to put in
    // it. The body of size 0, on the other hand, gets no size cell.
    QTest::newRow("302 without location: an empty cell")
        << answer(302, QByteArray(), 0) << qint64(2) << QStringList{"2", "-", "-", "302", ""}
        << false;
    // The first status past the redirect range: its Location is there but is not written. The row
    // for 309 in replies_data() holds the other side of this border.
    QTest::newRow("310 is no redirect") << answer(310, QByteArray(), 0, "/x") << qint64(2)
                                        << QStringList{"2", "-", "-", "310", "-"} << false;
    QTest::newRow("0 ms: no time") << answer(200, "text/plain", 5) << qint64(0)
                                   << QStringList{"-", "5", "-", "200", "-"} << false;
    // Unlike answer(), this does not set complete. The size of 100 stands for a part that did
    // arrive, and the expected "-" shows that such a part is not written to the row.
    Net::Response broken;
    broken.error = QStringLiteral("connection refused");
    broken.size = 100;
    QTest::newRow("no answer") << broken << qint64(4)
                               << QStringList{"4", "-", "-", "ERROR", "-"} << false;
}

void tst_CheckJob::answerCells()
{
    QFETCH(Net::Response, response);
    QFETCH(qint64, elapsed);
    QFETCH(QStringList, cells);
    QFETCH(bool, metadata);

    RowCells row(QStringLiteral("http://x/"));
    // writeAnswer() does two things: it fills the row's cells, and it returns whether the answer
    // is a page whose fields should be read. The second is what the metadata column of the data
    // expects.
    QCOMPARE(writeAnswer(&row, elapsed, response), metadata);
    for (int column = ResultsTable::TimeColumn; column <= ResultsTable::RedirectColumn; ++column) {
        // The expected list starts at column 1 while the table starts at column 0 with the
        // address, hence the shift by one: column 5 is compared with cells.at(4).
        const QString expected = cells.at(column - 1);
        QCOMPARE(row.has(column) ? row.text(column) : QStringLiteral("-"), expected);
    }
    const QString reason = row.cell(ResultsTable::CodeColumn).toolTip;
    QCOMPARE(reason, response.complete ? QString() : response.error);
    // The columns from the title on belong to the page's fields, so this function must leave them
    // without a cell even when it returns true.
    for (int column = ResultsTable::TitleColumn; column < ResultsTable::ColumnCount; ++column)
        QVERIFY(!row.has(column));
}

void tst_CheckJob::replies_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("size");          // null: cell absent
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<bool>("html");             // a whole answer with "text/html" at its start

    const QByteArray page = "<html><head><title>T</title></head><body></body></html>";
    // A null string, which marks a cell that should not exist. It differs from the "" used for a
    // redirect cell that exists and is empty, and replies() checks that difference with isNull().
    const QString none;
    QTest::newRow("301 with Location, iso-8859-1")
        << TestServer::response(301, "text/html; charset=iso-8859-1", page,
                                {"Location: /new-page"}, "Moved Permanently")
        << QString::number(page.size()) << "ISO-8859-1" << "301" << "/new-page" << true;
    QTest::newRow("304 without Location")
        << TestServer::response(304, "", "", {}, "Not Modified")
        << none << none << "304" << "" << false;
    // The Location names another host, but checkOne() leaves redirects unfollowed, so it is read
    // as text and not contacted.
    QTest::newRow("309 is still a redirect")
        << TestServer::response(309, "text/plain", "x", {"Location: http://elsewhere/"}, "R")
        << "1" << none << "309" << "http://elsewhere/" << false;
    QTest::newRow("310 with Location")
        << TestServer::response(310, "text/plain", "x", {"Location: /new-page"}, "Too many")
        << "1" << none << "310" << none << false;
    QTest::newRow("charset=utf-8")
        << TestServer::response(200, "text/html; charset=utf-8", page)
        << QString::number(page.size()) << "UTF-8" << "200" << none << true;
    // The parameter's name is matched in lower case, so the encoding cell stays away. The type
    // before it still matches, and the answer counts as HTML.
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
    // No size cell is written for 0 bytes, yet the answer is whole and of type text/html, so html
    // is true and the page is parsed with nothing in it.
    QTest::newRow("empty body")
        << TestServer::response(200, "text/html; charset=utf-8", "")
        << none << "UTF-8" << "200" << none << true;
    QTest::newRow("404 HTML page")
        << TestServer::response(404, "text/html; charset=windows-1251", page, {}, "Not Found")
        << QString::number(page.size()) << "WINDOWS-1251" << "404" << none << true;
    QTest::newRow("500")
        << TestServer::response(500, "text/plain", "oops", {}, "Internal Server Error")
        << "4" << none << "500" << none << false;
    // Without a Content-Length the end of the connection marks the end of the body. The size is
    // the 70 bytes that came, and the answer counts as complete, not as broken off.
    QTest::newRow("body ended by closing the connection")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + QByteArray(70, 'c'))
        << "70" << none << "200" << none << false;
    // Asking for identity ourselves turns off inflation: the bytes are counted as sent.
    QTest::newRow("gzip body left as it is")
        << TestServer::response(200, "text/plain", "not really gzip", {"Content-Encoding: gzip"})
        << "15" << none << "200" << none << false;
}

// An answer's cells: the one rule both faces write.
void tst_CheckJob::replies()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, size);
    QFETCH(QString, encoding);
    QFETCH(QString, code);
    QFETCH(QString, redirect);
    QFETCH(bool, html);

    server->route("/page", raw);
    const QString address = server->url("/page");
    const CheckedRow row = checkOne(address);

    QCOMPARE(row.id, quint64(7));
    QVERIFY(!row.cancelled);
    QVERIFY(row.complete);
    QCOMPARE(row.html, html);
    QCOMPARE(row.reason, QString());
    QCOMPARE(row.address, address);
    QCOMPARE(textOf(row, ResultsTable::UrlColumn), address);
    const QString time = textOf(row, ResultsTable::TimeColumn);
    // A local answer can come in under a millisecond. That gives 0 ms, for which no time cell is
    // written, so a missing cell is accepted and a cell saying 0 is not.
    QVERIFY2(time.isNull() || time.toInt() > 0, qPrintable(time));
    QCOMPARE(textOf(row, ResultsTable::SizeColumn), size);
    // The comparison above takes a null string and an empty one as equal, so this line is what
    // tells a missing cell from an empty one. The same pairing is used for the encoding and the
    // redirect.
    QCOMPARE(textOf(row, ResultsTable::SizeColumn).isNull(), size.isNull());
    QCOMPARE(textOf(row, ResultsTable::EncodingColumn), encoding);
    QCOMPARE(textOf(row, ResultsTable::EncodingColumn).isNull(), encoding.isNull());
    QCOMPARE(textOf(row, ResultsTable::CodeColumn), code);
    QCOMPARE(textOf(row, ResultsTable::RedirectColumn), redirect);
    QCOMPARE(textOf(row, ResultsTable::RedirectColumn).isNull(), redirect.isNull());
    // html speaks of the type of a whole answer, page of whether its fields were read. The 404
    // HTML page has the first without the second.
    QCOMPARE(row.page, html && code == "200");
    if (!row.page) {
        for (int column = ResultsTable::TitleColumn; column < ResultsTable::ColumnCount; ++column)
            QVERIFY2(textOf(row, column).isNull(), qPrintable(QString::number(column)));
    }
    // With default options, a plain answer that took one attempt has nothing to explain, so no
    // cell may have a tooltip. Tooltips are for error reasons, attempts and redirect chains.
    for (int column = 1; column < ResultsTable::ColumnCount; ++column)
        QCOMPARE(row.cells.cell(column).toolTip, QString());
}

void tst_CheckJob::pageText_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("encoding");      // column 3; null: not written

    const QString word = QString::fromUtf8("Привет, мир");
    const QByteArray utf8 = word.toUtf8();
    // The same word as raw bytes of two encodings. Decoding either with the wrong character set
    // gives a different title, so comparing the title is enough to show which set was used.
    const QByteArray cp1251 = QTextCodec::codecForName("windows-1251")->fromUnicode(word);
    const QByteArray head = "<html><head><title>";
    const QByteArray tail = "</title></head><body>x</body></html>";
    QTest::newRow("charset of the answer")
        << QByteArray("text/html; charset=windows-1251") << head + cp1251 + tail << word
        << "WINDOWS-1251";
    // The encoding column reports what the answer's header said, not what the page says of itself.
    // The meta element decides how the text is decoded but leaves column 3 without a cell, as in
    // the other rows whose header has no charset.
    QTest::newRow("no charset: meta charset")
        << QByteArray("text/html")
        << "<html><head><meta charset=\"windows-1251\"><title>" + cp1251 + tail << word
        << QString();
    QTest::newRow("no charset, no meta: UTF-8") << QByteArray("text/html") << head + utf8 + tail
                                                << word << QString();
    // The label is unknown, so the text is read as UTF-8, but the column still shows the label in
    // upper case as for any other.
    QTest::newRow("unknown charset: UTF-8")
        << QByteArray("text/html; charset=x-no-such-set") << head + utf8 + tail << word
        << "X-NO-SUCH-SET";
    QTest::newRow("no charset: byte-order mark")
        << QByteArray("text/html") << "\xEF\xBB\xBF" + head + utf8 + tail << word << QString();

    // Labels browsers read as windows-1252: its curly quotes, dash and euro sign, which strict
    // Latin-1 has not, come out as themselves. The column keeps the label as sent.
    const QString quoted = QString::fromUtf8("\u201cCaf\u00e9\u201d \u2013 5 \u20ac");
    // The literal is split after \x93 because a hex escape takes in as many hex digits as follow,
    // and the C, a and f of the word would be read as part of it.
    const QByteArray cp1252 = "\x93" "Caf\xe9\x94 \x96 5 \x80";
    const char *const labels[] = {"iso-8859-1", "ISO-8859-1", "latin1", "us-ascii", "ascii",
                                  "l1", "cp1252", "iso_8859-1", "x-cp1252", "windows-1252",
                                  "iso8859-1", "cp819", "ibm819", "csisolatin1"};
    // One row for each label, and each must give the same title, while the encoding column shows
    // the label itself in upper case: latin1 is decoded as windows-1252 and shown as LATIN1.
    for (const char *label : labels) {
        QTest::addRow("answer's %s read as windows-1252", label)
            << "text/html; charset=" + QByteArray(label) << head + cp1252 + tail << quoted
            << QString::fromLatin1(label).toUpper();
    }
    QTest::newRow("meta latin1 read as windows-1252")
        << QByteArray("text/html") << "<meta charset=latin1><title>" + cp1252 + tail << quoted
        << QString();
    QTest::newRow("meta http-equiv us-ascii read as windows-1252")
        << QByteArray("text/html")
        << "<meta http-equiv=Content-Type content='text/html; charset=US-ASCII'><title>"
               + cp1252 + tail
        << quoted << QString();

    // The page's own charset as browsers find it: meta elements in the first 1,024 bytes.
    QTest::newRow("meta in a comment does not count")
        << QByteArray("text/html")
        << "<!-- <meta charset=windows-1251> --><meta charset=utf-8><title>" + utf8 + tail
        << word << QString();
    QTest::newRow("meta in a script does not count")
        << QByteArray("text/html")
        << "<script>document.write('<meta charset=windows-1251>')</script>"
           "<meta charset=utf-8><title>" + utf8 + tail
        << word << QString();
    // The script holds charset= twice, once right after the word meta. A plain text search would
    // settle on koi8-r and garble the title; reading elements finds the real meta after the
    // script.
    QTest::newRow("charset= in a script before the meta")
        << QByteArray("text/html")
        << "<script>var charset='koi8-r'; var x = 'meta charset=koi8-r';</script>"
           "<meta charset=windows-1251><title>" + cp1251 + tail
        << word << QString();
    QTest::newRow("charset= in another element's attribute")
        << QByteArray("text/html")
        << "<html data-x='charset=koi8-r'><head><meta charset=windows-1251><title>" + cp1251
               + tail
        << word << QString();
    QTest::newRow("meta http-equiv content")
        << QByteArray("text/html")
        << "<meta http-equiv='content-type' content='text/html; charset=\"windows-1251\"'>"
           "<title>" + cp1251 + tail
        << word << QString();
    QTest::newRow("meta content without http-equiv does not count")
        << QByteArray("text/html")
        << "<meta content='text/html; charset=windows-1251'><title>" + utf8 + tail << word
        << QString();
    // The comment takes 4 + 1024 + 3 bytes, so the meta element starts at byte 1031, past the part
    // that is searched. The title is in UTF-8 and would come out garbled if the element were
    // honoured.
    QTest::newRow("meta after the first 1,024 bytes does not count")
        << QByteArray("text/html")
        << "<!--" + QByteArray(1024, ' ') + "--><meta charset=windows-1251><title>" + utf8
               + tail
        << word << QString();
    // A page whose meta element could be read as single bytes cannot be in UTF-16, so the label is
    // not taken at its word.
    QTest::newRow("meta charset utf-16 read as UTF-8")
        << QByteArray("text/html") << "<meta charset=utf-16><title>" + utf8 + tail << word
        << QString();
}

// A status 200 HTML page reaches the parser decoded, whatever its answer says about its
// character set.
void tst_CheckJob::pageText()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    QFETCH(QString, encoding);

    server->route("/text", TestServer::response(200, contentType, body));
    const CheckedRow row = checkOne(server->url("/text"));
    QCOMPARE(textOf(row, ResultsTable::CodeColumn), QStringLiteral("200"));
    QVERIFY(row.page);
    // The whole list is compared, so a second title found by mistake would fail here even if the
    // cell showed the right one.
    QCOMPARE(row.metadata.titles, QStringList{title});
    QCOMPARE(textOf(row, ResultsTable::TitleColumn), title);
    QCOMPARE(textOf(row, ResultsTable::EncodingColumn), encoding);
    QCOMPARE(textOf(row, ResultsTable::EncodingColumn).isNull(), encoding.isNull());
}

// The page's fields, both as found (for the window's duplicate marking) and as cells.
void tst_CheckJob::pageFields()
{
    // The page has one of most fields, two robots elements and no keywords. Both robots values are
    // kept in the metadata, but the cell has room for one text, so it shows the kMoreThanOne
    // marker and sets a flag. The canonical address is kept as written, not resolved.
    server->route("/fields", TestServer::response(
                                 200, "text/html; charset=utf-8",
                                 "<title>T</title><meta name=description content=D>"
                                 "<meta name=robots content=a><meta name=robots content=b>"
                                 "<link rel=canonical href=/c><h1>H</h1>"));
    const CheckedRow row = checkOne(server->url("/fields"));
    QVERIFY(row.page);
    QCOMPARE(row.metadata.robots, QStringList({"a", "b"}));
    QCOMPARE(textOf(row, ResultsTable::TitleColumn), QStringLiteral("T"));
    QCOMPARE(textOf(row, ResultsTable::H1Column), QStringLiteral("H"));
    QCOMPARE(textOf(row, ResultsTable::DescriptionColumn), QStringLiteral("D"));
    QVERIFY(textOf(row, ResultsTable::KeywordsColumn).isNull());
    QCOMPARE(textOf(row, ResultsTable::CanonicalColumn), QStringLiteral("/c"));
    QCOMPARE(textOf(row, ResultsTable::RobotsColumn), QString(ResultsTable::kMoreThanOne));
    QVERIFY(row.cells.cell(ResultsTable::RobotsColumn).moreThanOne);
}

void tst_CheckJob::withoutMetadata()
{
    server->route("/page", TestServer::response(200, "text/html", "<title>T</title>"));
    CheckJob::Options options;
    // Switches off the reading of fields alone: the answer is still recognised as HTML and its
    // code is written, but page stays false and the title has no cell.
    options.metadata = false;
    CheckJob job(&engine, options);
    Recorder recorder(&job);
    job.check({1, server->url("/page"), {}});
    QVERIFY(recorder.waitForFinished());
    QCOMPARE(recorder.rows.size(), size_t(1));
    const CheckedRow &row = recorder.rows.front();
    QVERIFY(row.html);
    QVERIFY(!row.page);
    QCOMPARE(textOf(row, ResultsTable::CodeColumn), QStringLiteral("200"));
    QVERIFY(textOf(row, ResultsTable::TitleColumn).isNull());
}

// One GET, asked for uncompressed, with the job's User-Agent (or the engine's own).
void tst_CheckJob::requestSent()
{
    server->route("/one", TestServer::response(200, "text/plain", "x"));
    server->route("/two", TestServer::response(200, "text/plain", "x"));
    // checkOne() returns after its job has finished, so /one is recorded before /two is sent and
    // the indexes below are reliable. This first request uses default options, which leaves the
    // User-Agent to the engine.
    checkOne(server->url("/one"));
    CheckJob::Options options;
    options.userAgent = "Checker/1.0";
    CheckJob job(&engine, options);
    Recorder recorder(&job);
    job.check({1, server->url("/two"), {}});
    QVERIFY(recorder.waitForFinished());

    const QList<TestServer::Request> requests = server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).path, QByteArray("/one"));
    QCOMPARE(requests.at(0).method, QByteArray("GET"));
    QCOMPARE(requests.at(0).headers.value("accept-encoding"), QByteArray("identity"));
    QCOMPARE(requests.at(0).headers.value("user-agent"), engine.userAgent());
    QCOMPARE(requests.at(1).headers.value("user-agent"), QByteArray("Checker/1.0"));
}

void tst_CheckJob::credentialsToGivenHostsOnly_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<bool>("toLoopback");       // 127.0.0.1's rows carry them
    QTest::addColumn<bool>("toLocalhost");
    QTest::newRow("127.0.0.1") << QStringList{"127.0.0.1"} << true << false;
    QTest::newRow("localhost") << QStringList{"localhost"} << false << true;
    QTest::newRow("both") << QStringList{"127.0.0.1", "localhost"} << true << true;
    QTest::newRow("none") << QStringList() << false << false;
}

// Rows on two host names of one server: only those on a given host carry the header and the
// cookie, though the cookie file holds a cookie for the other host too.
void tst_CheckJob::credentialsToGivenHostsOnly()
{
    QFETCH(QStringList, given);
    QFETCH(bool, toLoopback);
    QFETCH(bool, toLocalhost);
    // Declared before the job, so whatever it sets up for the credentials stays in place until the
    // job is gone.
    const StagingCredentials staging;
    QVERIFY(staging.isValid());
    answerAllAfter(*server, 0);
    // The same server and port under another host name, so the name is the one thing that can make
    // the job treat row 2 differently from rows 1 and 3.
    const QString onLocalhost = QStringLiteral("http://localhost:%1").arg(server->port());
    CheckJob::Options options;
    options.access = staging.access(given);
    CheckJob job(&engine, options);
    Recorder recorder(&job);
    job.check({1, server->url("/a"), {}});
    job.check({2, onLocalhost + QStringLiteral("/b"), {}});
    job.check({3, server->url("/c"), {}});
    QVERIFY(recorder.waitForFinished());
    QCOMPARE(int(recorder.rows.size()), 3);
    for (const CheckedRow &row : recorder.rows)
        QCOMPARE(textOf(row, ResultsTable::CodeColumn), QStringLiteral("200"));

    const QList<TestServer::Request> loopback = server->requestsTo("127.0.0.1");
    const QList<TestServer::Request> localhost = server->requestsTo("localhost");
    QCOMPARE(loopback.size(), 2);
    QCOMPARE(localhost.size(), 1);
    // The server answers 200 with or without credentials, so the codes say nothing about them and
    // the recorded requests have to be examined. wrong() is told whether they should carry
    // credentials, and an empty list means that they matched.
    QCOMPARE(StagingCredentials::wrong(loopback, toLoopback), QStringList());
    QCOMPARE(StagingCredentials::wrong(localhost, toLocalhost), QStringList());
}

void tst_CheckJob::brokenTransfers_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<bool>("toClosedPort");
    QTest::addColumn<int>("transferTimeoutMs");     // 0: the program's own limit
    QTest::addColumn<int>("overallTimeoutMs");
    QTest::addColumn<QString>("reason");             // the start of it

    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                            "Content-Length: 4000\r\n\r\n";
    // One object is changed step by step, and each row stores a copy of its state at that point. A
    // field not set again keeps its value from the row before, so moving a row or an assignment
    // can change the rows after it.
    TestServer::Reply reply;
    reply.raw = headAndBody(head, 4000);

    reply.behaviour = TestServer::Reply::Drop;
    // The count covers the head as well, so adding its size lets exactly 1500 of the 4000 body
    // bytes through. The reason's number is of body bytes alone.
    reply.bytes = head.size() + 1500;
    QTest::newRow("closed mid-body") << reply << false << 0 << 0 << "broken off after 1500 bytes";
    reply.behaviour = TestServer::Reply::Reset;
    QTest::newRow("reset mid-body") << reply << false << 0 << 0 << "";
    reply.behaviour = TestServer::Reply::Drop;
    reply.bytes = 0;
    QTest::newRow("closed before answering") << reply << false << 0 << 0 << "";
    reply.behaviour = TestServer::Reply::Stall;
    reply.bytes = head.size() + 1500;
    QTest::newRow("stalls after the headers") << reply << false << 600 << 0 << "timed out";
    reply.behaviour = TestServer::Reply::NeverAnswer;
    QTest::newRow("never answers") << reply << false << 600 << 0 << "timed out";
    // One byte every 100 ms is progress, so only the overall limit ends it.
    reply.behaviour = TestServer::Reply::Trickle;
    reply.intervalMs = 100;
    // The transfer limit is left as it is, and the overall limit of 1500 ms leaves time for about
    // fifteen bytes at one every 100 ms.
    QTest::newRow("trickles") << reply << false << 0 << 1500 << "timed out";
    QTest::newRow("closed port") << TestServer::Reply() << true << 0 << 0
                                 << "connection refused";
}

// No complete answer: the time and "ERROR" with the reason, nothing else, whatever part of an
// answer came.
void tst_CheckJob::brokenTransfers()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(bool, toClosedPort);
    QFETCH(int, transferTimeoutMs);
    QFETCH(int, overallTimeoutMs);
    QFETCH(QString, reason);

    // Has its effect by existing, so it must be a named object made before the request: an unnamed
    // one would be destroyed at the end of its own statement, before checkOne() ran.
    const RequestLimits limits(transferTimeoutMs, overallTimeoutMs);
    server->route("/broken", reply);
    const QString address = toClosedPort
                                ? QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort())
                                : server->url("/broken");
    const CheckedRow row = checkOne(address);

    QVERIFY(!row.cancelled);
    QVERIFY(!row.complete);
    QVERIFY(!row.html);
    QVERIFY(!row.page);
    QCOMPARE(textOf(row, ResultsTable::CodeColumn), QString(ResultsTable::kError));
    QVERIFY(!row.reason.isEmpty());
    QVERIFY2(row.reason.startsWith(reason), qPrintable(row.reason));
    QCOMPARE(row.cells.cell(ResultsTable::CodeColumn).toolTip, row.reason);
    const QString time = textOf(row, ResultsTable::TimeColumn);
    QVERIFY2(time.isNull() || time.toInt() > 0, qPrintable(time));
    // Ended by the limit, not by anything sooner (timers may fire 5% early).
    if (transferTimeoutMs > 0 || overallTimeoutMs > 0)
        QVERIFY2(time.toInt() >= qMax(transferTimeoutMs, overallTimeoutMs) * 9 / 10,
                 qPrintable(time));
    // The partial answers had already announced HTML with a charset in their headers. Neither that
    // nor the count of bytes received may reach the row.
    for (int column = ResultsTable::SizeColumn; column < ResultsTable::ColumnCount; ++column) {
        if (column != ResultsTable::CodeColumn)
            QVERIFY2(textOf(row, column).isNull(), qPrintable(QString::number(column)));
    }
}

// The kept part of a body is bounded; the size cell still counts every byte.
void tst_CheckJob::bodyBeyondKeptLimit()
{
    // Four times what may be kept, so that a body held whole would stand out clearly from the
    // memory bound checked below, which is twice the kept part.
    const qint64 bodySize = 4 * Net::kMaxKeptBody;
    TestServer::Reply reply;
    reply.behaviour = TestServer::Reply::Endless;
    reply.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                + QByteArray::number(bodySize) + "\r\n\r\n";
    // A server of its own: this one goes on sending filler past the length, so its connection
    // must not be kept for the next test.
    TestServer huge;
    huge.route("/huge", reply);

    // A peak does not go down again, so the reading before the request has to be subtracted to
    // leave this request's share. The division turns kilobytes into megabytes.
    const qint64 before = peakRssKb();
    const CheckedRow row = checkOne(huge.url("/huge"), 120000);
    const qint64 grownMb = (peakRssKb() - before) / 1024;

    QCOMPARE(textOf(row, ResultsTable::CodeColumn), QStringLiteral("200"));
    QCOMPARE(textOf(row, ResultsTable::SizeColumn), QString::number(bodySize));
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed blocks in quarantine (256 MB by default), so only the
    // normal build can tell a bounded body from one held whole.
    QVERIFY2(grownMb < 2 * Net::kMaxKeptBody / (1024 * 1024),
             qPrintable(QStringLiteral("peak grew by %1 MB").arg(grownMb)));
#else
    Q_UNUSED(grownMb)
#endif
}

void tst_CheckJob::placesShared_data()
{
    QTest::addColumn<int>("places");
    QTest::newRow("two places") << 2;
    QTest::newRow("one place") << 1;
    QTest::newRow("five places") << 5;
}

// Two callers handing rows to one job (two walks, or a list handed out in two goes) share its
// places: never more on the network than it has, and rows go out in the order handed.
void tst_CheckJob::placesShared()
{
    QFETCH(int, places);
    answerAllAfter(*server, 150);
    CheckJob::Options options;
    options.places = places;
    CheckJob job(&engine, options);
    Recorder recorder(&job);
    int peakOnNetwork = 0;
    // Read while the row is being sent, when the number on the network has just gone up, so a
    // moment above the limit could not slip by between two looks.
    connect(&job, &CheckJob::rowSent, this,
            [&] { peakOnNetwork = qMax(peakOnNetwork, job.onNetwork()); });

    for (quint64 id = 0; id < 6; ++id)
        job.check({id, server->url(QStringLiteral("/first/%1").arg(id)), {}});
    // check() sends as long as there is a place, without waiting for the event loop, so the
    // numbers are exact here. With five places, five rows are out and one waits; unfinished()
    // counts both kinds.
    QCOMPARE(job.onNetwork(), qMin(places, 6));
    QCOMPARE(job.unfinished(), 6);
    QCOMPARE(job.hasFreePlace(), places > 6);
    // The second hand-out comes while the first is on the network.
    QTimer::singleShot(200, &job, [&] {
        for (quint64 id = 100; id < 106; ++id)
            job.check({id, server->url(QStringLiteral("/second/%1").arg(id)), {}});
    });
    QVERIFY(recorder.waitForFinished(30000));

    QCOMPARE(recorder.rows.size(), size_t(12));
    QCOMPARE(server->requestCount(), 12);
    // Measured on the server's side, independently of the job's own count in the line below.
    QVERIFY2(server->peakPending() <= places, qPrintable(QString::number(server->peakPending())));
    QVERIFY2(peakOnNetwork <= places, qPrintable(QString::number(peakOnNetwork)));
    QCOMPARE(recorder.finishedCount, 1);
    QStringList sent = recorder.events.filter("sent ");
    QStringList expected;
    for (quint64 id = 0; id < 6; ++id)
        expected << QStringLiteral("sent %1").arg(id);
    for (quint64 id = 100; id < 106; ++id)
        expected << QStringLiteral("sent %1").arg(id);
    QCOMPARE(sent, expected);
    QCOMPARE(job.onNetwork(), 0);
    QVERIFY(job.isIdle());
}

// Rows that find every place taken wait in the order asked for; one taken back never goes out
// and is never reported.
void tst_CheckJob::queueOrderAndWithdraw()
{
    answerAllAfter(*server, 100);
    CheckJob::Options options;
    options.places = 1;
    CheckJob job(&engine, options);
    Recorder recorder(&job);
    job.check({1, server->url("/one"), {}});
    job.check({2, server->url("/two"), {}});
    job.check({3, server->url("/three"), {}});
    // With one place, row 1 goes out inside its check() and rows 2 and 3 wait. Queue::First puts
    // row 4 ahead of both, so the order of sending is 1, 4, 2 once row 3 is withdrawn.
    job.check({4, server->url("/four"), {}}, CheckJob::Queue::First);
    QVERIFY(!job.isWaiting(1));
    QVERIFY(job.isWaiting(3));
    // Withdrawing succeeds for a row that is still waiting. A second try, or a try on a row
    // already sent, returns false and changes nothing, and unfinished() drops from four to three.
    QVERIFY(job.withdraw(3));
    QVERIFY(!job.isWaiting(3));
    QVERIFY(!job.withdraw(3));
    QVERIFY(!job.withdraw(1));                      // sent already
    QCOMPARE(job.unfinished(), 3);
    QVERIFY(recorder.waitForFinished());

    QCOMPARE(recorder.events.filter("sent"),
             QStringList({"sent 1", "sent 4", "sent 2"}));
    QCOMPARE(recorder.rows.size(), size_t(3));
    QVERIFY(!recorder.row(3));
    QCOMPARE(server->requestCount(), 3);
    // Each went out inside the handling of the answer before it: no other row ended between.
    QCOMPARE(recorder.events.mid(0, 5),
             QStringList({"sent 1", "sent 4", "checked 1", "sent 2", "checked 4"}));
}

// A row's time runs from the clock the caller handed with it: the wait for a place counts.
void tst_CheckJob::responseTimeFromHandOver()
{
    const int delay = 400;
    answerAllAfter(*server, delay);
    CheckJob::Options options;
    options.places = 1;
    CheckJob job(&engine, options);
    Recorder recorder(&job);
    job.check({1, server->url("/a"), {}});
    job.check({2, server->url("/b"), {}});          // its clock starts when it goes out
    // Rows 1 and 2 are handed over with an unstarted clock. This one is filled in first so that
    // its clock can be started before check() takes it.
    CheckRow third{3, server->url("/c"), {}};
    third.clock.start();                            // runs from now, through the wait
    job.check(third);
    QVERIFY(recorder.waitForFinished());
    const int first = textOf(*recorder.row(1), ResultsTable::TimeColumn).toInt();
    const int second = textOf(*recorder.row(2), ResultsTable::TimeColumn).toInt();
    const int last = textOf(*recorder.row(3), ResultsTable::TimeColumn).toInt();
    QVERIFY2(first >= delay && second >= delay,
             qPrintable(QStringLiteral("%1 %2").arg(first).arg(second)));
    // One place makes the rows run one after another, 400 ms each. Row 2 waits about 400 ms but
    // its own time must stay under 800, so the wait is not in it. Row 3 has waited for both and
    // must show at least 1200.
    QVERIFY2(second < 2 * delay, qPrintable(QString::number(second)));
    QVERIFY2(last >= 3 * delay, qPrintable(QString::number(last)));
}

// The answered pages waiting for the parser hold back the next request by their bytes: one
// page over the bound keeps every place shut until it is parsed; small pages never do.
void tst_CheckJob::parseBacklogBoundByBytes()
{
    // The filler alone is larger than the bound, so this one page is enough to shut the places
    // whatever else is waiting.
    const QByteArray big = "<html><head><title>big</title></head><body>"
                           + QByteArray(int(CheckJob::kParseBacklogBytes) + 1024, 'a')
                           + "</body></html>";
    server->route("/big", TestServer::response(200, "text/html; charset=utf-8", big));
    server->setFallback([](const TestServer::Request &) {
        return TestServer::answer(
            TestServer::response(200, "text/html; charset=utf-8", "<title>small</title>"));
    });
    CheckJob job(&engine, {});
    Recorder recorder(&job);
    bool shutWhileParsing = false;
    // The flag stays true once set. It needs a moment when some row is reported while the big page
    // is still with the parser, and it shows that the test really reached that state; without it
    // the check on sending could pass with nothing held back.
    connect(&job, &CheckJob::rowChecked, this, [&](const CheckedRow &) {
        shutWhileParsing = shutWhileParsing
                           || (job.parseBacklogBytes() >= CheckJob::kParseBacklogBytes
                               && !job.hasFreePlace());
    });
    // Handed over first so that it is among the first requests out, with enough small rows behind
    // it to still be waiting when its body arrives.
    job.check({0, server->url("/big"), {}});
    for (quint64 id = 1; id <= 20; ++id)
        job.check({id, server->url(QStringLiteral("/small/%1").arg(id)), {}});
    QVERIFY(recorder.waitForFinished(60000));

    QCOMPARE(recorder.rows.size(), size_t(21));
    QVERIFY(recorder.row(0)->page);
    QCOMPARE(recorder.row(0)->metadata.titles, QStringList{"big"});
    QVERIFY(shutWhileParsing);
    // Nothing went out while the big page's body waited for the parser.
    for (const qint64 backlog : qAsConst(recorder.backlogAtSend))
        QVERIFY2(backlog < CheckJob::kParseBacklogBytes, qPrintable(QString::number(backlog)));
    QCOMPARE(job.parseBacklogBytes(), 0);
}

// finished() comes once the last row handed over has been reported, after every row, and
// again each time the job falls idle.
void tst_CheckJob::finishedWhenIdle()
{
    answerAllAfter(*server, 50);
    // A page goes through the parser and the plain answers do not, so rows can end by different
    // routes. finished() has to wait for whichever comes last.
    server->route("/page", TestServer::response(200, "text/html", "<title>p</title>"));
    CheckJob job(&engine, {});
    Recorder recorder(&job);
    job.check({1, server->url("/a"), {}});
    job.check({2, server->url("/page"), {}});
    job.check({3, server->url("/c"), {}});
    // Nothing is reported from inside check(), so a caller can hand over a list of rows and then
    // start to wait without missing the signal.
    QCOMPARE(recorder.finishedCount, 0);
    QVERIFY(recorder.waitForFinished());
    QCOMPARE(recorder.events.last(), QStringLiteral("finished"));
    QCOMPARE(recorder.events.filter("checked").size(), 3);
    QCOMPARE(recorder.finishedCount, 1);

    job.check({4, server->url("/d"), {}});
    QVERIFY(recorder.waitForFinished());
    QCOMPARE(recorder.finishedCount, 2);
    QCOMPARE(recorder.rows.size(), size_t(4));
    QCOMPARE(server->requestCount(), 4);
}

// Stop cancels the requests in flight: their rows end cancelled, with no cells but the
// address, and the server sees the connections go.
void tst_CheckJob::stopInFlight()
{
    TestServer::Reply never;
    never.behaviour = TestServer::Reply::NeverAnswer;
    server->route("/never", never);
    CheckJob job(&engine, {});
    Recorder recorder(&job);
    job.check({1, server->url("/never"), {}});
    job.check({2, server->url("/never"), {}});
    // Both requests must have reached the server before the stop; otherwise the test could pass by
    // cancelling rows that had not gone out.
    QTRY_COMPARE_WITH_TIMEOUT(server->pending(), 2, 10000);
    job.stop();
    QCOMPARE(recorder.rows.size(), size_t(0));     // reported from the event loop
    QVERIFY(recorder.waitForFinished(10000));
    QCOMPARE(recorder.rows.size(), size_t(2));
    for (const CheckedRow &row : recorder.rows) {
        QVERIFY(row.cancelled);
        for (int column = 1; column < ResultsTable::ColumnCount; ++column)
            QVERIFY2(textOf(row, column).isNull(), qPrintable(QString::number(column)));
    }
    // finished() can come before the server has noticed the closed connections, so this is waited
    // for and not checked at once.
    QTRY_COMPARE_WITH_TIMEOUT(server->pending(), 0, 10000);

    // Rows handed after the stop has ended go out again.
    answerAllAfter(*server, 0);
    job.check({3, server->url("/after"), {}});
    QVERIFY(recorder.waitForFinished());
    QVERIFY(!recorder.row(3)->cancelled);
    QCOMPARE(textOf(*recorder.row(3), ResultsTable::CodeColumn), QStringLiteral("200"));
}

// Rows still waiting for a place are never sent.
void tst_CheckJob::stopBeforeSending()
{
    answerAllAfter(*server, 300);
    CheckJob::Options options;
    options.places = 1;
    CheckJob job(&engine, options);
    Recorder recorder(&job);
    for (quint64 id = 1; id <= 4; ++id)
        job.check({id, server->url(QStringLiteral("/w%1").arg(id)), {}});
    // Comes before the event loop has run again: row 1 was sent from inside check(), and rows 2 to
    // 4 are still in the queue. They must be reported as cancelled without a "sent" event.
    job.stop();
    QVERIFY(recorder.waitForFinished());
    QCOMPARE(recorder.rows.size(), size_t(4));
    QCOMPARE(recorder.events.filter("sent").size(), 1);
    for (quint64 id = 2; id <= 4; ++id)
        QVERIFY(recorder.row(id)->cancelled);
    QTRY_COMPARE_WITH_TIMEOUT(server->pending(), 0, 10000);
    // Row 1 may have been taken back before its request reached the server, so both none and one
    // are right.
    QVERIFY(server->requestCount() <= 1);
}

// A job that goes with requests out takes them back; nothing is reported.
void tst_CheckJob::destroyedWithRequestsOut()
{
    answerAllAfter(*server, 300);
    // Declared outside the block because the lambda refers to it and the job may live up to the
    // block's end, where its destructor runs with two requests out.
    int reported = 0;
    {
        CheckJob job(&engine, {});
        connect(&job, &CheckJob::rowChecked, this, [&] { ++reported; });
        job.check({1, server->url("/a"), {}});
        job.check({2, server->url("/b"), {}});
        QTRY_COMPARE_WITH_TIMEOUT(server->pending(), 2, 10000);
    }
    // The engine outlives the job, so it can be asked whether the abandoned requests were really
    // taken back and not just left unreported.
    QTRY_COMPARE_WITH_TIMEOUT(engine.inProgress(), 0, 10000);
    QCOMPARE(reported, 0);
}

namespace {

// The short base for the wait between attempts keeps the retry tests quick. The settings go to an
// engine local to the test, before its job is made, so that the shared engine is not changed.
Net::Politeness politeness(int perHost, int retries)
{
    Net::Politeness value;
    value.perHost = perHost;
    value.retries = retries;
    value.retryBaseMs = 20;
    return value;
}

} // namespace

// Two hosts in one list, one slow: four places, at most two per host. A row waiting for its
// host holds no place, so the fast host's rows go on at two at a time while the slow host's
// wait; the rows still go out top to bottom, and a row's time counts its wait.
void tst_CheckJob::slowHostHoldsNoFastOne()
{
    const int slowMs = 400;
    SecondHost::answerByHost(server.get(), slowMs, 5);
    const SecondHost second(*server);
    // Declared before the job that points to it, so it is destroyed after the job.
    Net::HttpEngine polite;
    polite.setPoliteness(politeness(2, 0));
    CheckJob::Options options;
    options.places = 4;
    CheckJob job(&polite, options);
    Recorder recorder(&job);
    int peakOnNetwork = 0;
    connect(&job, &CheckJob::rowSent, this,
            [&] { peakOnNetwork = qMax(peakOnNetwork, job.onNetwork()); });
    QList<quint64> slowRows;
    for (quint64 id = 0; id < 40; ++id) {
        // Ids 0, 5, 10 and so on to 35 are slow, which makes eight slow rows and 32 fast ones
        // spread evenly between them.
        const bool slow = id % 5 == 0;
        if (slow)
            slowRows << id;
        CheckRow row{id, slow ? second.url(QStringLiteral("/slow/%1").arg(id))
                              : server->url(QStringLiteral("/fast/%1").arg(id)),
                     {}};
        row.clock.start();                          // handed out now, as the window does
        job.check(row);
    }
    QVERIFY(recorder.waitForFinished(30000));

    QCOMPARE(recorder.rows.size(), size_t(40));
    QCOMPARE(server->requestCount(), 40);
    // Equality and not just a bound: both hosts must reach their two requests at a time, so a slow
    // host that held the fast one back would show here too.
    QCOMPARE(server->peakPending("localhost"), 2);
    QCOMPARE(server->peakPending("127.0.0.1"), 2);
    QVERIFY2(peakOnNetwork <= options.places, qPrintable(QString::number(peakOnNetwork)));
    QStringList expected;
    for (quint64 id = 0; id < 40; ++id)
        expected << QStringLiteral("sent %1").arg(id);
    QCOMPARE(recorder.events.filter("sent "), expected);
    // Eight slow rows, two at a time: four rounds. Every fast row is done before the fifth slow
    // row, which goes out in the third round.
    // The last slow row's time runs from its hand-out, through three rounds' waits.
    const QStringList checked = recorder.events.filter("checked ");
    // The fifth slow row is id 20 and ends after about three rounds, 1200 ms. The 32 fast rows
    // need about 16 rounds of 5 ms, or 80 ms, so they are long done unless they had to wait for
    // the slow host.
    const int fifthSlow = checked.indexOf(QStringLiteral("checked %1").arg(slowRows.at(4)));
    for (quint64 id = 0; id < 40; ++id) {
        if (!slowRows.contains(id))
            QVERIFY2(checked.indexOf(QStringLiteral("checked %1").arg(id)) < fifthSlow,
                     qPrintable(checked.join(' ')));
    }
    const int lastSlowTime = textOf(*recorder.row(slowRows.last()), ResultsTable::TimeColumn)
                                 .toInt();
    // Id 35 goes out in the fourth round, and its clock started at the hand-out, so it must show
    // about 4 * 400 = 1600 ms. The 5 ms taken off allow for timers that fire a little early.
    QVERIFY2(lastSlowTime >= 4 * slowMs - 5, qPrintable(QString::number(lastSlowTime)));
    QCOMPARE(job.offNetwork(), 0);
}

// However slow one host, the rows out with the job stay bounded: the engine holds at most
// kMaxHeldOffNetwork of them off the network.
void tst_CheckJob::rowsHeldOffNetworkBounded()
{
    TestServer::Reply never;
    never.behaviour = TestServer::Reply::NeverAnswer;
    server->setFallback([never](const TestServer::Request &) { return never; });
    Net::HttpEngine polite;
    polite.setPoliteness(politeness(1, 0));
    CheckJob job(&polite, {});
    Recorder recorder(&job);
    // More rows than may be held, so that the bound and not the length of the list decides how
    // many go to the engine.
    const int rows = CheckJob::kMaxHeldOffNetwork + 40;
    for (int id = 0; id < rows; ++id)
        job.check({quint64(id), server->url(QStringLiteral("/%1").arg(id)), {}});
    // With one request per host and a server that does not answer, one row stays on the network
    // and the rest pile up in the engine until the bound is reached. After that the count stands
    // still, which makes it something to wait for.
    QTRY_COMPARE_WITH_TIMEOUT(job.offNetwork(), CheckJob::kMaxHeldOffNetwork, 20000);
    QCOMPARE(server->pending(), 1);
    job.stop();
    QVERIFY(recorder.waitForFinished());
    // One on the network and a free place that every held row handed on, until the bound.
    QCOMPARE(recorder.events.filter("sent ").size(), CheckJob::kMaxHeldOffNetwork + 1);
    // One sent and the held ones make kMaxHeldOffNetwork + 1, so 39 of the 40 extra rows never
    // left the job's queue. The stop still has to report those too, while the server has seen a
    // single request.
    QCOMPARE(recorder.rows.size(), size_t(rows));
    QCOMPARE(server->requestCount(), 1);
}

void tst_CheckJob::retriedRowCells_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<int>("retries");
    QTest::addColumn<QString>("expectedCode");
    QTest::addColumn<QString>("expectedTip");
    QTest::addColumn<int>("expectedAttempts");
    // The Retry-After of 0 asks for no wait before the next attempt. The 429 below has no such
    // header, so its answer does not say how long to wait.
    const QByteArray busy503 = TestServer::response(503, "text/plain", "busy", {"Retry-After: 0"});
    const QByteArray busy429 = TestServer::response(429, "text/plain", "slow down");
    const QByteArray fine = TestServer::response(200, "text/plain", "fine");
    QTest::newRow("503 then 200") << QList<QByteArray>{busy503, fine} << 2 << "200"
                                  << "2 attempts" << 2;
    // Two retries come on top of the first request, which makes three attempts, all answered with
    // 429 because the last reply in the list repeats.
    QTest::newRow("429 stood") << QList<QByteArray>{busy429} << 2 << "429"
                               << "rate-limited; 3 attempts" << 3;
    QTest::newRow("no retries: 429 as it came") << QList<QByteArray>{busy429} << 0 << "429" << ""
                                                << 1;
}

// The row keeps the last answer; the code cell's tooltip says the attempts and a 429 that
// stood.
void tst_CheckJob::retriedRowCells()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(int, retries);
    QFETCH(QString, expectedCode);
    QFETCH(QString, expectedTip);
    QFETCH(int, expectedAttempts);
    // The counter has to outlive this line's scope inside the server's copy of the lambda, and a
    // lambda that is not mutable cannot change what it captured. A shared pointer answers both,
    // since the number it points to can still be changed.
    auto next = std::make_shared<int>(0);
    server->setFallback([replies, next](const TestServer::Request &) {
        // Once the list is used up, its last reply is given again: with one reply, the third
        // request takes min(2, 0) = 0. The list must not be empty, or the index would be -1.
        return TestServer::answer(replies.at(std::min((*next)++, int(replies.size()) - 1)));
    });
    Net::HttpEngine polite;
    polite.setPoliteness(politeness(0, retries));
    CheckJob job(&polite, {});
    Recorder recorder(&job);
    job.check({1, server->url("/busy"), {}});
    QVERIFY(recorder.waitForFinished());
    const CheckedRow &row = *recorder.row(1);
    QCOMPARE(textOf(row, ResultsTable::CodeColumn), expectedCode);
    QCOMPARE(row.cells.cell(ResultsTable::CodeColumn).toolTip, expectedTip);
    QCOMPARE(row.attempts, expectedAttempts);
    // Ties the number the row reports to real requests: each attempt must have reached the server.
    QCOMPARE(server->requestCount(), expectedAttempts);
}

// Stop ends a wait for another attempt at once: the row keeps its answer, with the reason.
void tst_CheckJob::stopDuringRetryWait()
{
    // Thirty seconds is far beyond the five allowed below, so if the job finishes in time it is
    // the stop that ended the wait and not the next attempt.
    server->route("/busy", TestServer::response(503, "text/plain", "busy", {"Retry-After: 30"}));
    answerAllAfter(*server, 0);
    Net::HttpEngine polite;
    polite.setPoliteness(politeness(0, 3));
    CheckJob job(&polite, {});
    Recorder recorder(&job);
    job.check({1, server->url("/busy"), {}});
    job.check({2, server->url("/fine"), {}});
    // One row off the network means that row 1 has had its 503 and is waiting to try again.
    // Waiting for row 2 as well leaves row 1 as the one thing the stop can act on.
    QTRY_COMPARE_WITH_TIMEOUT(job.offNetwork(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.row(2), 10000);
    QElapsedTimer clock;
    clock.start();
    job.stop();
    QVERIFY(recorder.waitForFinished(5000));
    QVERIFY(clock.elapsed() < 5000);
    const CheckedRow &row = *recorder.row(1);
    // Unlike a request stopped on the network, this row already has a complete answer, so it is
    // reported with its code and not as cancelled. The tooltip says why no further attempt was
    // made.
    QVERIFY(!row.cancelled);
    QCOMPARE(textOf(row, ResultsTable::CodeColumn), QStringLiteral("503"));
    QCOMPARE(row.cells.cell(ResultsTable::CodeColumn).toolTip, QStringLiteral("retry cancelled"));
    QCOMPARE(server->requestCount(), 2);
}

// Supplies main() with a QCoreApplication, which gives the event loop without needing a display.
// The generated file included after it is needed because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_CheckJob)
#include "tst_checkjob.moc"
