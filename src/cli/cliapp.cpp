#include "cli/cliapp.h"

#include "cli/baselinerun.h"
#include "cli/checker.h"
#include "cli/crawler.h"
#include "cli/formats.h"
#include "cli/merge.h"
#include "cli/mergestream.h"
#include "cli/options.h"
#include "cli/outcome.h"
#include "cli/outputfile.h"
#include "cli/progress.h"
#include "cli/shard.h"
#include "cli/signalwatcher.h"
#include "formats/jsonlreader.h"
#include "formats/textlines.h"
#include "jobs/crawljob.h"
#include "jobs/sitemapjob.h"
#include "net/httpengine.h"
#include "net/limits.h"
#include "net/siteaccess.h"
#include "net/withoutpassword.h"
#include "rows/resultcolumns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPair>
#include <QUrl>
#include <QFile>
#include <QObject>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <unistd.h>

namespace Cli {

namespace {

const char kProgram[] = "brindlewick-cli";
const int kUsageStatus = 2;

void printLine(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void report(const QString &text)
{
    printLine(stderr, QLatin1String(kProgram) + QStringLiteral(": ") + text);
}

// The window's log lines (debug and info) stay out of the terminal; warnings go to standard
// error.
void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    report(text);
}

bool isWebAddress(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool isStandardInput(const QString &name)
{
    return name.isEmpty() || name == QLatin1String("-");
}

// Opens a local input for reading; standard input for an empty name or "-".
bool openInput(QFile *file, const QString &name, QIODevice::OpenMode mode, QString *problem)
{
    bool opened = false;
    if (isStandardInput(name)) {
        opened = file->open(STDIN_FILENO, mode, QFileDevice::DontCloseHandle);
    } else {
        file->setFileName(name);
        opened = file->open(mode);
    }
    if (!opened)
        *problem = QStringLiteral("cannot read ")
                   + (isStandardInput(name) ? QStringLiteral("standard input") : name)
                   + QStringLiteral(": ") + file->errorString();
    return opened;
}

// One command-line run: the engine, the phase in progress and what a signal asks for.
class Run
{
public:
    explicit Run(const Options &options)
        : options(options), progress(isatty(STDERR_FILENO) && options.quiet == 0)
    {
    }

    int exec();

private:
    bool readSaved(std::vector<ResultRow> *saved);
    int merge(const std::vector<ResultRow> &saved, OutputFile *output,
              const QElapsedTimer &clock);
    int finish(std::vector<ResultRow> *rows, const std::vector<ResultRow> &saved,
               OutputFile *output, const QElapsedTimer &clock);
    bool readList(QStringList *addresses);
    bool gatherSitemap(QStringList *addresses);
    void gatherCrawl(std::vector<ResultRow> *rows);
    void check(std::vector<ResultRow> *rows);
    template <class Job>
    void wait(Job *job);
    void interrupted(int signal);
    void warn(const QStringList &lines);
    // The headers, cookies and certificate rule for the hosts named with --header-host.
    Net::SiteAccess access() const;

    const Options options;
    Net::HttpEngine engine;
    Progress progress;
    QObject context;
    std::function<void()> stopPhase;
    int signal = 0;                 // the first SIGINT or SIGTERM
    QStringList listed;             // check: the whole list, the shard's rows and the others
};

int Run::exec()
{
    QElapsedTimer clock;
    clock.start();
    Net::setTransferTimeoutMs(options.timeoutMs);
    Net::setOverallTimeoutMs(options.maxTimeMs);
    Net::Politeness politeness;
    politeness.perHost = options.perHost;
    politeness.hostDelayMs = options.hostDelayMs;
    politeness.retries = options.retries;
    engine.setPoliteness(politeness);

    std::vector<ResultRow> saved;
    if (!options.baselineFile.isEmpty() && !readSaved(&saved))
        return kUsageStatus;
    std::vector<ResultRow> rows;
    QStringList addresses;
    if (options.command == Command::Check && !readList(&addresses))
        return kUsageStatus;
    listed = addresses;

    OutputFile output;
    QString problem;
    if (!output.open(options.output, &problem)) {
        report(problem);
        return kUsageStatus;
    }

    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::interrupted, &context,
                     [this](int number) { interrupted(number); });

    if (options.command == Command::Merge)
        return merge(saved, &output, clock);
    if (options.command == Command::Sitemap && !gatherSitemap(&addresses))
        return kUsageStatus;
    if (options.command == Command::Crawl) {
        gatherCrawl(&rows);
    } else {
        // A shard's rows say where they stand in the whole list, so that its part merges back.
        rows.reserve(size_t(addresses.size()));
        for (int i = 0; i < addresses.size(); ++i) {
            const QString &address = addresses.at(i);
            if (options.shards > 0 && !inShard(address, options.shard, options.shards))
                continue;
            rows.push_back({RowCells(address), false, {}, QString()});
            if (options.shards > 0)
                rows.back().index = i;
        }
    }
    if (signal == 0)
        check(&rows);
    return finish(&rows, saved, &output, clock);
}

// The rows, set against the saved run when there is one, written; the summary; the status.
int Run::finish(std::vector<ResultRow> *rows, const std::vector<ResultRow> &saved,
                OutputFile *output, const QElapsedTimer &clock)
{
    const bool againstSaved = !options.baselineFile.isEmpty();
    BaselineCounts counts;
    if (againstSaved)
        counts = applyBaseline(rows, saved, options.failOn);

    RunFacts run;
    run.subject = options.command == Command::Merge ? options.parts.join(QStringLiteral(", "))
                                                    : options.input;
    run.finished = QDateTime::currentDateTime();
    run.elapsedMs = clock.elapsed();
    run.interrupted = signal != 0;
    // Merged parts of a crawl (a single part, written again in another format) keep found-on.
    run.crawled = options.command == Command::Crawl;
    if (options.command == Command::Merge)
        run.crawled = std::any_of(rows->begin(), rows->end(),
                                  [](const ResultRow &row) { return row.depth >= 0; });
    run.slowMs = options.slowMs;
    run.failOn = options.failOn;
    QString problem;
    if (!output->write(render(*rows, options.format, run), &problem)) {
        report(problem);
        return kUsageStatus;
    }
    if (options.quiet < 2) {
        QStringList lines = summaryLines(*rows, clock.elapsed(), signal != 0);
        if (againstSaved)
            lines.insert(2, baselineLine(counts));
        for (const QString &line : qAsConst(lines))
            report(line);
    }
    if (options.failOnNew)
        return exitStatusOnNew(counts, signal);
    return exitStatus(*rows, options.failOn, signal);
}

bool Run::readSaved(std::vector<ResultRow> *saved)
{
    QString problem;
    if (readJsonlFile(options.baselineFile, saved, &problem))
        return true;
    report(QStringLiteral("--baseline: ") + problem);
    return false;
}

// No request goes out: the parts are read, put in order and written as one run. Shards' parts
// in a format written as it is read are merged without holding their rows together; a
// baseline, another format or parts in another order take the rows in memory. A first signal
// is seen between two pieces written (or two parts read) and ends the merge with the old output
// file as it was; a second one ends it at once.
int Run::merge(const std::vector<ResultRow> &saved, OutputFile *output,
               const QElapsedTimer &clock)
{
    QString problem;
    const auto signalled = [this] {
        QCoreApplication::processEvents();
        return signal != 0;
    };
    if (options.baselineFile.isEmpty() && canStream(options.format)) {
        MergeOutcome outcome;
        Streamed streamed = streamMerge(
            options.parts, options.format, options.slowMs, options.failOn,
            [output, &signalled](const QByteArray &bytes, QString *why) {
                return !signalled() && output->writeAhead(bytes, why);
            },
            &outcome, &problem);
        if (signal != 0)
            return 128 + signal;
        if (streamed == Streamed::Written && !output->write(QByteArray(), &problem))
            streamed = Streamed::Refused;
        if (streamed == Streamed::Refused) {
            report(problem);
            return kUsageStatus;
        }
        if (streamed == Streamed::Written) {
            if (options.quiet < 2) {
                const QStringList lines =
                    summaryLines(outcome.counts, outcome.firstErrors, outcome.errorRows,
                                 clock.elapsed(), false);
                for (const QString &line : lines)
                    report(line);
            }
            return outcome.failing ? 1 : 0;
        }
    }
    std::vector<MergePart> parts;
    parts.reserve(size_t(options.parts.size()));
    for (const QString &name : options.parts) {
        MergePart part;
        part.name = name;
        if (!readJsonlFile(name, &part.rows, &problem)) {
            report(problem);
            return kUsageStatus;
        }
        if (signalled())
            return 128 + signal;
        parts.push_back(std::move(part));
    }
    std::vector<ResultRow> rows;
    if (!mergeParts(&parts, &rows, &problem)) {
        report(problem);
        return kUsageStatus;
    }
    return finish(&rows, saved, output, clock);
}

bool Run::readList(QStringList *addresses)
{
    QFile file;
    QString problem;
    if (!openInput(&file, options.input, QIODevice::ReadOnly | QIODevice::Text, &problem)) {
        report(problem);
        return false;
    }
    *addresses = TextLines::addressesFromFile(&file);
    return true;
}

// Document order: each sitemap's addresses where it is first listed, whatever order the
// answers come in, so that the output is the same from run to run.
bool Run::gatherSitemap(QStringList *addresses)
{
    SitemapJob job(&engine, SitemapJob::Order::Document);
    job.setMaxInFlight(options.concurrency);
    job.setUserAgent(options.userAgent);
    job.setAccess(access());
    QString rootProblem;
    QStringList problems;
    QObject::connect(&job, &SitemapJob::urlsRead, &context,
                     [addresses](const SitemapUrls &sitemap) { *addresses << sitemap.addresses; });
    QObject::connect(&job, &SitemapJob::problem, &context,
                     [&rootProblem, &problems](const SitemapProblem &problem) {
                         const QString line = QStringLiteral("sitemap ")
                                              + Net::withoutPassword(problem.address)
                                              + QStringLiteral(": ") + problem.text();
                         if (problem.first)
                             rootProblem = line;
                         else
                             problems << line;
                     });
    if (isWebAddress(options.input)) {
        job.start(options.input);
    } else {
        QFile file;
        QString problem;
        if (!openInput(&file, options.input, QIODevice::ReadOnly, &problem)) {
            report(problem);
            return false;
        }
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            report(QStringLiteral("cannot read ") + options.input + QStringLiteral(": ")
                   + file.errorString());
            return false;
        }
        job.startWithDocument(isStandardInput(options.input) ? QStringLiteral("-")
                                                             : options.input,
                              data);
    }
    progress.begin(QStringLiteral("reading sitemaps"), [&job](int *done, int *total) {
        *done = job.documentsRead();
        *total = job.documentsKnown();
    });
    wait(&job);
    if (!rootProblem.isEmpty() && signal == 0) {
        report(rootProblem);
        return false;
    }
    warn(problems);
    return true;
}

void Run::gatherCrawl(std::vector<ResultRow> *rows)
{
    CrawlOptions crawling = crawlOptions(options);
    crawling.access = access();
    CrawlJob crawl(&engine, crawling);
    // The Crawl-delays the crawl kept hold for the check of its pages too: said here, and set
    // again once the crawl, which lifts them, is over.
    QStringList delays;
    QList<QPair<QString, int>> kept;
    QObject::connect(&crawl, &CrawlJob::crawlDelayKept, &crawl,
                     [&](const QString &origin, double askedSeconds, int keptMs) {
                         delays << CrawlJob::crawlDelayWords(origin, askedSeconds, keptMs);
                         kept.append({QUrl(origin).host().toLower(), keptMs});
                     });
    crawl.start(options.input);
    progress.begin(QStringLiteral("crawling"), [&crawl](int *done, int *total) {
        *done = crawl.requestedCount() - crawl.pagesInFlight();
        *total = crawl.listedCount();
    });
    wait(&crawl);
    warn(delays);
    for (const QPair<QString, int> &delay : qAsConst(kept))
        engine.setHostDelayMs(delay.first, delay.second);
    // Pages robots.txt keeps us from are found but neither fetched nor checked: said here.
    QStringList disallowed;
    for (const QString &address : disallowedPages(crawl))
        disallowed << QStringLiteral("disallowed by robots.txt, not checked: ")
                          + Net::withoutPassword(address);
    warn(disallowed);
    const std::vector<CrawledPage> pages = crawledPages(crawl);
    rows->reserve(pages.size());
    // A page the crawl fetched with GET is checked by that answer: only the others are
    // requested again.
    for (const CrawledPage &page : pages) {
        ResultRow row{RowCells(page.address), false, {}, page.foundOn};
        if (page.answered)
            takeAnswer(&row, page.answer, engine.politeness().retries > 0);
        row.linkedFrom = page.linkedFrom;
        row.depth = page.depth;
        row.inlinks = page.inlinks;
        row.fragmentsChecked = options.checkFragments;
        row.missingFragments = page.missingFragments;
        row.sitemapCompared = options.compareSitemap && crawl.sitemapCompared();
        row.inSitemap = page.inSitemap;
        row.linked = !page.fromSitemap;
        rows->push_back(row);
    }
}

void Run::check(std::vector<ResultRow> *rows)
{
    // The input's hosts: the list's, or the sitemap's or start page's alone (not those of the
    // addresses a sitemap or a crawl found).
    Net::SiteAccess given = access();
    if (options.command == Command::Check && given.sendsCredentials()) {
        given.addHosts(listed);
    } else if (options.command != Command::Check && isWebAddress(options.input)) {
        given.addHost(options.input);
    }
    CheckJob::Options checks;
    checks.places = options.concurrency;
    checks.metadata = options.metadata;
    checks.userAgent = options.userAgent;
    checks.access = given;
    checks.followRedirects = options.followRedirects;
    for (ResultRow &row : *rows)
        row.followedRedirects = options.followRedirects;
    Checker checker(&engine, rows, checks);
    checker.start();
    progress.begin(QStringLiteral("checking"), [&checker](int *done, int *total) {
        *done = checker.done();
        *total = checker.total();
    });
    wait(&checker);
}

// Runs the event loop until the job has finished; a signal meanwhile stops it.
template <class Job>
void Run::wait(Job *job)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &Job::finished, &loop, [&loop, &finished] {
        finished = true;
        loop.quit();
    });
    stopPhase = [job] { job->stop(); };
    if (signal != 0)
        job->stop();
    if (!finished)
        loop.exec();
    stopPhase = nullptr;
    progress.end();
}

void Run::interrupted(int number)
{
    if (signal != 0)
        return;
    signal = number;
    if (stopPhase)
        stopPhase();
}

Net::SiteAccess Run::access() const
{
    Net::SiteAccess access;
    access.headers = options.headers;
    access.cookieFile = options.cookieFile;
    access.insecure = options.insecure;
    access.addHosts(options.headerHosts);
    return access;
}

void Run::warn(const QStringList &lines)
{
    if (options.quiet >= 2)
        return;
    for (const QString &line : lines)
        report(line);
}

} // namespace

int run(const QStringList &arguments)
{
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    switch (parsed.outcome) {
    case ParsedCommandLine::Help:
        std::fputs(parsed.text.toLocal8Bit().constData(), stdout);
        return 0;
    case ParsedCommandLine::Version:
        printLine(stdout, parsed.text);
        return 0;
    case ParsedCommandLine::UsageError:
        report(parsed.text + QStringLiteral(" (see --help)"));
        return kUsageStatus;
    case ParsedCommandLine::Run:
        break;
    }
    qInstallMessageHandler(messageHandler);
    Run run(parsed.options);
    return run.exec();
}

} // namespace Cli
