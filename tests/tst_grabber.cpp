
#include "rows/foundon.h"
#include "grabber/grabber.h"
#include "html/pagepool.h"
#include "mainwindow/mainwindow.h"
#include "settings/preferences.h"
#include "settings/settingsstore.h"
#include "support/sites.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMimeData>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolTip>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

Q_DECLARE_METATYPE(TestServer::Reply)

// The Site Grabber against the loopback server: the form, the crawl, its limits and faults,
// closing mid-crawl, and the hand-over to the main window.
class tst_Grabber : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void noMisspeltSlots();
    void objects_data();
    void objects();
    void formSettings();

    void crawlsSite();
    void startEntry_data();
    void startEntry();
    void headNotHtml_data();
    void headNotHtml();
    void headRefusedLogged();
    void crawlDelayLogged();
    void getWithoutLinks_data();
    void getWithoutLinks();
    void decodesPage_data();
    void decodesPage();
    void atMostTwoWorkers();
    void keptAliveConnections_data();
    void keptAliveConnections();
    void linksOfPagesTogether();
    void paintsAtDisplayRate();
    void givenEngine();
    void secondScanSameStart();
    void emptyStartAddress();
    void debugLinesWithoutPassword();

    void closingStopsCrawl_data();
    void closingStopsCrawl();
    void scanDuringScan_data();
    void scanDuringScan();
    void handOver_data();
    void handOver();
    void ctrlBOpensGrabber();

    void crawlControls_data();
    void crawlControls();
    void controlsRemembered();
    void opensOnLastStart();
    void robots_data();
    void robots();
    void robotsOncePerHostAndScan();
    void costlyRobotsLogged();
    void addAllTakesDisallowed();
    void bounds_data();
    void bounds();
    void excludedCounted_data();
    void excludedCounted();

    void foundOnText_data();
    void foundOnText();
    void foundOnPages_data();
    void foundOnPages();
    void entryToolTips();
    void foundOnHandedOver_data();
    void foundOnHandedOver();
    void exportsWithoutToolTips();
    void redirectChainEndListed_data();
    void redirectChainEndListed();

private:
    // The dialog's stored settings live here, never in the user's own.
    QTemporaryDir settingsDir;
};

namespace {


QStringList selectedEntries(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected())
            texts << list->item(i)->text();
    }
    return texts;
}

// The pages asked for with `method`, sorted; the robots.txt requests (robotsRequests(), one
// GET for each host in each scan with "Obey robots.txt" checked) are left out.
QStringList requested(const TestServer &server, const QByteArray &method)
{
    QStringList paths = requestedPaths(server, method);
    paths.sort();
    return paths;
}

QStringList urls(const TestServer &server, const QStringList &paths)
{
    QStringList full;
    for (const QString &path : paths)
        full << server.url(path);
    return full;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The dialog opened without a modal loop, as the tests that look into it need; with the engine
// given, or one of its own.
struct Dialog
{
    explicit Dialog(Net::HttpEngine *engine = nullptr) : grabber(nullptr, engine)
    {
        grabber.show();
    }
    // Every scan has ended with no page left.
    ~Dialog()
    {
        if (grabber.grabThreadCount() != 0)
            QTest::qFail("grabber.grabThreadCount() == 0", __FILE__, __LINE__);
    }

    Grabber grabber;
    QListWidget *list = grabber.findChild<QListWidget *>("listWidget");
    QProgressBar *progress = grabber.findChild<QProgressBar *>("progressBar");
    QLineEdit *lineEdit = grabber.findChild<QLineEdit *>("lineEdit");

    void press(const char *button)
    {
        QTest::mouseClick(grabber.findChild<QPushButton *>(button), Qt::LeftButton);
    }
    // The scan runs inside the click and is over when it returns.
    void scan(const QString &start)
    {
        lineEdit->setText(start);
        press("scanButton");
    }
};

// Ends the test program when the test has not come back in time: a scan that never ends keeps
// the event loop turning for good, so no timer of the test itself could end it.
class HangGuard
{
public:
    HangGuard(const char *what, int seconds)
        : thread([this, what, seconds] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!ended.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; }))
                  qFatal("%s: still running after %d s", what, seconds);
          })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        ended.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;                             // last: it uses the members above
};

} // namespace

void tst_Grabber::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
}

// Every test starts from the controls' defaults.
void tst_Grabber::init()
{
    settingsStore()->clear();
}

void tst_Grabber::noMisspeltSlots()
{
    WarningCollector collector;
    { Grabber grabber(nullptr); }
    QCOMPARE(collector.warnings().filter("connectSlotsByName"), QStringList());
}

void tst_Grabber::objects_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::newRow("horizontalLayout") << "horizontalLayout" << "QHBoxLayout" << QString();
    QTest::newRow("frame") << "frame" << "QFrame" << QString();
    QTest::newRow("verticalLayout") << "verticalLayout" << "QVBoxLayout" << QString();
    QTest::newRow("listWidget") << "listWidget" << "QListWidget" << QString();
    QTest::newRow("progressBar") << "progressBar" << "QProgressBar" << QString();
    QTest::newRow("horizontalLayout_2") << "horizontalLayout_2" << "QHBoxLayout" << QString();
    QTest::newRow("label") << "label" << "QLabel" << "Start from:";
    QTest::newRow("lineEdit") << "lineEdit" << "QLineEdit" << "https://www.example.com/";
    QTest::newRow("scanButton") << "scanButton" << "QPushButton" << "Scan";
    QTest::newRow("addButton") << "addButton" << "QPushButton" << "Add All";
    QTest::newRow("addSelectdButton") << "addSelectdButton" << "QPushButton" << "Add Selected";
    QTest::newRow("cancelButton") << "cancelButton" << "QPushButton" << "Cancel";
}

void tst_Grabber::objects()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    Grabber grabber(nullptr);
    QObject *object = grabber.findChild<QObject *>(name);
    QVERIFY(object);
    QCOMPARE(object->metaObject()->className(), className.toLatin1().constData());
    if (!text.isNull())
        QCOMPARE(object->property("text").toString(), text);
    if (auto *widget = qobject_cast<QWidget *>(object))
        QVERIFY(widget->isEnabled());
}

void tst_Grabber::formSettings()
{
    Grabber grabber(nullptr);
    QCOMPARE(grabber.windowTitle(), QStringLiteral("Site Grabber"));
    QVERIFY(grabber.grabbedUrls.isEmpty());
    QCOMPARE(grabber.findChild<QListWidget *>("listWidget")->count(), 0);
    QCOMPARE(grabber.findChild<QProgressBar *>("progressBar")->value(), 0);
}

// A small site crawled whole: on-site links only, each once, in the order found; HTML pages
// selected; images and "TEXT/HTML" asked with HEAD only.
void tst_Grabber::crawlsSite()
{
    TestServer server;
    htmlPage(server, "/",
             "<a href=/a>A</a> <a href=b>B</a> <a href=/img.png>i</a>"
             " <a href='mailto:x@example.com'>m</a> <a href='//elsewhere.test/'>e</a>"
             " <a href='/a#top'>A</a> <a href='/c?x=1'>c</a> <a href=http://127.0.0.2/>o</a>");
    htmlPage(server, "/a", "<a href=/>home</a> <a href=/d>d</a> <a href=b>B again</a>");
    server.route("HEAD", "/b", TestServer::answer(TestServer::headResponse("text/html")));
    server.route("GET", "/b", TestServer::answer(htmlAnswer("<a href=/hidden>h</a>", 404)));
    server.route("HEAD", "/img.png", TestServer::answer(TestServer::headResponse("image/png")));
    server.route("HEAD", "/c?x=1", TestServer::answer(TestServer::headResponse("TEXT/HTML")));
    htmlPage(server, "/d", "<p>no links</p>");

    Dialog dialog;
    dialog.scan(server.url("/"));

    QCOMPARE(listTexts(dialog.list), urls(server, {"/", "/a", "/b", "/img.png", "/c?x=1", "/d"}));
    QCOMPARE(selectedEntries(dialog.list), urls(server, {"/", "/a", "/b", "/d"}));
    QCOMPARE(dialog.list->selectionMode(), QAbstractItemView::MultiSelection);
    QCOMPARE(requested(server, "HEAD"), sorted({"/", "/a", "/b", "/img.png", "/c?x=1", "/d"}));
    QCOMPARE(requested(server, "GET"), sorted({"/", "/a", "/b", "/d"}));
    QCOMPARE(dialog.progress->maximum(), 6);
    QCOMPARE(dialog.progress->value(), 6);
}

void tst_Grabber::startEntry_data()
{
    QTest::addColumn<QString>("start");             // "BASE" stands for the server's address
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<int>("heads");

    QTest::newRow("links to itself") << "BASE/" << QStringList{"BASE/"} << QStringList{"BASE/"}
                                     << 1;
    QTest::newRow("no closing slash") << "BASE" << QStringList{"BASE", "BASE/"}
                                      << QStringList{"BASE", "BASE/"} << 2;
    // The page's address is QUrl's form of the text, so the start entry is not selected.
    QTest::newRow("upper-case scheme") << "HTTP://BASEHOST/" << QStringList{"HTTP://BASEHOST/", "BASE/"}
                                       << QStringList{"BASE/"} << 2;
}

void tst_Grabber::startEntry()
{
    QFETCH(QString, start);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, selected);
    QFETCH(int, heads);
    TestServer server;
    htmlPage(server, "/", "<a href=/>home</a> <a href='/#top'>top</a>");
    const QString hostPort = server.baseUrl().mid(int(qstrlen("http://")));
    auto expand = [&](QString text) {
        return text.replace("BASEHOST", hostPort).replace("BASE", server.baseUrl());
    };
    for (QString &text : expected)
        text = expand(text);
    for (QString &text : selected)
        text = expand(text);

    Dialog dialog;
    dialog.scan(expand(start));
    QCOMPARE(listTexts(dialog.list), expected);
    QCOMPARE(selectedEntries(dialog.list), selected);
    QCOMPARE(requested(server, "HEAD").size(), heads);
}

// Only a complete HEAD answer whose type begins with "text/html" gets a GET.
void tst_Grabber::headNotHtml_data()
{
    QTest::addColumn<TestServer::Reply>("head");
    TestServer::Reply reply;
    QTest::newRow("upper-case TEXT/HTML")
        << TestServer::answer(TestServer::headResponse("TEXT/HTML"));
    QTest::newRow("image") << TestServer::answer(TestServer::headResponse("image/png"));
    QTest::newRow("no content type") << TestServer::answer(TestServer::headResponse(QByteArray()));
    reply.behaviour = TestServer::Reply::NeverAnswer;
    QTest::newRow("timed out") << reply;
    reply.behaviour = TestServer::Reply::Reset;
    reply.raw = TestServer::headResponse("text/html");
    reply.bytes = int(qstrlen("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"));
    QTest::newRow("reset mid-headers") << reply;
}

void tst_Grabber::headNotHtml()
{
    QFETCH(TestServer::Reply, head);
    const RequestLimits limits(500, 0);
    TestServer server;
    server.route("HEAD", "/", head);
    server.route("GET", "/", TestServer::answer(htmlAnswer("<a href=/a>a</a>")));

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Skipped "));
    Dialog dialog;
    dialog.scan(server.url("/"));
    QCOMPARE(listTexts(dialog.list), QStringList{server.url("/")});
    QCOMPARE(selectedEntries(dialog.list), QStringList());
    QCOMPARE(requested(server, "GET"), QStringList());
}

// A HEAD refused with 405: the GET follows, a log line says why (without the password), and
// the page's links are listed.
void tst_Grabber::headRefusedLogged()
{
    TestServer server;
    server.route("HEAD", "/",
                 TestServer::answer(TestServer::response(405, "text/plain", "", {}, "Not Allowed")));
    server.route("GET", "/", TestServer::answer(htmlAnswer("<a href=/a>a</a>")));
    htmlPage(server, "/a", "");
    const QString start = QStringLiteral("http://ann:secret@127.0.0.1:%1/").arg(server.port());

    QStringList debugLines;
    {
        DebugLines log;
        Dialog dialog;
        dialog.scan(start);
        QCOMPARE(listTexts(dialog.list).size(), 2);
        debugLines = log.lines();
    }
    QCOMPARE(debugLines.filter("HEAD refused"),
             QStringList{QStringLiteral("HEAD refused with 405, so the GET follows: "
                                        "http://ann@127.0.0.1:%1/")
                             .arg(server.port())});
    QCOMPARE(requested(server, "GET"), (QStringList{"/", "/a"}));
}

// The robots.txt obeyed asks for a Crawl-delay: a log line says what the crawl keeps.
void tst_Grabber::crawlDelayLogged()
{
    TestServer server;
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    200, "text/plain", "User-agent: *\nCrawl-delay: 0.05\n")));
    htmlPage(server, "/", "<a href=/a>a</a>");
    htmlPage(server, "/a", "");

    QStringList debugLines;
    {
        DebugLines log;
        Dialog dialog;
        dialog.scan(server.url("/"));
        QCOMPARE(listTexts(dialog.list).size(), 2);
        debugLines = log.lines();
    }
    QCOMPARE(debugLines.filter("Crawl-delay"),
             QStringList{QStringLiteral("Crawl-delay: %1 asks for 0.05 s between requests")
                             .arg(server.baseUrl())});
}

// The HEAD says HTML, so the entry is selected; the GET yields no links.
void tst_Grabber::getWithoutLinks_data()
{
    QTest::addColumn<TestServer::Reply>("get");
    const QByteArray links = "<a href=/a>a</a><a href=/b>b</a>";
    QTest::newRow("redirect") << TestServer::answer(TestServer::response(
        301, "text/html", links, {"Location: /a"}, "Moved Permanently"));
    QTest::newRow("not found") << TestServer::answer(htmlAnswer(links, 404));
    TestServer::Reply reply;
    reply.behaviour = TestServer::Reply::NeverAnswer;
    QTest::newRow("timed out") << reply;
    reply.behaviour = TestServer::Reply::Drop;
    reply.raw = htmlAnswer(links + QByteArray(4000, ' '));
    reply.bytes = reply.raw.size() - 1000;
    QTest::newRow("closed mid-body") << reply;
}

void tst_Grabber::getWithoutLinks()
{
    QFETCH(TestServer::Reply, get);
    const RequestLimits limits(500, 0);
    TestServer server;
    server.route("HEAD", "/", TestServer::answer(TestServer::headResponse("text/html")));
    server.route("GET", "/", get);
    htmlPage(server, "/a", "");
    htmlPage(server, "/b", "");

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Done "));
    Dialog dialog;
    dialog.scan(server.url("/"));
    QCOMPARE(listTexts(dialog.list), QStringList{server.url("/")});
    QCOMPARE(selectedEntries(dialog.list), QStringList{server.url("/")});
    QCOMPARE(requested(server, "GET"), QStringList{"/"});
}

// The page's text: the answer's charset, else the page's own meta charset, else UTF-8.
void tst_Grabber::decodesPage_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    const QString link = QStringLiteral("<a href='/страница'>x</a>");
    QTextCodec *cp1251 = QTextCodec::codecForName("windows-1251");
    QTest::newRow("charset of the answer")
        << QByteArray("text/html; charset=windows-1251") << cp1251->fromUnicode(link);
    QTest::newRow("meta charset")
        << QByteArray("text/html")
        << cp1251->fromUnicode("<meta charset=windows-1251>" + link);
    QTest::newRow("unknown charset: UTF-8")
        << QByteArray("text/html; charset=no-such-thing") << link.toUtf8();
}

void tst_Grabber::decodesPage()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    TestServer server;
    server.route("HEAD", "/", TestServer::answer(TestServer::headResponse(contentType)));
    server.route("GET", "/", TestServer::answer(TestServer::response(200, contentType, body)));

    Dialog dialog;
    dialog.scan(server.url("/"));
    QCOMPARE(listTexts(dialog.list),
             QStringList({server.url("/"), server.url(QStringLiteral("/страница"))}));
}

// Twenty slow pages: never more than two requests at the server at once, and all of them.
void tst_Grabber::atMostTwoWorkers()
{
    TestServer server;
    const int pages = 20;
    server.setFallback([pages](const TestServer::Request &request) {
        if (request.method == "HEAD")
            return TestServer::answer(TestServer::headResponse("text/html"), 150);
        QByteArray body;
        const int n = request.path.mid(int(qstrlen("/p"))).toInt();
        for (int i = n + 1; i <= qMin(pages, n + 4); ++i)
            body += "<a href=/p" + QByteArray::number(i) + ">next</a>";
        return TestServer::answer(htmlAnswer(body), 50);
    });

    Dialog dialog;
    dialog.scan(server.url("/p0"));
    QCOMPARE(dialog.list->count(), pages + 1);
    QCOMPARE(selectedEntries(dialog.list).size(), pages + 1);
    // A HEAD and a GET for each page, and the host's robots.txt (a 404) once.
    QCOMPARE(server.requestCount(), 2 * (pages + 1) + 1);
    QCOMPARE(robotsRequests(server), 1);
    QCOMPARE(server.peakPending(), 2);
}

// The HEAD and the GET of a page share one kept-alive connection, and the pages of the two
// places all go over the connections opened for the first two requests.
void tst_Grabber::keptAliveConnections_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("connections");           // at most
    QTest::newRow("one page") << 1 << 1;
    QTest::newRow("twelve pages") << 12 << 2;
}

void tst_Grabber::keptAliveConnections()
{
    QFETCH(int, pages);
    QFETCH(int, connections);
    TestServer server;
    // Page n links to the two after it, so two pages are in flight most of the time.
    server.setFallback([pages](const TestServer::Request &request) {
        if (request.method == "HEAD")
            return TestServer::answer(TestServer::headResponse("text/html"), 10);
        QByteArray body;
        const int n = request.path.mid(int(qstrlen("/p"))).toInt();
        for (int i = n + 1; i < qMin(pages, n + 3); ++i)
            body += "<a href=/p" + QByteArray::number(i) + ">next</a>";
        return TestServer::answer(htmlAnswer(body), 10);
    });

    Dialog dialog;
    dialog.scan(server.url("/p0"));
    QCOMPARE(dialog.list->count(), pages);
    QCOMPARE(selectedEntries(dialog.list).size(), pages);
    // A HEAD and a GET for each page, and the host's robots.txt (a 404) once.
    QCOMPARE(server.requestCount(), 2 * pages + 1);
    QCOMPARE(robotsRequests(server), 1);
    QVERIFY2(server.connectionCount() <= connections,
             qPrintable(QString::number(server.connectionCount())));
}

// Two pages whose links come back while the GUI thread is busy: their new entries are listed
// in one insertion, each text once, the pages in the order they came back and each page's
// links in document order.
void tst_Grabber::linksOfPagesTogether()
{
    const int shared = 30;
    QByteArray forward;
    QByteArray backward;
    for (int i = 0; i < shared; ++i) {
        forward += "<a href=/s" + QByteArray::number(i) + ">s</a>";
        backward += "<a href=/s" + QByteArray::number(shared - 1 - i) + ">s</a>";
    }
    TestServer server;
    htmlPage(server, "/", "<a href=/p1>1</a><a href=/p2>2</a>");
    server.route("HEAD", "/p1", TestServer::answer(TestServer::headResponse("text/html")));
    server.route("HEAD", "/p2", TestServer::answer(TestServer::headResponse("text/html")));
    // Both GETs wait at the server together, then are answered together.
    server.route("GET", "/p1",
                 TestServer::answer(htmlAnswer("<a href=/own1>o</a>" + forward), 300));
    server.route("GET", "/p2",
                 TestServer::answer(htmlAnswer(backward + "<a href=/own2>o</a>"), 300));
    server.setFallback([](const TestServer::Request &) {
        return TestServer::answer(TestServer::headResponse("image/png"));
    });

    Dialog dialog;
    QList<int> insertions;
    connect(dialog.list->model(), &QAbstractItemModel::rowsInserted, this,
            [&insertions](const QModelIndex &, int first, int last) {
                insertions << last - first + 1;
            });
    // Once both GETs wait, the GUI thread sleeps until the engine has both answers on their way;
    // then, after it has taken them (and sent the bodies to the page pool), until the pool is
    // done: both pages' links are waiting to be listed when the event loop turns.
    bool held = false;
    whenTrue([&] { return requested(server, "GET").size() == 3 && server.pending() == 2; }, [&] {
        waitWithoutEvents([&] { return server.pending() == 0; }, 10000);
        QThread::msleep(200);
        QMetaObject::invokeMethod(this, [&] {
            held = pagePool().waitForDone(10000);
        }, Qt::QueuedConnection);
    }, 20000);
    dialog.scan(server.url("/"));

    QVERIFY(held);
    QStringList pages{server.url("/"), server.url("/p1"), server.url("/p2")};
    QStringList ones;
    QStringList twos;
    for (int i = 0; i < shared; ++i) {
        ones << server.url(QStringLiteral("/s%1").arg(i));
        twos << server.url(QStringLiteral("/s%1").arg(shared - 1 - i));
    }
    ones.prepend(server.url("/own1"));
    twos << server.url("/own2");
    const QStringList texts = listTexts(dialog.list);
    const bool oneFirst = texts.value(3) == server.url("/own1");
    const QStringList expected = oneFirst ? pages + ones + QStringList{server.url("/own2")}
                                          : pages + twos + QStringList{server.url("/own1")};
    QCOMPARE(texts, expected);
    // The start entry, the start page's links, then both pages' new entries at once.
    QCOMPARE(insertions, (QList<int>{1, 2, shared + 2}));
    QCOMPARE(selectedEntries(dialog.list), pages);
    QCOMPARE(dialog.progress->value(), texts.size());
}

namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// However fast pages come, the list and the progress bar are painted at most about 30 times a
// second while the scan runs (a frame every 33 ms, and a few for the scan's start and end); every
// entry is in the list at once, and once the scan is over the list is laid out for all of them.
void tst_Grabber::paintsAtDisplayRate()
{
    const int last = 400;
    TestServer server;
    serveTrapSite(&server, last);
    Dialog dialog;
    QVERIFY(QTest::qWaitForWindowExposed(&dialog.grabber));
    PaintCounter listPaints(dialog.list->viewport());
    PaintCounter barPaints(dialog.progress);
    int inListAtOnce = -1;
    connect(dialog.list->model(), &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int, int lastRow) { inListAtOnce = lastRow + 1; });
    QElapsedTimer clock;
    clock.start();
    dialog.scan(server.url("/trap/0"));
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(dialog.list->count(), last + 1);
    QCOMPARE(inListAtOnce, last + 1);
    const qint64 frames = elapsed / 25 + 4;     // a frame every 33 ms, with room to spare
    QVERIFY2(listPaints.paints <= frames, qPrintable(QStringLiteral("%1 list paints in %2 ms")
                                                        .arg(listPaints.paints).arg(elapsed)));
    QVERIFY2(barPaints.paints <= frames, qPrintable(QStringLiteral("%1 bar paints in %2 ms")
                                                       .arg(barPaints.paints).arg(elapsed)));
    QCOMPARE(dialog.progress->value(), last + 1);
    QVERIFY(dialog.list->updatesEnabled());
    const QRect lastRect = dialog.list->visualItemRect(dialog.list->item(last));
    QVERIFY(lastRect.isValid());
    QCOMPARE(dialog.list->indexAt(lastRect.center()).row(), last);
}

// The dialog's requests go through the engine it was given: cancelling everything on that
// engine ends the hanging HEAD as no answer, and the scan with it.
void tst_Grabber::givenEngine()
{
    TestServer server;
    TestServer::Reply hang;
    hang.behaviour = TestServer::Reply::NeverAnswer;
    server.route("HEAD", "/", hang);

    Net::HttpEngine engine;
    Dialog dialog(&engine);
    bool cancelled = false;
    whenTrue([&] { return server.pending() == 1; }, [&] {
        cancelled = engine.inProgress() == 1;
        engine.cancelAll();
    }, 20000);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Skipped "));
    QElapsedTimer clock;
    clock.start();
    dialog.scan(server.url("/"));
    QVERIFY2(clock.elapsed() < 20000, "the scan waited for the transfer timeout");
    QVERIFY(cancelled);
    QCOMPARE(listTexts(dialog.list), QStringList{server.url("/")});
    QCOMPARE(selectedEntries(dialog.list), QStringList());
    QCOMPARE(engine.inProgress(), 0);
}

void tst_Grabber::secondScanSameStart()
{
    TestServer server;
    htmlPage(server, "/", "<a href=/a>a</a>");
    htmlPage(server, "/a", "");
    Dialog dialog;
    dialog.scan(server.url("/"));
    // Two pages, and the host's robots.txt (a 404) once.
    QCOMPARE(server.requestCount(), 5);

    // The second scan hands out nothing, so it asks for no robots.txt either.
    dialog.scan(server.url("/"));
    QCOMPARE(listTexts(dialog.list), urls(server, {"/", "/a", "/"}));
    QCOMPARE(server.requestCount(), 5);
    QCOMPARE(dialog.progress->maximum(), 3);
    QCOMPARE(dialog.progress->value(), 3);
}

void tst_Grabber::emptyStartAddress()
{
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Skipped "));
    Dialog dialog;
    dialog.scan(QString());
    QCOMPARE(listTexts(dialog.list), QStringList{QString()});
    QCOMPARE(dialog.progress->value(), 1);
}

void tst_Grabber::debugLinesWithoutPassword()
{
    TestServer server;
    htmlPage(server, "/", "<a href=/a>a</a>");
    server.route("HEAD", "/a", TestServer::answer(TestServer::headResponse("image/png")));
    const QString start = QStringLiteral("http://ann:secret@127.0.0.1:%1/").arg(server.port());

    QStringList debugLines;                         // "Headed " and "Started ": the pages' steps
    {
        DebugLines log;
        {
            Dialog dialog;
            dialog.scan(start);
        }
        debugLines = log.lines();
    }

    const QString shown = QStringLiteral("\"http://ann@127.0.0.1:%1/\"").arg(server.port());
    QCOMPARE(debugLines.filter("secret"), QStringList());
    for (const char *text : {"Headed ", "Started ", "Done "}) {
        QCOMPARE(debugLines.filter(QRegularExpression(QStringLiteral("^%1 %2 , threads  \\d$")
                                                          .arg(text, QRegularExpression::escape(shown))))
                     .size(),
                 1);
    }
    QCOMPARE(debugLines.filter(QRegularExpression("^Skipped ")).size(), 1);
}

// Closed while requests hang: the dialog returns at once with the list as it stood, no page
// is left in flight, and the requests are gone from the server.
void tst_Grabber::closingStopsCrawl_data()
{
    QTest::addColumn<QString>("how");               // a button's name, or "escape"
    QTest::addColumn<bool>("duringGet");
    QTest::addColumn<int>("handedOver");            // -1: the whole list as it stood
    QTest::newRow("cancel during HEAD") << "cancelButton" << false << 0;
    QTest::newRow("add all during HEAD") << "addButton" << false << -1;
    QTest::newRow("add all during GET") << "addButton" << true << -1;
    QTest::newRow("add selected during HEAD") << "addSelectdButton" << false << 1;
    QTest::newRow("add selected during GET") << "addSelectdButton" << true << 3;
    QTest::newRow("escape during GET") << "escape" << true << 0;
}

void tst_Grabber::closingStopsCrawl()
{
    QFETCH(QString, how);
    QFETCH(bool, duringGet);
    QFETCH(int, handedOver);
    TestServer server;
    htmlPage(server, "/", "<a href=/slow1>1</a><a href=/slow2>2</a><a href=/slow3>3</a>");
    TestServer::Reply hang;
    hang.behaviour = TestServer::Reply::NeverAnswer;
    for (const char *path : {"/slow1", "/slow2", "/slow3"}) {
        if (duringGet) {
            server.route("HEAD", path, TestServer::answer(TestServer::headResponse("text/html")));
            server.route("GET", path, hang);
        } else {
            server.route("HEAD", path, hang);
        }
    }

    MainWindow window;
    QStringList listed;
    QElapsedTimer clock;
    int pagesLeft = -1;
    answerModal<QWidget>(&window, [&](QWidget *modal) {
        auto *grabber = qobject_cast<Grabber *>(modal);
        QVERIFY(grabber);
        // Both pages in flight hang, at their HEAD or at their GET.
        whenTrue([&] {
            return requested(server, duringGet ? "GET" : "HEAD").size() == 3
                   && server.pending() == 2;
        }, [&, grabber] {
            listed = listTexts(grabber->findChild<QListWidget *>("listWidget"));
            clock.start();
            if (how == "escape")
                QTest::keyClick(grabber, Qt::Key_Escape);
            else
                QTest::mouseClick(grabber->findChild<QPushButton *>(how), Qt::LeftButton);
        }, 20000);
        grabber->findChild<QLineEdit *>("lineEdit")->setText(server.url("/"));
        QTest::mouseClick(grabber->findChild<QPushButton *>("scanButton"), Qt::LeftButton);
        pagesLeft = grabber->grabThreadCount();
    });
    window.findChild<QAction *>("action_Grab_from_site")->trigger();

    // The hanging requests would only end with the 30 s transfer timeout.
    QVERIFY2(clock.isValid() && clock.elapsed() < 20000, "dialog did not return at once");
    QCOMPARE(pagesLeft, 0);
    QCOMPARE(listed, urls(server, {"/", "/slow1", "/slow2", "/slow3"}));
    auto *table = tableOf(window);
    QCOMPARE(table->rowCount(), handedOver < 0 ? listed.size() : handedOver);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 10000);
    QCOMPARE(requested(server, "HEAD"), sorted({"/", "/slow1", "/slow2"}));
    QCOMPARE(requested(server, "GET"),
             duringGet ? sorted({"/", "/slow1", "/slow2"}) : QStringList{"/"});
}

// Scan pressed again while the scan waits for a place for its next page (two are in flight, a
// third waits): the new scan runs inside that wait, and may be pressed again in turn.
// Every scan ends, each page is crawled once and never more than two at a time, and the modal
// loop returns; also when the dialog is closed while the innermost scan waits for a place.
void tst_Grabber::scanDuringScan_data()
{
    QTest::addColumn<QStringList>("presses");       // step k: once 3 + k pages are handed out
    QTest::newRow("second scan") << QStringList{"scanButton"};
    QTest::newRow("third scan inside the second") << QStringList{"scanButton", "scanButton"};
    QTest::newRow("closed in the second scan") << QStringList{"scanButton", "cancelButton"};
    QTest::newRow("closed in the third scan")
        << QStringList{"scanButton", "scanButton", "cancelButton"};
}

void tst_Grabber::scanDuringScan()
{
    QFETCH(QStringList, presses);
    const int scans = 1 + presses.count("scanButton");
    const bool closedInside = presses.contains("cancelButton");
    const int pages = 8;
    QStringList paths{"/"};
    for (int i = 1; i <= pages; ++i)
        paths << QStringLiteral("/p%1").arg(i);
    // The start page lists every page, so a scan pressed later still finds pages to hand out.
    TestServer server;
    server.setFallback([pages](const TestServer::Request &request) {
        if (request.method == "HEAD")
            return TestServer::answer(TestServer::headResponse("text/html"), 100);
        QByteArray body = "<a href=/>home</a>";
        const int n = request.path == "/" ? 0 : request.path.mid(int(qstrlen("/p"))).toInt();
        for (int i = n + 1; i <= (n == 0 ? pages : qMin(pages, n + 1)); ++i)
            body += "<a href=/p" + QByteArray::number(i) + ">next</a>";
        return TestServer::answer(htmlAnswer(body), 100);
    });

    HangGuard guard("scanDuringScan", 60);
    Grabber grabber(nullptr);
    grabber.findChild<QLineEdit *>("lineEdit")->setText(server.url("/"));
    auto press = [&grabber](const QString &button) {
        QTest::mouseClick(grabber.findChild<QPushButton *>(button), Qt::LeftButton);
    };
    int pressed = 0;
    int scansEnded = 0;
    bool hiddenAtOnce = false;
    // Looks from within the scans' event processing; a timer of its own for every step, as a
    // timer does not fire again while its handler runs, and a press of Scan runs a whole scan.
    std::function<void()> nextStep = [&] {
        QTimer::singleShot(5, &grabber, [&] {
            if (pressed == presses.size())
                return;
            if (grabber.grabThreadCount() != 3 + pressed) {
                nextStep();
                return;
            }
            const QString button = presses.at(pressed++);
            nextStep();
            press(button);
            if (button == "scanButton")
                ++scansEnded;
            else
                hiddenAtOnce = !grabber.isVisible();
        });
    };
    QTimer::singleShot(0, &grabber, [&] {
        nextStep();
        press("scanButton");
        ++scansEnded;
        if (grabber.isVisible())
            press("cancelButton");
    });
    const int result = grabber.exec();

    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(pressed, presses.size());
    QCOMPARE(scansEnded, scans);
    QCOMPARE(grabber.grabThreadCount(), 0);
    QVERIFY(server.peakPending() <= 2);
    // One start entry for each scan; every page once, as the start page lists them.
    QStringList expected = urls(server, paths);
    for (int i = 1; i < scans; ++i)
        expected << server.url("/");
    auto *list = grabber.findChild<QListWidget *>("listWidget");
    QCOMPARE(listTexts(list), expected);
    QCOMPARE(grabber.findChild<QProgressBar *>("progressBar")->value(), expected.size());
    if (!closedInside) {
        QCOMPARE(requested(server, "HEAD"), sorted(paths));
        QCOMPARE(requested(server, "GET"), sorted(paths));
        QCOMPARE(selectedEntries(list), urls(server, paths));
        return;
    }
    QVERIFY(hiddenAtOnce);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 10000);
    for (const char *method : {"HEAD", "GET"}) {
        const QStringList asked = requested(server, method);
        QCOMPARE(QSet<QString>(asked.begin(), asked.end()).size(), asked.size());
        for (const QString &path : asked)
            QVERIFY2(paths.contains(path), qPrintable(path));
    }
}

// What the main window receives for each button, and its status message.
void tst_Grabber::handOver_data()
{
    QTest::addColumn<int>("scans");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("rows");          // paths after the row already in the table
    QTest::addColumn<QString>("message");

    QTest::newRow("add all before a scan") << 0 << "/" << "addButton" << QStringList()
                                           << "Cancelled";
    QTest::newRow("add selected before a scan") << 0 << "/" << "addSelectdButton"
                                                << QStringList() << "Cancelled";
    QTest::newRow("cancel after a scan") << 1 << "/" << "cancelButton" << QStringList()
                                         << "Cancelled";
    QTest::newRow("add selected, none selected") << 1 << "/img.png" << "addSelectdButton"
                                                 << QStringList() << "Cancelled";
    QTest::newRow("add all") << 1 << "/" << "addButton" << QStringList{"/", "/a", "/img.png"}
                             << "Added from grabber 3 url(s)";
    QTest::newRow("add selected") << 1 << "/" << "addSelectdButton" << QStringList{"/", "/a"}
                                  << "Added from grabber 2 url(s)";
    QTest::newRow("one address") << 1 << "/img.png" << "addButton" << QStringList{"/img.png"}
                                 << "Added from grabber 1 url(s)";
    QTest::newRow("two scans, add all") << 2 << "/" << "addButton"
                                        << QStringList{"/", "/a", "/img.png", "/"}
                                        << "Added from grabber 4 url(s)";
}

void tst_Grabber::handOver()
{
    QFETCH(int, scans);
    QFETCH(QString, start);
    QFETCH(QString, button);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);
    TestServer server;
    htmlPage(server, "/", "<a href=/a>a</a><a href=/img.png>i</a>");
    htmlPage(server, "/a", "");
    server.route("HEAD", "/img.png", TestServer::answer(TestServer::headResponse("image/png")));

    MainWindow window;
    auto *table = tableOf(window);
    // An address already in the table is appended again all the same.
    table->insertRow(0);
    table->setItem(0, 0, new QTableWidgetItem(server.url("/")));

    answerModal<QWidget>(&window, [&](QWidget *modal) {
        auto *grabber = qobject_cast<Grabber *>(modal);
        QVERIFY(grabber);
        QVERIFY(grabber->isModal());
        grabber->findChild<QLineEdit *>("lineEdit")->setText(server.url(start));
        for (int i = 0; i < scans; ++i)
            QTest::mouseClick(grabber->findChild<QPushButton *>("scanButton"), Qt::LeftButton);
        QTest::mouseClick(grabber->findChild<QPushButton *>(button), Qt::LeftButton);
    });
    window.findChild<QAction *>("action_Grab_from_site")->trigger();

    QStringList column;
    for (int row = 1; row < table->rowCount(); ++row) {
        column << table->item(row, 0)->text();
        QVERIFY(!table->item(row, 1));
    }
    QCOMPARE(column, urls(server, rows));
    QCOMPARE(window.statusBar()->currentMessage(), message);
}

// The main window's own way in: Ctrl+B opens the modal dialog; Add All fills the table.
void tst_Grabber::ctrlBOpensGrabber()
{
    TestServer server;
    htmlPage(server, "/", "<a href=/a>a</a>");
    htmlPage(server, "/a", "");

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    bool opened = false;
    answerModal<QWidget>(&window, [&](QWidget *modal) {
        auto *grabber = qobject_cast<Grabber *>(modal);
        opened = grabber && grabber->isVisible();
        QVERIFY(grabber);
        grabber->findChild<QLineEdit *>("lineEdit")->setText(server.url("/"));
        QTest::mouseClick(grabber->findChild<QPushButton *>("scanButton"), Qt::LeftButton);
        QTest::mouseClick(grabber->findChild<QPushButton *>("addButton"), Qt::LeftButton);
    });
    auto *table = tableOf(window);
    table->setFocus();
    QTest::keySequence(table, QKeySequence(QStringLiteral("Ctrl+B")));

    QVERIFY(opened);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), server.url("/"));
    QCOMPARE(table->item(1, 0)->text(), server.url("/a"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Added from grabber 2 url(s)"));
}

// The crawl's controls beside the list, with their defaults.
void tst_Grabber::crawlControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checked");              // a check box's default
    QTest::newRow("robotsCheckBox") << "robotsCheckBox" << "QCheckBox" << "Obey robots.txt"
                                    << true;
    QTest::newRow("maxPagesSpinBox") << "maxPagesSpinBox" << "QSpinBox" << "no limit" << false;
    QTest::newRow("maxDepthSpinBox") << "maxDepthSpinBox" << "QSpinBox" << "no limit" << false;
    QTest::newRow("excludeEdit") << "excludeEdit" << "QPlainTextEdit" << QString() << false;
    QTest::newRow("externalCheckBox") << "externalCheckBox" << "QCheckBox"
                                      << "List links leaving the site" << false;
    QTest::newRow("resourcesCheckBox") << "resourcesCheckBox" << "QCheckBox"
                                       << "List images, scripts and stylesheets" << false;
    QTest::newRow("fillRowsCheckBox") << "fillRowsCheckBox" << "QCheckBox"
                                      << "Fill rows from the crawl" << false;
    QTest::newRow("sitemapCheckBox") << "sitemapCheckBox" << "QCheckBox"
                                     << "Compare with the sitemap" << false;
}

void tst_Grabber::crawlControls()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(bool, checked);
    Grabber grabber(nullptr);
    QWidget *widget = grabber.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->metaObject()->className(), className.toLatin1().constData());
    QVERIFY(widget->isEnabled());
    if (auto *box = qobject_cast<QCheckBox *>(widget)) {
        QCOMPARE(box->text(), text);
        QCOMPARE(box->isChecked(), checked);
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        QCOMPARE(spin->value(), spin->minimum());
        QCOMPARE(spin->specialValueText(), text);
        QCOMPARE(spin->text(), text);
        QCOMPARE(spin->minimum(), name == "maxDepthSpinBox" ? -1 : 0);
    } else {
        auto *edit = qobject_cast<QPlainTextEdit *>(widget);
        QCOMPARE(edit->toPlainText(), QString());
        // A pattern must match the whole address: both say so, with an example that does.
        QVERIFY(edit->placeholderText().contains("whole address"));
        QVERIFY(edit->placeholderText().contains(".*/category/guides/.*"));
        QVERIFY(edit->toolTip().contains("whole address"));
        QVERIFY(edit->toolTip().contains(".*/category/guides/.*"));
    }
}

namespace {
const char *const kListingBoxes[] = {"externalCheckBox", "resourcesCheckBox",
                                     "fillRowsCheckBox", "sitemapCheckBox"};
} // namespace

// What the controls were set to is what the next dialog shows.
void tst_Grabber::controlsRemembered()
{
    {
        Grabber grabber(nullptr);
        grabber.findChild<QCheckBox *>("robotsCheckBox")->setChecked(false);
        grabber.findChild<QSpinBox *>("maxPagesSpinBox")->setValue(25);
        grabber.findChild<QSpinBox *>("maxDepthSpinBox")->setValue(0);
        grabber.findChild<QPlainTextEdit *>("excludeEdit")->setPlainText(".*\\.pdf\n.*/tag/.*");
        for (const char *box : kListingBoxes)
            grabber.findChild<QCheckBox *>(box)->setChecked(true);
    }
    Grabber grabber(nullptr);
    for (const char *box : kListingBoxes)
        QVERIFY2(grabber.findChild<QCheckBox *>(box)->isChecked(), box);
    QVERIFY(!grabber.findChild<QCheckBox *>("robotsCheckBox")->isChecked());
    QCOMPARE(grabber.findChild<QSpinBox *>("maxPagesSpinBox")->value(), 25);
    QCOMPARE(grabber.findChild<QSpinBox *>("maxDepthSpinBox")->value(), 0);
    QCOMPARE(grabber.findChild<QSpinBox *>("maxDepthSpinBox")->text(), QStringLiteral("0"));
    QCOMPARE(grabber.findChild<QPlainTextEdit *>("excludeEdit")->toPlainText(),
             QStringLiteral(".*\\.pdf\n.*/tag/.*"));
}

// The dialog opens with the cursor in "Start from:", which holds the address last crawled (the
// form's own address until the first scan).
void tst_Grabber::opensOnLastStart()
{
    TestServer server;
    htmlPage(server, "/", "");
    {
        Dialog dialog;
        QCOMPARE(dialog.grabber.focusWidget(), dialog.lineEdit);
        QCOMPARE(dialog.lineEdit->text(), QStringLiteral("https://www.example.com/"));
        dialog.scan(server.url("/"));
        dialog.lineEdit->setText(QStringLiteral("typed, never crawled"));
    }
    Dialog dialog;
    QCOMPARE(dialog.grabber.focusWidget(), dialog.lineEdit);
    QCOMPARE(dialog.lineEdit->text(), server.url("/"));
    QTRY_COMPARE(QApplication::focusWidget(), dialog.lineEdit);
}

// The dialog wired to the crawl's robots.txt rule (tst_crawljob holds every case): what is
// listed, greyed out, asked for, selected and handed over by Add Selected (after selecting
// everything by hand, too), and the verdict's log line.
void tst_Grabber::robots_data()
{
    QTest::addColumn<TestServer::Reply>("robots");
    QTest::addColumn<bool>("obey");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("disallowed");
    QTest::addColumn<QStringList>("heads");
    QTest::addColumn<QString>("verdict");           // the log line's words; empty: no line

    const QStringList all = robotsSitePaths();
    const auto text = robotsText;
    const auto status = robotsStatus;
    QTest::newRow("disallowed directory")
        << text("User-agent: *\nDisallow: /private/\n") << true << all
        << QStringList{"/private/b", "/private/d"}
        << QStringList{"/", "/a", "/c?x=1", "/img.png"} << "rules read (200)";
    QTest::newRow("disallowed directory, after a file built to be slow to match")
        << text(hostileRobotsTxt() + "Disallow: /private/\n") << true << all
        << QStringList{"/private/b", "/private/d"}
        << QStringList{"/", "/a", "/c?x=1", "/img.png"} << "rules read (200)";
    QTest::newRow("check box off")
        << text("User-agent: *\nDisallow: /\n") << false << all << QStringList()
        << all << QString();
    QTest::newRow("404: everything allowed")
        << status(404) << true << all << QStringList() << all << "everything allowed (404)";
    QTest::newRow("503: everything disallowed")
        << status(503) << true << QStringList{"/"} << QStringList{"/"} << QStringList()
        << "everything disallowed (503)";
}

// A page whose verdict would cost more than a decision may is greyed out like any disallowed
// one, and the log says why.
void tst_Grabber::costlyRobotsLogged()
{
    TestServer server;
    server.route("/robots.txt", robotsText(manyRulesRobotsTxt()));
    const QString costly = server.url(QString::fromLatin1(manyRulesPath()));
    htmlPage(server, "/", "<a href=\"" + manyRulesPath() + "\">x</a>");
    QStringList debugLines;
    Dialog dialog;
    {
        DebugLines log;
        dialog.scan(server.url("/"));
        debugLines = log.lines();
    }
    QCOMPARE(listTexts(dialog.list), (QStringList{server.url("/"), costly}));
    const QListWidgetItem *item = dialog.list->item(1);
    QVERIFY(!(item->flags() & Qt::ItemIsEnabled));
    QCOMPARE(item->toolTip(), QStringLiteral("Disallowed by robots.txt"));
    QCOMPARE(debugLines.filter("too costly"),
             QStringList{QStringLiteral("robots.txt too costly to match, disallowed:  \"%1\"")
                             .arg(costly)});
    QCOMPARE(requested(server, "HEAD"), QStringList{"/"});
}

void tst_Grabber::robots()
{
    QFETCH(TestServer::Reply, robots);
    QFETCH(bool, obey);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, disallowed);
    QFETCH(QStringList, heads);
    QFETCH(QString, verdict);
    TestServer server;
    serveRobotsSite(&server, robots);

    QStringList debugLines;
    Dialog dialog;
    dialog.grabber.findChild<QCheckBox *>("robotsCheckBox")->setChecked(obey);
    {
        DebugLines log;
        dialog.scan(server.url("/"));
        debugLines = log.lines();
    }

    QCOMPARE(listTexts(dialog.list), urls(server, listed));
    QStringList greyed;
    for (int i = 0; i < dialog.list->count(); ++i) {
        const QListWidgetItem *item = dialog.list->item(i);
        const bool enabled = item->flags() & Qt::ItemIsEnabled;
        if (!enabled)
            greyed << item->text();
        QCOMPARE(item->toolTip(), enabled ? QString() : QStringLiteral("Disallowed by robots.txt"));
    }
    QCOMPARE(greyed, urls(server, disallowed));
    QCOMPARE(requested(server, "HEAD"), sorted(heads));
    for (const QString &path : disallowed)
        QVERIFY2(!requested(server, "GET").contains(path), qPrintable(path));
    QCOMPARE(robotsRequests(server), obey ? 1 : 0);
    const QStringList robotsLines = debugLines.filter(QRegularExpression("^robots\\.txt: "));
    if (verdict.isEmpty()) {
        QCOMPARE(robotsLines, QStringList());
    } else {
        QCOMPARE(robotsLines.size(), 1);
        QVERIFY2(robotsLines.first().startsWith(
                     QStringLiteral("robots.txt:  \"%1\"   %2").arg(server.baseUrl(), verdict)),
                 qPrintable(robotsLines.first()));
    }

    // The crawl selected the HTML pages it fetched, never a greyed-out entry; selecting all by
    // hand does not take one either, and Add Selected leaves them out.
    QStringList htmlPages;
    for (const QString &path : heads) {
        if (path != "/img.png")
            htmlPages << server.url(path);
    }
    QCOMPARE(sorted(selectedEntries(dialog.list)), sorted(htmlPages));
    dialog.list->selectAll();
    QStringList enabled = listTexts(dialog.list);
    for (const QString &text : urls(server, disallowed))
        enabled.removeAll(text);
    dialog.press("addSelectdButton");
    QCOMPARE(sorted(dialog.grabber.grabbedUrls), sorted(enabled));
}

// Two scans: each reads the host's robots.txt once, before the first page it hands out.
void tst_Grabber::robotsOncePerHostAndScan()
{
    TestServer server;
    htmlPage(server, "/", "<a href=/a>a</a><a href=/b>b</a><a href=/c>c</a>");
    htmlPage(server, "/a", "<a href=/b>b</a>");
    htmlPage(server, "/b", "");
    htmlPage(server, "/c", "");
    htmlPage(server, "/other", "<a href=/d>d</a>");
    htmlPage(server, "/d", "");
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    200, "text/plain", "User-agent: *\nDisallow: /c\n")));
    Dialog dialog;
    dialog.scan(server.url("/"));
    QCOMPARE(robotsRequests(server), 1);
    QCOMPARE(server.requests().first().path, QByteArray("/robots.txt"));
    dialog.scan(server.url("/other"));
    QCOMPARE(robotsRequests(server), 2);
    QCOMPARE(listTexts(dialog.list), urls(server, {"/", "/a", "/b", "/c", "/other", "/d"}));
    QCOMPARE(requested(server, "HEAD"), sorted({"/", "/a", "/b", "/other", "/d"}));
}

// Add All hands over every entry, the disallowed ones too.
void tst_Grabber::addAllTakesDisallowed()
{
    TestServer server;
    htmlPage(server, "/", "<a href=/no>n</a><a href=/yes>y</a>");
    htmlPage(server, "/yes", "");
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    200, "text/plain", "User-agent: *\nDisallow: /no\n")));
    Dialog dialog;
    dialog.scan(server.url("/"));
    dialog.press("addButton");
    QCOMPARE(dialog.grabber.grabbedUrls, urls(server, {"/", "/no", "/yes"}));
    QCOMPARE(requested(server, "HEAD"), sorted({"/", "/yes"}));
}

// The dialog's controls wired to the crawl's bounds (tst_crawljob holds every case) on a
// generated trap: /trap/N links to /trap/N+1 and /trap/N+2, up to /trap/2000, so page N is at
// depth ceil(N / 2). The bounds end the crawl; the server counts what was asked, and the log
// says which bound.
void tst_Grabber::bounds_data()
{
    QTest::addColumn<int>("maxPages");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<QString>("exclude");           // "PORT" stands for the server's port
    QTest::addColumn<int>("heads");
    QTest::addColumn<QList<int>>("listed");         // empty: not compared
    QTest::addColumn<QString>("logged");            // a line the crawl logs; empty: none

    QTest::newRow("ten pages") << 10 << -1 << QString() << 10 << QList<int>()
                               << "Crawl bound reached:  pages";
    QTest::newRow("one page") << 1 << -1 << QString() << 1 << QList<int>()
                              << "Crawl bound reached:  pages";
    QTest::newRow("depth three") << 0 << 3 << QString() << 7 << QList<int>{0, 1, 2, 3, 4, 5, 6}
                                 << "Crawl bound reached:  depth";
    QTest::newRow("exclude everything above 9")
        << 0 << -1 << "ignored (\nhttp://127\\.0\\.0\\.1:PORT/trap/\\d\\d+" << 10
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << "Exclude pattern ignored: ";
}

void tst_Grabber::bounds()
{
    QFETCH(int, maxPages);
    QFETCH(int, maxDepth);
    QFETCH(QString, exclude);
    QFETCH(int, heads);
    QFETCH(QList<int>, listed);
    QFETCH(QString, logged);
    const int last = 2000;
    TestServer server;
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    404, "text/plain", "no", {}, "Not Found")));
    serveTrapSite(&server, last);

    HangGuard guard("bounds", 120);
    QStringList debugLines;
    Dialog dialog;
    dialog.grabber.findChild<QSpinBox *>("maxPagesSpinBox")->setValue(maxPages);
    dialog.grabber.findChild<QSpinBox *>("maxDepthSpinBox")->setValue(maxDepth);
    dialog.grabber.findChild<QPlainTextEdit *>("excludeEdit")
        ->setPlainText(QString(exclude).replace("PORT", QString::number(server.port())));
    {
        DebugLines log;
        dialog.scan(server.url("/trap/0"));
        debugLines = log.lines();
    }

    QCOMPARE(requested(server, "HEAD").size(), heads);
    QCOMPARE(requested(server, "GET").size(), heads);
    QCOMPARE(robotsRequests(server), 1);
    if (!listed.isEmpty()) {
        QStringList paths;
        for (const int n : listed)
            paths << QStringLiteral("/trap/%1").arg(n);
        QCOMPARE(listTexts(dialog.list), urls(server, paths));
    }
    QVERIFY(dialog.list->count() >= heads);
    QCOMPARE(debugLines.filter(QRegularExpression("^" + QRegularExpression::escape(logged))).size(),
             1);
    QCOMPARE(debugLines.filter(QRegularExpression("^Crawl bound reached: ")).size(),
             logged.startsWith("Crawl") ? 1 : 0);
}

// The scan's line of what each Exclude pattern kept out, in the patterns' order: each link once,
// for the first pattern that matches it; a pattern that matches only a part of the address
// keeps nothing out, and says so. No patterns, no line.
void tst_Grabber::excludedCounted_data()
{
    QTest::addColumn<QString>("exclude");           // "PORT" stands for the server's port
    QTest::addColumn<QString>("logged");            // empty: no such line

    const QString aboveNine = "http://127\\.0\\.0\\.1:PORT/trap/\\d\\d+";
    QTest::newRow("one pattern") << aboveNine << "Excluded links:  2 by \"" + aboveNine + "\"";
    QTest::newRow("a part of the address, then the whole")
        << "/trap/1\n" + aboveNine
        << "Excluded links:  0 by \"/trap/1\", 2 by \"" + aboveNine + "\"";
    QTest::newRow("the first that matches counts")
        << ".*/trap/1\\d\n\n" + aboveNine
        << "Excluded links:  2 by \".*/trap/1\\d\", 0 by \"" + aboveNine + "\"";
    QTest::newRow("an ignored line is not counted")
        << "(\n" + aboveNine << "Excluded links:  2 by \"" + aboveNine + "\"";
    QTest::newRow("no pattern") << "" << "";
}

void tst_Grabber::excludedCounted()
{
    QFETCH(QString, exclude);
    QFETCH(QString, logged);
    TestServer server;
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    404, "text/plain", "no", {}, "Not Found")));
    serveTrapSite(&server, 2000);
    const QString port = QString::number(server.port());

    HangGuard guard("excludedCounted", 120);
    Dialog dialog;
    // Without patterns the trap is bounded by depth.
    const int depth = exclude.isEmpty() ? 2 : -1;
    dialog.grabber.findChild<QSpinBox *>("maxDepthSpinBox")->setValue(depth);
    dialog.grabber.findChild<QPlainTextEdit *>("excludeEdit")
        ->setPlainText(QString(exclude).replace("PORT", port));
    QStringList debugLines;
    {
        DebugLines log;
        dialog.scan(server.url("/trap/0"));
        debugLines = log.lines();
    }
    const QStringList lines = debugLines.filter(QRegularExpression("^Excluded links: "));
    const QStringList expected = logged.isEmpty()
                                     ? QStringList()
                                     : QStringList(QString(logged).replace("PORT", port));
    QCOMPARE(lines, expected);
}

// Where a page was found, as the list and the table word it: never with a password.
void tst_Grabber::foundOnText_data()
{
    QTest::addColumn<QStringList>("lines");         // an entry's own tooltip, then its page
    QTest::addColumn<QString>("line");              // FoundOn::line() of the page
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("start page") << QStringList{QString(), QString()} << QString() << QString();
    QTest::newRow("found on a page")
        << QStringList{QString(), "http://example.com/a"} << "Found on: http://example.com/a"
        << "Found on: http://example.com/a";
    QTest::newRow("password left out")
        << QStringList{QString(), "http://ann:secret@example.com/"}
        << "Found on: http://ann@example.com/" << "Found on: http://ann@example.com/";
    QTest::newRow("disallowed start page")
        << QStringList{"Disallowed by robots.txt", QString()} << QString()
        << "Disallowed by robots.txt";
    QTest::newRow("disallowed, found on a page")
        << QStringList{"Disallowed by robots.txt", "http://example.com/"}
        << "Found on: http://example.com/"
        << "Disallowed by robots.txt\nFound on: http://example.com/";
}

void tst_Grabber::foundOnText()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, line);
    QFETCH(QString, toolTip);
    QCOMPARE(FoundOn::line(lines.at(1)), line);
    QCOMPARE(FoundOn::lines({lines.at(1), QString()}), QStringList({line, QString()}));
    QCOMPARE(FoundOn::toolTip({lines.at(0), FoundOn::line(lines.at(1))}), toolTip);
}

// The URL cell's line for a page linked from several: the count, then the first pages named.
void tst_Grabber::foundOnPages_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("line");
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("one") << QStringList{"http://example.com/"}
                         << "Found on: http://example.com/";
    QTest::newRow("two") << QStringList{"http://example.com/", "http://example.com/b"}
                         << "Found on 2 pages: http://example.com/, http://example.com/b";
    QTest::newRow("passwords left out")
        << QStringList{"http://ann:secret@example.com/", "http://bob:pw@example.com/b"}
        << "Found on 2 pages: http://ann@example.com/, http://bob@example.com/b";
    QTest::newRow("five, all named")
        << QStringList{"http://e.test/1", "http://e.test/2", "http://e.test/3",
                       "http://e.test/4", "http://e.test/5"}
        << "Found on 5 pages: http://e.test/1, http://e.test/2, http://e.test/3, "
           "http://e.test/4, http://e.test/5";
    QStringList many;
    for (int i = 1; i <= 120; ++i)
        many << QStringLiteral("http://e.test/%1").arg(i);
    QTest::newRow("120, five named") << many
                                     << QString::fromUtf8(
                                            "Found on 120 pages: http://e.test/1, "
                                            "http://e.test/2, http://e.test/3, http://e.test/4, "
                                            "http://e.test/5, \u2026");
}

void tst_Grabber::foundOnPages()
{
    QFETCH(QStringList, pages);
    QFETCH(QString, line);
    QCOMPARE(FoundOn::pagesLine(pages), line);
}

namespace {

// What the list shows when the pointer rests on the entry in `row`: the tooltip event is sent
// to the list's viewport as the application sends it; empty when none is shown.
QString shownToolTip(QListWidget *list, int row)
{
    const QPoint pos = list->visualItemRect(list->item(row)).center();
    QHelpEvent help(QEvent::ToolTip, pos, list->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list->viewport(), &help);
    const QString text = help.isAccepted() && QToolTip::isVisible() ? QToolTip::text()
                                                                     : QString();
    QToolTip::hideText();
    return text;
}

// The site of the found-on tests: / links to /a and /private/b; /a to /b, to /private/b again
// and to /c; /b to /a (listed already) and /d. robots.txt disallows /private/.
void foundOnSite(TestServer &server)
{
    htmlPage(server, "/", "<a href=/a>a</a> <a href=/private/b>p</a>");
    htmlPage(server, "/a", "<a href=/b>b</a> <a href=/private/b>p</a> <a href=/c>c</a>");
    htmlPage(server, "/b", "<a href=/a>a</a> <a href=/d>d</a>");
    htmlPage(server, "/c", "");
    htmlPage(server, "/d", "");
    server.route("/robots.txt", TestServer::answer(TestServer::response(
                                    200, "text/plain", "User-agent: *\nDisallow: /private/\n")));
}

// Entries and the page each was first found on ("" for the start page), as foundOnSite lists
// them from `start`.
const QList<QPair<QString, QString>> kFoundOn = {
    {"/", ""}, {"/a", "/"}, {"/private/b", "/"}, {"/b", "/a"}, {"/c", "/a"}, {"/d", "/b"}};

} // namespace

// Each entry's tooltip names the page it was first found on, without its password (the start
// page has one; the links found on it do not); a disallowed entry keeps its own tooltip as it
// was and shows the found-on line after it.
void tst_Grabber::entryToolTips()
{
    TestServer server;
    foundOnSite(server);
    const QString start = QStringLiteral("http://ann:secret@127.0.0.1:%1/").arg(server.port());
    const QString shownStart = QStringLiteral("http://ann@127.0.0.1:%1/").arg(server.port());
    Dialog dialog;
    dialog.scan(start);

    QStringList listed;
    for (const auto &entry : kFoundOn)
        listed << (entry.first == "/" ? start : server.url(entry.first));
    QCOMPARE(listTexts(dialog.list), listed);
    for (int row = 0; row < kFoundOn.size(); ++row) {
        const QListWidgetItem *item = dialog.list->item(row);
        const bool disallowed = kFoundOn.at(row).first.startsWith("/private/");
        QCOMPARE(bool(item->flags() & Qt::ItemIsEnabled), !disallowed);
        QCOMPARE(item->toolTip(), disallowed ? QStringLiteral("Disallowed by robots.txt")
                                             : QString());
        const QString page = kFoundOn.at(row).second;
        QString expected;
        if (!page.isEmpty())
            expected = "Found on: " + (page == "/" ? shownStart : server.url(page));
        if (disallowed)
            expected.prepend("Disallowed by robots.txt\n");
        QCOMPARE(shownToolTip(dialog.list, row), expected);
    }
}

// Add All and Add Selected hand over, beside each address, the page it was found on; the URL
// cells of the new rows say it in their tooltips, the row already there keeps none.
void tst_Grabber::foundOnHandedOver_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("entries");       // the entries handed over
    QTest::newRow("add all") << "addButton"
                             << QStringList{"/", "/a", "/private/b", "/b", "/c", "/d"};
    QTest::newRow("add selected") << "addSelectdButton"
                                  << QStringList{"/", "/a", "/b", "/c", "/d"};
}

void tst_Grabber::foundOnHandedOver()
{
    QFETCH(QString, button);
    QFETCH(QStringList, entries);
    TestServer server;
    foundOnSite(server);
    QHash<QString, QString> foundOn;
    for (const auto &entry : kFoundOn)
        foundOn.insert(server.url(entry.first),
                       entry.second.isEmpty() ? QString() : server.url(entry.second));

    MainWindow window;
    auto *table = tableOf(window);
    table->insertRow(0);
    table->setItem(0, 0, new QTableWidgetItem(server.url("/")));
    QStringList handedUrls;
    QStringList handedFoundOn;
    answerModal<Grabber>(&window, [&](Grabber *grabber) {
        grabber->findChild<QLineEdit *>("lineEdit")->setText(server.url("/"));
        QTest::mouseClick(grabber->findChild<QPushButton *>("scanButton"), Qt::LeftButton);
        QTest::mouseClick(grabber->findChild<QPushButton *>(button), Qt::LeftButton);
        handedUrls = grabber->grabbedUrls;
        handedFoundOn = grabber->grabbedFoundOn;
    });
    window.findChild<QAction *>("action_Grab_from_site")->trigger();

    QCOMPARE(handedUrls, urls(server, entries));
    QCOMPARE(handedFoundOn.size(), handedUrls.size());
    for (int i = 0; i < handedUrls.size(); ++i)
        QCOMPARE(handedFoundOn.at(i), foundOn.value(handedUrls.at(i)));

    QCOMPARE(table->rowCount(), entries.size() + 1);
    QCOMPARE(table->item(0, 0)->toolTip(), QString());
    // A page linked from several names them all, the one it was first found on first.
    const QHash<QString, QString> several = {
        {server.url("/a"), "Found on 2 pages: " + server.url("/") + ", " + server.url("/b")},
        {server.url("/private/b"),
         "Found on 2 pages: " + server.url("/") + ", " + server.url("/a")}};
    for (int row = 1; row < table->rowCount(); ++row) {
        const QString address = table->item(row, 0)->text();
        const QString page = foundOn.value(address);
        QCOMPARE(table->item(row, 0)->toolTip(),
                 several.contains(address) ? several.value(address)
                 : page.isEmpty()          ? QString()
                                           : QStringLiteral("Found on: ") + page);
    }
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Added from grabber %1 url(s)").arg(entries.size()));
}

// The tooltips are the table's alone: Save To File and Copy To Clipboard give the same bytes
// for the same rows handed over with and without the pages they were found on.
void tst_Grabber::exportsWithoutToolTips()
{
    const QStringList rows = {"http://example.com/", "http://example.com/a",
                              "http://ann:secret@example.com/b"};
    const QStringList pages = {QString(), "http://example.com/",
                               "http://ann:secret@example.com/a"};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray saved[2];
    QByteArray copiedText[2];
    QByteArray copiedHtml[2];
    for (int withPages = 0; withPages < 2; ++withPages) {
        MainWindow window;
        window.addGrabbedUrls(rows, withPages ? pages : QStringList());
        auto *table = tableOf(window);
        QCOMPARE(table->item(2, 0)->toolTip(),
                 withPages ? QStringLiteral("Found on: http://ann@example.com/a") : QString());
        const QString path = dir.filePath(QStringLiteral("table%1.txt").arg(withPages));
        answerFileDialog(&window, path);
        window.findChild<QAction *>("actionSave_To_File")->trigger();
        QCOMPARE(window.statusBar()->currentMessage(), "Saved to file " + path);
        saved[withPages] = readBytes(path);
        window.findChild<QAction *>("actionCopy_To_Clipboard")->trigger();
        const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        copiedText[withPages] = data->data("text/plain");
        copiedHtml[withPages] = data->data("text/html");
    }
    QVERIFY(saved[0].contains("http://example.com/a"));
    QCOMPARE(saved[1], saved[0]);
    QVERIFY(!copiedText[0].isEmpty());
    QCOMPARE(copiedText[1], copiedText[0]);
    QVERIFY(copiedHtml[0].contains("example.com"));
    QCOMPARE(copiedHtml[1], copiedHtml[0]);
}

void tst_Grabber::redirectChainEndListed_data()
{
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("heads");
    QTest::newRow("preference off") << false << QStringList({"/", "/old"})
                                    << QStringList({"/"}) << QStringList({"/", "/old"});
    QTest::newRow("preference on")
        << true << QStringList({"/", "/old", "/new"}) << QStringList({"/", "/new"})
        << QStringList({"/", "/new", "/new", "/old", "/older"});
}

// With Follow redirects in the preferences, the dialog lists where an on-site chain ends, as
// found on the page that linked its first address.
void tst_Grabber::redirectChainEndListed()
{
    QFETCH(bool, follow);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, heads);
    TestServer server;
    htmlPage(server, "/", "<a href=/old>old</a>");
    server.route("/old", redirectAnswer(301, "/older"));
    server.route("/older", redirectAnswer(308, "/new"));
    htmlPage(server, "/new", "");
    Preferences preferences;
    preferences.followRedirects = follow;
    preferences.save();

    Dialog dialog;
    dialog.scan(server.url("/"));
    QCOMPARE(listTexts(dialog.list), urls(server, listed));
    QCOMPARE(selectedEntries(dialog.list), urls(server, selected));
    QCOMPARE(requested(server, "HEAD"), heads);
    if (follow)
        QCOMPARE(shownToolTip(dialog.list, 2), "Found on: " + server.url("/"));
}

QTEST_MAIN(tst_Grabber)
#include "tst_grabber.moc"
