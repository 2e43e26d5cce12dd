#include "jobs/checkjob.h"
#include "jobs/crawljob.h"
#include "rows/resultcolumns.h"
#include "html/pagepool.h"
#include "net/httpengine.h"
#include "support/sites.h"
#include "support/stagingcredentials.h"
#include "support/testserver.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <atomic>
#include <memory>

// The crawl job headless, against the loopback test server: what it lists, in which order, as
// found on which page, what it requests, and what it reports. No widget, no display.
class tst_CrawlJob : public QObject
{
    Q_OBJECT

private slots:
    void anchoredPatterns_data();
    void anchoredPatterns();
    void order_data();
    void order();
    void bounds_data();
    void bounds();
    void robots_data();
    void robots();
    void robotsOncePerScan();
    void crawlDelayKept();
    void crawlDelayCapped();
    void robotsRetried();
    void notHtml_data();
    void notHtml();
    void headRefused_data();
    void headRefused();
    void pageSteps();
    void visitReports();
    void hostileRobotsTxt();
    void verdictsLeaveTheLoopFree();
    void costlyVerdictDisallows();
    void stopEndsCrawl();
    void inventoryOptionsOff();
    void listing_data();
    void listing();
    void missingFragments();
    void answersAsACheckGives();
    void sitemapCompare_data();
    void sitemapCompare();
    void faceDrivenLinks();
    void credentialsToStartHostOnly();
    void redirectChains_data();
    void redirectChains();
};

Q_DECLARE_METATYPE(TestServer::Reply)

namespace {

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// What a crawl reported, one line a signal, in order; the server's base address left out.
struct Recorder
{
    Recorder(CrawlJob *job, const TestServer &server) : base(server.baseUrl())
    {
        QObject::connect(job, &CrawlJob::entryListed, [this](const CrawlEntry &entry) {
            listed << path(entry.address);
            foundOn << (entry.foundOn.isEmpty() ? QStringLiteral("-") : path(entry.foundOn));
            depths << entry.depth;
        });
        QObject::connect(job, &CrawlJob::pageStep,
                         [this](const QString &address, CrawlJob::Step step) {
                             static const char *const names[] = {"Headed", "Started", "Skipped",
                                                                 "Done"};
                             steps << QStringLiteral("%1 %2").arg(names[int(step)],
                                                                  path(address));
                         });
        QObject::connect(job, &CrawlJob::pageIsHtml,
                         [this](const QString &address) { html << path(address); });
        QObject::connect(job, &CrawlJob::disallowed,
                         [this](const QString &address) { disallowed << path(address); });
        QObject::connect(job, &CrawlJob::robotsRead,
                         [this](const QString &origin, const QString &verdict) {
                             robots << (origin == base ? QString() : origin) + verdict;
                         });
        QObject::connect(job, &CrawlJob::boundReached, [this](CrawlJob::Bound bound) {
            bounds << (bound == CrawlJob::Bound::Pages ? "pages" : "depth");
        });
        QObject::connect(job, &CrawlJob::pageEnded,
                         [this](const QString &address) { ended << path(address); });
    }
    QString path(const QString &address) const
    {
        return address.startsWith(base) ? address.mid(base.size()) : address;
    }

    const QString base;
    QStringList listed;
    QStringList foundOn;
    QList<int> depths;
    QStringList steps;
    QStringList html;
    QStringList disallowed;
    QStringList robots;
    QStringList bounds;
    QStringList ended;
};

// Runs start()'s crawl from `start` to its end.
bool crawl(CrawlJob *job, const QString &start)
{
    QSignalSpy finished(job, &CrawlJob::finished);
    job->start(start);
    return finished.wait(60000) && finished.size() == 1;
}

QStringList trapPaths(const QList<int> &pages)
{
    QStringList paths;
    for (const int n : pages)
        paths << QStringLiteral("/trap/%1").arg(n);
    return paths;
}

} // namespace

// Exclude patterns, one a line: anchored to the whole address; blank lines skipped; a line that
// is no regular expression left out with its reason.
void tst_CrawlJob::anchoredPatterns_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("excluded");
    QTest::addColumn<QStringList>("ignored");

    QTest::newRow("whole address") << QStringList{"http://a\\.example/.*\\.pdf"}
                                   << "http://a.example/x.pdf" << true << QStringList();
    QTest::newRow("a part matches nothing") << QStringList{"/x"} << "http://a.example/x" << false
                                            << QStringList();
    QTest::newRow("blank and spaces skipped") << QStringList{"", "  ", ".*"} << "http://b/" << true
                                              << QStringList();
    QTest::newRow("invalid left out") << QStringList{"(", ".*/tag/.*"} << "http://b/tag/1" << true
                                      << QStringList{"("};
}

void tst_CrawlJob::anchoredPatterns()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, address);
    QFETCH(bool, excluded);
    QFETCH(QStringList, ignored);
    QStringList left;
    QStringList reasons;
    const QList<QRegularExpression> patterns =
        CrawlOptions::anchoredPatterns(lines, &left, &reasons);
    bool matched = false;
    for (const QRegularExpression &pattern : patterns) {
        QVERIFY(pattern.isValid());
        matched = matched || pattern.match(address).hasMatch();
    }
    QCOMPARE(matched, excluded);
    QCOMPARE(left, ignored);
    QCOMPARE(reasons.size(), ignored.size());
    for (const QString &reason : reasons)
        QVERIFY(!reason.isEmpty());
}

// A site of seven pages: / links to /a, /b, /a again (with a fragment), /t (plain text) and
// another host; /a, slow, links to /c and back; /b to /e; /c to /d. In page order the list is
// the same whatever the number of places; as answered, /b's link comes before /a's.
void tst_CrawlJob::order_data()
{
    QTest::addColumn<int>("places");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("foundOn");
    QTest::addColumn<QList<int>>("depths");

    const QStringList pageOrder{"/", "/a", "/b", "/t", "/c", "/e", "/d"};
    const QStringList pageOrderFrom{"-", "/", "/", "/", "/a", "/b", "/c"};
    const QList<int> pageOrderDepths{0, 1, 1, 1, 2, 2, 3};
    QTest::newRow("page order, one place") << 1 << int(CrawlOrder::PageOrder) << pageOrder
                                           << pageOrderFrom << pageOrderDepths;
    QTest::newRow("page order, four places") << 4 << int(CrawlOrder::PageOrder) << pageOrder
                                             << pageOrderFrom << pageOrderDepths;
    QTest::newRow("as answered, four places")
        << 4 << int(CrawlOrder::AsAnswered)
        << QStringList{"/", "/a", "/b", "/t", "/e", "/c", "/d"}
        << QStringList{"-", "/", "/", "/", "/b", "/a", "/c"} << QList<int>{0, 1, 1, 1, 2, 2, 3};
}

void tst_CrawlJob::order()
{
    QFETCH(int, places);
    QFETCH(int, order);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, foundOn);
    QFETCH(QList<int>, depths);
    TestServer server;
    htmlPage(server, "/", "<a href=/a>a</a><a href=/b>b</a><a href='/a#top'>a</a><a href=/t>t</a>"
                          "<a href=http://elsewhere.example/>x</a>");
    htmlPage(server, "/a", "<a href=/c>c</a><a href=/>home</a>", 300);
    htmlPage(server, "/b", "<a href=/e>e</a>");
    htmlPage(server, "/c", "<a href=/d>d</a>");
    htmlPage(server, "/d", "");
    htmlPage(server, "/e", "");
    server.route("HEAD", "/t", TestServer::answer(TestServer::headResponse("text/plain")));

    Net::HttpEngine engine;
    CrawlOptions options;
    options.places = places;
    options.order = CrawlOrder(order);
    options.obeyRobots = false;
    CrawlJob job(&engine, options);
    Recorder record(&job, server);
    QVERIFY(crawl(&job, server.url("/")));

    QCOMPARE(record.listed, listed);
    QCOMPARE(record.foundOn, foundOn);
    QCOMPARE(record.depths, depths);
    QStringList fromEntries;
    for (const CrawlEntry &entry : job.entries()) {
        fromEntries << record.path(entry.address);
        QCOMPARE(entry.state, CrawlEntry::State::Requested);
    }
    QCOMPARE(fromEntries, listed);
    // Each page: one HEAD; the HTML ones one GET, the plain-text one none.
    QCOMPARE(sorted(requestedPaths(server, "HEAD")), sorted(listed));
    QStringList htmlPages = listed;
    htmlPages.removeAll("/t");
    QCOMPARE(sorted(requestedPaths(server, "GET")), sorted(htmlPages));
    QCOMPARE(sorted(record.html), sorted(htmlPages));
    QCOMPARE(robotsRequests(server), 0);
    QCOMPARE(job.pagesInFlight(), 0);
    QCOMPARE(job.requestedCount(), listed.size());
}

// The bounds on the trap site: Max pages counts entries requested (a HEAD sent, exactly that
// many), Max depth steps from the start page (a page at the bound is requested but lists no
// link), excludes match whole addresses; each bound reports itself once.
void tst_CrawlJob::bounds_data()
{
    QTest::addColumn<int>("maxPages");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<QStringList>("excludes");      // "PORT": the server's port
    QTest::addColumn<QList<int>>("heads");          // the trap pages requested, in list order
    QTest::addColumn<QList<int>>("listed");         // empty: not compared
    QTest::addColumn<QStringList>("reported");
    QTest::addColumn<QVector<int>>("excludedCounts");   // by pattern: distinct links kept out

    QTest::newRow("ten pages") << 10 << -1 << QStringList()
                               << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << QList<int>()
                               << QStringList{"pages"} << QVector<int>{};
    QTest::newRow("one page") << 1 << -1 << QStringList() << QList<int>{0} << QList<int>{0, 1, 2}
                              << QStringList{"pages"} << QVector<int>{};
    QTest::newRow("start page only") << 0 << 0 << QStringList() << QList<int>{0}
                                     << QList<int>{0} << QStringList{"depth"} << QVector<int>{};
    QTest::newRow("depth two") << 0 << 2 << QStringList() << QList<int>{0, 1, 2, 3, 4}
                               << QList<int>{0, 1, 2, 3, 4} << QStringList{"depth"}
                               << QVector<int>{};
    QTest::newRow("depth three") << 0 << 3 << QStringList()
                                 << QList<int>{0, 1, 2, 3, 4, 5, 6}
                                 << QList<int>{0, 1, 2, 3, 4, 5, 6} << QStringList{"depth"}
                                 << QVector<int>{};
    QTest::newRow("pages within depth") << 4 << 3 << QStringList() << QList<int>{0, 1, 2, 3}
                                        << QList<int>() << QStringList{"pages"} << QVector<int>{};
    QTest::newRow("exclude odd pages, depth six")
        << 0 << 6 << QStringList{"http://127\\.0\\.0\\.1:PORT/trap/\\d*[13579]"}
        << QList<int>{0, 2, 4, 6, 8, 10, 12} << QList<int>{0, 2, 4, 6, 8, 10, 12}
        << QStringList{"depth"} << QVector<int>{7};
    QTest::newRow("exclude everything above 9")
        << 0 << -1 << QStringList{"http://127\\.0\\.0\\.1:PORT/trap/\\d\\d+"}
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}
        << QStringList() << QVector<int>{2};
    QTest::newRow("exclude odd pages, depth three")
        << 0 << 3 << QStringList{"http://127\\.0\\.0\\.1:PORT/trap/\\d*[13579]"}
        << QList<int>{0, 2, 4, 6} << QList<int>{0, 2, 4, 6} << QStringList{"depth"}
        << QVector<int>{4};
    QTest::newRow("each link counted once, by the first pattern that matches")
        << 0 << -1
        << QStringList{".*/trap/1\\d", "http://127\\.0\\.0\\.1:PORT/trap/\\d\\d+", "/trap/1"}
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}
        << QStringList() << QVector<int>{2, 0, 0};
    QTest::newRow("anchored: a fragment matches nothing")
        << 0 << 2 << QStringList{"/trap/1"} << QList<int>{0, 1, 2, 3, 4}
        << QList<int>{0, 1, 2, 3, 4} << QStringList{"depth"} << QVector<int>{0};
}

void tst_CrawlJob::bounds()
{
    QFETCH(int, maxPages);
    QFETCH(int, maxDepth);
    QFETCH(QStringList, excludes);
    QFETCH(QList<int>, heads);
    QFETCH(QList<int>, listed);
    QFETCH(QStringList, reported);
    QFETCH(QVector<int>, excludedCounts);
    TestServer server;
    serveTrapSite(&server, 2000);
    for (QString &pattern : excludes)
        pattern.replace("PORT", QString::number(server.port()));

    Net::HttpEngine engine;
    CrawlOptions options;
    options.maxPages = maxPages;
    options.maxDepth = maxDepth;
    options.excludes = CrawlOptions::anchoredPatterns(excludes);
    options.obeyRobots = false;
    CrawlJob job(&engine, options);
    Recorder record(&job, server);
    QVERIFY(crawl(&job, server.url("/trap/0")));

    QCOMPARE(requestedPaths(server, "HEAD").size(), heads.size());
    QCOMPARE(sorted(requestedPaths(server, "HEAD")), sorted(trapPaths(heads)));
    QCOMPARE(sorted(requestedPaths(server, "GET")), sorted(trapPaths(heads)));
    QCOMPARE(job.requestedCount(), heads.size());
    QStringList requestedEntries;
    for (const CrawlEntry &entry : job.entries()) {
        if (entry.state == CrawlEntry::State::Requested)
            requestedEntries << record.path(entry.address);
    }
    QCOMPARE(requestedEntries, trapPaths(heads));
    if (!listed.isEmpty())
        QCOMPARE(record.listed, trapPaths(listed));
    QCOMPARE(record.bounds, reported);
    QCOMPARE(job.excludedCounts(), excludedCounts);
}

// robots.txt of every kind, on a small site: what is listed, disallowed, asked for, and what
// the verdict says.
void tst_CrawlJob::robots_data()
{
    QTest::addColumn<TestServer::Reply>("robots");
    QTest::addColumn<QByteArray>("userAgent");
    QTest::addColumn<bool>("obey");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("disallowed");
    QTest::addColumn<QStringList>("heads");
    QTest::addColumn<QString>("verdict");           // the start of the words; empty: none read

    const QStringList all = robotsSitePaths();
    const auto text = robotsText;
    const auto status = robotsStatus;
    QTest::newRow("disallowed directory")
        << text("User-agent: *\nDisallow: /private/\n") << QByteArray() << true << all
        << QStringList{"/private/b", "/private/d"}
        << QStringList{"/", "/a", "/c?x=1", "/img.png"} << "rules read (200)";
    QTest::newRow("disallowed directory, after a file built to be slow to match")
        << text(::hostileRobotsTxt() + "Disallow: /private/\n") << QByteArray() << true << all
        << QStringList{"/private/b", "/private/d"}
        << QStringList{"/", "/a", "/c?x=1", "/img.png"} << "rules read (200)";
    QTest::newRow("disallowed directory, byte order mark and CR line ends")
        << text("\xEF\xBB\xBFUser-agent: *\rDisallow: /private/\r") << QByteArray() << true
        << all << QStringList{"/private/b", "/private/d"}
        << QStringList{"/", "/a", "/c?x=1", "/img.png"} << "rules read (200)";
    QTest::newRow("own group, a crawl-delay among its user-agent lines")
        << text("User-agent: mozilla\nCrawl-delay: 1\nUser-agent: otherbot\n"
                "Disallow: /private/\n\nUser-agent: *\nDisallow: /a\n")
        << QByteArray() << true << all << QStringList{"/private/b", "/private/d"}
        << QStringList{"/", "/a", "/c?x=1", "/img.png"} << "rules read (200)";
    QTest::newRow("own product token before *")
        << text("User-agent: *\nDisallow: /private/\n\nUser-agent: mozilla\nDisallow: /a\n")
        << QByteArray() << true << all << QStringList{"/a"}
        << QStringList{"/", "/private/b", "/c?x=1", "/img.png", "/private/d"}
        << "rules read (200)";
    QTest::newRow("the configured User-Agent's token")
        << text("User-agent: *\nDisallow: /\n\nUser-agent: trapbot\nDisallow: /private/\n")
        << QByteArray("TrapBot/2.0") << true << all << QStringList{"/private/b", "/private/d"}
        << QStringList{"/", "/a", "/c?x=1", "/img.png"} << "rules read (200)";
    QTest::newRow("query matched, allow wins")
        << text("User-agent: *\nDisallow: /c?x=\nDisallow: /private/\nAllow: /private/b\n")
        << QByteArray() << true << all << QStringList{"/c?x=1", "/private/d"}
        << QStringList{"/", "/a", "/private/b", "/img.png"} << "rules read (200)";
    QTest::newRow("not obeyed") << text("User-agent: *\nDisallow: /\n") << QByteArray() << false
                                << all << QStringList() << all << QString();
    QTest::newRow("404: everything allowed") << status(404) << QByteArray() << true << all
                                             << QStringList() << all
                                             << "everything allowed (404)";
    QTest::newRow("redirect: everything allowed")
        << TestServer::answer(TestServer::response(301, "text/html", "x",
                                                   {"Location: /elsewhere.txt"}, "Moved"))
        << QByteArray() << true << all << QStringList() << all << "everything allowed (301)";
    QTest::newRow("503: everything disallowed")
        << status(503) << QByteArray() << true << QStringList{"/"} << QStringList{"/"}
        << QStringList() << "everything disallowed (503)";
    QTest::newRow("500: everything disallowed")
        << status(500) << QByteArray() << true << QStringList{"/"} << QStringList{"/"}
        << QStringList() << "everything disallowed (500)";
    TestServer::Reply reset;
    reset.behaviour = TestServer::Reply::Reset;
    reset.raw = TestServer::response(200, "text/plain", "User-agent: *\nAllow: /\n");
    reset.bytes = 5;
    QTest::newRow("no answer: everything disallowed")
        << reset << QByteArray() << true << QStringList{"/"} << QStringList{"/"}
        << QStringList() << "everything disallowed (no answer: ";
}

void tst_CrawlJob::robots()
{
    QFETCH(TestServer::Reply, robots);
    QFETCH(QByteArray, userAgent);
    QFETCH(bool, obey);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, disallowed);
    QFETCH(QStringList, heads);
    QFETCH(QString, verdict);
    TestServer server;
    serveRobotsSite(&server, robots);

    Net::HttpEngine engine;
    CrawlOptions options;
    options.obeyRobots = obey;
    options.userAgent = userAgent;
    CrawlJob job(&engine, options);
    Recorder record(&job, server);
    QVERIFY(crawl(&job, server.url("/")));

    QCOMPARE(record.listed, listed);
    QCOMPARE(record.disallowed, disallowed);
    QStringList disallowedEntries;
    for (const CrawlEntry &entry : job.entries()) {
        if (entry.state == CrawlEntry::State::Disallowed)
            disallowedEntries << record.path(entry.address);
    }
    QCOMPARE(disallowedEntries, disallowed);
    QCOMPARE(sorted(requestedPaths(server, "HEAD")), sorted(heads));
    for (const QString &path : disallowed)
        QVERIFY2(!requestedPaths(server, "GET").contains(path), qPrintable(path));
    QCOMPARE(robotsRequests(server), obey ? 1 : 0);
    if (obey) {
        // Before the host's first page, with the crawl's User-Agent.
        QCOMPARE(server.requests().first().path, QByteArray("/robots.txt"));
        if (!userAgent.isEmpty())
            QCOMPARE(server.requests().first().headers.value("user-agent"), userAgent);
    }
    if (verdict.isEmpty()) {
        QCOMPARE(record.robots, QStringList());
    } else {
        QCOMPARE(record.robots.size(), 1);
        QVERIFY2(record.robots.first().startsWith(verdict), qPrintable(record.robots.first()));
    }
    // A disallowed page ends without a step of its own.
    for (const QString &path : disallowed)
        QVERIFY(record.steps.filter(QRegularExpression(" " + QRegularExpression::escape(path)
                                                       + "$")).isEmpty());
}

// A face that drives the job reads robots.txt once per scan and host: again after
// beginScan(), never twice within one.
void tst_CrawlJob::robotsOncePerScan()
{
    TestServer server;
    htmlPage(server, "/", "<a href=/a>a</a><a href=/c>c</a>");
    htmlPage(server, "/a", "");
    htmlPage(server, "/other", "");
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    200, "text/plain", "User-agent: *\nDisallow: /c\n")));
    Net::HttpEngine engine;
    CrawlJob job(&engine);
    Recorder record(&job, server);
    const auto visitAll = [&](const QString &start) {
        job.addStart(start);
        QCOMPARE(job.visit(start), CrawlJob::Visit::Requested);
        QTRY_COMPARE_WITH_TIMEOUT(job.pagesInFlight(), 0, 20000);
        for (const QString &path : QStringList{"/a", "/c"}) {
            if (!record.ended.contains(path) && !record.disallowed.contains(path))
                job.visit(server.url(path));
        }
        QTRY_COMPARE_WITH_TIMEOUT(job.pagesInFlight(), 0, 20000);
    };
    job.beginScan(CrawlOptions());
    visitAll(server.url("/"));
    QCOMPARE(robotsRequests(server), 1);
    QCOMPARE(record.disallowed, QStringList{"/c"});
    job.beginScan(CrawlOptions());
    visitAll(server.url("/other"));
    QCOMPARE(robotsRequests(server), 2);
    QCOMPARE(sorted(requestedPaths(server, "HEAD")), sorted({"/", "/a", "/other"}));
    // A start entry listed before keeps its first listing.
    job.addStart(server.url("/a"));
    QCOMPARE(job.entry(server.url("/a")).foundOn, server.url("/"));
    QCOMPARE(job.entry(server.url("/a")).depth, 1);
    QCOMPARE(job.entry(server.url("/other")).foundOn, QString());
    QVERIFY(job.entry(server.url("/never")).address.isNull());
}

// What is no HTML page gets no GET, or no links from its GET: each a problem of its own.
void tst_CrawlJob::notHtml_data()
{
    QTest::addColumn<TestServer::Reply>("head");
    QTest::addColumn<TestServer::Reply>("get");     // raw empty: not asked for
    QTest::addColumn<QStringList>("steps");

    const TestServer::Reply none;
    const TestServer::Reply html = TestServer::answer(TestServer::headResponse("text/html"));
    const QStringList skipped{"Headed /", "Skipped /"};
    const QStringList done{"Headed /", "Started /", "Done /"};
    QTest::newRow("upper-case TEXT/HTML")
        << TestServer::answer(TestServer::headResponse("TEXT/HTML")) << none << skipped;
    QTest::newRow("image") << TestServer::answer(TestServer::headResponse("image/png")) << none
                           << skipped;
    QTest::newRow("no content type") << TestServer::answer(TestServer::headResponse(QByteArray()))
                                     << none << skipped;
    TestServer::Reply reset;
    reset.behaviour = TestServer::Reply::Reset;
    reset.raw = TestServer::headResponse("text/html");
    reset.bytes = 10;
    QTest::newRow("reset mid-headers") << reset << none << skipped;
    QTest::newRow("GET redirects")
        << html
        << TestServer::answer(TestServer::response(301, "text/html", "<a href=/a>a</a>",
                                                   {"Location: /a"}, "Moved"))
        << done;
    QTest::newRow("GET not found") << html << TestServer::answer(htmlAnswer("<a href=/a>a</a>", 404))
                                   << done;
    TestServer::Reply cut;
    cut.behaviour = TestServer::Reply::Drop;
    cut.raw = htmlAnswer("<a href=/a>a</a>" + QByteArray(4000, ' '));
    cut.bytes = 200;
    QTest::newRow("GET closed mid-body") << html << cut << done;
}

void tst_CrawlJob::notHtml()
{
    QFETCH(TestServer::Reply, head);
    QFETCH(TestServer::Reply, get);
    QFETCH(QStringList, steps);
    TestServer server;
    server.route("HEAD", "/", head);
    if (!get.raw.isEmpty())
        server.route("GET", "/", get);
    htmlPage(server, "/a", "");

    Net::HttpEngine engine;
    CrawlOptions options;
    options.obeyRobots = false;
    CrawlJob job(&engine, options);
    Recorder record(&job, server);
    QVERIFY(crawl(&job, server.url("/")));
    QCOMPARE(record.listed, QStringList{"/"});
    QCOMPARE(record.steps, steps);
    QCOMPARE(record.html, get.raw.isEmpty() ? QStringList() : QStringList{"/"});
    QCOMPARE(requestedPaths(server, "GET").size(), get.raw.isEmpty() ? 0 : 1);
}

void tst_CrawlJob::redirectChains_data()
{
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("foundOn");
    QTest::addColumn<QList<int>>("depths");
    QTest::addColumn<QStringList>("heads");         // sorted
    QTest::addColumn<QStringList>("gets");          // sorted

    QTest::newRow("not followed")
        << false << QStringList({"/", "/old", "/away", "/loop"})
        << QStringList({"-", "/", "/", "/"}) << QList<int>({0, 1, 1, 1})
        << QStringList({"/", "/away", "/loop", "/old"}) << QStringList({"/"});
    // /old's chain ends at /new, listed as found on the page that linked /old, at its depth; a
    // chain that leaves the site or loops lists nothing. The hops are HEADs of their own.
    QTest::newRow("followed")
        << true << QStringList({"/", "/old", "/away", "/loop", "/new", "/deep"})
        << QStringList({"-", "/", "/", "/", "/", "/new"}) << QList<int>({0, 1, 1, 1, 1, 2})
        << QStringList({"/", "/away", "/deep", "/loop", "/loop2", "/new", "/new", "/old",
                        "/older"})
        << QStringList({"/", "/deep", "/new"});
}

void tst_CrawlJob::redirectChains()
{
    QFETCH(bool, follow);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, foundOn);
    QFETCH(QList<int>, depths);
    QFETCH(QStringList, heads);
    QFETCH(QStringList, gets);

    TestServer server;
    htmlPage(server, "/", "<a href=/old>old</a><a href=/away>away</a><a href=/loop>loop</a>");
    server.route("/old", redirectAnswer(301, "/older"));
    server.route("/older", redirectAnswer(302, server.url("/new#top").toUtf8()));
    htmlPage(server, "/new", "<a href=/deep>deep</a>");
    htmlPage(server, "/deep", "");
    // Another host to the site rule, though the same server: never asked.
    server.route("/away", redirectAnswer(301, "http://localhost:" + QByteArray::number(server.port())
                                         + "/elsewhere"));
    server.route("/loop", redirectAnswer(302, "/loop2"));
    server.route("/loop2", redirectAnswer(302, "/loop"));

    Net::HttpEngine engine;
    CrawlOptions options;
    options.followRedirects = follow;
    CrawlJob job(&engine, options);
    Recorder record(&job, server);
    QVERIFY(crawl(&job, server.url("/")));
    QCOMPARE(record.listed, listed);
    QCOMPARE(record.foundOn, foundOn);
    QCOMPARE(record.depths, depths);
    QCOMPARE(sorted(requestedPaths(server, "HEAD")), heads);
    QCOMPARE(sorted(requestedPaths(server, "GET")), gets);
    for (const TestServer::Request &request : server.requests())
        QVERIFY2(!request.headers.value("host").startsWith("localhost"), request.path);
    // Hops are no entries: Max pages counts the entries requested.
    QCOMPARE(job.requestedCount(), listed.size());
}

void tst_CrawlJob::headRefused_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("followed");
    QTest::newRow("405 Method Not Allowed") << 405 << true;
    QTest::newRow("501 Not Implemented") << 501 << true;
    QTest::newRow("403 Forbidden: not followed") << 403 << false;
}

// A server that refuses HEAD still gets crawled: its pages' GETs follow as if the HEAD had
// said text/html, whatever type the refusal has. The pages whose HEAD is answered keep their
// one HEAD and one GET; another refusal (403) is an answer as before.
void tst_CrawlJob::headRefused()
{
    QFETCH(int, status);
    QFETCH(bool, followed);
    TestServer server;
    const TestServer::Reply refused = TestServer::answer(
        TestServer::response(status, "text/plain", "no HEAD here", {}, "Refused"));
    server.route("HEAD", "/", refused);
    server.route("GET", "/", TestServer::answer(htmlAnswer("<a href=/a>a</a><a href=/b>b</a>")));
    server.route("HEAD", "/a", refused);
    server.route("GET", "/a", TestServer::answer(htmlAnswer("<a href=/c>c</a>")));
    htmlPage(server, "/b", "");
    htmlPage(server, "/c", "");

    Net::HttpEngine engine;
    CrawlOptions options;
    options.obeyRobots = false;
    options.places = 1;
    CrawlJob job(&engine, options);
    Recorder record(&job, server);
    QStringList refusals;
    connect(&job, &CrawlJob::headRefused, this, [&](const QString &address, int code) {
        refusals << QStringLiteral("%1 %2").arg(record.path(address)).arg(code);
    });
    QVERIFY(crawl(&job, server.url("/")));
    if (!followed) {
        QCOMPARE(record.listed, QStringList{"/"});
        QCOMPARE(record.steps, (QStringList{"Headed /", "Skipped /"}));
        QCOMPARE(refusals, QStringList());
        QCOMPARE(requestedPaths(server, "GET"), QStringList());
        return;
    }
    QCOMPARE(record.listed, (QStringList{"/", "/a", "/b", "/c"}));
    QCOMPARE(refusals, (QStringList{QStringLiteral("/ %1").arg(status),
                                    QStringLiteral("/a %1").arg(status)}));
    QCOMPARE(record.html, (QStringList{"/", "/a", "/b", "/c"}));
    QCOMPARE(requestedPaths(server, "HEAD"), (QStringList{"/", "/a", "/b", "/c"}));
    QCOMPARE(requestedPaths(server, "GET"), (QStringList{"/", "/a", "/b", "/c"}));
}

// The Crawl-delay of the robots.txt obeyed is the host's gap: every request to it after the
// file was read starts at least that long after the one before (only the lower bound is
// asserted). The crawl's end lifts it.
void tst_CrawlJob::crawlDelayKept()
{
    TestServer server;
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    200, "text/plain", "User-agent: *\nCrawl-delay: 0.3\n")));
    htmlPage(server, "/", "<a href=/a>a</a><a href=/b>b</a>");
    htmlPage(server, "/a", "");
    htmlPage(server, "/b", "");
    Net::HttpEngine engine;
    CrawlOptions options;
    options.places = 2;
    CrawlJob job(&engine, options);
    QList<QVariantList> kept;
    connect(&job, &CrawlJob::crawlDelayKept, this,
            [&](const QString &origin, double asked, int keptMs) {
                kept << QVariantList{origin, asked, keptMs};
            });
    QVERIFY(crawl(&job, server.url("/")));
    QCOMPARE(kept, (QList<QVariantList>{{server.baseUrl(), 0.3, 300}}));
    QList<TestServer::Request> pages = server.requests();
    QCOMPARE(pages.takeFirst().path, QByteArray("/robots.txt"));
    QCOMPARE(pages.size(), 6);                      // HEAD and GET of three pages
    for (int i = 1; i < pages.size(); ++i) {
        const qint64 gap = pages.at(i).receivedMs - pages.at(i - 1).receivedMs;
        // The server notes a request when its thread reads it, a few ms late under load: a
        // lower bound below the delay still tells a kept delay from none (about 1 ms).
        QVERIFY2(gap >= 240, qPrintable(QString::number(gap)));
    }

    // Over: the next request to the host goes out at once.
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    QObject context;
    engine.send({server.url("/b")}, &context, [&](const Net::Response &) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
    QVERIFY2(clock.elapsed() < 250, qPrintable(QString::number(clock.elapsed())));
}

// A Crawl-delay over 30 s is kept at 30 s; Stop lifts it.
void tst_CrawlJob::crawlDelayCapped()
{
    TestServer server;
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    200, "text/plain", "User-agent: *\nCrawl-delay: 120\n")));
    htmlPage(server, "/", "");
    Net::HttpEngine engine;
    CrawlJob job(&engine, {});
    QSignalSpy kept(&job, &CrawlJob::crawlDelayKept);
    QSignalSpy finished(&job, &CrawlJob::finished);
    job.start(server.url("/"));
    QVERIFY(kept.wait(10000));
    QCOMPARE(kept.first().at(1).toDouble(), 120.0);
    QCOMPARE(kept.first().at(2).toInt(), CrawlJob::kMaxCrawlDelayMs);
    // The HEAD went out; its GET now waits 30 s for the host.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 2, 10000);
    job.stop();
    QVERIFY(finished.wait(5000));
    bool answered = false;
    QObject context;
    QElapsedTimer clock;
    clock.start();
    engine.send({server.url("/")}, &context, [&](const Net::Response &) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

// With retries, a robots.txt that first answers 503 is asked for again: its rules decide, not
// the 503's "everything disallowed". A refused HEAD is retried too.
void tst_CrawlJob::robotsRetried()
{
    TestServer server;
    auto robotsBusy = std::make_shared<std::atomic<bool>>(true);
    auto headBusy = std::make_shared<std::atomic<bool>>(true);
    server.setFallback([robotsBusy, headBusy](const TestServer::Request &request) {
        const TestServer::Reply busy = TestServer::answer(
            TestServer::response(503, "text/plain", "busy", {"Retry-After: 0"}, "Busy"));
        if (request.path == "/robots.txt")
            return robotsBusy->exchange(false)
                       ? busy
                       : TestServer::answer(TestServer::response(200, "text/plain",
                                                                 "User-agent: *\nDisallow: /x\n"));
        if (request.method == "HEAD" && headBusy->exchange(false))
            return busy;
        if (request.method == "HEAD")
            return TestServer::answer(TestServer::headResponse("text/html"));
        return TestServer::answer(htmlAnswer("<a href=/x>x</a>"));
    });
    Net::HttpEngine engine;
    Net::Politeness politeness;
    politeness.retries = 2;
    engine.setPoliteness(politeness);
    CrawlJob job(&engine, {});
    Recorder record(&job, server);
    QVERIFY(crawl(&job, server.url("/")));
    QCOMPARE(record.robots, QStringList{"rules read (200)"});
    QCOMPARE(record.listed, (QStringList{"/", "/x"}));
    QCOMPARE(record.disallowed, QStringList{"/x"});
    QCOMPARE(robotsRequests(server), 2);
    QCOMPARE(requestedPaths(server, "HEAD"), (QStringList{"/", "/"}));
    QCOMPARE(requestedPaths(server, "GET"), QStringList{"/"});
}

// A page's way, as a face logs it: HEAD, GET, then its links listed before it ends.
void tst_CrawlJob::pageSteps()
{
    TestServer server;
    htmlPage(server, "/", "<a href=/a>a</a><a href=/a>again</a><a href=/>self</a>");
    server.route("HEAD", "/a", TestServer::answer(TestServer::headResponse("image/png")));
    Net::HttpEngine engine;
    CrawlOptions options;
    options.obeyRobots = false;
    options.places = 1;
    CrawlJob job(&engine, options);
    QStringList events;
    connect(&job, &CrawlJob::entryListed, this, [&](const CrawlEntry &entry) {
        events << "listed " + entry.address.mid(server.baseUrl().size());
    });
    connect(&job, &CrawlJob::pageStep, this, [&](const QString &address, CrawlJob::Step step) {
        events << QString::fromLatin1(QMetaEnum::fromType<CrawlJob::Step>().valueToKey(int(step)))
                      + " " + address.mid(server.baseUrl().size());
    });
    connect(&job, &CrawlJob::pageEnded, this, [&](const QString &address) {
        events << "ended " + address.mid(server.baseUrl().size());
    });
    QVERIFY(crawl(&job, server.url("/")));
    QCOMPARE(events, (QStringList{"listed /", "Headed /", "Started /", "listed /a", "Done /",
                                  "ended /", "Headed /a", "Skipped /a", "ended /a"}));
}

// A face that keeps its own queue: visit() says at once whether the entry is a page of the
// job now; robots.txt's verdict and Max pages follow from the page pool.
void tst_CrawlJob::visitReports()
{
    TestServer server;
    htmlPage(server, "/", "");
    htmlPage(server, "/b", "");
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    200, "text/plain", "User-agent: *\nDisallow: /no\n")));
    Net::HttpEngine engine;
    CrawlOptions options;
    options.maxPages = 2;
    CrawlJob job(&engine);
    Recorder record(&job, server);
    job.beginScan(options);
    job.addStart(server.url("/"));
    // The verdict is not in: the page waits for it, holding its place.
    QCOMPARE(job.visit(server.url("/")), CrawlJob::Visit::Requested);
    QCOMPARE(job.pagesInFlight(), 1);
    QCOMPARE(job.requestedCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(job.pagesInFlight(), 0, 20000);
    QCOMPARE(job.requestedCount(), 1);
    // The rules are in; the verdict is not: the page holds its place until it comes.
    QCOMPARE(job.visit(server.url("/no")), CrawlJob::Visit::Requested);
    QCOMPARE(job.pagesInFlight(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(job.pagesInFlight(), 0, 20000);
    QCOMPARE(record.disallowed, QStringList{"/no"});
    QCOMPARE(record.ended.last(), QStringLiteral("/no"));
    QCOMPARE(job.requestedCount(), 1);
    // Max pages is applied with the verdicts, in visit order: /b is the second page, /c meets
    // the bound and ends without a request, and the visits after it are refused at once.
    QCOMPARE(job.visit(server.url("/b")), CrawlJob::Visit::Requested);
    QCOMPARE(job.visit(server.url("/c")), CrawlJob::Visit::Requested);
    QTRY_COMPARE_WITH_TIMEOUT(record.bounds, QStringList{"pages"}, 20000);
    QCOMPARE(job.visit(server.url("/d")), CrawlJob::Visit::BoundReached);
    QCOMPARE(job.visit(server.url("/no")), CrawlJob::Visit::BoundReached);
    QCOMPARE(record.bounds, QStringList{"pages"});
    QTRY_COMPARE_WITH_TIMEOUT(job.pagesInFlight(), 0, 20000);
    QCOMPARE(job.requestedCount(), 2);
    QCOMPARE(sorted(requestedPaths(server, "HEAD")), sorted({"/", "/b"}));
    QVERIFY(record.ended.contains("/c"));
    QVERIFY(!record.steps.filter(QRegularExpression(" /c$")).size());
    QCOMPARE(record.disallowed, QStringList{"/no"});
    // A new scan counts afresh.
    job.beginScan(options);
    QCOMPARE(job.requestedCount(), 0);
}

// A robots.txt built to be slow to match, against long paths: the crawl finishes, with each
// verdict right.
void tst_CrawlJob::hostileRobotsTxt()
{
    TestServer server;
    server.route("/robots.txt", robotsText(::hostileRobotsTxt()));
    QByteArray links;
    QStringList allowed{"/"};
    QStringList disallowed;
    for (int i = 0; i < 24; ++i) {
        const bool no = i % 3 == 0;
        const QByteArray path = hostileRobotsPath(10000 + i, no);
        links += "<a href=\"" + path + "\">x</a>";
        (no ? disallowed : allowed) << QString::fromLatin1(path);
    }
    htmlPage(server, "/", links);
    Net::HttpEngine engine;
    CrawlJob job(&engine);
    Recorder record(&job, server);
    QVERIFY(crawl(&job, server.url("/")));
    QCOMPARE(record.robots, QStringList{"rules read (200)"});
    QCOMPARE(record.disallowed, disallowed);
    QCOMPARE(sorted(requestedPaths(server, "HEAD")), sorted(allowed));
    QCOMPARE(record.ended.size(), allowed.size() + disallowed.size());
}

// The verdicts are made on the page pool, never on the job's thread: with every thread of the
// pool held, visit() returns at once, the event loop goes on turning (a timer fires) and the
// verdicts wait; once the pool is free they come, in visit order.
void tst_CrawlJob::verdictsLeaveTheLoopFree()
{
    TestServer server;
    server.route("/robots.txt", robotsText(::hostileRobotsTxt()));
    htmlPage(server, "/", "");
    Net::HttpEngine engine;
    CrawlJob job(&engine);
    Recorder record(&job, server);
    job.beginScan({});
    job.addStart(server.url("/"));
    QCOMPARE(job.visit(server.url("/")), CrawlJob::Visit::Requested);
    QTRY_COMPARE_WITH_TIMEOUT(job.pagesInFlight(), 0, 20000);
    QCOMPARE(record.robots, QStringList{"rules read (200)"});

    const int threads = pagePool().maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    for (int i = 0; i < threads; ++i) {
        QtConcurrent::run(&pagePool(), [&started, &release] {
            started.release();
            release.acquire();
        });
    }
    started.acquire(threads);
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << QString::fromLatin1(hostileRobotsPath(10000 + i, true));
        QCOMPARE(job.visit(server.url(paths.last())), CrawlJob::Visit::Requested);
    }
    QTimer timer;
    timer.setSingleShot(true);
    QSignalSpy fired(&timer, &QTimer::timeout);
    timer.start(1);
    QVERIFY(fired.wait());
    QCOMPARE(job.pagesInFlight(), 3);
    QCOMPARE(record.disallowed, QStringList());
    release.release(threads);
    QTRY_COMPARE_WITH_TIMEOUT(job.pagesInFlight(), 0, 60000);
    QCOMPARE(record.disallowed, paths);
    QCOMPARE(requestedPaths(server, "HEAD"), QStringList{"/"});
}

// A path whose matching would cost more than a decision may is disallowed, and said so just
// before; the host's other pages go on.
void tst_CrawlJob::costlyVerdictDisallows()
{
    TestServer server;
    server.route("/robots.txt", robotsText(manyRulesRobotsTxt()));
    const QString costly = QString::fromLatin1(manyRulesPath());
    htmlPage(server, "/", "<a href=\"" + manyRulesPath() + "\">x</a><a href=/0a1a2>y</a>");
    Net::HttpEngine engine;
    CrawlJob job(&engine);
    Recorder record(&job, server);
    QStringList events;
    connect(&job, &CrawlJob::disallowedForCost, this, [&](const QString &address) {
        events << "costly " + record.path(address);
    });
    connect(&job, &CrawlJob::disallowed, this, [&](const QString &address) {
        events << "disallowed " + record.path(address);
    });
    QVERIFY(crawl(&job, server.url("/")));
    QCOMPARE(events, (QStringList{"costly " + costly, "disallowed " + costly}));
    QCOMPARE(sorted(requestedPaths(server, "HEAD")), sorted({"/", "/0a1a2"}));
    QCOMPARE(job.entry(server.url(costly)).state, CrawlEntry::State::Disallowed);
}

// stop() cancels what is in flight: the crawl finishes at once, lists nothing more, and the
// server's requests go away.
void tst_CrawlJob::stopEndsCrawl()
{
    TestServer server;
    htmlPage(server, "/", "<a href=/slow1>1</a><a href=/slow2>2</a><a href=/slow3>3</a>");
    TestServer::Reply hang;
    hang.behaviour = TestServer::Reply::NeverAnswer;
    for (const char *path : {"/slow1", "/slow2", "/slow3"})
        server.route("HEAD", path, hang);
    Net::HttpEngine engine;
    CrawlOptions options;
    options.obeyRobots = false;
    CrawlJob job(&engine, options);
    Recorder record(&job, server);
    QSignalSpy finished(&job, &CrawlJob::finished);
    job.start(server.url("/"));
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 2, 20000);
    QElapsedTimer clock;
    clock.start();
    job.stop();
    QVERIFY(finished.wait(10000) || finished.size() == 1);
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(job.pagesInFlight(), 0);
    QCOMPARE(record.listed, (QStringList{"/", "/slow1", "/slow2", "/slow3"}));
    QCOMPARE(record.steps.filter("Skipped").size(), 2);
    QCOMPARE(sorted(requestedPaths(server, "HEAD")), sorted({"/", "/slow1", "/slow2"}));
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 10000);
}

// Requests whose Host header names the second host name: links leaving the site.
int offSiteRequests(const TestServer &server)
{
    int count = 0;
    const QList<TestServer::Request> requests = server.requests();
    for (const TestServer::Request &request : requests)
        count += request.headers.value("host").startsWith("localhost");
    return count;
}

// With every listing option off, the links cases' site is crawled as any site is: its pages
// listed and requested, nothing else; the inventory still holds every link of every kind.
void tst_CrawlJob::inventoryOptionsOff()
{
    TestServer server;
    serveLinksSite(&server);
    Net::HttpEngine engine;
    CrawlJob job(&engine, CrawlOptions());
    Recorder record(&job, server);
    QVERIFY(crawl(&job, server.url("/")));

    QCOMPARE(record.listed, (QStringList{"/", "/a", "/b", "/c"}));
    QCOMPARE(requestedPaths(server, "HEAD"), record.listed);
    QCOMPARE(requestedPaths(server, "GET"), record.listed);
    QCOMPARE(robotsRequests(server), 1);
    QCOMPARE(offSiteRequests(server), 0);

    const QSharedPointer<const LinkInventory> inventory = job.inventory();
    const QString away = QStringLiteral("http://localhost:%1/away").arg(server.port());
    const QVector<LinkInventory::Link> out = inventory->outlinks(server.url("/"));
    QStringList targets;
    QList<int> kinds;
    for (const LinkInventory::Link &link : out) {
        QCOMPARE(link.source, server.url("/"));
        targets << record.path(link.target);
        kinds << int(link.kind);
    }
    QCOMPARE(targets, (QStringList{"/style.css", "/app.js", "/logo.png", "/a", "/b", "/b", "/b",
                                   away, "/", "/a", "/", "/"}));
    const int a = int(LinkKind::Anchor);
    QCOMPARE(kinds, (QList<int>{int(LinkKind::Stylesheet), int(LinkKind::Script),
                                int(LinkKind::Image), a, a, a, a, a, a, a, a, a}));
    QCOMPARE(out.at(2).text, QStringLiteral("Logo"));
    QCOMPARE(out.at(3).text, QStringLiteral("A page"));
    QVERIFY(out.at(3).fragment.isNull());
    QCOMPARE(out.at(4).fragment, QStringLiteral("part"));
    QCOMPARE(out.at(4).text, QStringLiteral("B part"));
    QCOMPARE(out.at(6).fragment, QStringLiteral("caf%C3%A9"));
    QCOMPARE(out.at(7).nofollow, true);
    QCOMPARE(out.at(3).nofollow, false);
    QCOMPARE(out.at(8).fragment, QStringLiteral("!/route"));
    QCOMPARE(out.at(8).sameDocument, true);
    QCOMPARE(out.at(9).sameDocument, false);

    QCOMPARE(inventory->inlinkCount(server.url("/b")), 4);
    QCOMPARE(inventory->linkedFrom(server.url("/b")), (QStringList{server.url("/"), server.url("/a")}));
    QCOMPARE(inventory->linkedFrom(server.url("/")), (QStringList{server.url("/"), server.url("/b")}));
    QCOMPARE(inventory->inlinks(away).size(), 1);
    QCOMPARE(inventory->inlinks(away).at(0).source, server.url("/"));
    QCOMPARE(inventory->outlinks(server.url("/c")).size(), 0);
    QVERIFY(inventory->hasPage(server.url("/c")));
    // /b's <a name> has no href: a link to the site root, as the crawl reads an a element.
    QCOMPARE(inventory->outlinks(server.url("/b")).size(), 2);
    QCOMPARE(inventory->edgeCount(), 12 + 3 + 2);
    QVERIFY(inventory->bytesUsed() > 0);
    // Fragment names are kept only when asked for.
    QVERIFY(!inventory->hasAnchors(server.url("/b")));
    QCOMPARE(inventory->missingFragments(server.url("/")).size(), 0);
    QVERIFY(!job.hasAnswer(server.url("/")));
}

// What the listing options add: links leaving the site listed and never requested (no
// robots.txt for their host), resources on the site listed and HEAD'ed, never fetched.
void tst_CrawlJob::listing_data()
{
    QTest::addColumn<bool>("external");
    QTest::addColumn<bool>("resources");
    QTest::addColumn<QStringList>("listed");        // "AWAY": the second host's base
    QTest::addColumn<QStringList>("heads");

    const QStringList pages{"/", "/a", "/b", "/c"};
    QTest::newRow("links leaving the site")
        << true << false << QStringList{"/", "/a", "/b", "AWAY/away", "/c"} << pages;
    QTest::newRow("resources")
        << false << true << QStringList{"/", "/style.css", "/app.js", "/logo.png", "/a", "/b", "/c"}
        << QStringList{"/", "/style.css", "/app.js", "/logo.png", "/a", "/b", "/c"};
    QTest::newRow("both")
        << true << true
        << QStringList{"/", "/style.css", "/app.js", "/logo.png", "/a", "/b", "AWAY/away", "/c",
                       "AWAY/pic.png"}
        << QStringList{"/", "/style.css", "/app.js", "/logo.png", "/a", "/b", "/c"};
}

void tst_CrawlJob::listing()
{
    QFETCH(bool, external);
    QFETCH(bool, resources);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, heads);
    TestServer server;
    serveLinksSite(&server);
    const QString away = QStringLiteral("http://localhost:%1").arg(server.port());
    listed.replaceInStrings("AWAY", away);

    Net::HttpEngine engine;
    CrawlOptions options;
    options.listExternal = external;
    options.listResources = resources;
    options.places = 1;
    CrawlJob job(&engine, options);
    Recorder record(&job, server);
    QVERIFY(crawl(&job, server.url("/")));

    QCOMPARE(record.listed, listed);
    QCOMPARE(requestedPaths(server, "HEAD"), heads);
    QCOMPARE(requestedPaths(server, "GET"), (QStringList{"/", "/a", "/b", "/c"}));
    QCOMPARE(robotsRequests(server), 1);
    QCOMPARE(offSiteRequests(server), 0);
    QCOMPARE(job.requestedCount(), heads.size());
    for (const CrawlEntry &entry : job.entries()) {
        const bool offSite = entry.address.startsWith(away);
        QCOMPARE(entry.offSite, offSite);
        QCOMPARE(entry.state,
                 offSite ? CrawlEntry::State::Listed : CrawlEntry::State::Requested);
        QCOMPARE(entry.isResource(), record.path(entry.address).contains('.'));
    }
    QCOMPARE(job.entry(away + "/away").foundOn, external ? server.url("/") : QString());
}

// With checkFragments, each page read as HTML keeps its fragment names: a link's fragment is
// looked for in the page it names, percent-decoded; "#!...", "#top" and the like never count.
void tst_CrawlJob::missingFragments()
{
    TestServer server;
    serveLinksSite(&server);
    Net::HttpEngine engine;
    CrawlOptions options;
    options.checkFragments = true;
    CrawlJob job(&engine, options);
    QVERIFY(crawl(&job, server.url("/")));
    const QSharedPointer<const LinkInventory> inventory = job.inventory();
    QVERIFY(inventory->hasAnchors(server.url("/b")));
    QCOMPARE(inventory->missingFragments(server.url("/")),
             (QVector<LinkInventory::MissingFragment>{{server.url("/b"), "missing"},
                                                      {server.url("/"), "nowhere"}}));
    QCOMPARE(inventory->missingFragments(server.url("/a")).size(), 0);
    QCOMPARE(requestedPaths(server, "GET"), (QStringList{"/", "/a", "/b", "/c"}));
}

// With keepAnswers, the crawl's GET of a page gives the row a check of it gives: the same
// cells (the time apart), the same fields; entries it did not GET have none.
void tst_CrawlJob::answersAsACheckGives()
{
    TestServer server;
    serveLinksSite(&server);
    htmlPage(server, "/c", "<title>C</title><h1>c</h1><meta name=description content=d>");
    server.route("GET", "/b",
                 TestServer::answer(TestServer::response(404, "text/html", "<title>x</title>",
                                                         {}, "Not Found")));
    Net::HttpEngine engine;
    CrawlOptions options;
    options.keepAnswers = true;
    options.listResources = true;
    CrawlJob job(&engine, options);
    QVERIFY(crawl(&job, server.url("/")));
    QVERIFY(!job.hasAnswer(server.url("/logo.png")));

    CheckJob check(&engine, CheckJob::Options());
    QList<CheckedRow> checked;
    connect(&check, &CheckJob::rowChecked, [&checked](const CheckedRow &row) { checked << row; });
    QSignalSpy finished(&check, &CheckJob::finished);
    const QStringList pages{"/", "/a", "/b", "/c"};
    for (int i = 0; i < pages.size(); ++i)
        check.check({quint64(i), server.url(pages.at(i)), {}});
    QVERIFY(finished.wait(20000));
    QCOMPARE(checked.size(), pages.size());
    for (const CheckedRow &row : qAsConst(checked)) {
        QVERIFY2(job.hasAnswer(row.address), qPrintable(row.address));
        const CheckedRow answer = job.answer(row.address);
        for (int column = 0; column < ResultsTable::ColumnCount; ++column) {
            if (column == ResultsTable::TimeColumn)
                continue;
            QCOMPARE(answer.cells.text(column), row.cells.text(column));
            QCOMPARE(answer.cells.has(column), row.cells.has(column));
        }
        QCOMPARE(answer.page, row.page);
        QCOMPARE(answer.complete, row.complete);
        QCOMPARE(answer.html, row.html);
        QCOMPARE(answer.metadata.titles, row.metadata.titles);
    }
    QCOMPARE(job.answer(server.url("/c")).cells.text(ResultsTable::TitleColumn), QStringLiteral("C"));
    QCOMPARE(job.answer(server.url("/b")).cells.text(ResultsTable::CodeColumn), QStringLiteral("404"));
}

// With compareSitemap, the pages the sitemap lists and no page links to are listed once the
// linked pages are crawled, and crawled as any; every entry says whether the sitemap has it.
// The sitemap is the one robots.txt names, else /sitemap.xml.
void tst_CrawlJob::sitemapCompare_data()
{
    QTest::addColumn<bool>("robotsNamesIt");
    QTest::addColumn<int>("order");
    QTest::newRow("named in robots.txt") << true << int(CrawlOrder::PageOrder);
    QTest::newRow("the default address") << false << int(CrawlOrder::PageOrder);
    QTest::newRow("as answered") << true << int(CrawlOrder::AsAnswered);
}

void tst_CrawlJob::sitemapCompare()
{
    QFETCH(bool, robotsNamesIt);
    QFETCH(int, order);
    TestServer server;
    serveLinksSite(&server);
    if (!robotsNamesIt)
        server.route("/robots.txt", robotsText("User-agent: *\nAllow: /\n"));
    Net::HttpEngine engine;
    CrawlOptions options;
    options.compareSitemap = true;
    options.order = CrawlOrder(order);
    CrawlJob job(&engine, options);
    Recorder record(&job, server);
    QVERIFY(crawl(&job, server.url("/")));

    QCOMPARE(record.listed, (QStringList{"/", "/a", "/b", "/c", "/orphan"}));
    QCOMPARE(record.foundOn.last(), QStringLiteral("-"));
    QCOMPARE(requestedPaths(server, "HEAD"), record.listed);
    QCOMPARE(requestedPaths(server, "GET").filter("/sitemap.xml").size(), 1);
    QStringList inSitemap;
    QStringList fromSitemap;
    for (const CrawlEntry &entry : job.entries()) {
        if (entry.inSitemap)
            inSitemap << record.path(entry.address);
        if (entry.fromSitemap)
            fromSitemap << record.path(entry.address);
    }
    QCOMPARE(inSitemap, (QStringList{"/", "/a", "/b", "/orphan"}));
    QCOMPARE(fromSitemap, QStringList{"/orphan"});
    QVERIFY(job.sitemapCompared());
    QCOMPARE(job.inventory()->linkedFrom(server.url("/a")).last(), server.url("/orphan"));
}

// A face that keeps the list itself (the Site Grabber's way): an off-site entry is refused by
// visit() without a request, the sitemap is loaded on request and its orphans handed back by
// listOrphans(), which lists them without entryListed().
void tst_CrawlJob::faceDrivenLinks()
{
    TestServer server;
    serveLinksSite(&server);
    Net::HttpEngine engine;
    CrawlOptions options;
    options.order = CrawlOrder::AsAnswered;
    options.listExternal = true;
    CrawlJob job(&engine);
    QStringList queue;
    connect(&job, &CrawlJob::entryListed,
            [&queue](const CrawlEntry &entry) { queue << entry.address; });
    QSignalSpy loaded(&job, &CrawlJob::sitemapLoaded);
    job.beginScan(options);
    job.addStart(server.url("/"));
    job.loadSitemap(server.url("/"));
    QCOMPARE(job.listOrphans().size(), 0);          // not loaded yet: nothing, and no harm
    queue << server.url("/");
    QStringList refused;
    QSignalSpy ended(&job, &CrawlJob::pageEnded);
    for (int next = 0; next < queue.size() || job.pagesInFlight() > 0;) {
        if (next < queue.size()) {
            const QString address = queue.at(next++);
            if (job.visit(address) == CrawlJob::Visit::OffSite)
                refused << address;
        } else {
            QVERIFY(ended.wait(20000));     // signals come only from this thread's loop
        }
        QVERIFY(next <= 20);
    }
    QCOMPARE(refused, QStringList{QStringLiteral("http://localhost:%1/away").arg(server.port())});
    QCOMPARE(offSiteRequests(server), 0);
    // Refused, it does not count toward Max pages.
    QCOMPARE(job.requestedCount(), 4);
    QVERIFY(loaded.size() == 1 || loaded.wait(20000));
    const int listedBefore = queue.size();
    const QVector<CrawlEntry> orphans = job.listOrphans();
    QCOMPARE(orphans.size(), 1);
    QCOMPARE(orphans.at(0).address, server.url("/orphan"));
    QVERIFY(orphans.at(0).fromSitemap);
    QCOMPARE(queue.size(), listedBefore);
    QCOMPARE(job.entry(server.url("/orphan")).fromSitemap, true);
    QCOMPARE(job.entry(server.url("/c")).inSitemap, false);
    QCOMPARE(job.entry(server.url("/b")).inSitemap, true);
    QCOMPARE(job.listOrphans().size(), 0);          // once
    QCOMPARE(job.visit(server.url("/orphan")), CrawlJob::Visit::Requested);
    QTRY_COMPARE_WITH_TIMEOUT(job.pagesInFlight(), 0, 20000);
    QCOMPARE(job.inventory()->linkedFrom(server.url("/a")).last(), server.url("/orphan"));
}

// The header and the cookie go with every request to the start page's host (robots.txt, HEAD
// and GET), never to another host: a link to one is no page of the site, and an entry on one
// that a face hands out is requested without them.
void tst_CrawlJob::credentialsToStartHostOnly()
{
    const StagingCredentials staging;
    QVERIFY(staging.isValid());
    TestServer server;
    const QString offSite = QStringLiteral("http://localhost:%1/off").arg(server.port());
    htmlPage(server, "/", "<a href=/a>a</a><a href=\"" + offSite.toUtf8() + "\">off</a>");
    htmlPage(server, "/a", "<a href=/>home</a>");
    htmlPage(server, "/off", "");
    server.route("/robots.txt", robotsStatus(404));
    Net::HttpEngine engine;
    CrawlOptions options;
    options.access = staging.access();
    CrawlJob job(&engine, options);
    Recorder record(&job, server);
    QVERIFY(crawl(&job, server.url("/")));
    QCOMPARE(record.listed, (QStringList{"/", "/a"}));
    const QList<TestServer::Request> site = server.requestsTo("127.0.0.1");
    QCOMPARE(site.size(), 5);           // robots.txt, then HEAD and GET of each page
    QCOMPARE(StagingCredentials::wrong(site, true), QStringList());
    QCOMPARE(server.requestsTo("localhost").size(), 0);

    CrawlJob face(&engine);
    face.beginScan(options);
    face.addStart(server.url("/"));
    QCOMPARE(face.visit(offSite), CrawlJob::Visit::Requested);
    QTRY_COMPARE_WITH_TIMEOUT(face.pagesInFlight(), 0, 20000);
    const QList<TestServer::Request> other = server.requestsTo("localhost");
    QCOMPARE(other.size(), 3);          // its own robots.txt, HEAD and GET
    QCOMPARE(StagingCredentials::wrong(other, false), QStringList());
}

QTEST_GUILESS_MAIN(tst_CrawlJob)
#include "tst_crawljob.moc"
