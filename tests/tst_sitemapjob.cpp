/*
 * Runs SitemapJob against a local TestServer and checks what it reports, in which order, and which
 * requests reach the server. A typical test fills the server with routes, builds an engine, a job
 * and a Recorder on the job, starts the job, spins the event loop in waitForEnd(), and then
 * compares the Recorder's texts and the server's counts with expected values. The Recorder must be
 * connected before the job starts, or early signals would be missed. Engine and server are
 * declared before the job, so they outlive it. Many expectations depend on the delays given to
 * routes, which fix the order in which answers arrive.
 */
#include "jobs/sitemapjob.h"
#include "net/httpengine.h"
#include "net/limits.h"
#include "support/hostilereplies.h"
#include "support/sitemapdocuments.h"
#include "support/stagingcredentials.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

Q_DECLARE_METATYPE(SitemapJob::Order)

namespace {

const char kPages[] = "https://example.com/";

// Everything a job reports, in the order it came, as short texts: "urls /s.xml: a b",
// "index /i.xml: /a.xml /b.xml", "redirect /r1", "problem /x.xml: status 404", "finished".
// Addresses on the server are written by their path.
class Recorder
{
public:
    // The lambdas capture this and are connected without a receiver object, so the connections
    // last as long as the job does. A Recorder must therefore stay at its address and be alive
    // whenever the job emits.
    Recorder(SitemapJob *job, const TestServer &server) : base(server.baseUrl())
    {
        QObject::connect(job, &SitemapJob::urlsRead, [this](const SitemapUrls &sitemap) {
            // The whole report is kept beside its text, because the text leaves out the address
            // that answered (url), which some tests compare.
            urls << sitemap;
            QStringList pages;
            for (const QString &address : sitemap.addresses)
                pages << QString(address).remove(QLatin1String(kPages));
            // The separator is written even when there are no pages, so an empty urlset gives
            // "urls /s.xml: " with a space at the end. Expected texts must carry that space too.
            events << "urls " + local(sitemap.address) + ": " + pages.join(' ');
        });
        QObject::connect(job, &SitemapJob::indexRead,
                         [this](const QString &url, const QStringList &sitemaps) {
                             // Every listed address is kept, repeated ones included, so the text
                             // shows the index as written and not what the job went on to request.
                             QStringList listed;
                             for (const QString &address : sitemaps)
                                 listed << local(address);
                             events << "index " + local(url) + ": " + listed.join(' ');
                         });
        QObject::connect(job, &SitemapJob::redirected, [this](const QString &target) {
            events << "redirect " + local(target);
        });
        QObject::connect(job, &SitemapJob::problem, [this](const SitemapProblem &problem) {
            problems << problem;
            events << "problem " + local(problem.address) + ": " + problem.text();
        });
        QObject::connect(job, &SitemapJob::finished, [this] {
            // The counter reveals a second finished(), while the text in events reveals a report
            // that comes after the end. waitForEnd() needs both.
            ++finished;
            events << "finished";
        });
    }

    // The urls reports alone, in order.
    QStringList urlEvents() const { return events.filter(QRegularExpression("^urls ")); }
    QStringList problemEvents() const { return events.filter(QRegularExpression("^problem ")); }

    QStringList events;
    QList<SitemapUrls> urls;
    QList<SitemapProblem> problems;
    int finished = 0;

private:
    QString local(const QString &address) const
    {
        return address.startsWith(base) ? address.mid(base.size()) : address;
    }

    QString base;
};

// Always status 200; tests that need another status or other headers call TestServer::response()
// themselves.
QByteArray xmlResponse(const QByteArray &body)
{
    return TestServer::response(200, "application/xml", body);
}

// Routes written as "PATH DELAY urlset PAGE..." (pages under kPages) or
// "PATH DELAY index PATH..." (sitemaps on the server), DELAY in ms before the answer.
void serve(TestServer *server, const QStringList &routes)
{
    for (const QString &route : routes) {
        // A route needs at least its first three words, since words[2] is read without a check.
        // With no words after them the list stays empty, so "/s.xml 0 urlset" serves a urlset
        // without pages.
        const QStringList words = route.split(' ', Qt::SkipEmptyParts);
        QStringList listed;
        for (const QString &item : words.mid(3))
            listed << (words[2] == "urlset" ? kPages + item : server->url(item));
        const QByteArray body = words[2] == "urlset" ? urlsetXml(listed) : indexXml(listed);
        server->route(words[0].toUtf8(), xmlResponse(body), words[1].toInt());
    }
}

// Sorted because requests that are out together can arrive in any order. Repeated paths are kept,
// so comparing with an exact list also proves that nothing was asked for twice.
QList<QByteArray> sortedPaths(const TestServer &server)
{
    QList<QByteArray> paths;
    for (const TestServer::Request &request : server.requests())
        paths << request.path;
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Waits for the job's end, then makes sure it ended once, with nothing left out.
bool waitForEnd(const SitemapJob &job, const Recorder &recorder, int timeoutMs = 20000)
{
    // The result is returned for the caller to QVERIFY: a QVERIFY in here would leave just this
    // helper, and the test would run on. The wait spins the event loop, which the job, the engine
    // and the server need to make progress.
    if (!QTest::qWaitFor([&recorder] { return recorder.finished > 0; }, timeoutMs))
        return false;
    // One more round of events gives a late report or a second finished() the chance to show up
    // before the checks below.
    QCoreApplication::processEvents();
    // constLast() needs a list that is not empty. That holds here, because the wait ended after
    // finished() was recorded. A report after the end would make the last text something else than
    // "finished".
    return recorder.finished == 1 && recorder.events.constLast() == "finished"
           && job.isFinished() && job.requestsOut() == 0;
}

} // namespace

// Qt Test runs each private slot as a test, once for every row of the slot named after it with
// _data, if there is one; initTestCase() runs once before them all. The class has no members: each
// test makes its own server, engine and job, so tests do not depend on each other's order.
class tst_SitemapJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void urls_data();
    void urls();
    void answeringAddress();
    void inFlight_data();
    void inFlight();
    void redirects_data();
    void redirects();
    void indexEntryRedirects();
    void gzip_data();
    void gzip();
    void robotsTxt_data();
    void robotsTxt();
    void problems_data();
    void problems();
    void firstDocumentAtHand_data();
    void firstDocumentAtHand();
    void userAgent();
    void credentialsToGivenHosts_data();
    void credentialsToGivenHosts();
    void busySitemapRetried();
    void stopped();
    void cancelledByAnother();
    void deletedLeavesNothingOut();
};

void tst_SitemapJob::initTestCase()
{
    // Registered so that the job's report types can be carried by queued connections as well as
    // direct ones.
    qRegisterMetaType<SitemapUrls>();
    qRegisterMetaType<SitemapProblem>();
}

// The urls of each sitemap, in the order of the answers and in document order; each address
// asked for once.
void tst_SitemapJob::urls_data()
{
    QTest::addColumn<QStringList>("routes");
    QTest::addColumn<QString>("start");
    // The expected reports for Order::Replies, then for Order::Document. They differ just where a
    // sitemap listed later answers earlier.
    QTest::addColumn<QStringList>("replyOrder");
    QTest::addColumn<QStringList>("documentOrder");
    // Also the number of documents known and read: no route in this table redirects or fails, so
    // each request stands for one document.
    QTest::addColumn<int>("requests");

    QTest::newRow("urlset") << QStringList{"/s.xml 0 urlset a b c"} << "/s.xml"
                            << QStringList{"urls /s.xml: a b c"}
                            << QStringList{"urls /s.xml: a b c"} << 1;
    // The trailing space in the expected text is what Recorder writes for a sitemap without pages.
    // An empty urlset is still reported, and is not a problem.
    QTest::newRow("empty urlset") << QStringList{"/s.xml 0 urlset"} << "/s.xml"
                                  << QStringList{"urls /s.xml: "}
                                  << QStringList{"urls /s.xml: "} << 1;
    // Answered second, third, first.
    const QStringList three{"/i.xml 0 index /first.xml /second.xml /third.xml",
                            "/first.xml 900 urlset f0 f1", "/second.xml 0 urlset s0",
                            "/third.xml 400 urlset t0 t1 t2"};
    // Three sitemaps fit within the six allowed out at once, so all are requested together and the
    // delays alone set the order of the answers: second after 0 ms, third after 400, first after
    // 900. In document order nothing can be reported before /first.xml has answered. Four
    // requests: the index and its three sitemaps.
    QTest::newRow("index of three")
        << three << "/i.xml"
        << QStringList{"urls /second.xml: s0", "urls /third.xml: t0 t1 t2",
                       "urls /first.xml: f0 f1"}
        << QStringList{"urls /first.xml: f0 f1", "urls /second.xml: s0",
                       "urls /third.xml: t0 t1 t2"}
        << 4;
    // Indexes are followed to any depth the rows try, here three levels before the pages. With a
    // single urlset at the end, both orders give the same report.
    QTest::newRow("index in an index in an index")
        << QStringList{"/top.xml 0 index /middle.xml", "/middle.xml 0 index /bottom.xml",
                       "/bottom.xml 0 index /pages.xml", "/pages.xml 0 urlset deep"}
        << "/top.xml" << QStringList{"urls /pages.xml: deep"}
        << QStringList{"urls /pages.xml: deep"} << 4;
    // The nested index answers first: its sitemap comes first among the answers, in its
    // place among the documents.
    QTest::newRow("nested index between sitemaps")
        << QStringList{"/i.xml 0 index /a.xml /n.xml /c.xml", "/a.xml 600 urlset a",
                       "/n.xml 0 index /b.xml", "/b.xml 0 urlset b", "/c.xml 300 urlset c"}
        << "/i.xml" << QStringList{"urls /b.xml: b", "urls /c.xml: c", "urls /a.xml: a"}
        << QStringList{"urls /a.xml: a", "urls /b.xml: b", "urls /c.xml: c"} << 5;
    // a lists itself and b; b lists a and the pages.
    QTest::newRow("indexes listing themselves and each other")
        << QStringList{"/a.xml 0 index /a.xml /b.xml", "/b.xml 0 index /a.xml /pages.xml",
                       "/pages.xml 300 urlset once"}
        << "/a.xml" << QStringList{"urls /pages.xml: once"}
        << QStringList{"urls /pages.xml: once"} << 3;
    // Listed twice: asked for once, read where it is first listed.
    QTest::newRow("a sitemap listed twice")
        << QStringList{"/i.xml 0 index /s.xml /n.xml /s.xml", "/n.xml 0 index /t.xml /s.xml",
                       "/s.xml 500 urlset s", "/t.xml 0 urlset t"}
        << "/i.xml" << QStringList{"urls /t.xml: t", "urls /s.xml: s"}
        << QStringList{"urls /s.xml: s", "urls /t.xml: t"} << 4;
    // Only sitemap addresses are asked for once; pages are not compared between sitemaps. So q is
    // reported for /b.xml and again for /a.xml.
    QTest::newRow("the same page in two sitemaps")
        << QStringList{"/i.xml 0 index /a.xml /b.xml", "/a.xml 300 urlset p q",
                       "/b.xml 0 urlset q"}
        << "/i.xml" << QStringList{"urls /b.xml: q", "urls /a.xml: p q"}
        << QStringList{"urls /a.xml: p q", "urls /b.xml: q"} << 3;
}

void tst_SitemapJob::urls()
{
    // QFETCH finds a column by its name and type, so a column renamed or retyped in the _data
    // method must be changed here as well; a mismatch shows up when the test runs, not when it is
    // compiled.
    QFETCH(QStringList, routes);
    QFETCH(QString, start);
    QFETCH(QStringList, replyOrder);
    QFETCH(QStringList, documentOrder);
    QFETCH(int, requests);
    // Both orders run on the same routes, each with a fresh server, engine and job, so the request
    // counts start from zero and nothing read in the first round helps the second.
    for (const SitemapJob::Order order : {SitemapJob::Order::Replies, SitemapJob::Order::Document}) {
        TestServer server;
        serve(&server, routes);
        Net::HttpEngine engine;
        SitemapJob job(&engine, order);
        Recorder recorder(&job, server);
        job.start(server.url(start));
        QVERIFY(waitForEnd(job, recorder));
        QCOMPARE(recorder.urlEvents(),
                 order == SitemapJob::Order::Replies ? replyOrder : documentOrder);
        QCOMPARE(recorder.problems.size(), 0);
        // The three counts must agree: no address is requested twice, each one requested is
        // counted as known, and each one known has been read by the end.
        QCOMPARE(server.requestCount(), requests);
        QCOMPARE(job.documentsKnown(), requests);
        QCOMPARE(job.documentsRead(), requests);
        // Each index is reported as read, its sitemaps as written.
        for (const QString &route : routes) {
            // The report is rebuilt from the route's own words, so an index that names itself or
            // repeats a sitemap must be reported with those entries in place. "/i.xml 0 index
            // /s.xml /n.xml /s.xml" has to give "index /i.xml: /s.xml /n.xml /s.xml", although
            // /s.xml is requested once.
            const QStringList words = route.split(' ');
            if (words[2] == "index")
                QVERIFY2(recorder.events.contains("index " + words[0] + ": "
                                                  + words.mid(3).join(' ')),
                         qPrintable(recorder.events.join('\n')));
        }
    }
}

// A sitemap reached through a redirect: listed under the address asked for, answered at the
// redirect's target.
void tst_SitemapJob::answeringAddress()
{
    TestServer server;
    server.route("/old.xml", TestServer::response(301, "text/html", "", {"Location: /new.xml"},
                                                  "Moved"));
    server.route("/new.xml", xmlResponse(urlsetXml({"https://example.com/a"})));
    Net::HttpEngine engine;
    SitemapJob job(&engine, SitemapJob::Order::Replies);
    Recorder recorder(&job, server);
    job.start(server.url("/old.xml"));
    QVERIFY(waitForEnd(job, recorder));
    QCOMPARE(recorder.urls.size(), 1);
    // The two addresses have different uses: address is the one asked for, by which reports are
    // matched with index entries, and url is the one that answered after the redirect.
    QCOMPARE(recorder.urls[0].address, server.url("/old.xml"));
    QCOMPARE(recorder.urls[0].url, server.url("/new.xml"));
    QCOMPARE(recorder.urls[0].addresses, QStringList{"https://example.com/a"});
}

// Twelve sitemaps on one host, each answered after 400 ms: at most six out at a time, or
// fewer when asked for; never more than six.
void tst_SitemapJob::inFlight_data()
{
    QTest::addColumn<int>("asked");             // 0: not set
    QTest::addColumn<int>("most");
    QTest::newRow("default") << 0 << 6;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("one") << 1 << 1;
    // A larger wish is cut down to six, and the getter already shows the cut value before the job
    // starts.
    QTest::newRow("sixteen") << 16 << 6;
}

void tst_SitemapJob::inFlight()
{
    QFETCH(int, asked);
    QFETCH(int, most);
    TestServer server;
    // The index route grows in the loop to "/i.xml 0 index /p0 /p1 ... /p11", while each sitemap
    // gets a route such as "/p3 400 urlset 3". The routes are served after the loop, once the
    // index line is complete.
    QStringList routes{"/i.xml 0 index"};
    for (int i = 0; i < 12; ++i) {
        routes[0] += " /p" + QString::number(i);
        routes << "/p" + QString::number(i) + " 400 urlset " + QString::number(i);
    }
    serve(&server, routes);
    Net::HttpEngine engine;
    SitemapJob job(&engine, SitemapJob::Order::Replies);
    if (asked > 0)
        job.setMaxInFlight(asked);
    QCOMPARE(job.maxInFlight(), most);
    Recorder recorder(&job, server);
    job.start(server.url("/i.xml"));
    // The delay of 400 ms holds the answers back long enough for the server to be seen with the
    // full number of requests waiting.
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), most, 10000);
    QVERIFY(job.requestsOut() <= most);
    // One at a time, the twelve sitemaps take at least 12 x 400 ms = 4.8 s, hence a longer limit
    // than the default.
    QVERIFY(waitForEnd(job, recorder, 30000));
    QCOMPARE(recorder.urls.size(), 12);
    // The peak covers the whole run, so equality proves two things: the limit was never passed,
    // and it was really used. Checking for "at most" alone would also accept a job that sends one
    // request at a time.
    QCOMPARE(server.peakPending(), most);
    // The index and its twelve sitemaps, each requested once whatever the limit.
    QCOMPARE(server.requestCount(), 13);
}

// Redirect chains from /r0: each answer's status, the last one pointing at /end.xml (or
// wherever `lastLocation` says), which answers with `endStatus`.
void tst_SitemapJob::redirects_data()
{
    // One status for each hop: {301, 302} makes /r0 answer 301 and lead to /r1, which answers 302
    // and leads to the last location.
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QByteArray>("lastLocation");
    QTest::addColumn<int>("endStatus");
    QTest::addColumn<QString>("problem");       // empty: the urls of /end.xml
    QTest::addColumn<int>("requests");

    // Four requests: /r0, /r1, /r2 and /end.xml.
    QTest::newRow("301 chain of three") << QList<int>{301, 301, 301} << QByteArray("/end.xml")
                                        << 200 << QString() << 4;
    QTest::newRow("302") << QList<int>{302} << QByteArray("/end.xml") << 200 << QString() << 2;
    QTest::newRow("303") << QList<int>{303} << QByteArray("/end.xml") << 200 << QString() << 2;
    QTest::newRow("307") << QList<int>{307} << QByteArray("/end.xml") << 200 << QString() << 2;
    QTest::newRow("308") << QList<int>{308} << QByteArray("/end.xml") << 200 << QString() << 2;
    // The second hop, /r1, answers with "end.xml", which is resolved against the address that sent
    // it and so gives /end.xml.
    QTest::newRow("relative Location") << QList<int>{301, 302} << QByteArray("end.xml") << 200
                                       << QString() << 3;
    QTest::newRow("absolute Location") << QList<int>{307} << QByteArray("SERVER/end.xml")
                                       << 200 << QString() << 2;
    // The longest chain that is still followed to its end: five redirects and then the document,
    // six requests.
    QTest::newRow("five hops") << QList<int>{301, 302, 303, 307, 308} << QByteArray("/end.xml")
                               << 200 << QString() << 6;
    QTest::newRow("six hops") << QList<int>{301, 301, 301, 301, 301, 301}
                              << QByteArray("/end.xml") << 200 << "status 301" << 6;
    QTest::newRow("chain ending in 404") << QList<int>{301, 301} << QByteArray("/end.xml")
                                         << 404 << "status 404" << 3;
    QTest::newRow("chain ending in 500") << QList<int>{302} << QByteArray("/end.xml") << 500
                                         << "status 500" << 2;
    // /r0 leads to /r1, which leads back to /r0. That address has already been asked for, so the
    // chain ends after two requests, with the status of the second answer, 302.
    QTest::newRow("hop back: loop of two") << QList<int>{301, 302} << QByteArray("/r0") << 200
                                           << "status 302" << 2;
    QTest::newRow("hop back: to itself") << QList<int>{307} << QByteArray("/r0") << 200
                                         << "status 307" << 1;
    // With no Location there is nowhere to go, so the redirect itself is the final answer and its
    // status becomes the problem.
    QTest::newRow("without Location") << QList<int>{301} << QByteArray() << 200 << "status 301"
                                      << 1;
    // A Location is sent here too, so the row shows that the status decides, and not merely the
    // presence of the header.
    QTest::newRow("300 is not followed") << QList<int>{300} << QByteArray("/end.xml") << 200
                                         << "status 300" << 1;
}

void tst_SitemapJob::redirects()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QByteArray, lastLocation);
    QFETCH(int, endStatus);
    QFETCH(QString, problem);
    QFETCH(int, requests);
    TestServer server;
    routeRedirectChain(&server, statuses, lastLocation);
    server.route("/end.xml", TestServer::response(endStatus, "application/xml",
                                                  urlsetXml({"https://example.com/moved"})));
    for (const SitemapJob::Order order : {SitemapJob::Order::Replies, SitemapJob::Order::Document}) {
        // The server is shared by both orders in this test, so its counts are set back to zero
        // before the second job; otherwise requestCount() would add up both runs.
        server.resetStatistics();
        Net::HttpEngine engine;
        SitemapJob job(&engine, order);
        Recorder recorder(&job, server);
        job.start(server.url("/r0"));
        QVERIFY(waitForEnd(job, recorder));
        QCOMPARE(server.requestCount(), requests);
        // One redirected() for each hop that was followed, which is each request but the first.
        // The chain of six hops makes six requests and so five signals: the last 301 is answered
        // but not followed.
        QCOMPARE(recorder.events.filter(QRegularExpression("^redirect ")).size(),
                 qMin(requests - 1, 5));
        if (problem.isEmpty()) {
            // The report names the address the load began with, /r0, and not the one that held the
            // document; that one is in url.
            QCOMPARE(recorder.urlEvents(), QStringList{"urls /r0: moved"});
            QCOMPARE(recorder.urls[0].url, server.url("/end.xml"));
            QCOMPARE(recorder.problems.size(), 0);
        } else {
            QCOMPARE(recorder.urls.size(), 0);
            // Named by the address given, the status of the answer that ended the chain.
            QCOMPARE(recorder.problemEvents(), QStringList{"problem /r0: " + problem});
            QCOMPARE(recorder.problems[0].kind, SitemapProblem::Status);
            // Set because the address that failed is the one the job was started with, so the load
            // as a whole gave nothing.
            QVERIFY(recorder.problems[0].first);
        }
    }
}

// An index whose entries redirect: one to a sitemap, one to a sitemap the index lists as well
// (asked for once: that hop is not followed).
void tst_SitemapJob::indexEntryRedirects()
{
    TestServer server;
    server.route("/index.xml", xmlResponse(indexXml({server.url("/old.xml"),
                                                     server.url("/twice.xml"),
                                                     server.url("/listed.xml")})));
    server.route("/old.xml", TestServer::response(301, "text/html", "",
                                                  {"Location: /new.xml"}, "Moved"));
    server.route("/twice.xml", TestServer::response(308, "text/html", "",
                                                    {"Location: /listed.xml"}, "Moved"));
    server.route("/new.xml", xmlResponse(urlsetXml({"https://example.com/new"})));
    // Answered after 500 ms, so that the redirect from /twice.xml arrives while this sitemap is
    // known but still unread. The job has to refuse the hop because the address was already asked
    // for, not because its document was there.
    server.route("/listed.xml", xmlResponse(urlsetXml({"https://example.com/listed"})), 500);
    Net::HttpEngine engine;
    SitemapJob job(&engine, SitemapJob::Order::Document);
    Recorder recorder(&job, server);
    job.start(server.url("/index.xml"));
    QVERIFY(waitForEnd(job, recorder));
    // The inner parentheses keep the list together: the preprocessor would otherwise split the
    // macro's arguments at the comma between the braces.
    QCOMPARE(recorder.urlEvents(), (QStringList{"urls /old.xml: new", "urls /listed.xml: listed"}));
    QCOMPARE(recorder.problemEvents(), QStringList{"problem /twice.xml: status 308"});
    QVERIFY(!recorder.problems[0].first);
    // The hop to /listed.xml must be missing here, since redirected() reports hops that are
    // followed, not every Location received.
    QCOMPARE(recorder.events.filter(QRegularExpression("^redirect ")),
             QStringList{"redirect /new.xml"});
    QCOMPARE(sortedPaths(server), (QList<QByteArray>{"/index.xml", "/listed.xml", "/new.xml",
                                                     "/old.xml", "/twice.xml"}));
}

// Gzip bytes are inflated whatever the name or Content-Type; those that hold no document are
// a problem of their own.
void tst_SitemapJob::gzip_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // Expected reports written for a path "/s"; the test puts the row's own path in its place.
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("problem");

    const QByteArray ab = urlsetXml({"https://example.com/a", "https://example.com/b"});
    const QStringList read{"urls /s: a b"};
    QTest::newRow("application/gzip, .xml.gz") << QByteArray("/s.xml.gz")
                                               << QByteArray("application/gzip")
                                               << gzipped(ab) << read << QString();
    QTest::newRow("application/xml, .xml") << QByteArray("/s.xml")
                                           << QByteArray("application/xml") << gzipped(ab)
                                           << read << QString();
    QTest::newRow("no Content-Type") << QByteArray("/s") << QByteArray() << gzipped(ab) << read
                                     << QString();
    const QByteArray packed = gzipped(ab);
    // A gzip stream ends with eight bytes of checksum and length, so cutting twelve removes those
    // and four bytes of compressed data. The start could still be inflated, but a partial document
    // is not reported.
    QTest::newRow("truncated gzip") << QByteArray("/s.xml.gz") << QByteArray("application/gzip")
                                    << packed.left(packed.size() - 12) << QStringList()
                                    << "not a sitemap";
    // A small body that grows past the bound when inflated. It is reported as too large, not as a
    // broken sitemap, so the bound has to apply to the inflated size.
    QTest::newRow("gzip bomb") << QByteArray("/s.xml.gz") << QByteArray("application/gzip")
                               << Hostile::gzipBomb() << QStringList() << "larger than 64 MiB";
    // A well-formed sitemap whose XML comment alone is as long as kMaxKeptBody, so the tags around
    // it push the document past the bound. The page comes before the comment, yet nothing is
    // reported: a document that is too large gives no urls at all, not the ones read so far.
    QTest::newRow("XML past the bound")
        << QByteArray("/s.xml.gz") << QByteArray("application/gzip")
        << gzipped("<urlset><url><loc>https://example.com/</loc></url><!--"
                   + QByteArray(int(Net::kMaxKeptBody), 'x') + "--></urlset>")
        << QStringList() << "larger than 64 MiB";
    // The first two bytes announce gzip and the rest is noise, so inflating is tried and fails.
    // The result is an ordinary problem, and the job still ends.
    QTest::newRow("garbage after the magic") << QByteArray("/s.xml.gz")
                                             << QByteArray("application/gzip")
                                             << "\x1f\x8b" + Hostile::garbage(2000)
                                             << QStringList() << "not a sitemap";
}

void tst_SitemapJob::gzip()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, urls);
    QFETCH(QString, problem);
    TestServer server;
    server.route(path, TestServer::response(200, contentType, body));
    Net::HttpEngine engine;
    SitemapJob job(&engine, SitemapJob::Order::Replies);
    Recorder recorder(&job, server);
    job.start(server.url(path));
    QVERIFY(waitForEnd(job, recorder, 30000));
    QStringList expected;
    // Turns "urls /s: a b" into "urls /s.xml.gz: a b" for a path of /s.xml.gz. The colon belongs
    // to the pattern so that just the address is replaced.
    for (const QString &line : urls)
        expected << QString(line).replace("/s:", path + ':');
    QCOMPARE(recorder.urlEvents(), expected);
    QCOMPARE(recorder.problemEvents(),
             problem.isEmpty() ? QStringList() : QStringList{"problem " + path + ": " + problem});
    // Asked for uncompressed: the body is kept as sent and inflated by the job.
    QCOMPARE(server.requests().value(0).headers.value("accept-encoding"), QByteArray("identity"));
}

// A first address whose path is /robots.txt: its Sitemap lines are requested in file order.
void tst_SitemapJob::robotsTxt_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<QStringList>("urls");          // document order
    // The whole text of the event, address included, because the problem may belong to a listed
    // sitemap and not to the robots.txt.
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QList<QByteArray>>("paths");   // every request, sorted

    // /b.xml is served with a delay of 300 ms in every row and /a.xml without one, so the expected
    // order follows from the lines of the file where the two are listed.
    QTest::newRow("two Sitemap lines")
        << QByteArray("/robots.txt") << 200
        << QByteArray("User-agent: *\nDisallow: /private\n\nSitemap: SERVER/a.xml\n"
                      "sitemap: SERVER/b.xml\n")
        << QStringList{"urls /a.xml: a0 a1", "urls /b.xml: b0"} << QString()
        << QList<QByteArray>{"/a.xml", "/b.xml", "/robots.txt"};
    // Lines end in CR LF, and one field has no space after its colon. /b.xml is listed first and
    // third: it keeps its first place, ahead of /a.xml, and is requested once.
    QTest::newRow("field names in any case, the same sitemap twice")
        << QByteArray("/robots.txt") << 200
        << QByteArray("SITEMAP: SERVER/b.xml\r\nSiteMap:SERVER/a.xml\r\nsitemap: SERVER/b.xml\r\n")
        << QStringList{"urls /b.xml: b0", "urls /a.xml: a0 a1"} << QString()
        << QList<QByteArray>{"/a.xml", "/b.xml", "/robots.txt"};
    QTest::newRow("an index listed") << QByteArray("/robots.txt") << 200
                                     << QByteArray("Sitemap: SERVER/index.xml\n")
                                     << QStringList{"urls /a.xml: a0 a1", "urls /b.xml: b0"}
                                     << QString()
                                     << QList<QByteArray>{"/a.xml", "/b.xml", "/index.xml",
                                                          "/robots.txt"};
    // /self.xml is an index that lists /robots.txt, an address the job has already read. It is not
    // requested again, so the load ends instead of going round.
    QTest::newRow("a listed sitemap lists the robots.txt")
        << QByteArray("/robots.txt") << 200
        << QByteArray("Sitemap: SERVER/self.xml\nSitemap: SERVER/a.xml\n")
        << QStringList{"urls /a.xml: a0 a1"} << QString()
        << QList<QByteArray>{"/a.xml", "/robots.txt", "/self.xml"};
    // The query is not part of the path, so the file is still read as a robots.txt, while the
    // request itself keeps the query.
    QTest::newRow("a query leaves the path") << QByteArray("/robots.txt?x=1") << 200
                                             << QByteArray("Sitemap: SERVER/a.xml\n")
                                             << QStringList{"urls /a.xml: a0 a1"} << QString()
                                             << QList<QByteArray>{"/a.xml", "/robots.txt?x=1"};
    QTest::newRow("no Sitemap line") << QByteArray("/robots.txt") << 200
                                     << QByteArray("User-agent: *\nDisallow:\n") << QStringList()
                                     << "problem /robots.txt: no sitemap listed in robots.txt"
                                     << QList<QByteArray>{"/robots.txt"};
    QTest::newRow("empty file") << QByteArray("/robots.txt") << 200 << QByteArray()
                                << QStringList()
                                << "problem /robots.txt: no sitemap listed in robots.txt"
                                << QList<QByteArray>{"/robots.txt"};
    // The body holds a good Sitemap line, but with a status of 404 it is not read, so /a.xml is
    // not requested.
    QTest::newRow("404") << QByteArray("/robots.txt") << 404
                         << QByteArray("Sitemap: SERVER/a.xml\n") << QStringList()
                         << "problem /robots.txt: status 404" << QList<QByteArray>{"/robots.txt"};
    // The failure of one listed sitemap is reported without holding up the next, even in document
    // order, where /missing.xml comes first.
    QTest::newRow("a listed sitemap missing")
        << QByteArray("/robots.txt") << 200
        << QByteArray("Sitemap: SERVER/missing.xml\nSitemap: SERVER/a.xml\n")
        << QStringList{"urls /a.xml: a0 a1"} << "problem /missing.xml: status 404"
        << QList<QByteArray>{"/a.xml", "/missing.xml", "/robots.txt"};
    // Just the path /robots.txt itself is read as such. Under another directory the same text is
    // taken for a sitemap, and as it is not XML it becomes a problem.
    QTest::newRow("another path is read as a sitemap")
        << QByteArray("/none/robots.txt") << 200 << QByteArray("Sitemap: SERVER/a.xml\n")
        << QStringList() << "problem /none/robots.txt: not a sitemap"
        << QList<QByteArray>{"/none/robots.txt"};
}

void tst_SitemapJob::robotsTxt()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, robots);
    QFETCH(QStringList, urls);
    QFETCH(QString, problem);
    QFETCH(QList<QByteArray>, paths);
    TestServer server;
    // The server's address is known only once it is running, so the table writes SERVER and the
    // real base address is put in here. The fetched array is a local copy; the table keeps its
    // placeholder.
    robots.replace("SERVER", server.baseUrl().toUtf8());
    server.route(path, TestServer::response(status, "text/plain", robots));
    serve(&server, {"/a.xml 0 urlset a0 a1", "/b.xml 300 urlset b0",
                    "/index.xml 0 index /a.xml /b.xml", "/self.xml 0 index /robots.txt"});
    // Answers each path without a route, which is how /missing.xml comes to be a 404.
    server.setFallback([](const TestServer::Request &) {
        return TestServer::answer(TestServer::response(404, "text/html", "no"));
    });
    Net::HttpEngine engine;
    SitemapJob job(&engine, SitemapJob::Order::Document);
    Recorder recorder(&job, server);
    job.start(server.url(path));
    QVERIFY(waitForEnd(job, recorder));
    QCOMPARE(recorder.urlEvents(), urls);
    QCOMPARE(recorder.problemEvents(), problem.isEmpty() ? QStringList() : QStringList{problem});
    QCOMPARE(sortedPaths(server), paths);
}

// Each address that gives no urls is one problem: its address as listed, the status or the
// reason, and whether it is the load's first.
void tst_SitemapJob::problems_data()
{
    // An empty reply marks the rows for a refused connection; the test then uses an address where
    // no server listens.
    QTest::addColumn<QByteArray>("reply");      // of /x.xml, listed by an index or given
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");

    const QByteArray notFound = TestServer::response(404, "text/html", "no", {}, "Not Found");
    const QByteArray html = TestServer::response(200, "text/html", "<title>Home</title>");
    const QByteArray other = xmlResponse("<rss><channel><link>x</link></channel></rss>");
    // Written out, &b; would be four times ten letters, just 40 characters, so size is not what
    // fails here. The root is a urlset, yet a document that relies on entities of its own is
    // expected to give no urls.
    const QByteArray laughs = xmlResponse(
        "<!DOCTYPE urlset [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
        "<urlset><url><loc>&b;</loc></url></urlset>");
    // Well-formed, with a urlset as its root; the depth is the one unusual thing about it. The row
    // also shows that 50,000 open elements end in a normal report.
    const QByteArray deep = xmlResponse("<urlset>" + QByteArray("<a>").repeated(50000)
                                        + QByteArray("</a>").repeated(50000) + "</urlset>");
    // Sent without compression, so the limit is reached by the body as it is received; the rows in
    // gzip_data() reach it by inflating.
    const QByteArray over = xmlResponse("<urlset><url><loc>https://example.com/</loc></url><!--"
                                        + QByteArray(int(Net::kMaxKeptBody), '-') + "--></urlset>");
    // Each reply is tried twice, as the address given and as an entry of an index, since the
    // problem must be the same in both places except for its first flag. The suffix keeps the row
    // names distinct.
    for (const bool listed : {false, true}) {
        const char *where = listed ? ", listed" : ", given";
        QTest::addRow("404%s", where) << notFound << listed << int(SitemapProblem::Status) << 404
                                      << "status 404";
        QTest::addRow("html page%s", where) << html << listed << int(SitemapProblem::NotASitemap)
                                            << 200 << "not a sitemap";
        QTest::addRow("other root%s", where) << other << listed
                                             << int(SitemapProblem::NotASitemap) << 200
                                             << "not a sitemap";
        QTest::addRow("entities%s", where) << laughs << listed
                                           << int(SitemapProblem::NotASitemap) << 200
                                           << "not a sitemap";
        QTest::addRow("50,000 levels deep%s", where) << deep << listed
                                                     << int(SitemapProblem::NotASitemap) << 200
                                                     << "not a sitemap";
        QTest::addRow("over the kept limit%s", where) << over << listed
                                                      << int(SitemapProblem::TooLarge) << 200
                                                      << "larger than 64 MiB";
        // No HTTP answer came, so there is no status to report and the field stays 0.
        QTest::addRow("connection refused%s", where) << QByteArray() << listed
                                                     << int(SitemapProblem::NoAnswer) << 0
                                                     << "connection refused";
    }
}

void tst_SitemapJob::problems()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, listed);
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, text);
    TestServer server;
    // For the refused connection the address names a closed port on this machine, so the route set
    // for /x.xml below plays no part in those rows.
    const QString address = reply.isEmpty()
        ? QStringLiteral("http://127.0.0.1:%1/x.xml").arg(closedPort()) : server.url("/x.xml");
    server.route("/x.xml", reply);
    server.route("/good.xml", xmlResponse(urlsetXml({"https://example.com/good"})));
    // The failing address is listed ahead of a good one, so the test can see whether the job
    // carries on after the problem.
    server.route("/index.xml", xmlResponse(indexXml({address, server.url("/good.xml")})));
    Net::HttpEngine engine;
    SitemapJob job(&engine, SitemapJob::Order::Replies);
    Recorder recorder(&job, server);
    job.start(listed ? server.url("/index.xml") : address);
    QVERIFY(waitForEnd(job, recorder, 30000));
    QCOMPARE(recorder.problems.size(), 1);
    const SitemapProblem &problem = recorder.problems[0];
    QCOMPARE(int(problem.kind), kind);
    QCOMPARE(problem.address, address);
    // A document that cannot be used still keeps its 200 here: kind says why there are no urls,
    // and status what the server answered.
    QCOMPARE(problem.status, status);
    QCOMPARE(problem.text(), text);
    QCOMPARE(problem.first, !listed);
    // When listed, /good.xml must still be read after the failure. When given, the failing address
    // was the whole load, and the index is not requested at all.
    QCOMPARE(recorder.urls.size(), listed ? 1 : 0);
}

// The first document given as bytes (a local file): read as an answered one, its sitemaps
// requested; a listed address that names the file by its address is asked for once.
void tst_SitemapJob::firstDocumentAtHand_data()
{
    QTest::addColumn<QString>("document");      // a route's words after the delay
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("requests");
    QTest::newRow("urlset") << "urlset a b" << QStringList{"urls file.xml: a b"} << QString()
                            << 0;
    QTest::newRow("index") << "index /s1.xml /n.xml /s1.xml"
                           << QStringList{"urls /s1.xml: a b", "urls /s2.xml: c"} << QString()
                           << 4;
    QTest::newRow("not a sitemap") << "text" << QStringList() << "problem file.xml: not a sitemap"
                                   << 0;
}

void tst_SitemapJob::firstDocumentAtHand()
{
    QFETCH(QString, document);
    QFETCH(QStringList, urls);
    QFETCH(QString, problem);
    QFETCH(int, requests);
    TestServer server;
    serve(&server, {"/s1.xml 0 urlset a b", "/n.xml 0 index /i.xml /s2.xml",
                    "/s2.xml 0 urlset c", "/i.xml 0 index /s1.xml"});
    const QStringList words = document.split(' ');
    QStringList listed;
    for (const QString &item : words.mid(1))
        listed << (words[0] == "urlset" ? kPages + item : server.url(item));
    // A first word that is neither "urlset" nor "index" makes a text that is not XML.
    const QByteArray data = words[0] == "urlset" ? urlsetXml(listed)
                            : words[0] == "index" ? indexXml(listed)
                                                  : QByteArray("plain text");
    Net::HttpEngine engine;
    SitemapJob job(&engine, SitemapJob::Order::Document);
    Recorder recorder(&job, server);
    // The bytes are packed to show that a document at hand is inflated just like one that was
    // received. The name is no address on the server, so the reports show it unchanged as
    // "file.xml".
    job.startWithDocument("file.xml", gzipped(data));
    QVERIFY(waitForEnd(job, recorder));
    QCOMPARE(recorder.urlEvents(), urls);
    QCOMPARE(recorder.problemEvents(), problem.isEmpty() ? QStringList() : QStringList{problem});
    if (!problem.isEmpty())
        QVERIFY(recorder.problems[0].first);
    // The first document costs no request: a urlset at hand means none at all, and an index only
    // those for what it leads to.
    QCOMPARE(server.requestCount(), requests);
}

void tst_SitemapJob::credentialsToGivenHosts_data()
{
    QTest::addColumn<QStringList>("named");     // hosts named besides the sitemap's own
    QTest::addColumn<bool>("toLocalhost");
    QTest::newRow("the sitemap's host") << QStringList() << false;
    QTest::newRow("localhost named too") << QStringList{"localhost"} << true;
}

// The header and the cookie go to the sitemap address's host (and the hosts named), not to a
// sitemap on another host that the index lists or that a redirect leads to.
void tst_SitemapJob::credentialsToGivenHosts()
{
    QFETCH(QStringList, named);
    QFETCH(bool, toLocalhost);
    const StagingCredentials staging;
    QVERIFY(staging.isValid());
    TestServer server;
    const QString other = QStringLiteral("http://localhost:%1").arg(server.port());
    server.route("/i.xml", xmlResponse(indexXml({server.url("/s.xml"), server.url("/r.xml"),
                                                 other + "/t.xml"})));
    // The first request goes to the sitemap's own host and the second, after the redirect, to
    // localhost. Credentials must be decided anew for the hop, not carried along from the first
    // request.
    server.route("/r.xml", TestServer::response(301, "text/plain", "moved",
                                                {"Location: " + other.toUtf8() + "/u.xml"},
                                                "Moved Permanently"));
    for (const char *path : {"/s.xml", "/t.xml", "/u.xml"})
        server.route(path, xmlResponse(urlsetXml({kPages + QStringLiteral("a")})));
    Net::HttpEngine engine;
    SitemapJob job(&engine, SitemapJob::Order::Replies);
    job.setAccess(staging.access(named));
    Recorder recorder(&job, server);
    job.start(server.url("/i.xml"));
    QVERIFY(waitForEnd(job, recorder));
    // Everything is read in both rows, from /s.xml, /t.xml and, through /r.xml, /u.xml. The server
    // does not refuse requests without credentials, so the check has to look at the requests
    // themselves.
    QCOMPARE(recorder.urls.size(), 3);
    const QList<TestServer::Request> own = server.requestsTo("127.0.0.1");
    const QList<TestServer::Request> elsewhere = server.requestsTo("localhost");
    // To the sitemap's host go /i.xml, /s.xml and /r.xml; to localhost go /t.xml and /u.xml. Fixed
    // counts keep the two checks below from passing on empty lists.
    QCOMPARE(own.size(), 3);
    QCOMPARE(elsewhere.size(), 2);
    QCOMPARE(StagingCredentials::wrong(own, true), QStringList());
    // Here the expectation changes with the row: no credentials by default, and the same ones as
    // the own host gets once localhost is named.
    QCOMPARE(StagingCredentials::wrong(elsewhere, toLocalhost), QStringList());
}

// A user agent set before the start goes with the request for the first address and also with
// those for the sitemaps it lists.
void tst_SitemapJob::userAgent()
{
    TestServer server;
    serve(&server, {"/i.xml 0 index /s.xml", "/s.xml 0 urlset a"});
    Net::HttpEngine engine;
    SitemapJob job(&engine, SitemapJob::Order::Replies);
    job.setUserAgent("Checker/2.0");
    Recorder recorder(&job, server);
    job.start(server.url("/i.xml"));
    QVERIFY(waitForEnd(job, recorder));
    QCOMPARE(server.requestCount(), 2);
    for (const TestServer::Request &request : server.requests())
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Checker/2.0"));
}

// With retries, a sitemap of an index that first answers 503 is asked for again and read.
void tst_SitemapJob::busySitemapRetried()
{
    TestServer server;
    // /s.xml has no route on purpose, so requests for it reach the fallback below, which can
    // answer differently each time.
    serve(&server, {"/i.xml 0 index /s.xml"});
    // Held by a shared pointer because the handler is copied into the server and must go on using
    // one and the same flag.
    auto busy = std::make_shared<std::atomic<bool>>(true);
    const QByteArray urlset = xmlResponse(urlsetXml({kPages + QStringLiteral("a")}));
    server.setFallback([busy, urlset](const TestServer::Request &) {
        // exchange() hands back the old value while clearing it, so it is true just once: the
        // first request gets the 503 and later ones the urlset. Retry-After: 0 asks for no pause,
        // which keeps the test short.
        if (busy->exchange(false))
            return TestServer::answer(
                TestServer::response(503, "text/plain", "busy", {"Retry-After: 0"}, "Busy"));
        return TestServer::answer(urlset);
    });
    Net::HttpEngine engine;
    Net::Politeness politeness;
    // Retrying belongs to the engine, not to the job, and a single retry is enough for the one
    // 503.
    politeness.retries = 1;
    engine.setPoliteness(politeness);
    SitemapJob job(&engine, SitemapJob::Order::Replies);
    Recorder recorder(&job, server);
    job.start(server.url("/i.xml"));
    QVERIFY(waitForEnd(job, recorder));
    QCOMPARE(recorder.urlEvents(), QStringList{"urls /s.xml: a"});
    QCOMPARE(recorder.problemEvents(), QStringList());
    // The index, the 503 and the second try. The job reports no problem for the 503, as the final
    // answer was good.
    QCOMPARE(server.requestCount(), 3);
}

// Stopped with requests out and queued: the requests out are cancelled without a problem,
// nothing queued is sent, what was read is kept, and finished() comes once, after stop() has
// returned.
void tst_SitemapJob::stopped()
{
    TestServer server;
    // The fast sitemap is listed first, so Order::Document can report it as well; behind a silent
    // one it would be held back and the wait below would run out.
    QStringList routes{"/i.xml 0 index /fast.xml", "/fast.xml 0 urlset f"};
    TestServer::Reply never;
    never.behaviour = TestServer::Reply::NeverAnswer;
    for (int i = 0; i < 10; ++i) {
        routes[0] += " /never-" + QString::number(i);
        server.route("/never-" + QByteArray::number(i), never);
    }
    serve(&server, routes);
    for (const SitemapJob::Order order : {SitemapJob::Order::Replies, SitemapJob::Order::Document}) {
        server.resetStatistics();
        Net::HttpEngine engine;
        SitemapJob job(&engine, order);
        Recorder recorder(&job, server);
        job.start(server.url("/i.xml"));
        // The fast sitemap's place has gone to the sixth silent one.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.urls.size() == 1 && server.pending() == 6, 10000);
        QCOMPARE(job.requestsOut(), 6);
        job.stop();
        // finished() must not be emitted from within stop(), so that the caller is never called
        // back in the middle of its own call. It arrives later, through the event loop.
        QCOMPARE(recorder.finished, 0);
        QVERIFY(waitForEnd(job, recorder));
        QCOMPARE(recorder.urlEvents(), QStringList{"urls /fast.xml: f"});
        QCOMPARE(recorder.problems.size(), 0);
        // The index, the fast sitemap and six silent ones. The four that were queued are never
        // sent.
        QCOMPARE(server.requestCount(), 8);
        QCOMPARE(engine.inProgress(), 0);
        // Stopping a job that has already ended does nothing: the count stays at one even after
        // another round of events.
        job.stop();
        QCoreApplication::processEvents();
        QCOMPARE(recorder.finished, 1);
    }
}

// A request cancelled by someone else than the job is a request without an answer.
void tst_SitemapJob::cancelledByAnother()
{
    TestServer server;
    TestServer::Reply never;
    never.behaviour = TestServer::Reply::NeverAnswer;
    server.route("/never.xml", never);
    Net::HttpEngine engine;
    SitemapJob job(&engine, SitemapJob::Order::Replies);
    Recorder recorder(&job, server);
    job.start(server.url("/never.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 1, 10000);
    // Cancels behind the job's back. In stopped() the job cancels its own requests and reports no
    // problem; here it still expects an answer, so it has to report NoAnswer and end, rather than
    // wait for ever.
    engine.cancelAll();
    QVERIFY(waitForEnd(job, recorder));
    QCOMPARE(recorder.problems.size(), 1);
    QCOMPARE(recorder.problems[0].kind, SitemapProblem::NoAnswer);
    QCOMPARE(recorder.problems[0].address, server.url("/never.xml"));
}

// A job deleted with requests out and queued hands every one back to the engine: none is
// left in progress there, none of the queued is sent, nothing is reported.
void tst_SitemapJob::deletedLeavesNothingOut()
{
    TestServer server;
    QStringList routes{"/i.xml 0 index"};
    TestServer::Reply never;
    never.behaviour = TestServer::Reply::NeverAnswer;
    for (int i = 0; i < 12; ++i) {
        routes[0] += " /never-" + QString::number(i);
        server.route("/never-" + QByteArray::number(i), never);
    }
    serve(&server, routes);
    Net::HttpEngine engine;
    // Held by pointer so that the job can be destroyed in the middle of its load, while the
    // engine, the server and the recorder live on to show what is left.
    auto job = std::make_unique<SitemapJob>(&engine, SitemapJob::Order::Replies);
    auto recorder = std::make_unique<Recorder>(job.get(), server);
    job->start(server.url("/i.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 6, 10000);
    QCOMPARE(job->requestsOut(), 6);
    QCOMPARE(engine.inProgress(), 6);
    // Holds the report of the index, read before the silent sitemaps were requested.
    const QStringList before = recorder->events;
    // The recorder is still connected at this moment, so any signal sent during destruction would
    // be recorded and would fail the last check.
    job.reset();
    // Checked without running the event loop first: the destructor itself must take the requests
    // back from the engine. The server learns of it only when its connections close, so the next
    // check has to wait.
    QCOMPARE(engine.inProgress(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 10000);
    // The index and the six requests that were out. The wait above ran the event loop, which would
    // have given the six queued ones time to go out.
    QCOMPARE(server.requestCount(), 7);
    QCOMPARE(recorder->events, before);
}

// Runs the tests under a QCoreApplication: the network code needs an event loop but no display.
QTEST_GUILESS_MAIN(tst_SitemapJob)
#include "tst_sitemapjob.moc"
