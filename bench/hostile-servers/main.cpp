// Hostile-servers benchmark: one hostile case, named on the command line, played by the loopback
// test server against the real program objects under the offscreen platform: a check run
// (Load From Clipboard, START), Load from Sitemap URL, or the Site Grabber opened from the menu
// (Scan, then Add All). Prints one row: how long until the case ended as it must (the ERROR
// row, the rows or boxes, the links or none), what it ended with, and the memory above the
// empty program: the resident size once the window is shown and the server is ready, against
// the peak resident size (VmHWM, reset at that moment) when the case has ended.
//   bench_hostile_servers            lists the case names
//   bench_hostile_servers CASE       runs one case; a process per case keeps the peaks apart
// The request limits are those of the hostile-server suites (1.5 s without progress; 3 s in
// all for an answer that makes progress for ever, 240 s for the others), so the slow cases end
// in seconds; the program's own limits are 30 s and 10 minutes.

#include "net/limits.h"
#include "results/resultstable.h"
#include "grabber/grabber.h"
#include "lib/benchprocess.h"
#include "mainwindow/mainwindow.h"
#include "support/hostilereplies.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

const QByteArray kPage = "<html><head><title>Hostile</title></head><body>"
                         "<a href=\"/next\">next</a></body></html>";
const int kLinks = 100000;
const int kSitemaps = 2000;

QByteArray urlset(const QString &prefix, int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset>\n";
    for (int i = 0; i < count; ++i)
        xml += "<url><loc>" + prefix.toUtf8() + QByteArray::number(i) + "</loc></url>\n";
    return xml + "</urlset>\n";
}

QByteArray slug(const QByteArray &name)
{
    return name.toLower().replace(' ', '-');
}

// Bytes this process has read from files and sockets so far.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Brings VmHWM down to the present resident size, so the peak read at the end is the case's.
bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Runs the event loop until `done` holds or `timeoutMs` passes.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 300000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(2);
    }
    return true;
}

// What one case ended with and how long it took, from the command to that end.
struct Outcome
{
    qint64 ms = -1;
    QString what;
    bool asItMust = false;
};

// Everything a case needs, made before the memory baseline is read.
struct Bench
{
    TestServer server;
    MainWindow window;
    QTableWidget *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    BoxCollector boxes;
};

void click(QWidget *parent, const char *button)
{
    QTest::mouseClick(parent->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
}

// Opens the Site Grabber from the menu; once it shows, `beforeScan` runs, the server's / is
// typed in and Scan pressed (the scan runs inside the click), then `afterScan` runs.
void scanFromMenu(Bench &bench, const std::function<void(Grabber *)> &beforeScan,
                  const std::function<void(Grabber *)> &afterScan)
{
    answerModal<QWidget>(&bench.window, [&bench, beforeScan, afterScan](QWidget *modal) {
        auto *grabber = qobject_cast<Grabber *>(modal);
        if (!grabber)
            return;
        beforeScan(grabber);
        grabber->findChild<QLineEdit *>(QStringLiteral("lineEdit"))
            ->setText(bench.server.url("/"));
        click(grabber, "scanButton");
        afterScan(grabber);
    });
    bench.window.findChild<QAction *>(QStringLiteral("action_Grab_from_site"))->trigger();
}

// START over one row whose answer is hostile: the row ends with ERROR, or with the status and
// the true size of a complete answer.
std::function<Outcome()> checkCase(Bench &bench, const Hostile::Case &hostile)
{
    bench.server.route("/hostile", hostile.reply);
    QGuiApplication::clipboard()->setText(bench.server.url("/hostile"));
    bench.window.findChild<QAction *>(QStringLiteral("actionLoad_From_Clipboard"))->trigger();
    return [&bench, hostile] {
        Outcome outcome;
        QElapsedTimer clock;
        clock.start();
        click(&bench.window, "startButton");
        waitFor([&] {
            return !cellText(bench.table, 0, ResultsTable::CodeColumn).isEmpty()
                   && checkThreadCount() == 0;
        });
        outcome.ms = clock.elapsed();
        const QString code = cellText(bench.table, 0, ResultsTable::CodeColumn);
        const QString size = cellText(bench.table, 0, ResultsTable::SizeColumn);
        outcome.what = QStringLiteral("code %1, size %2").arg(code, size.isEmpty() ? "-" : size);
        outcome.asItMust = hostile.status == 0
                ? code == QLatin1String(ResultsTable::kError) && size.isEmpty()
                : code == QString::number(hostile.status) && size == QString::number(hostile.size);
        return outcome;
    };
}

// Load from Sitemap URL of a hostile answer: a readable urlset gives its three rows, a failure
// one error box, a body that is no document nothing.
std::function<Outcome()> sitemapCase(Bench &bench, const Hostile::Case &hostile,
                                     const QByteArray &body)
{
    bench.server.route("/hostile.xml", hostile.reply);
    return [&bench, hostile, body] {
        const bool readable = hostile.status == 200 && hostile.size == body.size();
        const bool failure = hostile.status != 200;
        Outcome outcome;
        QElapsedTimer clock;
        clock.start();
        loadFromSitemapUrl(&bench.window, bench.server.url("/hostile.xml"));
        const qint64 readBefore = bytesRead();
        if (failure) {
            waitFor([&] { return !bench.boxes.seen.isEmpty(); });
        } else if (readable) {
            waitFor([&] { return bench.table->rowCount() == 3; });
        } else {
            // A body that is no document shows nothing at all: the load has ended when the
            // process has stopped reading (the server keeps the connection open).
            qint64 read = readBefore;
            qint64 lastReadAt = 0;
            waitFor([&] {
                // Reading /proc/self/io and the event loop's wake-ups read a few bytes too.
                const qint64 now = bytesRead();
                if (now - read > 16 * 1024)
                    lastReadAt = clock.elapsed();
                read = now;
                return bench.server.requestCount() == 1 && clock.elapsed() - lastReadAt > 1000;
            });
            outcome.ms = lastReadAt;
        }
        if (outcome.ms < 0)
            outcome.ms = clock.elapsed();
        QTest::qWait(300);      // nothing more may come
        outcome.what = QStringLiteral("%1 rows, %2 boxes, %3 MiB read")
                           .arg(bench.table->rowCount()).arg(bench.boxes.seen.size())
                           .arg((bytesRead() - readBefore) / 1048576.0, 0, 'f', 1);
        outcome.asItMust = bench.table->rowCount() == (readable ? 3 : 0)
                           && bench.boxes.seen.size() == (failure ? 1 : 0);
        return outcome;
    };
}

// The Site Grabber from the menu: HEAD says HTML, the GET is hostile; the scan ends with the
// link of a complete status-200 page or with none, and Add All hands the list over.
std::function<Outcome()> crawlCase(Bench &bench, const Hostile::Case &hostile)
{
    bench.server.route("HEAD", "/", TestServer::answer(TestServer::headResponse("text/html")));
    bench.server.route("GET", "/", hostile.reply);
    bench.server.route("HEAD", "/next", TestServer::answer(TestServer::headResponse("text/plain")));
    return [&bench, hostile] {
        const bool linkFound = hostile.status == 200 && hostile.size == kPage.size();
        Outcome outcome;
        QStringList listed;
        QElapsedTimer clock;
        clock.start();
        scanFromMenu(bench, [](Grabber *) {}, [&](Grabber *grabber) {
            outcome.ms = clock.elapsed();
            listed = listTexts(grabber->findChild<QListWidget *>(QStringLiteral("listWidget")));
            click(grabber, "addButton");
        });
        outcome.what = QStringLiteral("%1 listed, %2 rows").arg(listed.size())
                           .arg(bench.table->rowCount());
        QStringList expected{bench.server.url("/")};
        if (linkFound)
            expected << bench.server.url("/next");
        outcome.asItMust = listed == expected && columnTexts(bench.table, 0) == expected;
        return outcome;
    };
}

// 100,000 distinct on-site links on one page, each answering HEAD as not HTML: Add All is
// pressed once all are listed; the case ends when they are rows and no page is left in flight.
std::function<Outcome()> hundredThousandLinks(Bench &bench)
{
    QByteArray page = "<html><body>\n";
    page.reserve(kLinks * 30);
    for (int i = 0; i < kLinks; ++i)
        page += "<a href=\"/l/" + QByteArray::number(i) + "\">" + QByteArray::number(i) + "</a>\n";
    page += "</body></html>\n";
    bench.server.route("HEAD", "/", TestServer::answer(TestServer::headResponse("text/html")));
    bench.server.route("GET", "/", TestServer::answer(TestServer::response(200, "text/html", page)));
    bench.server.setFallback([](const TestServer::Request &) {
        return TestServer::answer(TestServer::headResponse("image/png"));
    });
    return [&bench] {
        Outcome outcome;
        qint64 listedAt = -1;
        int listed = 0;
        QElapsedTimer clock;
        clock.start();
        // The scan runs inside the click: Add All is pressed from a timer set up before it.
        scanFromMenu(bench, [&](Grabber *grabber) {
            auto *list = grabber->findChild<QListWidget *>(QStringLiteral("listWidget"));
            auto *poll = new QTimer(grabber);
            QObject::connect(poll, &QTimer::timeout, grabber, [&, grabber, list, poll] {
                if (list->count() < kLinks + 1 && clock.elapsed() < 300000)
                    return;
                poll->stop();
                listedAt = clock.elapsed();
                listed = list->count();
                click(grabber, "addButton");
            });
            poll->start(10);
        }, [](Grabber *) {});
        // The dialog returns only once its scan has no page left.
        waitFor([&] { return bench.table->rowCount() == listed; });
        outcome.ms = clock.elapsed();
        outcome.what = QStringLiteral("%1 listed after %2 s, %3 rows, %4 HEADs")
                           .arg(listed).arg(listedAt / 1000.0, 0, 'f', 2)
                           .arg(bench.table->rowCount()).arg(bench.server.requestCount() - 2);
        outcome.asItMust = listed == kLinks + 1 && bench.table->rowCount() == kLinks + 1
                           && cellText(bench.table, kLinks, 0) == bench.server.url("/l/%1").arg(kLinks - 1);
        return outcome;
    };
}

// A sitemap index of 2,000 sitemaps, every second one missing: a thousand rows and a thousand
// error boxes, shown one after another.
std::function<Outcome()> indexOfTwoThousand(Bench &bench)
{
    QByteArray index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sitemapindex>\n";
    for (int i = 0; i < kSitemaps; ++i)
        index += "<sitemap><loc>" + bench.server.url("/s/%1.xml").arg(i).toUtf8()
                 + "</loc></sitemap>\n";
    index += "</sitemapindex>\n";
    bench.server.route("/index.xml", TestServer::response(200, "application/xml", index));
    bench.server.setFallback([](const TestServer::Request &request) {
        const int number = request.path.mid(3, request.path.indexOf('.') - 3).toInt();
        if (number % 2 == 1)
            return TestServer::answer(TestServer::response(404, "text/plain", "gone", {},
                                                           "Not Found"));
        return TestServer::answer(TestServer::response(
            200, "application/xml", urlset(QStringLiteral("https://example.com/%1/").arg(number), 1)));
    });
    return [&bench] {
        Outcome outcome;
        QElapsedTimer clock;
        clock.start();
        loadFromSitemapUrl(&bench.window, bench.server.url("/index.xml"));
        waitFor([&] {
            return bench.table->rowCount() == kSitemaps / 2
                   && bench.boxes.seen.size() == kSitemaps / 2;
        });
        outcome.ms = clock.elapsed();
        QTest::qWait(300);
        outcome.what = QStringLiteral("%1 rows, %2 boxes (at most %3 open), %4 requests")
                           .arg(bench.table->rowCount()).arg(bench.boxes.seen.size())
                           .arg(bench.boxes.mostOpen).arg(bench.server.requestCount());
        outcome.asItMust = bench.table->rowCount() == kSitemaps / 2
                           && bench.boxes.seen.size() == kSitemaps / 2 && bench.boxes.mostOpen == 1
                           && bench.server.requestCount() == kSitemaps + 1;
        return outcome;
    };
}

QList<QByteArray> caseNames()
{
    QList<QByteArray> names;
    for (const char *consumer : {"check", "sitemap", "crawl"}) {
        for (const Hostile::Case &hostile : Hostile::cases("text/html", kPage))
            names << QByteArray(consumer) + '/' + slug(hostile.name);
    }
    names << "crawl/100000-links" << "sitemap/index-of-2000";
    return names;
}

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // The program's per-request debug lines would only time the terminal.
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        for (const QByteArray &name : caseNames())
            printf("%s\n", name.constData());
        return 0;
    }
    qInstallMessageHandler(quietDebug);
    const QByteArray name = argv[1];
    const QByteArray consumer = name.left(name.indexOf('/'));
    const QByteArray caseSlug = name.mid(name.indexOf('/') + 1);

    Bench bench;
    bench.window.show();
    std::function<Outcome()> run;
    int overallMs = 0;      // 0: the program's own limits
    if (name == "crawl/100000-links") {
        run = hundredThousandLinks(bench);
    } else if (name == "sitemap/index-of-2000") {
        run = indexOfTwoThousand(bench);
    } else {
        const QByteArray sitemapBody = urlset(QStringLiteral("https://example.com/page/"), 3);
        const QByteArray body = consumer == "sitemap" ? sitemapBody : kPage;
        const QByteArray type = consumer == "sitemap" ? "application/xml" : "text/html";
        for (const Hostile::Case &hostile : Hostile::cases(type, body)) {
            if (caseSlug != slug(hostile.name))
                continue;
            overallMs = hostile.overallMs;
            if (consumer == "check")
                run = checkCase(bench, hostile);
            else if (consumer == "sitemap")
                run = sitemapCase(bench, hostile, body);
            else if (consumer == "crawl")
                run = crawlCase(bench, hostile);
        }
    }
    if (!run) {
        fprintf(stderr, "unknown case %s\n", name.constData());
        return 2;
    }
    // HOSTILE_OVERALL_MS overrides the overall limit of a hostile case, to see how the
    // answers that go on for ever grow with time.
    if (overallMs && qEnvironmentVariableIntValue("HOSTILE_OVERALL_MS") > 0)
        overallMs = qEnvironmentVariableIntValue("HOSTILE_OVERALL_MS");
    if (overallMs) {
        Net::setTransferTimeoutMs(Hostile::kTransferTimeoutMs);
        Net::setOverallTimeoutMs(overallMs);
    }

    // The empty program: the window shown and idle, the server listening with its answers.
    QTest::qWait(200);
    const qint64 baselineKb = BenchProcess::statusKb("VmRSS");
    const bool peakReset = resetPeak();
    const Outcome outcome = run();
    const qint64 peakKb = BenchProcess::statusKb("VmHWM");
    const double aboveMb = (peakKb - baselineKb) / 1024.0;
    printf("%-38s %8.2f s %7.1f MB %8.1f MB%s  %-4s %s\n", name.constData(), outcome.ms / 1000.0,
           baselineKb / 1024.0, aboveMb, peakReset ? " " : "*",
           outcome.asItMust ? "ok" : "WRONG", qPrintable(outcome.what));
    fflush(stdout);
    return outcome.asItMust ? 0 : 1;
}
