#include "grabber/grabber.h"
#include "mainwindow/mainwindow.h"
#include "settings/settingsstore.h"
#include "support/hostilereplies.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(Hostile::Case)

// The Site Grabber against hostile servers: a page whose GET misbehaves yields no links and
// the scan ends; a hostile robots.txt gives a verdict and the scan ends; a page of 100,000
// links is listed and handed over.
class tst_HostileCrawl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostilePage_data();
    void hostilePage();
    void hostileRobots_data();
    void hostileRobots();
    void hundredThousandLinks();

private:
    // The dialog's stored settings live here, never in the user's own.
    QTemporaryDir settingsDir;
};

namespace {

const QByteArray kPage = "<html><body><a href=\"/next\">next</a></body></html>";

// Scans from `start` in a dialog shown without a modal loop; the scan runs inside the click
// and leaves no page behind.
QStringList scan(const QString &start)
{
    Grabber grabber(nullptr);
    grabber.show();
    grabber.findChild<QLineEdit *>("lineEdit")->setText(start);
    QTest::mouseClick(grabber.findChild<QPushButton *>("scanButton"), Qt::LeftButton);
    if (grabber.grabThreadCount() != 0)
        QTest::qFail("grabber.grabThreadCount() == 0", __FILE__, __LINE__);
    return listTexts(grabber.findChild<QListWidget *>("listWidget"));
}

} // namespace

void tst_HostileCrawl::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    settingsStore()->clear();
}

void tst_HostileCrawl::hostilePage_data()
{
    QTest::addColumn<Hostile::Case>("hostile");
    QTest::addColumn<bool>("linkFound");
    for (const Hostile::Case &hostile : Hostile::cases("text/html", kPage))
        QTest::newRow(hostile.name.constData()) << hostile << (hostile.status == 200 && hostile.size == kPage.size());
}

// HEAD says HTML, the GET is hostile: links only from a complete status-200 page.
void tst_HostileCrawl::hostilePage()
{
    QFETCH(Hostile::Case, hostile);
    QFETCH(bool, linkFound);
    std::optional<RequestLimits> limits(std::in_place, Hostile::kTransferTimeoutMs,
                                        hostile.overallMs);
    TestServer server;
    server.route("HEAD", "/", TestServer::answer(TestServer::headResponse("text/html")));
    server.route("GET", "/", hostile.reply);
    server.route("HEAD", "/next", TestServer::answer(TestServer::headResponse("text/plain")));

    QStringList expected{server.url("/")};
    if (linkFound)
        expected << server.url("/next");
    QCOMPARE(scan(server.url("/")), expected);

    // The grabber goes on: a sound site is crawled, under the program's own limits.
    limits.reset();
    server.route("HEAD", "/good", TestServer::answer(TestServer::headResponse("text/html")));
    server.route("GET", "/good", TestServer::answer(TestServer::response(200, "text/html", kPage)));
    QCOMPARE(scan(server.url("/good")), (QStringList{server.url("/good"), server.url("/next")}));
}

const QByteArray kRobots = "User-agent: *\nDisallow: /no\n";

void tst_HostileCrawl::hostileRobots_data()
{
    QTest::addColumn<Hostile::Case>("hostile");
    for (const Hostile::Case &hostile : Hostile::cases("text/plain", kRobots))
        QTest::newRow(hostile.name.constData()) << hostile;
}

// The site's robots.txt is hostile: the scan ends all the same, with one verdict logged. No
// whole answer, or a 5xx: nothing on the host is fetched; the whole file: /no is not fetched.
void tst_HostileCrawl::hostileRobots()
{
    QFETCH(Hostile::Case, hostile);
    std::optional<RequestLimits> limits(std::in_place, Hostile::kTransferTimeoutMs,
                                        hostile.overallMs);
    TestServer server;
    server.route("/robots.txt", hostile.reply);
    for (const char *path : {"/", "/no", "/yes"})
        server.route("HEAD", path, TestServer::answer(TestServer::headResponse("text/html")));
    server.route("GET", "/", TestServer::answer(TestServer::response(
                                 200, "text/html", "<a href=/no>n</a><a href=/yes>y</a>")));
    server.route("GET", "/no", TestServer::answer(TestServer::response(200, "text/html", "")));
    server.route("GET", "/yes", TestServer::answer(TestServer::response(200, "text/html", "")));

    QStringList robotsLines;
    QStringList listed;
    {
        DebugLines log;
        listed = scan(server.url("/"));
        robotsLines = log.lines().filter(QRegularExpression("^robots\\.txt: "));
    }
    QCOMPARE(robotsLines.size(), 1);
    QStringList pages;
    for (const TestServer::Request &request : server.requests()) {
        if (request.path != "/robots.txt")
            pages << QString::fromLatin1(request.method + ' ' + request.path);
    }
    if (hostile.status == 0 || hostile.status >= 500) {
        QCOMPARE(listed, QStringList{server.url("/")});
        QCOMPARE(pages, QStringList());
    } else if (hostile.status == 200 && hostile.size == kRobots.size()) {
        QCOMPARE(listed, (QStringList{server.url("/"), server.url("/no"), server.url("/yes")}));
        QVERIFY2(!pages.contains("HEAD /no") && !pages.contains("GET /no"),
                 qPrintable(pages.join(", ")));
        QVERIFY2(pages.contains("HEAD /yes"), qPrintable(pages.join(", ")));
    }
}

// 100,000 distinct on-site links on one page, each answering HEAD as not HTML: all listed,
// handed over with Add All, the crawl stopped at once.
void tst_HostileCrawl::hundredThousandLinks()
{
    const int links = 100000;
    TestServer server;
    QByteArray page = "<html><body>\n";
    page.reserve(links * 30);
    for (int i = 0; i < links; ++i)
        page += "<a href=\"/l/" + QByteArray::number(i) + "\">" + QByteArray::number(i) + "</a>\n";
    page += "</body></html>\n";
    server.route("HEAD", "/", TestServer::answer(TestServer::headResponse("text/html")));
    server.route("GET", "/", TestServer::answer(TestServer::response(200, "text/html", page)));
    server.setFallback([](const TestServer::Request &) {
        return TestServer::answer(TestServer::headResponse("image/png"));
    });

    MainWindow window;
    auto *table = tableOf(window);
    int listed = 0;
    int pagesLeft = -1;
    answerModal<QWidget>(&window, [&](QWidget *modal) {
        auto *grabber = qobject_cast<Grabber *>(modal);
        QVERIFY(grabber);
        auto *list = grabber->findChild<QListWidget *>("listWidget");
        whenTrue([list, links] { return list->count() == links + 1; }, [&, grabber, list] {
            listed = list->count();
            QTest::mouseClick(grabber->findChild<QPushButton *>("addButton"), Qt::LeftButton);
        }, 200000);
        grabber->findChild<QLineEdit *>("lineEdit")->setText(server.url("/"));
        QTest::mouseClick(grabber->findChild<QPushButton *>("scanButton"), Qt::LeftButton);
        pagesLeft = grabber->grabThreadCount();
    });
    window.findChild<QAction *>("action_Grab_from_site")->trigger();

    QCOMPARE(pagesLeft, 0);
    QCOMPARE(listed, links + 1);
    QCOMPARE(table->rowCount(), links + 1);
    QCOMPARE(table->item(0, 0)->text(), server.url("/"));
    QCOMPARE(table->item(links, 0)->text(), server.url("/l/%1").arg(links - 1));
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Added from grabber %1 url(s)").arg(links + 1));
    // Stopped long before the end: only the HEADs sent before Add All was pressed.
    QVERIFY2(server.requestCount() < links / 2, qPrintable(QString::number(server.requestCount())));
}

QTEST_MAIN(tst_HostileCrawl)
#include "tst_hostilecrawl.moc"
