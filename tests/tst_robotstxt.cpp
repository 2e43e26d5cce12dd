#include "net/robotstxt.h"

#include <QTest>

// robots.txt read as the Robots Exclusion Protocol says: groups, the longest match, Allow over
// Disallow at equal length, "*" and "$", the Sitemap lines.
class tst_RobotsTxt : public QObject
{
    Q_OBJECT

private slots:
    void decisions_data();
    void decisions();
    void patterns_data();
    void patterns();
    void sitemaps();
    void productTokens_data();
    void productTokens();
    void disallowAll();
    void crawlDelay_data();
    void crawlDelay();
};

namespace {

// The example file of the protocol's description, with a group for our own token.
const char kExample[] =
    "User-Agent: *\n"
    "Disallow: *.gif$\n"
    "Disallow: /example/\n"
    "Allow: /publications/\n"
    "\n"
    "User-Agent: foobot\n"
    "Disallow:/\n"
    "Allow:/example/page.html\n"
    "Allow:/example/allowed.gif\n"
    "\n"
    "User-Agent: barbot\n"
    "User-Agent: bazbot\n"
    "Disallow: /example/page.html\n"
    "\n"
    "User-Agent: quxbot\n";

} // namespace

void tst_RobotsTxt::decisions_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("allowed");

    const QByteArray example = kExample;
    QTest::newRow("any agent: gif disallowed") << example << QByteArray("otherbot")
                                               << QByteArray("/images/a.gif") << false;
    QTest::newRow("any agent: gif with a query is not at the end")
        << example << QByteArray("otherbot") << QByteArray("/a.gif?x=1") << true;
    QTest::newRow("any agent: directory disallowed")
        << example << QByteArray("otherbot") << QByteArray("/example/page.html") << false;
    QTest::newRow("any agent: elsewhere allowed")
        << example << QByteArray("otherbot") << QByteArray("/publications/x") << true;
    QTest::newRow("any agent: no rule matches") << example << QByteArray("otherbot")
                                                << QByteArray("/") << true;
    QTest::newRow("named group: everything else disallowed")
        << example << QByteArray("foobot") << QByteArray("/publications/x") << false;
    QTest::newRow("named group: the longer allow wins")
        << example << QByteArray("foobot") << QByteArray("/example/page.html") << true;
    QTest::newRow("named group: the star group does not add its gif rule")
        << example << QByteArray("foobot") << QByteArray("/example/allowed.gif") << true;
    QTest::newRow("name without case") << example << QByteArray("FooBot")
                                       << QByteArray("/example/page.html") << true;
    QTest::newRow("two agents share a group: first")
        << example << QByteArray("barbot") << QByteArray("/example/page.html") << false;
    QTest::newRow("two agents share a group: second")
        << example << QByteArray("bazbot") << QByteArray("/example/page.html") << false;
    QTest::newRow("two agents share a group: other paths")
        << example << QByteArray("bazbot") << QByteArray("/example/other.html") << true;
    QTest::newRow("a group without rules allows everything")
        << example << QByteArray("quxbot") << QByteArray("/example/page.html") << true;
    QTest::newRow("robots.txt itself is always allowed")
        << QByteArray("User-agent: *\nDisallow: /\n") << QByteArray("x")
        << QByteArray("/robots.txt") << true;

    const QByteArray tie = "User-agent: *\nDisallow: /page\nAllow: /page\n";
    QTest::newRow("allow over disallow at equal length") << tie << QByteArray("x")
                                                         << QByteArray("/page") << true;
    const QByteArray longer = "User-agent: *\nAllow: /p\nDisallow: /page\n";
    QTest::newRow("the longest match decides") << longer << QByteArray("x")
                                               << QByteArray("/page.html") << false;
    const QByteArray empty = "User-agent: *\nDisallow:\n";
    QTest::newRow("an empty disallow means nothing") << empty << QByteArray("x")
                                                     << QByteArray("/any") << true;
    const QByteArray groups = "User-agent: mybot\nDisallow: /a\n\nUser-agent: mybot\n"
                              "Disallow: /b\n";
    QTest::newRow("groups for one agent are combined: first")
        << groups << QByteArray("mybot") << QByteArray("/a") << false;
    QTest::newRow("groups for one agent are combined: second")
        << groups << QByteArray("mybot") << QByteArray("/b") << false;
    const QByteArray comments = "# rules\nUser-agent: * # everyone\nDisallow: /private # no\r\n";
    QTest::newRow("comments and CRLF") << comments << QByteArray("x")
                                       << QByteArray("/private/x") << false;
    QTest::newRow("field names without case")
        << QByteArray("USER-AGENT: *\nDISALLOW: /x\n") << QByteArray("x") << QByteArray("/x")
        << false;
    QTest::newRow("case of the path counts")
        << QByteArray("User-agent: *\nDisallow: /Private\n") << QByteArray("x")
        << QByteArray("/private") << true;
    QTest::newRow("percent-encoded unreserved octets are compared decoded")
        << QByteArray("User-agent: *\nDisallow: /%7Ejoe/\n") << QByteArray("x")
        << QByteArray("/~joe/index.html") << false;
    QTest::newRow("non-ASCII paths are compared encoded")
        << QByteArray("User-agent: *\nDisallow: /foo/bar/\xE3\x83\x84\n") << QByteArray("x")
        << QByteArray("/foo/bar/%E3%83%84") << false;
    QTest::newRow("rules before any user-agent are ignored")
        << QByteArray("Disallow: /\nUser-agent: *\nDisallow: /x\n") << QByteArray("x")
        << QByteArray("/y") << true;
    QTest::newRow("an empty file allows everything") << QByteArray() << QByteArray("x")
                                                     << QByteArray("/y") << true;
}

void tst_RobotsTxt::decisions()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, agent);
    QFETCH(QByteArray, path);
    QFETCH(bool, allowed);
    QCOMPARE(RobotsTxt::parse(file).rulesFor(agent).allows(path), allowed);
}

void tst_RobotsTxt::patterns_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("matches");

    QTest::newRow("prefix") << QByteArray("/fish") << QByteArray("/fish.html") << true;
    QTest::newRow("prefix, other case") << QByteArray("/fish") << QByteArray("/Fish") << false;
    QTest::newRow("trailing star is the prefix") << QByteArray("/fish*")
                                                 << QByteArray("/fish") << true;
    QTest::newRow("star inside") << QByteArray("/*.php") << QByteArray("/a/b.php?x") << true;
    QTest::newRow("star inside, no match") << QByteArray("/*.php") << QByteArray("/a.ph")
                                           << false;
    QTest::newRow("anchored end") << QByteArray("/*.php$") << QByteArray("/a.php") << true;
    QTest::newRow("anchored end, more after") << QByteArray("/*.php$")
                                              << QByteArray("/a.php?x") << false;
    QTest::newRow("anchored exact") << QByteArray("/$") << QByteArray("/") << true;
    QTest::newRow("anchored exact, longer") << QByteArray("/$") << QByteArray("/a") << false;
    QTest::newRow("two stars") << QByteArray("/*/b*/c") << QByteArray("/a/bbb/x/c") << true;
    QTest::newRow("backtracking") << QByteArray("/*ab$") << QByteArray("/aab") << true;
    QTest::newRow("dollar inside is an octet") << QByteArray("/a$b") << QByteArray("/a$b")
                                               << true;
}

void tst_RobotsTxt::patterns()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, path);
    QFETCH(bool, matches);
    QCOMPARE(RobotsTxt::matches(pattern, path), matches);
}

void tst_RobotsTxt::sitemaps()
{
    const RobotsTxt robots = RobotsTxt::parse(
        "Sitemap: https://example.com/a.xml\nUser-agent: *\nDisallow: /x\n"
        "sitemap:https://example.com/b.xml.gz # second\nSITEMAP: \n");
    QCOMPARE(robots.sitemaps(), QStringList({"https://example.com/a.xml",
                                             "https://example.com/b.xml.gz"}));
    QVERIFY(!robots.rulesFor("x").allows("/x"));
}

void tst_RobotsTxt::productTokens_data()
{
    QTest::addColumn<QByteArray>("userAgent");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("name and version") << QByteArray("Mozilla/5.0") << QByteArray("mozilla");
    QTest::newRow("words") << QByteArray("Brindlewick 1.0 (x)") << QByteArray("brindlewick");
    QTest::newRow("bare") << QByteArray(" FooBot ") << QByteArray("foobot");
}

void tst_RobotsTxt::productTokens()
{
    QFETCH(QByteArray, userAgent);
    QFETCH(QByteArray, token);
    QCOMPARE(RobotsTxt::productToken(userAgent), token);
}

void tst_RobotsTxt::disallowAll()
{
    const RobotsTxt::Rules rules = RobotsTxt::Rules::disallowAll();
    QVERIFY(!rules.allows("/"));
    QVERIFY(!rules.allows("/page?x=1"));
    QVERIFY(rules.allows("/robots.txt"));
    QVERIFY(RobotsTxt::Rules().allows("/anything"));
}

void tst_RobotsTxt::crawlDelay_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<double>("seconds");            // negative: none

    const QByteArray two = "User-agent: *\nCrawl-delay: 5\nDisallow: /x\n\n"
                           "User-agent: mybot\nDisallow: /y\nCrawl-delay: 0.5\n";
    QTest::newRow("the named group's") << two << QByteArray("mybot") << 0.5;
    QTest::newRow("the star group's for others") << two << QByteArray("otherbot") << 5.0;
    QTest::newRow("name without case")
        << QByteArray("User-agent: *\nCRAWL-DELAY: 3\n") << QByteArray("x") << 3.0;
    QTest::newRow("the named group's, none there, is none")
        << QByteArray("User-agent: *\nDisallow: /x\nCrawl-delay: 5\n\nUser-agent: mybot\n"
                      "Disallow: /\n")
        << QByteArray("mybot") << -1.0;
    QTest::newRow("none named") << QByteArray("User-agent: *\nDisallow: /\n")
                                << QByteArray("x") << -1.0;
    QTest::newRow("zero") << QByteArray("User-agent: *\nCrawl-delay: 0\n") << QByteArray("x")
                          << 0.0;
    QTest::newRow("a fraction without a leading digit")
        << QByteArray("User-agent: *\nCrawl-delay: .25\n") << QByteArray("x") << 0.25;
    QTest::newRow("with a comment")
        << QByteArray("User-agent: *\nCrawl-delay: 10 # be nice\n") << QByteArray("x") << 10.0;
    QTest::newRow("negative is none")
        << QByteArray("User-agent: *\nCrawl-delay: -1\n") << QByteArray("x") << -1.0;
    QTest::newRow("words are none")
        << QByteArray("User-agent: *\nCrawl-delay: soon\n") << QByteArray("x") << -1.0;
    QTest::newRow("an exponent is none")
        << QByteArray("User-agent: *\nCrawl-delay: 1e3\n") << QByteArray("x") << -1.0;
    QTest::newRow("two points are none")
        << QByteArray("User-agent: *\nCrawl-delay: 1.2.3\n") << QByteArray("x") << -1.0;
    QTest::newRow("the first valid one of a group")
        << QByteArray("User-agent: *\nCrawl-delay: x\nCrawl-delay: 2\nCrawl-delay: 7\n")
        << QByteArray("x") << 2.0;
    QTest::newRow("the first of the named groups")
        << QByteArray("User-agent: mybot\nDisallow: /a\n\nUser-agent: mybot\nCrawl-delay: 4\n"
                      "\nUser-agent: mybot\nCrawl-delay: 9\n")
        << QByteArray("mybot") << 4.0;
    QTest::newRow("before any user-agent is none")
        << QByteArray("Crawl-delay: 5\nUser-agent: *\nDisallow: /\n") << QByteArray("x")
        << -1.0;
    QTest::newRow("between two user-agent lines: the whole group's")
        << QByteArray("User-agent: a\nCrawl-delay: 6\nUser-agent: mybot\nDisallow: /\n")
        << QByteArray("mybot") << 6.0;
    QTest::newRow("disallow all has none") << QByteArray() << QByteArray() << -1.0;
}

void tst_RobotsTxt::crawlDelay()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, agent);
    QFETCH(double, seconds);
    const RobotsTxt::Rules rules = agent.isEmpty() && file.isEmpty()
                                       ? RobotsTxt::Rules::disallowAll()
                                       : RobotsTxt::parse(file).rulesFor(agent);
    const std::optional<double> delay = rules.crawlDelaySeconds();
    QCOMPARE(delay.has_value(), seconds >= 0);
    if (delay)
        QCOMPARE(*delay, seconds);
}

QTEST_GUILESS_MAIN(tst_RobotsTxt)
#include "tst_robotstxt.moc"
