// Two hosts in one list, checked by the check job (the one both faces use) against the
// loopback test server: 1,000 rows of a fast host and 50 of a host that answers after 300 ms,
// interleaved (a slow row after every 20 fast ones), at 4 at a time with at most 2 per host;
// beside it the same 1,000 fast rows alone at 2 at a time. "localhost" is the slow host's name
// (it reaches 127.0.0.1 without a name lookup). The runs alternate.
//   bench_politeness [RUNS]            default: 7
// Prints one line a run: which, the rows, the seconds until the last fast row was reported
// (and until the last row), and the fast rows' rate; then the median fast time of each and
// their ratio.

#include "jobs/checkjob.h"
#include "net/httpengine.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kFastRows = 1000;
const int kSlowRows = 50;
const int kSlowMs = 300;

struct Figures
{
    double fastSeconds = 0;
    double allSeconds = 0;
    int rows = 0;
};

Figures run(const TestServer &server, const SecondHost &second, bool mixed)
{
    Net::HttpEngine engine;
    CheckJob::Options options;
    options.places = mixed ? 4 : 2;
    if (mixed) {
        Net::Politeness politeness;
        politeness.perHost = 2;
        engine.setPoliteness(politeness);
    }
    CheckJob job(&engine, options);
    Figures figures;
    int fastLeft = kFastRows;
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&job, &CheckJob::rowChecked, &job, [&](const CheckedRow &row) {
        ++figures.rows;
        if (!row.address.startsWith(QLatin1String("http://localhost")) && --fastLeft == 0)
            figures.fastSeconds = clock.nsecsElapsed() / 1e9;
    });
    QObject::connect(&job, &CheckJob::finished, &loop, [&] {
        figures.allSeconds = clock.nsecsElapsed() / 1e9;
        loop.quit();
    });
    clock.start();
    quint64 id = 0;
    int slow = 0;
    for (int fast = 0; fast < kFastRows; ++fast) {
        job.check({id++, server.url(QStringLiteral("/fast/%1").arg(fast)), {}});
        if (mixed && fast % 20 == 19 && slow < kSlowRows)
            job.check({id++, second.url(QStringLiteral("/slow/%1").arg(slow++)), {}});
    }
    loop.exec();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 7;
    TestServer server;
    SecondHost::answerByHost(&server, kSlowMs, 0);
    const SecondHost second(server);
    std::vector<double> fastTimes[2];
    for (int i = 0; i < runs; ++i) {
        for (const bool mixed : {false, true}) {
            const Figures f = run(server, second, mixed);
            fastTimes[mixed].push_back(f.fastSeconds);
            std::printf("%s rows %d fast_seconds %.3f all_seconds %.3f fast_per_s %.0f\n",
                        mixed ? "two_hosts_4_at_a_time_2_per_host" : "fast_alone_2_at_a_time",
                        f.rows, f.fastSeconds, f.allSeconds,
                        f.fastSeconds > 0 ? kFastRows / f.fastSeconds : 0.0);
            std::fflush(stdout);
        }
    }
    double medians[2] = {};
    for (int mixed = 0; mixed < 2; ++mixed) {
        std::vector<double> &times = fastTimes[mixed];
        std::sort(times.begin(), times.end());
        medians[mixed] = times.empty() ? 0 : times[times.size() / 2];
    }
    std::printf("median fast_alone_seconds %.3f two_hosts_fast_seconds %.3f ratio %.2f\n",
                medians[0], medians[1], medians[0] > 0 ? medians[1] / medians[0] : 0.0);
    return 0;
}
