/*
 * Checks the robots.txt reader RobotsTxt from text to answer: a QByteArray is parsed, the rules
 * for one agent are picked, and a path is judged against them. Most tests are tables, where a slot
 * ending in _data adds named rows and the slot of the same name runs once per row, fetching
 * columns by name. Two tables share one check, since protocolExamples() calls decisions(). The
 * wildcard matcher, the Sitemap list, the product token and the crawl delay are tested on their
 * own. The last table uses large generated inputs, where the answer may also be that deciding
 * costs too much.
 */
#include "net/robotstxt.h"
#include "support/sites.h"

#include <QTest>

// robots.txt read as the Robots Exclusion Protocol says: groups, the longest match, Allow over
// Disallow at equal length, "*" and "$", the Sitemap lines.
Q_DECLARE_METATYPE(RobotsTxt::Rules::Verdict)

class tst_RobotsTxt : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs slots by name: it calls decisions_data() to fill the table, then decisions()
    // once for each row. Renaming one slot of a pair without the other leaves the test with no
    // rows to fetch from.
    void decisions_data();
    void decisions();
    void protocolExamples_data();
    void protocolExamples();
    void patterns_data();
    void patterns();
    void sitemaps();
    void productTokens_data();
    void productTokens();
    void disallowAll();
    void crawlDelay_data();
    void crawlDelay();
    void costlyFiles_data();
    void costlyFiles();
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

// Each row holds a whole file, the agent asking, the path and the expected answer. The row names
// appear in the test output, so they state the rule being checked.
void tst_RobotsTxt::decisions_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("allowed");

    const QByteArray example = kExample;
    // The pattern starts with a star and not with a slash, so it has to be matched from the start
    // of the path like any other: the star takes "/images/a" and ".gif" then ends the path.
    QTest::newRow("any agent: gif disallowed") << example << QByteArray("otherbot")
                                               << QByteArray("/images/a.gif") << false;
    // The path ends in "1", so the anchored "*.gif$" fails. No other rule of the star group
    // matches, and a path without a matching rule is allowed.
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
    // Both rules match: "/" with 1 octet and "/example/page.html" with 18. The longer one decides,
    // although the Disallow comes first in the file.
    QTest::newRow("named group: the longer allow wins")
        << example << QByteArray("foobot") << QByteArray("/example/page.html") << true;
    QTest::newRow("named group: the star group does not add its gif rule")
        << example << QByteArray("foobot") << QByteArray("/example/allowed.gif") << true;
    QTest::newRow("name without case") << example << QByteArray("FooBot")
                                       << QByteArray("/example/page.html") << true;
    // Consecutive User-Agent lines form one group, so the rule below them must reach barbot, which
    // is not the line directly above it.
    QTest::newRow("two agents share a group: first")
        << example << QByteArray("barbot") << QByteArray("/example/page.html") << false;
    QTest::newRow("two agents share a group: second")
        << example << QByteArray("bazbot") << QByteArray("/example/page.html") << false;
    QTest::newRow("two agents share a group: other paths")
        << example << QByteArray("bazbot") << QByteArray("/example/other.html") << true;
    // quxbot is named on the last line with nothing after it. The group still counts as found;
    // falling back to the star group would disallow this path through "Disallow: /example/".
    QTest::newRow("a group without rules allows everything")
        << example << QByteArray("quxbot") << QByteArray("/example/page.html") << true;
    // "Disallow: /" matches this path as a prefix, so the answer can only come from an exception
    // for /robots.txt that goes before the rules.
    QTest::newRow("robots.txt itself is always allowed")
        << QByteArray("User-agent: *\nDisallow: /\n") << QByteArray("x")
        << QByteArray("/robots.txt") << true;

    // Both patterns have 5 octets. The Disallow stands first, so a reader that takes the first
    // match at equal length fails here.
    const QByteArray tie = "User-agent: *\nDisallow: /page\nAllow: /page\n";
    QTest::newRow("allow over disallow at equal length") << tie << QByteArray("x")
                                                         << QByteArray("/page") << true;
    // For /page.html the Allow matches with 2 octets and the Disallow with 5, so the path is
    // disallowed. Here the Allow comes first, so file order cannot give the right answer.
    const QByteArray longer = "User-agent: *\nAllow: /p\nDisallow: /page\n";
    QTest::newRow("the longest match decides") << longer << QByteArray("x")
                                               << QByteArray("/page.html") << false;
    // An empty pattern is a prefix of every path. Kept as an ordinary rule it would block the
    // whole site, so it has to have no effect.
    const QByteArray empty = "User-agent: *\nDisallow:\n";
    QTest::newRow("an empty disallow means nothing") << empty << QByteArray("x")
                                                     << QByteArray("/any") << true;
    // Two separate groups name the same agent. Stopping at the first one found would lose the rule
    // for /b.
    const QByteArray groups = "User-agent: mybot\nDisallow: /a\n\nUser-agent: mybot\n"
                              "Disallow: /b\n";
    QTest::newRow("groups for one agent are combined: first")
        << groups << QByteArray("mybot") << QByteArray("/a") << false;
    QTest::newRow("groups for one agent are combined: second")
        << groups << QByteArray("mybot") << QByteArray("/b") << false;
    // The text after "#" must go, and the space before it too: with that space kept, the pattern
    // would be "/private " and would not match /private/x. The file also mixes LF and CRLF.
    const QByteArray comments = "# rules\nUser-agent: * # everyone\nDisallow: /private # no\r\n";
    QTest::newRow("comments and CRLF") << comments << QByteArray("x")
                                       << QByteArray("/private/x") << false;
    QTest::newRow("field names without case")
        << QByteArray("USER-AGENT: *\nDISALLOW: /x\n") << QByteArray("x") << QByteArray("/x")
        << false;
    QTest::newRow("case of the path counts")
        << QByteArray("User-agent: *\nDisallow: /Private\n") << QByteArray("x")
        << QByteArray("/private") << true;
    // %7E is "~", an unreserved character, so "/%7Ejoe/" and "/~joe/" have to come out as the same
    // text before they are compared.
    QTest::newRow("percent-encoded unreserved octets are compared decoded")
        << QByteArray("User-agent: *\nDisallow: /%7Ejoe/\n") << QByteArray("x")
        << QByteArray("/~joe/index.html") << false;
    // The rule holds the three raw octets E3 83 84 and the path holds the same octets
    // percent-encoded. Both sides need one common form, or the rule would miss.
    QTest::newRow("non-ASCII paths are compared encoded")
        << QByteArray("User-agent: *\nDisallow: /foo/bar/\xE3\x83\x84\n") << QByteArray("x")
        << QByteArray("/foo/bar/%E3%83%84") << false;
    // The first Disallow has no group to belong to. If it were given to the star group that
    // follows, /y would be disallowed.
    QTest::newRow("rules before any user-agent are ignored")
        << QByteArray("Disallow: /\nUser-agent: *\nDisallow: /x\n") << QByteArray("x")
        << QByteArray("/y") << true;
    QTest::newRow("an empty file allows everything") << QByteArray() << QByteArray("x")
                                                     << QByteArray("/y") << true;

    // Faults of files in the wild.
    // A record between two user-agent lines that is no rule leaves them one group.
    for (const char *between : {"Foo: bar", "Crawl-delay: 2", "Sitemap: http://a/s.xml",
                                "no colon here", "# a comment"}) {
        // In each row mybot is asked about a rule that stands only under otherbot. It applies to
        // mybot only if the line in between leaves the run of User-agent lines open. The plus
        // signs bind tighter than the shift operators, so the joined text is one cell.
        QTest::newRow(qPrintable(QStringLiteral("does not split a group: ") + between))
            << QByteArray("User-agent: mybot\n") + between
                   + "\nUser-agent: otherbot\nDisallow: /\n"
            << QByteArray("mybot") << QByteArray("/x") << false;
    }
    // "Disallow: /a" closes the run, and the unknown line after it does not open it again. So
    // mybot has only /a, and the "Disallow: /" belongs to otherbot alone.
    QTest::newRow("a rule still ends the run: the next user-agent starts a group")
        << QByteArray("User-agent: mybot\nDisallow: /a\nFoo: bar\nUser-agent: otherbot\n"
                      "Disallow: /\n")
        << QByteArray("mybot") << QByteArray("/x") << true;
    // There is no LF in this file. Split at LF only, it would be a single line without any rule,
    // and /private/x would be allowed.
    QTest::newRow("a carriage return alone ends a line")
        << QByteArray("User-agent: *\rDisallow: /private\rAllow: /private/open\r")
        << QByteArray("x") << QByteArray("/private/x") << false;
    // Both rules match, with 8 and 13 octets, so the Allow wins. It is also the last line, which
    // shows that the text up to the final CR is not dropped.
    QTest::newRow("a carriage return alone ends a line: the last rule")
        << QByteArray("User-agent: *\rDisallow: /private\rAllow: /private/open\r")
        << QByteArray("x") << QByteArray("/private/open") << true;
    // CRLF, CR and LF each end one line here. /b is disallowed only if the last line is split from
    // the Allow before it.
    QTest::newRow("line ends mixed") << QByteArray("User-agent: *\r\nAllow: /a\rDisallow: /\n")
                                     << QByteArray("x") << QByteArray("/b") << false;
    // With the three octets EF BB BF left in front, the first field name would not read as
    // User-agent. The Disallow would then stand before any group and be ignored, which allows /x.
    QTest::newRow("a leading byte order mark is skipped")
        << QByteArray("\xEF\xBB\xBFUser-agent: *\nDisallow: /\n") << QByteArray("x")
        << QByteArray("/x") << false;
    QTest::newRow("a leading byte order mark is skipped, CR line ends")
        << QByteArray("\xEF\xBB\xBFUser-agent: *\rDisallow: /\r") << QByteArray("x")
        << QByteArray("/x") << false;
    QTest::newRow("%2A in a rule matches a literal star")
        << QByteArray("User-agent: *\nDisallow: /a%2Ab\n") << QByteArray("x")
        << QByteArray("/a*b") << false;
    QTest::newRow("%2a in a rule matches a literal star")
        << QByteArray("User-agent: *\nDisallow: /a%2ab\n") << QByteArray("x")
        << QByteArray("/a*b") << false;
    // The rule and the path spell the same encoded star with different hex case, so the comparison
    // must not depend on the case of the digits.
    QTest::newRow("%2A in a rule matches an encoded star")
        << QByteArray("User-agent: *\nDisallow: /a%2Ab\n") << QByteArray("x")
        << QByteArray("/a%2ab") << false;
    // Decoding %2A before looking for wildcards would turn the rule into "/a*b", which matches
    // /axb. The encoded star therefore has to stay distinct from a bare one until the pattern is
    // split.
    QTest::newRow("%2A in a rule is no wildcard")
        << QByteArray("User-agent: *\nDisallow: /a%2Ab\n") << QByteArray("x")
        << QByteArray("/axb") << true;
    QTest::newRow("a star in a rule still matches a literal star")
        << QByteArray("User-agent: *\nDisallow: /a*b\n") << QByteArray("x")
        << QByteArray("/a*b") << false;
    // The rule is a prefix ending in a literal dollar, so "/list" may follow. Read as an anchor,
    // it would match /price and nothing longer.
    QTest::newRow("%24 in a rule matches a literal dollar")
        << QByteArray("User-agent: *\nDisallow: /price%24\n") << QByteArray("x")
        << QByteArray("/price$/list") << false;
    QTest::newRow("%24 in a rule is no anchor")
        << QByteArray("User-agent: *\nDisallow: /price%24\n") << QByteArray("x")
        << QByteArray("/price") << true;
    // The anchored pattern matches the path /price and no other. The path /price$ has one octet
    // more, so no rule applies and it is allowed.
    QTest::newRow("a final dollar in a rule still anchors")
        << QByteArray("User-agent: *\nDisallow: /price$\n") << QByteArray("x")
        << QByteArray("/price$") << true;
    QTest::newRow("a dollar inside a rule matches a literal dollar")
        << QByteArray("User-agent: *\nDisallow: /a$b\n") << QByteArray("x")
        << QByteArray("/a$b") << false;
    QTest::newRow("an encoded dollar inside a rule matches a literal one")
        << QByteArray("User-agent: *\nDisallow: /a%24b\n") << QByteArray("x")
        << QByteArray("/a$b/c") << false;
    // The comment line alone fills 500 * 1024 = 512000 octets. The group after it lies past the
    // limit and must have no effect, so /x stays allowed.
    QTest::newRow("only the first 500 KiB are read")
        << QByteArray(500 * 1024, '#') + "\nUser-agent: *\nDisallow: /\n" << QByteArray("x")
        << QByteArray("/x") << true;
    // The counterpart just inside the limit: 15 octets of start, 511970 of filler and 13 for the
    // last piece make 511998, which is 2 below 512000. Lengthening the text by more than that
    // would cut into the rule.
    QTest::newRow("the first 500 KiB are read")
        << QByteArray("User-agent: *\n#") + QByteArray(500 * 1024 - 30, '#')
               + "\nDisallow: /\n"
        << QByteArray("x") << QByteArray("/x") << false;
}

// The whole path through the class in one expression: parse the file, pick the agent's rules, ask
// for the path. protocolExamples() runs this body too, so a change here affects both tables.
void tst_RobotsTxt::decisions()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, agent);
    QFETCH(QByteArray, path);
    QFETCH(bool, allowed);
    QCOMPARE(RobotsTxt::parse(file).rulesFor(agent).allows(path), allowed);
}

// The examples of RFC 9309, each as the text gives its outcome.
void tst_RobotsTxt::protocolExamples_data()
{
    // Names and types of these columns must stay the same as in decisions_data(), because
    // decisions() fetches them when protocolExamples() calls it.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("allowed");

    // 2.1: four groups, one of them for two agents, one without rules.
    const QByteArray groups = "user-agent: a\ndisallow: /c\n\nuser-agent: b\ndisallow: /d\n\n"
                              "user-agent: e\nuser-agent: f\ndisallow: /g\n\nuser-agent: h\n";
    QTest::newRow("2.1: group a") << groups << QByteArray("a") << QByteArray("/c") << false;
    QTest::newRow("2.1: group a, other rules") << groups << QByteArray("a") << QByteArray("/d")
                                                << true;
    QTest::newRow("2.1: group b") << groups << QByteArray("b") << QByteArray("/d") << false;
    QTest::newRow("2.1: group e and f, e") << groups << QByteArray("e") << QByteArray("/g")
                                            << false;
    QTest::newRow("2.1: group e and f, f") << groups << QByteArray("f") << QByteArray("/g")
                                            << false;
    QTest::newRow("2.1: group h has no rules") << groups << QByteArray("h") << QByteArray("/c")
                                                << true;
    // Without a star group there is nothing to fall back on, so an agent that is not named has no
    // rules and may fetch everything.
    QTest::newRow("2.1: no group, no star group") << groups << QByteArray("z")
                                                   << QByteArray("/c") << true;

    // 2.2.1: groups for one product token are combined; case does not count.
    const QByteArray combined = "user-agent: ExampleBot\ndisallow: /foo\ndisallow: /bar\n\n"
                                "user-agent: ExampleBot\ndisallow: /baz\n";
    // The file writes ExampleBot and the query is in lower case, so each row needs both the
    // comparison without case and the combining of the two groups.
    for (const char *path : {"/foo", "/bar", "/baz"})
        QTest::newRow(qPrintable(QStringLiteral("2.2.1: combined groups, %1").arg(path)))
            << combined << QByteArray("examplebot") << QByteArray(path) << false;
    QTest::newRow("2.2.1: combined groups, elsewhere")
        << combined << QByteArray("examplebot") << QByteArray("/qux") << true;
    const QByteArray star = "user-agent: *\ndisallow: /x\n\nuser-agent: ExampleBot\nallow: /\n";
    QTest::newRow("2.2.1: no named group: the star group")
        << star << QByteArray("otherbot") << QByteArray("/x") << false;
    // The named group has only "Allow: /" with 1 octet. If the star group's "/x" with 2 octets
    // were added to it, the longer Disallow would win and the row would fail.
    QTest::newRow("2.2.1: a named group: only its own")
        << star << QByteArray("examplebot") << QByteArray("/x") << true;
    // The User-agent line carries a version. It must be cut down to its product token before it is
    // compared with the bare token asked for.
    QTest::newRow("2.2.1: the product token of a user-agent line")
        << QByteArray("user-agent: ExampleBot/1.0\ndisallow: /\n") << QByteArray("examplebot")
        << QByteArray("/x") << false;

    // 2.2.2: the most octets decide, allow at a tie; no matching rule allows; /robots.txt
    // always allowed.
    const QByteArray specific = "user-agent: *\nallow: /example/page/\n"
                                "disallow: /example/page/disallowed.gif\n";
    // The Allow matches with 14 octets and the Disallow with 28, so the longer one decides against
    // the path.
    QTest::newRow("2.2.2: the longer disallow") << specific << QByteArray("x")
                                                 << QByteArray("/example/page/disallowed.gif")
                                                 << false;
    QTest::newRow("2.2.2: the shorter allow") << specific << QByteArray("x")
                                               << QByteArray("/example/page/other.gif") << true;
    QTest::newRow("2.2.2: equivalent rules, allow")
        << QByteArray("user-agent: *\ndisallow: /a\nallow: /a\n") << QByteArray("x")
        << QByteArray("/a") << true;
    QTest::newRow("2.2.2: no rule matches") << specific << QByteArray("x")
                                             << QByteArray("/other") << true;
    QTest::newRow("2.2.2: a group without rules")
        << QByteArray("user-agent: *\n") << QByteArray("x") << QByteArray("/other") << true;
    QTest::newRow("2.2.2: /robots.txt itself")
        << QByteArray("user-agent: *\ndisallow: /\n") << QByteArray("x")
        << QByteArray("/robots.txt") << true;
    QTest::newRow("2.2.2: matching counts case")
        << QByteArray("user-agent: *\ndisallow: /Foo\n") << QByteArray("x")
        << QByteArray("/foo") << true;

    // 2.2.2's table of encodings: the rule's path, the path it matches.
    const struct { const char *name; const char *rule; const char *path; } encodings[] = {
        {"a query", "/foo/bar?baz=quz", "/foo/bar?baz=quz"},
        {"UTF-8 in the rule", "/foo/bar/\xE3\x83\x84", "/foo/bar/%E3%83%84"},
        {"UTF-8 in the path", "/foo/bar/%E3%83%84", "/foo/bar/\xE3\x83\x84"},
        {"encoded both sides", "/foo/bar/%E3%83%84", "/foo/bar/%E3%83%84"},
        {"encoded unreserved octets", "/foo/bar/%62%61%7A", "/foo/bar/baz"},
        {"unreserved octets encoded in the path", "/foo/bar/baz", "/foo/bar/%62%61%7A"},
        {"other case of the encoding", "/foo/bar/%e3%83%84", "/foo/bar/%E3%83%84"},
    };
    // Every row expects a match, so the rule and the path have to be brought to one form from
    // either side. For example %62%61%7A is "baz", and it appears once in the rule and once in the
    // path.
    for (const auto &encoding : encodings)
        QTest::newRow(qPrintable(QStringLiteral("2.2.2: ") + QLatin1String(encoding.name)))
            << QByteArray("user-agent: *\ndisallow: ") + encoding.rule << QByteArray("x")
            << QByteArray(encoding.path) << false;

    // 2.2.3: the special characters, and those meant literally, percent-encoded.
    QTest::newRow("2.2.3: a comment at the end of a line")
        << QByteArray("user-agent: *\ndisallow: / # comment in line\n# own line\n")
        << QByteArray("x") << QByteArray("/x") << false;
    const QByteArray exactly = "user-agent: *\ndisallow: /this/path/exactly$\n";
    QTest::newRow("2.2.3: $ ends the pattern") << exactly << QByteArray("x")
                                               << QByteArray("/this/path/exactly") << false;
    QTest::newRow("2.2.3: $ ends the pattern, longer path")
        << exactly << QByteArray("x") << QByteArray("/this/path/exactly/not") << true;
    const QByteArray any = "user-agent: *\ndisallow: /this/*/exactly\n";
    // The star takes "a/b" here, so it has to run across slashes.
    QTest::newRow("2.2.3: * for any octets") << any << QByteArray("x")
                                             << QByteArray("/this/a/b/exactly") << false;
    // The star takes nothing, and the two slashes around it meet in the path.
    QTest::newRow("2.2.3: * for no octets") << any << QByteArray("x")
                                            << QByteArray("/this//exactly") << false;
    QTest::newRow("2.2.3: * and the rest must follow")
        << any << QByteArray("x") << QByteArray("/this/a/b/") << true;
    QTest::newRow("2.2.3: %2A for a literal *")
        << QByteArray("user-agent: *\ndisallow: /path/file-with-a-%2A.html\n")
        << QByteArray("x") << QByteArray("/path/file-with-a-*.html") << false;
    QTest::newRow("2.2.3: %24 for a literal $")
        << QByteArray("user-agent: *\ndisallow: /path/foo-%24\n") << QByteArray("x")
        << QByteArray("/path/foo-$") << false;

    // 2.2.4: other records do not interfere with the groups.
    QTest::newRow("2.2.4: a sitemap inside a group")
        << QByteArray("user-agent: *\nsitemap: https://example.com/sitemap.xml\n"
                      "disallow: /x\n")
        << QByteArray("x") << QByteArray("/x") << false;
    // The unknown line leaves the run of User-agent lines open, so agent a shares the rule written
    // under b.
    QTest::newRow("2.2.4: an unknown record inside a run of user-agents")
        << QByteArray("user-agent: a\nfoo: bar\nuser-agent: b\ndisallow: /x\n")
        << QByteArray("a") << QByteArray("/x") << false;

    // 5.1 and 5.2 (the file of 5.1 is kExample; decisions() holds its other cases).
    const QByteArray example = kExample;
    QTest::newRow("5.1: foobot, the root") << example << QByteArray("foobot") << QByteArray("/")
                                           << false;
    QTest::newRow("5.1: foobot, the allowed gif")
        << example << QByteArray("foobot") << QByteArray("/example/allowed.gif") << true;
    QTest::newRow("5.1: any agent, a gif at the root") << example << QByteArray("x")
                                                       << QByteArray("/a.gif") << false;
    // "*.gif$" matches with 6 octets and "/publications/" with 14, so the Allow wins even though
    // the path ends in .gif.
    QTest::newRow("5.1: any agent, a gif under the longer allow")
        << example << QByteArray("x") << QByteArray("/publications/a.gif") << true;
    QTest::newRow("5.1: quxbot, everything") << example << QByteArray("quxbot")
                                             << QByteArray("/example/a.gif") << true;
    const QByteArray longest = "User-Agent: foobot\nAllow: /example/page/\n"
                               "Disallow: /example/page/disallowed.gif\n";
    QTest::newRow("5.2: the longest match, allowed")
        << longest << QByteArray("foobot") << QByteArray("/example/page/") << true;
    QTest::newRow("5.2: the longest match, disallowed")
        << longest << QByteArray("foobot") << QByteArray("/example/page/disallowed.gif") << false;
}

// QFETCH reads from the row of the test function that is running, so calling decisions() here
// checks the rows of protocolExamples_data().
void tst_RobotsTxt::protocolExamples()
{
    decisions();
}

// These rows go straight to the matcher, with no file, groups or Allow and Disallow around it. A
// failure here points at the pattern matching itself.
void tst_RobotsTxt::patterns_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("matches");

    QTest::newRow("prefix") << QByteArray("/fish") << QByteArray("/fish.html") << true;
    QTest::newRow("prefix, other case") << QByteArray("/fish") << QByteArray("/Fish") << false;
    QTest::newRow("trailing star is the prefix") << QByteArray("/fish*")
                                                 << QByteArray("/fish") << true;
    // Without a final dollar the pattern may stop before the path does, so "?x" after ".php" does
    // no harm.
    QTest::newRow("star inside") << QByteArray("/*.php") << QByteArray("/a/b.php?x") << true;
    QTest::newRow("star inside, no match") << QByteArray("/*.php") << QByteArray("/a.ph")
                                           << false;
    QTest::newRow("anchored end") << QByteArray("/*.php$") << QByteArray("/a.php") << true;
    QTest::newRow("anchored end, more after") << QByteArray("/*.php$")
                                              << QByteArray("/a.php?x") << false;
    QTest::newRow("anchored exact") << QByteArray("/$") << QByteArray("/") << true;
    QTest::newRow("anchored exact, longer") << QByteArray("/$") << QByteArray("/a") << false;
    // The first star takes "a", "/b" follows, the second star takes "bb/x", and "/c" ends the
    // path.
    QTest::newRow("two stars") << QByteArray("/*/b*/c") << QByteArray("/a/bbb/x/c") << true;
    // A try at the first "a" sees "aa" and fails. The search has to start again one octet later,
    // where "ab" ends the path.
    QTest::newRow("backtracking") << QByteArray("/*ab$") << QByteArray("/aab") << true;
    QTest::newRow("dollar inside is an octet") << QByteArray("/a$b") << QByteArray("/a$b")
                                               << true;
    QTest::newRow("star first") << QByteArray("*.gif$") << QByteArray("/a/b.gif") << true;
    QTest::newRow("star alone") << QByteArray("*") << QByteArray("/") << true;
    QTest::newRow("star and anchor alone") << QByteArray("*$") << QByteArray("/x") << true;
    QTest::newRow("stars in a row") << QByteArray("/a**b") << QByteArray("/axxb") << true;
    // The "b" is the last octet, so nothing is left for the "a" that must come after it. The
    // pieces may not be found in any order.
    QTest::newRow("pieces in order") << QByteArray("/*b*a") << QByteArray("/ab") << false;
    // The first "ab" is taken at its leftmost place, right after the "x". The second is then found
    // at the end of the path.
    QTest::newRow("a piece taken leftmost leaves room")
        << QByteArray("/*ab*ab$") << QByteArray("/xabyab") << true;
    // The piece "ab" uses up the final "b". The anchored "b" needs an octet of its own, so a check
    // that only looks at the end of the path would be wrong.
    QTest::newRow("the anchored last piece does not overlap the one before")
        << QByteArray("/*ab*b$") << QByteArray("/ab") << false;
    // The first "z" after the "a" is not at the end. The anchored piece must be compared with the
    // end of the path, not with its first occurrence.
    QTest::newRow("the anchored last piece may come long after")
        << QByteArray("/*a*z$") << QByteArray("/a-z-z-z") << true;
    QTest::newRow("anchored, the path ends elsewhere")
        << QByteArray("/*a*z$") << QByteArray("/a-z-") << false;
    // The piece matches only at the last two "a" and the "b". After a mismatch the search may not
    // skip past octets that can begin the next try.
    QTest::newRow("a repeated prefix of a piece")
        << QByteArray("/*aab") << QByteArray("/aaaab") << true;
    // The piece of 301 octets has about 9,700 places to start, and each fails only at its last
    // octet. Comparing afresh at every place would take close to 3 million steps.
    QTest::newRow("many near misses") << QByteArray("*") + QByteArray(300, 'a') + "b"
                                      << "/" + QByteArray(10000, 'a') << false;
    // The same piece and path with a "b" added: the match lies at the very end, so a faster search
    // must not give up early.
    QTest::newRow("many near misses, then the match")
        << QByteArray("*") + QByteArray(300, 'a') + "b" << "/" + QByteArray(10000, 'a') + "b"
        << true;
    // A matcher that tries every split between the 200 stars would not finish in reasonable time.
    // The path has no "b", so no split can succeed.
    QTest::newRow("many stars") << QByteArray("/") + QByteArray(200, '*') + "a*b$"
                                << "/" + QByteArray(1000, 'a') << false;
    // The path runs out inside the pattern; the comparison has to stop there and report no match.
    QTest::newRow("the pattern longer than the path") << QByteArray("/abc") << QByteArray("/ab")
                                                      << false;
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
    // The first Sitemap line stands before any group and the others after a rule, so they are
    // collected without regard to groups. The second has no space after the colon and a comment
    // behind it, and the third has no value and adds nothing. The addresses contain colons
    // themselves, so a line is split at its first colon.
    const RobotsTxt robots = RobotsTxt::parse(
        "Sitemap: https://example.com/a.xml\nUser-agent: *\nDisallow: /x\n"
        "sitemap:https://example.com/b.xml.gz # second\nSITEMAP: \n");
    QCOMPARE(robots.sitemaps(), QStringList({"https://example.com/a.xml",
                                             "https://example.com/b.xml.gz"}));
    // The group between the Sitemap lines must still be read in full.
    QVERIFY(!robots.rulesFor("x").allows("/x"));
}

void tst_RobotsTxt::productTokens_data()
{
    // The token is the lower-case name, cut at the slash or at the first space after it; spaces in
    // front are skipped.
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
    // These rules come without any file. /robots.txt stays allowed even here, while a
    // default-constructed Rules object is the opposite and allows everything.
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
    // The delay stands after a Disallow in its group, so a rule line does not end the group for
    // it.
    QTest::newRow("the named group's") << two << QByteArray("mybot") << 0.5;
    QTest::newRow("the star group's for others") << two << QByteArray("otherbot") << 5.0;
    QTest::newRow("name without case")
        << QByteArray("User-agent: *\nCRAWL-DELAY: 3\n") << QByteArray("x") << 3.0;
    // A named group replaces the star group for the delay as it does for the rules: the 5 seconds
    // of the star group are not passed on.
    QTest::newRow("the named group's, none there, is none")
        << QByteArray("User-agent: *\nDisallow: /x\nCrawl-delay: 5\n\nUser-agent: mybot\n"
                      "Disallow: /\n")
        << QByteArray("mybot") << -1.0;
    QTest::newRow("none named") << QByteArray("User-agent: *\nDisallow: /\n")
                                << QByteArray("x") << -1.0;
    // Zero is a delay that was given, and must come back as a value and not as none.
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
    // The line with "x" is skipped and does not use up the group's one delay. Then 2 is taken and
    // 7 no longer counts.
    QTest::newRow("the first valid one of a group")
        << QByteArray("User-agent: *\nCrawl-delay: x\nCrawl-delay: 2\nCrawl-delay: 7\n")
        << QByteArray("x") << 2.0;
    // The first mybot group has no delay, so the search goes on to the second, which gives 4. The
    // 9 of the third is ignored.
    QTest::newRow("the first of the named groups")
        << QByteArray("User-agent: mybot\nDisallow: /a\n\nUser-agent: mybot\nCrawl-delay: 4\n"
                      "\nUser-agent: mybot\nCrawl-delay: 9\n")
        << QByteArray("mybot") << 4.0;
    QTest::newRow("before any user-agent is none")
        << QByteArray("Crawl-delay: 5\nUser-agent: *\nDisallow: /\n") << QByteArray("x")
        << -1.0;
    // The delay stands under agent a, but the run of User-agent lines continues past it, so mybot
    // gets it as well.
    QTest::newRow("between two user-agent lines: the whole group's")
        << QByteArray("User-agent: a\nCrawl-delay: 6\nUser-agent: mybot\nDisallow: /\n")
        << QByteArray("mybot") << 6.0;
    // Empty file and empty agent together are the sign for crawlDelay() to use
    // Rules::disallowAll() instead of parsing.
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
    // Presence is compared first, with a negative expectation meaning none. QCOMPARE leaves the
    // function on failure, so the value below is read only when one was expected.
    QCOMPARE(delay.has_value(), seconds >= 0);
    if (delay)
        QCOMPARE(*delay, seconds);
}

// Files built to be slow to match, against long paths: decided right, except where a decision
// would look at more octets than it may, which disallows the path (fails closed).
void tst_RobotsTxt::costlyFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("path");
    // A column of this enum works because of the Q_DECLARE_METATYPE at the top, which lets QTest
    // store the value in a row.
    QTest::addColumn<RobotsTxt::Rules::Verdict>("verdict");

    using Verdict = RobotsTxt::Rules::Verdict;
    // One slash, then blocks of 899 "a" and one "b" until the length reaches 10001. Eleven blocks
    // give 9901, so a twelfth is added and the path ends at 10801 octets.
    QByteArray runs = "/";
    while (runs.size() < 10001)
        runs += QByteArray(899, 'a') + 'b';
    const QByteArray slow = hostileRobotsTxt();
    QTest::newRow("*aaaa...ab, the path it disallows")
        << slow << hostileRobotsPath(10000, true) << Verdict::Disallowed;
    QTest::newRow("*aaaa...ab, a path it allows")
        << slow << hostileRobotsPath(10000, false) << Verdict::Allowed;
    QTest::newRow("*aaaa...ab, each rule searched through the path")
        << slow << runs << Verdict::Allowed;
    const QByteArray many = manyRulesRobotsTxt();
    QTest::newRow("45,000 short rules, a short path") << many << QByteArray("/0a1a2a3")
                                                      << Verdict::Allowed;
    QTest::newRow("45,000 short rules, a short path one of them matches")
        << many << QByteArray("/0a1bc3") << Verdict::Disallowed;
    QTest::newRow("45,000 short rules, a long path without their last octets")
        << many << "/0" + QByteArray(10000, 'a') << Verdict::Allowed;
    QTest::newRow("45,000 short rules, a long path the first rule matches")
        << many << "/000" + QByteArray(10000, 'a') << Verdict::Disallowed;
    // The work for this decision goes over the limit, so the verdict is neither of the two plain
    // answers. costlyFiles() then expects allows() to refuse the path.
    QTest::newRow("45,000 short rules, each searched through a long path")
        << many << manyRulesPath() << Verdict::TooCostly;
    QTest::newRow("45,000 rules without stars, a long path")
        << QByteArray(many).replace('*', '/') << manyRulesPath() << Verdict::Allowed;
}

void tst_RobotsTxt::costlyFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, path);
    QFETCH(RobotsTxt::Rules::Verdict, verdict);
    const RobotsTxt::Rules rules = RobotsTxt::parse(file).rulesFor("x");
    // decide() tells the three outcomes apart, while allows() folds them into two: TooCostly has
    // to give false, just like Disallowed. Checking both keeps them from drifting apart.
    QCOMPARE(rules.decide(path), verdict);
    QCOMPARE(rules.allows(path), verdict == RobotsTxt::Rules::Verdict::Allowed);
}

// Builds a main() with a QCoreApplication, so the tests need no display. The .moc include has to
// stay because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_RobotsTxt)
#include "tst_robotstxt.moc"
