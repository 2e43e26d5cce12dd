#include "html/pagepool.h"
#include "lists/sitemaploads.h"
#include "net/httpengine.h"
#include "net/limits.h"
#include "net/withoutpassword.h"
#include "mainwindow/mainwindow.h"
#include "support/hostilereplies.h"
#include "support/sitemapdocuments.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPointer>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>

namespace {

const char kBefore[] = "status before the command";

// Every box parented to the window, with a single OK button.
bool wellFormed(const BoxCollector &boxes, const QWidget *window)
{
    for (const BoxSeen &box : boxes.boxes) {
        if (box.parent != window || box.buttons != QMessageBox::Ok)
            return false;
    }
    return true;
}

QByteArray xmlResponse(const QByteArray &body)
{
    return TestServer::response(200, "application/xml", body);
}

const QString kError = QStringLiteral("Error | Requested URL is not accessible");

// A route per address, each keeping its connection open without a word.
void routeSilent(TestServer *server, const QStringList &addresses)
{
    TestServer::Reply never;
    never.behaviour = TestServer::Reply::NeverAnswer;
    for (const QString &address : addresses)
        server->route(address.mid(server->baseUrl().size()).toUtf8(), never);
}

} // namespace

class tst_RemoteSitemap : public QObject
{
    Q_OBJECT

private slots:
    void urlset();
    void gotXMLSlot();
    void dialogCancelledOrEmpty_data();
    void dialogCancelledOrEmpty();
    void initialTextUnchanged();
    void indexOfThree();
    void indexInsideIndex();
    void indexesListingEachOther();
    void sameAddressTwice();
    void failedSitemaps();
    void boxesOneAfterAnother();
    void boxNamesAddressAndAnswer_data();
    void boxNamesAddressAndAnswer();
    void nothingShown_data();
    void nothingShown();
    void atMostSixInFlight();
    void timeouts_data();
    void timeouts();
    void passwordNotShown();
    void locsShownAsWritten();
    void withoutPassword_data();
    void withoutPassword();
    void undeclaredPrefix_data();
    void undeclaredPrefix();
    void windowClosedWhileLoading();
    void windowClosedShowsNothing();
    void cancelled_data();
    void cancelled();
    void deletedLoadsLeaveNothingOut();
    void keptAliveConnections_data();
    void keptAliveConnections();
    void gzipSitemap_data();
    void gzipSitemap();
    void gzipRefused_data();
    void gzipRefused();
    void redirects_data();
    void redirects();
    void indexEntryRedirects();
    void robotsTxt_data();
    void robotsTxt();
};

void tst_RemoteSitemap::urlset()
{
    TestServer server;
    const QStringList addresses = numberedAddresses("https://example.com/page/", 120);
    server.route("/sitemap.xml", xmlResponse(urlsetXml(addresses)));
    MainWindow window;
    auto *table = tableOf(window);
    LogCollector log;

    const SitemapUrlDialogSeen seen = loadFromSitemapUrl(&window, server.url("/sitemap.xml"));
    QCOMPARE(seen.title, QStringLiteral("URL"));
    QCOMPARE(seen.label, QStringLiteral("Sitemap URL:"));
    QCOMPARE(seen.initial, QStringLiteral("https://"));

    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 120, 10000);
    QCOMPARE(columnTexts(table, 0), addresses);
    QCOMPARE(window.statusBar()->currentMessage(),
             "Loaded from remote sitemap " + server.url("/sitemap.xml") + " 120 url(s)");
    QCOMPARE(log.lines(), QStringList{"D: Loaded  \"" + server.url("/sitemap.xml") + "\" 120  pcs"});
    QCOMPARE(server.requestCount(), 1);
    // Asked for uncompressed: the body is kept as sent, never inflated.
    QCOMPARE(server.requests().value(0).headers.value("accept-encoding"), QByteArray("identity"));
}

// Each urlset a load reads reaches the table through the window's gotXML slot.
void tst_RemoteSitemap::gotXMLSlot()
{
    MainWindow window;
    const QMetaObject *meta = window.metaObject();
    const int slot = meta->indexOfSlot("gotXML(SitemapUrls)");
    QVERIFY(slot >= 0);
    QCOMPARE(meta->method(slot).access(), QMetaMethod::Private);
    QCOMPARE(meta->indexOfSlot("on_actionLoad_from_Sitemap_URL_triggered()") + 1, slot);
    LogCollector log;
    const SitemapUrls sitemap{"https://example.com/listed.xml",
                              "https://ann:secret@example.com/answered.xml",
                              {"https://example.com/a", "https://example.com/b"}};
    QVERIFY(QMetaObject::invokeMethod(&window, "gotXML", Q_ARG(SitemapUrls, sitemap)));
    QCOMPARE(columnTexts(tableOf(window), 0), sitemap.addresses);
    QCOMPARE(log.lines(),
             QStringList{"D: Loaded  \"https://ann@example.com/answered.xml\" 2  pcs"});
    QCOMPARE(window.statusBar()->currentMessage(),
             QString("Loaded from remote sitemap https://ann@example.com/answered.xml 2 url(s)"));
}

void tst_RemoteSitemap::dialogCancelledOrEmpty_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("empty text") << false;
}

void tst_RemoteSitemap::dialogCancelledOrEmpty()
{
    QFETCH(bool, cancel);
    MainWindow window;
    window.statusBar()->showMessage(kBefore);
    BoxCollector boxes(50);
    answerModal<QWidget>(&window, [cancel](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        if (!dialog)
            return;
        if (cancel) {
            dialog->reject();
        } else {
            dialog->setTextValue(QString());
            dialog->accept();
        }
    });
    window.findChild<QAction *>("actionLoad_from_Sitemap_URL")->trigger();
    // The command has returned without starting a load: nothing can come later.
    QCOMPARE(window.findChild<SitemapLoads *>()->loadsInProgress(), 0);
    QCOMPARE(boxes.seen, QStringList());
    QCOMPARE(window.statusBar()->currentMessage(), QString(kBefore));
}

void tst_RemoteSitemap::initialTextUnchanged()
{
    MainWindow window;
    BoxCollector boxes(50);
    loadFromSitemapUrl(&window, QString());
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen, QStringList{kError}, 10000);
    QVERIFY(wellFormed(boxes, &window));
    QCOMPARE(tableOf(window)->rowCount(), 0);
}

// The three requests go out together; their replies come back second, third, first.
void tst_RemoteSitemap::indexOfThree()
{
    TestServer server;
    const QStringList first = numberedAddresses("https://example.com/first/", 3);
    const QStringList second = numberedAddresses("https://example.com/second/", 2);
    const QStringList third = numberedAddresses("https://example.com/third/", 4);
    server.route("/index.xml", xmlResponse(indexXml(
        {server.url("/first.xml"), server.url("/second.xml"), server.url("/third.xml")})));
    server.route("/first.xml", xmlResponse(urlsetXml(first)), 3000);
    server.route("/second.xml", xmlResponse(urlsetXml(second)), 500);
    server.route("/third.xml", xmlResponse(urlsetXml(third)), 1500);
    MainWindow window;
    auto *table = tableOf(window);
    LogCollector log;

    loadFromSitemapUrl(&window, server.url("/index.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 3, 10000);
    QCOMPARE(server.requestCount(), 4);
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(window.statusBar()->currentMessage(),
             "Loading from remote sitemap " + server.url("/third.xml"));

    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 9, 15000);
    QCOMPARE(columnTexts(table, 0), second + third + first);
    QCOMPARE(window.statusBar()->currentMessage(),
             "Loaded from remote sitemap " + server.url("/first.xml") + " 3 url(s)");
    QCOMPARE(log.lines(), (QStringList{
        "D: sitemapindex",
        "D: Loading from:  \"" + server.url("/first.xml") + '"',
        "D: Loading from:  \"" + server.url("/second.xml") + '"',
        "D: Loading from:  \"" + server.url("/third.xml") + '"',
        "D: Loaded  \"" + server.url("/second.xml") + "\" 2  pcs",
        "D: Loaded  \"" + server.url("/third.xml") + "\" 4  pcs",
        "D: Loaded  \"" + server.url("/first.xml") + "\" 3  pcs",
    }));
}

void tst_RemoteSitemap::indexInsideIndex()
{
    TestServer server;
    server.route("/top.xml", xmlResponse(indexXml({server.url("/middle.xml")})));
    server.route("/middle.xml", xmlResponse(indexXml({server.url("/bottom.xml")})));
    server.route("/bottom.xml", xmlResponse(indexXml({server.url("/pages.xml")})));
    server.route("/pages.xml", xmlResponse(urlsetXml({"https://example.com/deep"})));
    MainWindow window;
    auto *table = tableOf(window);

    loadFromSitemapUrl(&window, server.url("/top.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 10000);
    QCOMPARE(columnTexts(table, 0), QStringList{"https://example.com/deep"});
    QCOMPARE(server.requestCount(), 4);
}

// a lists itself and b; b lists a and the pages. Each address is asked for once, while every
// listed entry keeps its log line.
void tst_RemoteSitemap::indexesListingEachOther()
{
    TestServer server;
    const QString a = server.url("/a.xml");
    server.route("/a.xml", xmlResponse(indexXml({a, server.url("/b.xml")})));
    server.route("/b.xml", xmlResponse(indexXml({a, server.url("/pages.xml")})));
    // Slow, so that a repeated request for a or b would have arrived before the rows.
    server.route("/pages.xml", xmlResponse(urlsetXml({"https://example.com/once"})), 800);
    MainWindow window;
    auto *table = tableOf(window);
    LogCollector log;
    SitemapLoadsEnded ended(window);

    loadFromSitemapUrl(&window, a);
    QVERIFY(ended.wait());
    QCOMPARE(server.requestCount(), 3);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(log.lines().filter("Loading from: ").size(), 4);
}

void tst_RemoteSitemap::sameAddressTwice()
{
    TestServer server;
    server.route("/index.xml", xmlResponse(indexXml({server.url("/pages.xml")})));
    server.route("/pages.xml", xmlResponse(urlsetXml({"https://example.com/a"})));
    MainWindow window;
    auto *table = tableOf(window);

    loadFromSitemapUrl(&window, server.url("/index.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 10000);
    loadFromSitemapUrl(&window, server.url("/index.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, 10000);
    QCOMPARE(columnTexts(table, 0), (QStringList{"https://example.com/a", "https://example.com/a"}));
    QCOMPARE(server.requestCount(), 4);
}

// One box per failure, the good sitemap's rows all the same.
void tst_RemoteSitemap::failedSitemaps()
{
    TestServer server;
    const QByteArray good = urlsetXml({"https://example.com/1", "https://example.com/2"});
    server.route("/index.xml",
                 xmlResponse("<sitemapindex>"
                             "<sitemap><loc>" + server.url("/moved.xml").toUtf8() + "</loc></sitemap>"
                             "<sitemap><loc>" + server.url("/missing.xml").toUtf8() + "</loc></sitemap>"
                             "<sitemap><loc>" + server.url("/broken.xml").toUtf8() + "</loc></sitemap>"
                             "<sitemap><lastmod>2024-05-01</lastmod></sitemap>"
                             "<sitemap><loc>" + server.url("/good.xml").toUtf8() + "</loc></sitemap>"
                             "</sitemapindex>"));
    server.route("/moved.xml", TestServer::response(301, "text/html", "moved",
                                                    {"Location: /good.xml"}, "Moved Permanently"));
    TestServer::Reply broken;
    broken.raw = xmlResponse(good);
    broken.behaviour = TestServer::Reply::Drop;
    broken.bytes = broken.raw.size() - 40;      // status 200 and headers, then the body breaks
    server.route("/broken.xml", broken);
    server.route("/good.xml", xmlResponse(good), 300);
    MainWindow window;
    auto *table = tableOf(window);
    BoxCollector boxes(50);
    SitemapLoadsEnded ended(window);

    loadFromSitemapUrl(&window, server.url("/index.xml"));
    QVERIFY(ended.wait());
    QCOMPARE(boxes.seen, (QStringList{kError, kError, kError, kError}));
    QVERIFY(wellFormed(boxes, &window));
    QCOMPARE(columnTexts(table, 0), (QStringList{"https://example.com/1", "https://example.com/2"}));
    // The redirect's target is asked for once: the hop to it ends as a failure.
    QCOMPARE(server.requestCount(), 5);
}

// Many dead sitemaps: every box opens after the one before has closed.
void tst_RemoteSitemap::boxesOneAfterAnother()
{
    TestServer server;
    server.route("/index.xml",
                 xmlResponse(indexXml(numberedAddresses(server.url("/dead-"), 30))));
    MainWindow window;
    BoxCollector boxes(100);

    loadFromSitemapUrl(&window, server.url("/index.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 30, 30000);
    QCOMPARE(boxes.mostOpen, 1);
    QCOMPARE(server.requestCount(), 31);
}

// The box keeps its one text; its details say which address and what it answered, or why
// nothing came, without a password.
void tst_RemoteSitemap::boxNamesAddressAndAnswer_data()
{
    QTest::addColumn<QString>("path");          // "refused": an address nothing listens on
    QTest::addColumn<bool>("password");
    QTest::addColumn<QString>("answer");

    QTest::newRow("404") << "/missing.xml" << false << "status 404";
    QTest::newRow("500") << "/broken.xml" << false << "status 500";
    QTest::newRow("no answer") << "refused" << false << "connection refused";
    QTest::newRow("404, password left out") << "/missing.xml" << true << "status 404";
    QTest::newRow("robots.txt without a Sitemap line") << "/robots.txt" << false
                                                       << "no sitemap listed in robots.txt";
}

void tst_RemoteSitemap::boxNamesAddressAndAnswer()
{
    QFETCH(QString, path);
    QFETCH(bool, password);
    QFETCH(QString, answer);
    TestServer server;
    server.route("/missing.xml", TestServer::response(404, "text/html", "gone", {},
                                                      "Not Found"));
    server.route("/broken.xml", TestServer::response(500, "text/html", "broken", {},
                                                     "Internal Server Error"));
    server.route("/robots.txt", TestServer::response(200, "text/plain", "User-agent: *\n"));
    QString address = path == "refused"
                          ? QStringLiteral("http://127.0.0.1:%1/refused").arg(closedPort())
                          : server.url(path);
    const QString shown = address;
    if (password)
        address.replace("http://", "http://user:secret@");
    MainWindow window;
    BoxCollector boxes;
    SitemapLoadsEnded ended(window);

    loadFromSitemapUrl(&window, address);
    QVERIFY(ended.wait());
    QCOMPARE(boxes.boxes.size(), 1);
    const BoxSeen &box = boxes.boxes.first();
    const bool robots = path == "/robots.txt";
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.text, robots ? QStringLiteral("No sitemap listed in robots.txt")
                              : QStringLiteral("Requested URL is not accessible"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.parent, &window);
    const QString named = password ? QString(shown).replace("http://", "http://user@") : shown;
    QCOMPARE(box.detailedText, named + '\n' + answer);
    QVERIFY(!box.detailedText.contains("secret"));
}

// Status-200 bodies that yield nothing: no rows, no box, no log line, no status text.
void tst_RemoteSitemap::nothingShown_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("html page")
        << QByteArray("<!DOCTYPE html><html><head><title>Home</title></head>"
                      "<body><p>Welcome<br></body></html>");
    QTest::newRow("other root") << QByteArray("<rss><channel><link>https://example.com/</link>"
                                              "</channel></rss>");
    QTest::newRow("empty body") << QByteArray();
    QFile laughs(QStringLiteral(FIXTURES "/sitemaps/billion-laughs.xml"));
    QVERIFY(laughs.open(QIODevice::ReadOnly));
    QTest::newRow("billion laughs") << laughs.readAll();
    QTest::newRow("external entity to loopback")
        << QByteArray("<!DOCTYPE urlset [<!ENTITY leak SYSTEM \"SERVER/entity\">]>"
                      "<urlset><url><loc>&leak;</loc></url></urlset>");
    QTest::newRow("50,000 levels deep")
        << "<urlset>" + QByteArray("<a>").repeated(50000) + QByteArray("</a>").repeated(50000)
               + "</urlset>";
    // Over the 64 MiB kept: a sound urlset, but cut short it is no document.
    QTest::newRow("over the kept limit")
        << "<urlset><url><loc>https://example.com/</loc></url><!--"
               + QByteArray(int(Net::kMaxKeptBody), '-') + "--></urlset>";
}

void tst_RemoteSitemap::nothingShown()
{
    QFETCH(QByteArray, body);
    TestServer server;
    body.replace("SERVER", server.baseUrl().toUtf8());
    server.route("/sitemap.xml", xmlResponse(body));
    server.route("/entity", xmlResponse("FROM-SERVER"));
    MainWindow window;
    window.statusBar()->showMessage(kBefore);
    BoxCollector boxes(50);
    LogCollector log;
    SitemapLoadsEnded ended(window);

    loadFromSitemapUrl(&window, server.url("/sitemap.xml"));
    QVERIFY(ended.wait());
    QCOMPARE(tableOf(window)->rowCount(), 0);
    QCOMPARE(boxes.seen, QStringList());
    QCOMPARE(log.lines(), QStringList());
    QCOMPARE(window.statusBar()->currentMessage(), QString(kBefore));
    QCOMPARE(server.requestCount(), 1);
}

// Twelve sitemaps on one host, each answered after 2 s, with a 3 s transfer timeout: six are
// out at a time, and those waiting their turn are not sent yet, so none times out waiting.
void tst_RemoteSitemap::atMostSixInFlight()
{
    const RequestLimits limits(3000, 0);
    TestServer server;
    const QStringList sitemaps = numberedAddresses(server.url("/pages-"), 12);
    server.route("/index.xml", xmlResponse(indexXml(sitemaps)));
    for (int i = 0; i < sitemaps.size(); ++i) {
        server.route(("/pages-" + QByteArray::number(i)),
                     xmlResponse(urlsetXml({"https://example.com/" + QString::number(i)})), 2000);
    }
    MainWindow window;
    auto *table = tableOf(window);
    BoxCollector boxes(50);

    loadFromSitemapUrl(&window, server.url("/index.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 6, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 12, 30000);
    QCOMPARE(boxes.seen, QStringList());
    QCOMPARE(server.peakPending(), 6);
    QCOMPARE(server.requestCount(), 13);
}

void tst_RemoteSitemap::timeouts_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<int>("transferMs");
    QTest::addColumn<int>("overallMs");
    QTest::newRow("no answer") << int(TestServer::Reply::NeverAnswer) << 500 << 0;
    QTest::newRow("endless trickle") << int(TestServer::Reply::Trickle) << 0 << 1500;
}

void tst_RemoteSitemap::timeouts()
{
    QFETCH(int, behaviour);
    QFETCH(int, transferMs);
    QFETCH(int, overallMs);
    const RequestLimits limits(transferMs, overallMs);
    TestServer server;
    TestServer::Reply reply;
    reply.raw = xmlResponse(urlsetXml(numberedAddresses("https://example.com/", 100)));
    reply.behaviour = TestServer::Reply::Behaviour(behaviour);
    reply.intervalMs = 50;
    server.route("/slow.xml", reply);
    MainWindow window;
    BoxCollector boxes(50);

    loadFromSitemapUrl(&window, server.url("/slow.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen, QStringList{kError}, 20000);
    QCOMPARE(tableOf(window)->rowCount(), 0);
}

void tst_RemoteSitemap::passwordNotShown()
{
    TestServer server;
    QString secretBase = server.baseUrl();
    secretBase.replace("http://", "http://user:secret@");
    server.route("/index.xml", xmlResponse(indexXml({secretBase + "/pages.xml"})));
    server.route("/pages.xml", xmlResponse(urlsetXml({"https://example.com/a"})));
    MainWindow window;
    auto *table = tableOf(window);
    LogCollector log;
    QStringList statusTexts;
    connect(window.statusBar(), &QStatusBar::messageChanged,
            [&statusTexts](const QString &text) { statusTexts << text; });

    loadFromSitemapUrl(&window, secretBase + "/index.xml");
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 10000);
    const QString shown = server.url("/pages.xml").replace("http://", "http://user@");
    QCOMPARE(log.lines(), (QStringList{
        "D: sitemapindex",
        "D: Loading from:  \"" + shown + '"',
        "D: Loaded  \"" + shown + "\" 1  pcs",
    }));
    QCOMPARE(statusTexts.filter("secret"), QStringList());
    QVERIFY(statusTexts.contains("Loading from remote sitemap " + shown));
    QVERIFY(statusTexts.contains("Loaded from remote sitemap " + shown + " 1 url(s)"));
}

// The log line and the status text before each request show the loc as written: line feeds
// and indentation kept (that request cannot be sent and ends in the box), %20 and an
// upper-case scheme left alone (that one is answered).
void tst_RemoteSitemap::locsShownAsWritten()
{
    TestServer server;
    const QString indented = "\n    " + server.url("/pages.xml") + "\n  ";
    const QString encoded = server.url("/Two%20Words.xml").replace("http://", "HTTP://");
    server.route("/index.xml", xmlResponse("<sitemapindex>"
                                           "<sitemap><loc>" + indented.toUtf8() + "</loc></sitemap>"
                                           "<sitemap><loc>" + encoded.toUtf8() + "</loc></sitemap>"
                                           "</sitemapindex>"));
    server.route("/pages.xml", xmlResponse(urlsetXml({"https://example.com/never"})));
    server.route("/Two%20Words.xml", xmlResponse(urlsetXml({"https://example.com/two"})));
    MainWindow window;
    auto *table = tableOf(window);
    BoxCollector boxes(50);
    LogCollector log;
    QStringList statusTexts;
    connect(window.statusBar(), &QStatusBar::messageChanged,
            [&statusTexts](const QString &text) { statusTexts << text; });

    loadFromSitemapUrl(&window, server.url("/index.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen, QStringList{kError}, 10000);
    QCOMPARE(columnTexts(table, 0), QStringList{"https://example.com/two"});
    QCOMPARE(server.requestCount(), 2);
    const QString indentedInLog = QString(indented).replace("\n", "\\n");
    const QString reply = server.url("/Two Words.xml");
    QCOMPARE(log.lines(), (QStringList{
        "D: sitemapindex",
        "D: Loading from:  \"" + indentedInLog + '"',
        "D: Loading from:  \"" + encoded + '"',
        "D: Loaded  \"" + reply + "\" 1  pcs",
    }));
    QCOMPARE(statusTexts.mid(0, 2), (QStringList{"Loading from remote sitemap " + indented,
                                                 "Loading from remote sitemap " + encoded}));
    QVERIFY(statusTexts.contains("Loaded from remote sitemap " + reply + " 1 url(s)"));
}

void tst_RemoteSitemap::withoutPassword_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");

    // Without a password: the text itself, whatever the parse would make of it.
    const QList<QPair<const char *, QString>> unchanged = {
        {"plain", "https://example.com/a"},
        {"%20", "https://example.com/a%20b"},
        {"upper-case scheme and host", "HTTPS://EXAMPLE.COM/A"},
        {"leading and trailing blanks", "  https://example.com/ "},
        {"line feeds and indentation", "\n    https://example.com/\n  "},
        {"empty", ""},
        {"unparsable", "::not a url::"},
        {"user without password", "https://ann@example.com/"},
        {"empty password", "https://ann:@example.com/"},
    };
    for (const auto &row : unchanged)
        QTest::newRow(row.first) << row.second << row.second;

    QTest::newRow("password") << "https://ann:secret@example.com/a" << "https://ann@example.com/a";
    QTest::newRow("password, %20 and upper case")
        << "HTTPS://ann:secret@EXAMPLE.com/a%20b" << "https://ann@example.com/a b";
    QTest::newRow("password written encoded")
        << "https://ann:s%65cret@example.com/" << "https://ann@example.com/";
    QTest::newRow("password with a colon") << "https://ann:se:cret@example.com/"
                                           << "https://ann@example.com/";
    QTest::newRow("password and blanks") << "  https://ann:secret@example.com/ "
                                         << "https://ann@example.com/";
    QTest::newRow("password and line feeds") << "\n    https://ann:secret@example.com/\n  "
                                             << "https://ann@example.com/";
    // Refused by the parse, which still sees the password: cut out of the text.
    QTest::newRow("password, port out of range") << "http://ann:secret@example.com:99999/a"
                                                 << "http://ann@example.com:99999/a";
    QTest::newRow("password, broken host, blanks") << "  http://ann:secret@[broken/ "
                                                   << "http://ann@[broken/";
    QTest::newRow("password holding @") << "https://ann:se@cret@example.com/"
                                        << "https://ann@example.com/";
    // No "//": the parse takes "ann" for a scheme and sees no user info.
    QTest::newRow("no authority: not recognised") << "ann:secret@example.com"
                                                  << "ann:secret@example.com";
}

void tst_RemoteSitemap::withoutPassword()
{
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QCOMPARE(Net::withoutPassword(address), shown);
}

// Local files and remote sitemaps are read alike; an index using such prefixes is followed.
void tst_RemoteSitemap::undeclaredPrefix_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("throughIndex");
    for (const PrefixedSitemap &sitemap : undeclaredPrefixSitemaps()) {
        QTest::addRow("%s", sitemap.name) << sitemap.xml << sitemap.rows << false;
        QTest::addRow("%s, through an index", sitemap.name) << sitemap.xml << sitemap.rows << true;
    }
}

void tst_RemoteSitemap::undeclaredPrefix()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, rows);
    QFETCH(bool, throughIndex);
    TestServer server;
    server.route("/sitemap.xml", xmlResponse(xml));
    server.route("/index.xml",
                 xmlResponse("<sitemapindex><sitemap><loc>" + server.url("/sitemap.xml").toUtf8()
                             + "</loc><xhtml:link href=\"x\"/></sitemap></sitemapindex>"));
    MainWindow window;
    auto *table = tableOf(window);
    BoxCollector boxes(50);

    loadFromSitemapUrl(&window, server.url(throughIndex ? "/index.xml" : "/sitemap.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), rows.size(), 10000);
    QCOMPARE(columnTexts(table, 0), rows);
    QCOMPARE(window.statusBar()->currentMessage(),
             "Loaded from remote sitemap " + server.url("/sitemap.xml") + ' '
                 + QString::number(rows.size()) + " url(s)");
    QCOMPARE(boxes.seen, QStringList());
    QCOMPARE(server.requestCount(), throughIndex ? 2 : 1);
}

// Requests still going and a body still being parsed when the window goes: nothing is
// delivered to the destroyed window once the parse has ended.
void tst_RemoteSitemap::windowClosedWhileLoading()
{
    TestServer server;
    TestServer::Reply never;
    never.behaviour = TestServer::Reply::NeverAnswer;
    server.route("/never.xml", never);
    server.route("/big.xml", xmlResponse(urlsetXml(numberedAddresses("https://example.com/", 50000))));
    server.route("/index.xml", xmlResponse(indexXml({server.url("/never.xml"), server.url("/big.xml")})));
    QPointer<MainWindow> window = new MainWindow;
    loadFromSitemapUrl(window, server.url("/index.xml"));
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() == 3 && server.pending() == 1, 10000);
    delete window;
    QVERIFY(pagePool().waitForDone(30000));
    QCoreApplication::processEvents();
    QVERIFY(window.isNull());
}

// Closing the window ends its loads at once: the requests still out end without a box, those
// still queued are never sent.
void tst_RemoteSitemap::windowClosedShowsNothing()
{
    TestServer server;
    const QStringList sitemaps = numberedAddresses(server.url("/never-"), 12);
    server.route("/index.xml", xmlResponse(indexXml(sitemaps)));
    routeSilent(&server, sitemaps);
    MainWindow window;
    window.show();
    BoxCollector boxes(50);

    loadFromSitemapUrl(&window, server.url("/index.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 6, 10000);
    const auto *loads = window.findChild<SitemapLoads *>();
    QVERIFY(loads);
    QVERIFY(window.close());
    QCOMPARE(loads->requestsOut(), 0);
    QCOMPARE(loads->loadsInProgress(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 10000);
    // The loads are gone with their requests: whatever was still queued here is dropped.
    QCoreApplication::processEvents();
    QCOMPARE(boxes.seen, QStringList());
    QCOMPARE(server.requestCount(), 7);
    QCOMPARE(tableOf(window)->rowCount(), 0);
}

// Loads on an engine of their own: a cancelled answer is a failed one, unless the window
// closes before it is handled (here it is queued already when the window closes).
void tst_RemoteSitemap::cancelled_data()
{
    QTest::addColumn<bool>("closeWindow");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("cancelled") << false << QStringList{kError};
    QTest::newRow("cancelled, then the window closes") << true << QStringList();
}

void tst_RemoteSitemap::cancelled()
{
    QFETCH(bool, closeWindow);
    QFETCH(QStringList, expected);
    TestServer server;
    routeSilent(&server, {server.url("/never.xml")});
    Net::HttpEngine engine;
    QWidget window;
    QStatusBar statusBar;
    QStringList rows;
    SitemapLoads loads(&engine, &statusBar, &window);
    connect(&loads, &SitemapLoads::sitemapRead,
            [&rows](const SitemapUrls &sitemap) { rows << sitemap.addresses; });
    window.show();
    BoxCollector boxes(50);
    SitemapLoadsEnded ended(&loads);

    loads.load(server.url("/never.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 1, 10000);
    QCOMPARE(loads.requestsOut(), 1);
    engine.cancelAll();
    // The connection closes as the transfer ends; its answer is handed over right after.
    QVERIFY(waitWithoutEvents([&server] { return server.pending() == 0; }, 10000));
    QThread::msleep(100);
    if (closeWindow) {
        QVERIFY(window.close());
        QCOMPARE(loads.loadsInProgress(), 0);
        // The answer queued meanwhile goes to a load that is gone.
        QCoreApplication::processEvents();
    } else {
        QVERIFY(ended.wait());
    }
    QCOMPARE(loads.loadsInProgress(), 0);
    QCOMPARE(boxes.seen, expected);
    QVERIFY(wellFormed(boxes, &window));
    QCOMPARE(loads.requestsOut(), 0);
    QCOMPARE(rows, QStringList());
    QCOMPARE(engine.inProgress(), 0);
}

// Loads deleted with requests out and queued hand every one back to the engine: none is left
// in progress there, none is answered to the deleted object, none of the queued is sent.
void tst_RemoteSitemap::deletedLoadsLeaveNothingOut()
{
    TestServer server;
    const QStringList sitemaps = numberedAddresses(server.url("/never-"), 12);
    server.route("/index.xml", xmlResponse(indexXml(sitemaps)));
    routeSilent(&server, sitemaps);
    Net::HttpEngine engine;
    QWidget window;
    QStatusBar statusBar;
    int rows = 0;
    auto *loads = new SitemapLoads(&engine, &statusBar, &window);
    connect(loads, &SitemapLoads::sitemapRead,
            [&rows](const SitemapUrls &sitemap) { rows += sitemap.addresses.size(); });

    loads->load(server.url("/index.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 6, 10000);
    QCOMPARE(loads->requestsOut(), 6);
    QCOMPARE(engine.inProgress(), 6);
    delete loads;
    QCOMPARE(engine.inProgress(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 10000);
    QCoreApplication::processEvents();
    QCOMPARE(server.requestCount(), 7);
    QCOMPARE(rows, 0);
}

// An index and its sitemaps on one server go over the connections already open: one after
// another on one, six at a time on six.
void tst_RemoteSitemap::keptAliveConnections_data()
{
    QTest::addColumn<int>("indexes");           // each listing the next, the last the sitemaps
    QTest::addColumn<int>("sitemaps");
    QTest::addColumn<int>("mostConnections");
    QTest::newRow("index in an index in an index") << 3 << 1 << 1;
    QTest::newRow("index of twenty") << 1 << 20 << int(SitemapLoads::kMaxInFlight);
}

void tst_RemoteSitemap::keptAliveConnections()
{
    QFETCH(int, indexes);
    QFETCH(int, sitemaps);
    QFETCH(int, mostConnections);
    TestServer server;
    const QStringList pages = numberedAddresses(server.url("/pages-"), sitemaps);
    for (int i = 0; i < indexes; ++i) {
        const QStringList listed = i + 1 < indexes
            ? QStringList{server.url("/index-" + QString::number(i + 1))} : pages;
        server.route("/index-" + QByteArray::number(i), xmlResponse(indexXml(listed)));
    }
    for (int i = 0; i < sitemaps; ++i) {
        server.route("/pages-" + QByteArray::number(i),
                     xmlResponse(urlsetXml({"https://example.com/" + QString::number(i)})));
    }
    MainWindow window;
    auto *table = tableOf(window);
    BoxCollector boxes(50);

    loadFromSitemapUrl(&window, server.url("/index-0"));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), sitemaps, 20000);
    QCOMPARE(server.requestCount(), indexes + sitemaps);
    QCOMPARE(boxes.seen, QStringList());
    QVERIFY2(server.connectionCount() <= mostConnections,
             qPrintable(QString::number(server.connectionCount())));
}

QTEST_MAIN(tst_RemoteSitemap)
#include "tst_remotesitemap.moc"

// Gzip bodies by their bytes, whatever the name or Content-Type: the rows of the plain ones.
// The job's suite holds the other names and types; these show the window's rows and lines.
void tst_RemoteSitemap::gzipSitemap_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("index");
    QTest::addColumn<QByteArray>("suffix");
    QTest::newRow("urlset as application/gzip") << QByteArray("application/gzip") << false
                                                << QByteArray(".xml.gz");
    QTest::newRow("index of gzip sitemaps") << QByteArray("application/x-gzip") << true
                                            << QByteArray(".xml.gz");
}

void tst_RemoteSitemap::gzipSitemap()
{
    QFETCH(QByteArray, contentType);
    QFETCH(bool, index);
    QFETCH(QByteArray, suffix);
    TestServer server;
    const QStringList first = numberedAddresses("https://example.com/first/", 300);
    const QStringList second = numberedAddresses("https://example.com/second/", 2);
    server.route("/first" + suffix, TestServer::response(200, contentType,
                                                         gzipped(urlsetXml(first))));
    server.route("/second" + suffix, TestServer::response(200, contentType,
                                                          gzipped(urlsetXml(second)), {}, "OK"),
                 300);
    server.route("/index" + suffix,
                 TestServer::response(200, contentType,
                                      gzipped(indexXml({server.url("/first" + suffix),
                                                        server.url("/second" + suffix)}))));
    MainWindow window;
    auto *table = tableOf(window);
    BoxCollector boxes(50);
    LogCollector log;
    SitemapLoadsEnded ended(window);

    const QString start = server.url((index ? "/index" : "/first") + suffix);
    loadFromSitemapUrl(&window, start);
    const QStringList rows = index ? first + second : first;
    QVERIFY(ended.wait());
    QCOMPARE(columnTexts(table, 0), rows);
    QCOMPARE(boxes.seen, QStringList());
    QCOMPARE(log.lines().filter("Loaded ").size(), index ? 2 : 1);
    QCOMPARE(log.lines().contains("D: sitemapindex"), index);
    QCOMPARE(server.requestCount(), index ? 3 : 1);
    QCOMPARE(server.requests().value(0).headers.value("accept-encoding"), QByteArray("identity"));
}

// Gzip bodies that hold no document: no rows, no box, and the window goes on. The job's
// suite holds every such body; these are one of each problem it reports for them.
void tst_RemoteSitemap::gzipRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    const QByteArray packed = gzipped(urlsetXml({"https://example.com/cut"}));
    QTest::newRow("truncated gzip") << packed.left(packed.size() - 12);
    QTest::newRow("gzip bomb") << Hostile::gzipBomb();
}

void tst_RemoteSitemap::gzipRefused()
{
    QFETCH(QByteArray, body);
    TestServer server;
    server.route("/sitemap.xml.gz", TestServer::response(200, "application/gzip", body));
    server.route("/good.xml", xmlResponse(urlsetXml({"https://example.com/after"})));
    MainWindow window;
    auto *table = tableOf(window);
    BoxCollector boxes(50);
    SitemapLoadsEnded ended(window);

    loadFromSitemapUrl(&window, server.url("/sitemap.xml.gz"));
    QVERIFY(ended.wait());
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(boxes.seen, QStringList());

    loadFromSitemapUrl(&window, server.url("/good.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 10000);
    QCOMPARE(columnTexts(table, 0), QStringList{"https://example.com/after"});
    QCOMPARE(boxes.seen, QStringList());
}

// Redirect chains from the address given. `hops` lists each answer's status and Location
// ("" for the path's own route), the last one the final answer at /end.xml.
void tst_RemoteSitemap::redirects_data()
{
    QTest::addColumn<QList<int>>("statuses");     // one redirect per hop, /r0 .. /rN-1
    QTest::addColumn<QByteArray>("lastLocation"); // where the last hop points
    QTest::addColumn<int>("endStatus");           // the answer at /end.xml
    QTest::addColumn<bool>("rows");               // else the Error box
    QTest::addColumn<int>("requests");

    // The job's suite holds every case of the rule; these show the window's rows, boxes and
    // log lines for each way a chain ends.
    QTest::newRow("301 chain of three") << QList<int>{301, 301, 301} << QByteArray("/end.xml")
                                        << 200 << true << 4;
    QTest::newRow("six hops") << QList<int>{301, 301, 301, 301, 301, 301}
                              << QByteArray("/end.xml") << 200 << false << 6;
    QTest::newRow("chain ending in 404") << QList<int>{301, 301} << QByteArray("/end.xml") << 404
                                         << false << 3;
    QTest::newRow("loop of two") << QList<int>{301, 301} << QByteArray("/r0") << 200 << false
                                 << 2;
}

void tst_RemoteSitemap::redirects()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QByteArray, lastLocation);
    QFETCH(int, endStatus);
    QFETCH(bool, rows);
    QFETCH(int, requests);
    TestServer server;
    const QStringList addresses = numberedAddresses("https://example.com/moved/", 5);
    routeRedirectChain(&server, statuses, lastLocation);
    server.route("/end.xml", TestServer::response(endStatus, "application/xml",
                                                  urlsetXml(addresses)));
    MainWindow window;
    auto *table = tableOf(window);
    BoxCollector boxes(50);
    LogCollector log;
    SitemapLoadsEnded ended(window);

    loadFromSitemapUrl(&window, server.url("/r0"));
    QVERIFY(ended.wait());
    QCOMPARE(boxes.seen, rows ? QStringList() : QStringList{kError});
    QVERIFY(wellFormed(boxes, &window));
    QCOMPARE(columnTexts(table, 0), rows ? addresses : QStringList());
    QCOMPARE(server.requestCount(), requests);
    QCOMPARE(log.lines().filter("Redirected to: ").size(), qMin(requests - 1, 5));
    if (rows) {
        QCOMPARE(log.lines().filter("Redirected to: ").constLast(),
                 "D: Redirected to:  \"" + server.url("/end.xml") + '"');
        QCOMPARE(log.lines().filter("Loaded ").value(0),
                 "D: Loaded  \"" + server.url("/end.xml") + "\" 5  pcs");
    }
}

// An index whose entries redirect: one to a sitemap, one to a sitemap the index lists as
// well (asked for once: that hop fails), one with a password shown without it.
void tst_RemoteSitemap::indexEntryRedirects()
{
    TestServer server;
    const QString secret = server.baseUrl().replace("http://", "http://user:hunter2@");
    server.route("/index.xml", xmlResponse(indexXml({server.url("/old.xml"),
                                                     server.url("/twice.xml"),
                                                     server.url("/listed.xml")})));
    server.route("/old.xml", TestServer::response(301, "text/html", "", {"Location: " + secret.toUtf8() + "/new.xml"}, "Moved"));
    server.route("/twice.xml", TestServer::response(308, "text/html", "",
                                                    {"Location: /listed.xml"}, "Moved"));
    server.route("/new.xml", xmlResponse(urlsetXml({"https://example.com/new"})));
    server.route("/listed.xml", xmlResponse(urlsetXml({"https://example.com/listed"})), 500);
    MainWindow window;
    auto *table = tableOf(window);
    BoxCollector boxes(50);
    LogCollector log;
    SitemapLoadsEnded ended(window);

    loadFromSitemapUrl(&window, server.url("/index.xml"));
    QVERIFY(ended.wait());
    QCOMPARE(boxes.seen, QStringList{kError});
    QCOMPARE(columnTexts(table, 0),
             (QStringList{"https://example.com/new", "https://example.com/listed"}));
    QCOMPARE(server.requestCount(), 5);
    QList<QByteArray> paths;
    for (const TestServer::Request &request : server.requests())
        paths << request.path;
    std::sort(paths.begin(), paths.end());
    QCOMPARE(paths, (QList<QByteArray>{"/index.xml", "/listed.xml", "/new.xml", "/old.xml",
                                       "/twice.xml"}));
    const QString shown = server.baseUrl().replace("http://", "http://user@") + "/new.xml";
    QCOMPARE(log.lines().filter("Redirected to: "),
             QStringList{"D: Redirected to:  \"" + shown + '"'});
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains("hunter2"), qPrintable(line));
}

// An address whose path is /robots.txt: its Sitemap lines are loaded in order, as requests
// of the same load.
void tst_RemoteSitemap::robotsTxt_data()
{
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QList<QByteArray>>("paths");   // every request, robots.txt first

    const QStringList a{"https://example.com/a0", "https://example.com/a1"};
    const QStringList b{"https://example.com/b0"};
    const QString none = QStringLiteral("Error | No sitemap listed in robots.txt");
    // The job's suite holds every case of the rule; these show the window's rows in the order
    // of the answers and its boxes.
    // b is slow to answer: its rows come after a's, though it is asked for first.
    QTest::newRow("field names in any case, the same sitemap twice")
        << QByteArray("SITEMAP: SERVER/b.xml\r\nSiteMap:SERVER/a.xml\r\nsitemap: SERVER/b.xml\r\n")
        << 200 << a + b << QString()
        << QList<QByteArray>{"/robots.txt", "/b.xml", "/a.xml"};
    QTest::newRow("no Sitemap line") << QByteArray("User-agent: *\nDisallow:\n") << 200
                                     << QStringList() << none
                                     << QList<QByteArray>{"/robots.txt"};
    QTest::newRow("404") << QByteArray("Sitemap: SERVER/a.xml\n") << 404 << QStringList()
                         << kError << QList<QByteArray>{"/robots.txt"};
    QTest::newRow("a listed sitemap missing")
        << QByteArray("Sitemap: SERVER/missing.xml\nSitemap: SERVER/a.xml\n") << 200 << a
        << kError << QList<QByteArray>{"/robots.txt", "/missing.xml", "/a.xml"};
}

void tst_RemoteSitemap::robotsTxt()
{
    QFETCH(QByteArray, robots);
    QFETCH(int, status);
    QFETCH(QStringList, rows);
    QFETCH(QString, box);
    QFETCH(QList<QByteArray>, paths);
    TestServer server;
    robots.replace("SERVER", server.baseUrl().toUtf8());
    server.route("/robots.txt", TestServer::response(status, "text/plain", robots));
    server.route("/a.xml", xmlResponse(urlsetXml({"https://example.com/a0",
                                                  "https://example.com/a1"})));
    server.route("/b.xml", xmlResponse(urlsetXml({"https://example.com/b0"})), 800);
    MainWindow window;
    auto *table = tableOf(window);
    BoxCollector boxes(50);
    SitemapLoadsEnded ended(window);

    loadFromSitemapUrl(&window, server.url("/robots.txt"));
    QVERIFY(ended.wait());
    QCOMPARE(boxes.seen, box.isEmpty() ? QStringList() : QStringList{box});
    QVERIFY(wellFormed(boxes, &window));
    QCOMPARE(columnTexts(table, 0), rows);
    // The listed sitemaps go out together, over connections of their own: which arrives
    // first is the server's matter.
    QList<QByteArray> sent;
    for (const TestServer::Request &request : server.requests())
        sent << request.path;
    std::sort(sent.begin() + 1, sent.end());
    std::sort(paths.begin() + 1, paths.end());
    QCOMPARE(sent, paths);
}
