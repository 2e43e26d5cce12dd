// robots.txt benchmark: files built to be slow to match, against long paths.
//   bench_robots decisions   parse time, and milliseconds per decision for each file kind
//   bench_robots grabber     the Site Grabber scanning a site whose robots.txt is such a file:
//                            the longest time its event loop did not turn (a 5 ms heartbeat
//                            timer's longest gap), beside the same site with a robots.txt of
//                            one rule that disallows the same pages, and without robots.txt
// Prints figures; nothing is asserted.

#include "grabber/grabber.h"
#include "net/httpengine.h"
#include "net/robotstxt.h"
#include "support/sites.h"
#include "support/testserver.h"

#include <QApplication>
#include <QList>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// 500 KB of rules with many stars: "*a*a*…*a*b" (about 500 stars each), no two alike.
QByteArray manyStarsRobotsTxt()
{
    QByteArray file = "User-agent: *\n";
    for (int i = 0; file.size() < 500 * 1000; ++i) {
        QByteArray rule = "Disallow: ";
        for (int star = 0; star < 400 + i % 200; ++star)
            rule += "*a";
        file += rule + "*b\n";
    }
    return file;
}

int decisions()
{
    const struct { const char *name; QByteArray file; } files[] = {
        {"star-a...ab", hostileRobotsTxt()},
        {"star-a-star-a...b", manyStarsRobotsTxt()},
        {"short-rules", manyRulesRobotsTxt()},
    };
    for (const auto &kind : files) {
        QElapsedTimer clock;
        clock.start();
        const RobotsTxt::Rules rules = RobotsTxt::parse(kind.file).rulesFor("brindlewick");
        const double parseMs = clock.nsecsElapsed() / 1e6;
        std::printf("file %s bytes %d parse_ms %.1f\n", kind.name, int(kind.file.size()),
                    parseMs);
        // The paths the file is built against (half of them disallowed), and paths built
        // against the matcher's quick answers: runs of 899 "a"s ended by a "b", so that every
        // rule's last octet occurs, no rule of a thousand "a"s matches, and each is searched
        // through the whole path.
        QByteArray runs = "/";
        while (runs.size() < 10001)
            runs += QByteArray(899, 'a') + 'b';
        runs.truncate(10001);
        QByteArray everyOctet = "/0123456789bcdefghijklmnopqrstuvwxyz";
        everyOctet += QByteArray(10001 - everyOctet.size(), 'a');
        const struct { const char *name; QList<QByteArray> paths; } sets[] = {
            {"a...a(b)", {hostileRobotsPath(10000, true), hostileRobotsPath(10000, false)}},
            {"runs-of-899", {runs}},
            {"every-octet-then-a", {everyOctet}},
            {"octets-apart", {manyRulesPath()}},
        };
        for (const auto &set : sets) {
            const int rounds = 10;
            double totalMs = 0;
            double maxMs = 0;
            int decisions = 0;
            int disallowed = 0;
            for (int round = 0; round < rounds; ++round) {
                for (const QByteArray &path : set.paths) {
                    clock.restart();
                    disallowed += !rules.allows(path);
                    const double ms = clock.nsecsElapsed() / 1e6;
                    totalMs += ms;
                    maxMs = std::max(maxMs, ms);
                    ++decisions;
                }
            }
            std::printf("  paths %s chars 10001 decisions %d disallowed %d ms_per_decision %.2f "
                        "max_ms %.2f\n",
                        set.name, decisions, disallowed, totalMs / decisions, maxMs);
        }
    }
    return 0;
}

// One scan of `server`'s site from /, through the real dialog; the longest gap between the
// heartbeat's ticks while it ran.
void scan(const TestServer &server, const char *what)
{
    Net::HttpEngine engine;
    Grabber grabber(nullptr, &engine);
    grabber.show();
    grabber.findChild<QLineEdit *>("lineEdit")->setText(server.url("/"));
    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longestGap = 0;
    qint64 longestGapAt = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (lastTick >= 0 && now - lastTick > longestGap) {
            longestGap = now - lastTick;
            longestGapAt = lastTick;
        }
        lastTick = now;
    });
    clock.start();
    heartbeat.start(5);
    grabber.findChild<QPushButton *>("scanButton")->click();    // returns when the scan is over
    const double seconds = clock.nsecsElapsed() / 1e9;
    heartbeat.stop();
    const QListWidget *list = grabber.findChild<QListWidget *>("listWidget");
    int disabled = 0;
    for (int i = 0; i < list->count(); ++i)
        disabled += !(list->item(i)->flags() & Qt::ItemIsEnabled);
    std::printf("grabber %s entries %d disallowed %d seconds %.3f longest_event_loop_block_ms "
                "%lld (from %lld ms into the scan)\n",
                what, list->count(), disabled, seconds, longestGap, longestGapAt);
}

int grabber()
{
    // / links to 200 pages whose paths are 10,001 characters long, every other one disallowed
    // by each rule of the file; the others answer 404.
    QByteArray links;
    for (int i = 0; i < 200; ++i) {
        links += "<a href=\"" + hostileRobotsPath(10000 - 4, i % 2 == 0)
                 + QByteArray::number(1000 + i) + "\">x</a>\n";
    }
    TestServer hostile;
    hostile.route("/robots.txt", robotsText(hostileRobotsTxt()));
    htmlPage(hostile, "/", links);
    scan(hostile, "hostile-robots.txt");
    // The same verdicts from a file of one rule, and no file at all.
    TestServer oneRule;
    oneRule.route("/robots.txt", robotsText("User-agent: *\nDisallow: /*b\n"));
    htmlPage(oneRule, "/", links);
    scan(oneRule, "one-rule-robots.txt");
    TestServer plain;
    htmlPage(plain, "/", links);
    scan(plain, "no-robots.txt");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The scan's log lines (each with a 10,000-character address) would drown the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    if (argc == 2 && std::strcmp(argv[1], "decisions") == 0)
        return decisions();
    if (argc == 2 && std::strcmp(argv[1], "grabber") == 0)
        return grabber();
    std::fprintf(stderr, "usage: bench_robots decisions|grabber\n");
    return 2;
}
