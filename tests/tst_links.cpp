#include "formats/links.h"
#include "html/htmldocument.h"
#include "support/testsupport.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrl>

// Which entry the crawl lists for each link of a page, without a network.
class tst_Links : public QObject
{
    Q_OBJECT

private slots:
    void resolveLink_data();
    void resolveLink();
    void collectLinks_data();
    void collectLinks();
    void baseLine_data();
    void baseLine();
    void readPageLinks_data();
    void readPageLinks();
    void fragmentNames_data();
    void fragmentNames();
};

static const char kPage[] = "https://www.example.com/dir/page";

void tst_Links::resolveLink_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("expected");          // null: not listed

    const QString page = kPage;
    const QString none;
    const QString dropped;
    QTest::newRow("path with fragment") << page << none << "/about#team"
                                        << "https://www.example.com/about";
    QTest::newRow("fragment only: site root") << page << none << "#top"
                                              << "https://www.example.com/";
    QTest::newRow("query only: on the site root") << page << none << "?p=2"
                                                  << "https://www.example.com/?p=2";
    QTest::newRow("no href: site root") << page << none << QString()
                                        << "https://www.example.com/";
    QTest::newRow("blanks around href") << page << none << "  /about \n"
                                        << "https://www.example.com/about";
    QTest::newRow("scheme-relative, other host") << page << none << "//cdn.example.com/lib"
                                                 << dropped;
    QTest::newRow("scheme-relative, same host") << page << none << "//www.example.com/lib"
                                                << "https://www.example.com/lib";
    QTest::newRow("shorter host is the site") << page << none << "https://example.com/x"
                                              << "https://example.com/x";
    QTest::newRow("subdomain of www is not") << page << none << "https://blog.example.com/"
                                             << dropped;
    QTest::newRow("subdomain from the bare host") << "https://example.com/" << none
                                                  << "https://blog.example.com/"
                                                  << "https://blog.example.com/";
    QTest::newRow("plain suffix, no dots") << "https://example.com/" << none
                                           << "https://notexample.com/"
                                           << "https://notexample.com/";
    QTest::newRow("other site") << page << none << "https://www.example.org/" << dropped;
    QTest::newRow("http on an https page") << page << none << "http://www.example.com/about"
                                           << "http://www.example.com/about";
    QTest::newRow("upper-case scheme and host") << page << none << "HTTPS://WWW.EXAMPLE.COM/A"
                                                << "https://www.example.com/A";
    QTest::newRow("base with closing slash") << page << "https://www.example.com/base/"
                                             << "page2" << "https://www.example.com/base/page2";
    QTest::newRow("base without closing slash") << page << "https://www.example.com/dir"
                                                << "page2" << "https://www.example.com/dirpage2";
    QTest::newRow("no href with base") << page << "https://www.example.com/base/" << QString()
                                       << "https://www.example.com/base/";
    QTest::newRow("absolute path ignores base") << page << "https://www.example.com/base/"
                                                << "/top" << "https://www.example.com/top";
    QTest::newRow("relative base resolved") << page << "sub/" << "page2"
                                            << "https://www.example.com/dir/sub/page2";
    QTest::newRow("relative path") << page << none << "page2.html"
                                   << "https://www.example.com/dir/page2.html";
    QTest::newRow("relative path, fragment") << page << none << "page2.html#part"
                                             << "https://www.example.com/dir/page2.html";
    QTest::newRow("relative path, query") << page << none << "sub/list?x=1"
                                          << "https://www.example.com/dir/sub/list?x=1";
    QTest::newRow("parent path") << page << none << "../up" << "https://www.example.com/up";
    QTest::newRow("mailto") << page << none << "mailto:team@example.com" << dropped;
    QTest::newRow("mailto in capitals") << page << none << "MAILTO:team@example.com" << dropped;
    QTest::newRow("tel") << page << none << "tel:+10000000" << dropped;
    QTest::newRow("javascript") << page << none << "javascript:void(0)" << dropped;
    QTest::newRow("javascript with base") << page << "https://www.example.com/base/"
                                          << "javascript:go()" << dropped;
    QTest::newRow("http without slashes") << page << none << "http:page" << dropped;

    const QString onPort = "http://127.0.0.1:8080/dir/page";
    QTest::newRow("port kept for a path") << onPort << none << "/about"
                                          << "http://127.0.0.1:8080/about";
    QTest::newRow("port kept for a query") << onPort << none << "?p=2"
                                           << "http://127.0.0.1:8080/?p=2";
    QTest::newRow("port kept for a relative path") << onPort << none << "page2"
                                                   << "http://127.0.0.1:8080/dir/page2";
    QTest::newRow("own host keeps own port") << onPort << none << "http://127.0.0.1/x"
                                             << "http://127.0.0.1/x";
    QTest::newRow("no password from the page") << "https://ann:secret@www.example.com/dir/page"
                                               << none << "page2"
                                               << "https://www.example.com/dir/page2";
}

void tst_Links::resolveLink()
{
    QFETCH(QString, page);
    QFETCH(QString, base);
    QFETCH(QString, href);
    QFETCH(QString, expected);
    const QString entry = ::resolveLink(href, base, QUrl(page));
    QCOMPARE(entry, expected);
    QCOMPARE(entry.isNull(), expected.isNull());
}

void tst_Links::collectLinks_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("document order, each text once")
        << "<a href=/b>b</a><p><a href=/a>a</a></p><a href='/b#x'>b</a><a href=/b>b</a>"
        << QStringList{"https://www.example.com/b", "https://www.example.com/a"};
    QTest::newRow("dropped links leave no entry")
        << "<a href='mailto:x@example.com'></a><a href='tel:1'></a><a href='javascript:x()'></a>"
           "<a href='https://www.example.org/'></a>"
        << QStringList();
    QTest::newRow("base with blanks")
        << "<base href='  https://www.example.com/base/  '><a href=page2>2</a>"
        << QStringList{"https://www.example.com/base/page2"};
    QTest::newRow("last base wins")
        << "<base href='https://www.example.com/one/'><base href='https://www.example.com/two/'>"
           "<a href=p>p</a>"
        << QStringList{"https://www.example.com/two/p"};
    QTest::newRow("base without href clears the base")
        << "<base href='https://www.example.com/one/'><base target=_top><a href=p>p</a>"
        << QStringList{"https://www.example.com/dir/p"};
    QTest::newRow("a without href")
        << "<a name=top>top</a>" << QStringList{"https://www.example.com/"};
    QTest::newRow("entities decoded")
        << "<a href='/list?a=1&amp;b=2'>l</a>" << QStringList{"https://www.example.com/list?a=1&b=2"};
}

void tst_Links::collectLinks()
{
    QFETCH(QString, html);
    QFETCH(QStringList, expected);
    for (int i = html.count("<base"); i > 0; --i)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^BASE: "));
    const HtmlDocument document = HtmlDocument::fromHtml(html);
    QCOMPARE(::collectLinks(document, QUrl(kPage)), expected);
}

// The log line shows the href as written, unless it carries a password.
void tst_Links::baseLine_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("line");
    QTest::newRow("password") << "https://ann:secret@www.example.com/b/"
                              << "BASE:  \"https://ann@www.example.com/b/\"";
    QTest::newRow("blanks") << "  https://www.example.com/base/  "
                            << "BASE:  \"  https://www.example.com/base/  \"";
    QTest::newRow("%20 and upper case") << "HTTPS://WWW.example.com/a%20b/"
                                        << "BASE:  \"HTTPS://WWW.example.com/a%20b/\"";
    QTest::newRow("password and blanks") << "  https://ann:secret@www.example.com/b/ "
                                         << "BASE:  \"https://ann@www.example.com/b/\"";
}

void tst_Links::baseLine()
{
    QFETCH(QString, href);
    QFETCH(QString, line);
    QStringList debugLines;
    {
        DebugLines log;
        {
            const HtmlDocument document = HtmlDocument::fromHtml(
                "<base href='" + href.toHtmlEscaped() + "'><a href=p>p</a>");
            ::collectLinks(document, QUrl(kPage));
        }
        debugLines = log.lines();
    }
    QCOMPARE(debugLines, QStringList{line});
}

// Every link occurrence of a page, one line each: "kind target [#fragment] [nofollow] [same]
// [off] |text|", the page's host left out.
void tst_Links::readPageLinks_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("every kind, document order")
        << "<link rel=stylesheet href=/s.css><link rel='shortcut icon' href=/f.ico>"
           "<link rel=canonical href=/c><script src=/j.js></script><script>inline()</script>"
           "<img src=/i.png alt=' An  image '><iframe src=/frame></iframe>"
           "<video src=/v.mp4><source src=/v.webm><track src=/t.vtt></video><audio src=/a.ogg>"
           "</audio><a href=/p>Page</a>"
        << QStringList{"stylesheet /s.css ||", "icon /f.ico ||", "script /j.js ||",
                       "img /i.png |An image|", "frame /frame ||", "media /v.mp4 ||",
                       "media /v.webm ||", "media /t.vtt ||", "media /a.ogg ||", "a /p |Page|"};
    QTest::newRow("each occurrence kept")
        << "<a href=/b>one</a><a href='/b#x'>two</a><a href=/b>one</a>"
        << QStringList{"a /b |one|", "a /b #x |two|", "a /b |one|"};
    QTest::newRow("fragments")
        << "<a href='#'>empty</a><a href='#top'>t</a><a href='#!/r'>r</a><a href='/p#caf%C3%A9'>"
           "c</a><a href='page#a#b'>ab</a>"
        << QStringList{"a / # same |empty|", "a / #top same |t|", "a / #!/r same |r|",
                       "a /p #caf%C3%A9 |c|", "a /dir/page #a#b |ab|"};
    QTest::newRow("nofollow in any case, among other tokens")
        << "<a href=/x rel='external NOFOLLOW'>x</a><a href=/y rel=nofollowing>y</a>"
           "<link rel='stylesheet nofollow' href=/s.css>"
        << QStringList{"a /x nofollow |x|", "a /y |y|", "stylesheet /s.css nofollow ||"};
    QTest::newRow("off the site, kept and marked")
        << "<a href='https://www.example.org/x'>o</a><img src='//cdn.example.net/i.png'>"
        << QStringList{"a https://www.example.org/x off |o|", "img https://cdn.example.net/i.png off ||"};
    QTest::newRow("anchor text: nested, simplified; an image's alt without text")
        << "<a href=/t> Tea <b>and</b>\n cakes </a><a href=/i><img src=/i.png alt=Icon></a>"
        << QStringList{"a /t |Tea and cakes|", "a /i |Icon|", "img /i.png |Icon|"};
    QTest::newRow("no address: dropped; no src: no resource; no href: site root")
        << "<a href='mailto:x@example.com'>m</a><img alt=x><script></script><img src=''>"
           "<link rel=stylesheet><a>none</a>"
        << QStringList{"a / |none|"};
    QTest::newRow("base applies to every kind")
        << "<base href='https://www.example.com/base/'><img src=i.png><a href=p>p</a>"
        << QStringList{"img /base/i.png ||", "a /base/p |p|"};
    QTest::newRow("anchor text bounded")
        << "<a href=/long>" + QString(3000, 'x') + "</a><svg><a href=/s1><a href=/s2>in</a></a></svg>"
        << QStringList{"a /long |" + QString(1000, 'x') + "|", "a /s1 |in|", "a /s2 |in|"};
    QTest::newRow("nothing inside a template")
        << "<template><a href=/hidden>h</a><img src=/h.png></template><a href=/shown>s</a>"
        << QStringList{"a /shown |s|"};
}

void tst_Links::readPageLinks()
{
    QFETCH(QString, html);
    QFETCH(QStringList, expected);
    for (int i = html.count("<base"); i > 0; --i)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^BASE: "));
    const HtmlDocument document = HtmlDocument::fromHtml(html);
    const PageLinks read = ::readPageLinks(document, QUrl(kPage));
    QStringList lines;
    const QString host = QStringLiteral("https://www.example.com");
    for (const PageLink &link : read.links) {
        QString line = linkKindName(link.kind) + QLatin1Char(' ')
                       + (link.target.startsWith(host) ? link.target.mid(host.size()) : link.target);
        if (!link.fragment.isNull())
            line += " #" + link.fragment;
        if (link.nofollow)
            line += " nofollow";
        if (link.sameDocument)
            line += " same";
        if (!link.onSite)
            line += " off";
        lines << line + " |" + link.text + "|";
    }
    QCOMPARE(lines, expected);
    // The entries the crawl lists are the on-site a elements' targets, each once.
    QCOMPARE(onSiteAnchorTargets(read), ::collectLinks(document, QUrl(kPage)));
}

// The names a page gives its parts, for #fragments: every id, an a element's name (not other
// elements' names), each once, in document order.
void tst_Links::fragmentNames_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("ids and a names")
        << "<h2 id=intro>i</h2><a name=old></a><div id=part><span id=inner></span></div>"
        << QStringList{"intro", "old", "part", "inner"};
    QTest::newRow("each once; other names and empty ids left out")
        << "<p id=x></p><p id=x></p><input name=q><p id=''></p><a id=y name=z href=/>a</a>"
        << QStringList{"x", "y", "z"};
    QTest::newRow("kept as written") << "<p id='caf\u00e9'></p><p id='A b'></p>"
                                     << QStringList{"caf\u00e9", "A b"};
}

void tst_Links::fragmentNames()
{
    QFETCH(QString, html);
    QFETCH(QStringList, expected);
    const HtmlDocument document = HtmlDocument::fromHtml(html);
    QCOMPARE(::readPageLinks(document, QUrl(kPage)).anchors, expected);
}

QTEST_GUILESS_MAIN(tst_Links)
#include "tst_links.moc"
