/*
 * Turns the program's arguments into filled Options, or into a text to show: help, the version or
 * a usage problem. The options are declared to a QCommandLineParser and parsed, then their values
 * are checked one after another and copied into the result. The first value that fails ends the
 * work through usageError(), so a caller learns of one problem at a time. Order matters: help and
 * version are answered before a command is demanded, and the command is settled before the options
 * tied to certain commands are judged.
 */
#include "cli/options.h"

#include "cli/shard.h"
#include "net/siteaccess.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <limits>

namespace Cli {

namespace {

// Shown in the help and in two of the usage problems below. A new command needs its name here, its
// lines in the description and its branch in parseCommandLine().
const char kCommands[] = "check, sitemap, crawl or merge";
// Bounds --per-host as well as --concurrency. The problems print it through arg(), but the help of
// --concurrency spells out 64 by hand, so the two have to change together.
const int kMaxConcurrency = 64;
// A minute between two requests to one host, and ten more attempts, are already far beyond
// any use.
const int kMaxHostDelayMs = 60 * 1000;
const int kMaxRetries = 10;

// Starts from a fresh result, so whatever options were filled in before the problem was found are
// dropped. Callers return it at once.
ParsedCommandLine usageError(const QString &problem)
{
    ParsedCommandLine parsed;
    parsed.outcome = ParsedCommandLine::UsageError;
    parsed.text = problem;
    return parsed;
}

// Seconds as given (a fraction allowed) in milliseconds; 0 when the text is no positive
// number of at most about 24 days.
int secondsToMs(const QString &text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0)
        return 0;
    // Rounding comes before the range test: "1.5" gives 1500, while "0.0004" gives 0.4, rounds to
    // 0 and is refused like a zero.
    const double ms = std::round(seconds * 1000);
    if (ms < 1 || ms > std::numeric_limits<int>::max())
        return 0;
    // The limits above make this cast well defined; converting a double beyond int's range is
    // undefined behaviour.
    return int(ms);
}

// A whole number from `least` to `most`; false for any other text.
bool readNumber(const QString &text, int least, int most, int *number)
{
    bool ok = false;
    *number = text.toInt(&ok);
    // The target is written even on failure: 0 for text that is no int, or the number that is out
    // of range. Callers must therefore drop the target when this returns false, as those below do
    // by returning a usage error.
    return ok && *number >= least && *number <= most;
}

bool isWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace

// The order is the one in which the problem for --fail-on lists them. The names are lower case
// because the names given are lowered before they are looked up here.
QStringList failureClassNames()
{
    return {QStringLiteral("3xx"), QStringLiteral("4xx"), QStringLiteral("5xx"),
            QStringLiteral("other"), QStringLiteral("error")};
}

// 3xx is the one class left out, so a redirect counts as a failure only when --fail-on names it.
// Every name here has to be one of failureClassNames().
QSet<QString> defaultFailOn()
{
    return {QStringLiteral("4xx"), QStringLiteral("5xx"), QStringLiteral("other"),
            QStringLiteral("error")};
}

// The first entry of `arguments` is the program's name, as in QCoreApplication::arguments(), and
// the parser skips it. For a run, the outcome stays the one a new ParsedCommandLine has; only
// help, version and usageError() set another.
ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Checks web addresses as the Brindlewick window does and writes one row per address:\n"
        "response time, size, encoding, HTTP code, redirect target and, for HTML pages with\n"
        "status 200, title, h1, meta description, keywords, canonical and robots.\n\n"
        "Commands:\n"
        "  check [FILE|-]    the addresses of a list, one per non-blank line (- or none:\n"
        "                    standard input)\n"
        "  sitemap URL|FILE  the addresses of a sitemap or sitemap index, indexes followed\n"
        "  crawl URL         the pages of a site, found by following its on-site links\n"
        "  merge PART...     the jsonl parts of a run split with --shard, as one run"));
    parser.addPositionalArgument(QStringLiteral("command"), QString::fromLatin1(kCommands),
                                 QStringLiteral("command [input]"));
    // The returned options are kept because parse(), unlike process(), does not act on them
    // itself: they are asked for with isSet() further down.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Write the rows to <file> (default: standard "
                                                   "output)."),
                                    QStringLiteral("file"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("tsv (as Save To File), csv, jsonl, junit "
                                                   "(a test report), markdown (a summary for a "
                                                   "comment) or html (a report to read in a "
                                                   "browser)."),
                                    QStringLiteral("format"), QStringLiteral("tsv"));
    // Defaults are text, like typed values: value() returns them when the option is absent, and
    // they pass the same checks. The help repeats the default by hand, so a change is due in both
    // places.
    const QCommandLineOption concurrency(QStringLiteral("concurrency"),
                                         QStringLiteral("Requests at once, 1 to 64 (default 2)."),
                                         QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption userAgent(QStringLiteral("user-agent"),
                                       QStringLiteral("The User-Agent header to send."),
                                       QStringLiteral("text"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("End a request that gets no data for this "
                                                    "long (default 30)."),
                                     QStringLiteral("seconds"), QStringLiteral("30"));
    const QCommandLineOption maxTime(QStringLiteral("max-time"),
                                     QStringLiteral("End a request still running after this "
                                                    "long (default 600)."),
                                     QStringLiteral("seconds"), QStringLiteral("600"));
    const QCommandLineOption noMetadata(QStringLiteral("no-metadata"),
                                        QStringLiteral("Leave the page fields out (no parsing)."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("No progress line; twice: no summary either."));
    // With no default, value() is empty when the option is absent, which readNumber() would
    // refuse. That is why it is read only after isSet(); the same holds for --max-depth.
    const QCommandLineOption maxPages(QStringLiteral("max-pages"),
                                      QStringLiteral("crawl: request at most <n> pages."),
                                      QStringLiteral("n"));
    const QCommandLineOption maxDepth(QStringLiteral("max-depth"),
                                      QStringLiteral("crawl: follow links at most <n> steps "
                                                     "from the start page (0: the start page "
                                                     "only)."),
                                      QStringLiteral("n"));
    const QCommandLineOption exclude(QStringLiteral("exclude"),
                                     QStringLiteral("crawl: leave out addresses that <regex> "
                                                    "matches as a whole; repeatable."),
                                     QStringLiteral("regex"));
    const QCommandLineOption ignoreRobots(QStringLiteral("ignore-robots"),
                                          QStringLiteral("crawl: do not read or obey "
                                                         "robots.txt."));
    const QCommandLineOption failOn(QStringLiteral("fail-on"),
                                    QStringLiteral("Classes that make the exit status 1, from "
                                                   "3xx,4xx,5xx,other,error (default "
                                                   "4xx,5xx,other,error)."),
                                    QStringLiteral("list"));
    const QCommandLineOption header(QStringLiteral("header"),
                                    QStringLiteral("Send the header line 'Name: value' to the "
                                                   "input's hosts only; repeatable."),
                                    QStringLiteral("line"));
    const QCommandLineOption headerHost(QStringLiteral("header-host"),
                                        QStringLiteral("Send --header and --cookies to <host> "
                                                       "too; repeatable."),
                                        QStringLiteral("host"));
    const QCommandLineOption cookies(QStringLiteral("cookies"),
                                     QStringLiteral("Send the cookies of the Netscape cookie "
                                                    "<file> to the input's hosts only."),
                                     QStringLiteral("file"));
    const QCommandLineOption insecure(QStringLiteral("insecure"),
                                      QStringLiteral("Do not verify TLS certificates."));
    // An option has to be registered before parse() to be recognised, and the help lists the
    // options in the order they are added. Afterwards the local objects serve as keys for isSet(),
    // value() and values().
    parser.addOptions({output, format, concurrency, userAgent, timeout, maxTime, noMetadata,
                       quiet, maxPages, maxDepth, exclude, ignoreRobots, failOn});
    const QCommandLineOption external(QStringLiteral("external"),
                                      QStringLiteral("crawl: list the links that leave the site "
                                                     "too (checked, never crawled)."));
    const QCommandLineOption resources(QStringLiteral("resources"),
                                       QStringLiteral("crawl: list the images, scripts, "
                                                      "stylesheets, frames, media and icons "
                                                      "pages load."));
    const QCommandLineOption checkFragments(QStringLiteral("check-fragments"),
                                            QStringLiteral("crawl: report links to a #fragment "
                                                           "the page they name lacks."));
    const QCommandLineOption sitemapCompare(QStringLiteral("sitemap-compare"),
                                            QStringLiteral("crawl: compare the site's sitemap "
                                                           "with its links; crawl the pages "
                                                           "only the sitemap names."));
    parser.addOptions({external, resources, checkFragments, sitemapCompare});
    parser.addOptions({header, headerHost, cookies, insecure});
    const QCommandLineOption followRedirects(
        QStringLiteral("follow-redirects"),
        QStringLiteral("Follow each redirect, up to 10 hops, and write where it led (jsonl: "
                       "redirects, final_url, final_status); the columns keep the first "
                       "answer."));
    parser.addOption(followRedirects);
    const QCommandLineOption slow(QStringLiteral("slow"),
                                  QStringLiteral("A request that takes more than <ms> from "
                                                 "sending to its last byte is slow (jsonl: "
                                                 "\"slow\"; default 1000)."),
                                  QStringLiteral("ms"), QStringLiteral("1000"));
    parser.addOption(slow);
    const QCommandLineOption perHost(QStringLiteral("per-host"),
                                     QStringLiteral("At most <n> requests at once to one host "
                                                    "(default 0: no limit of its own)."),
                                     QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption hostDelay(QStringLiteral("host-delay"),
                                       QStringLiteral("At least <ms> between two requests to "
                                                      "one host (default 0)."),
                                       QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption retries(QStringLiteral("retries"),
                                     QStringLiteral("Try again up to <n> times after 429, 503 "
                                                    "(honouring Retry-After up to 60 s) or a "
                                                    "refused, reset or timed-out connection "
                                                    "(default 0)."),
                                     QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({perHost, hostDelay, retries});
    const QCommandLineOption baseline(QStringLiteral("baseline"),
                                      QStringLiteral("Set the rows against a saved jsonl run: "
                                                     "jsonl \"baseline\" is new, fixed, "
                                                     "changed or same."),
                                      QStringLiteral("file"));
    const QCommandLineOption failOnNew(QStringLiteral("fail-on-new"),
                                       QStringLiteral("With --baseline: exit status 1 only for "
                                                      "rows that got worse (in a --fail-on "
                                                      "class now and not before)."));
    const QCommandLineOption shard(QStringLiteral("shard"),
                                   QStringLiteral("check, sitemap: check only shard <k> of <n> "
                                                  "of the addresses (by a stable hash), each "
                                                  "jsonl row with its input \"index\"; "
                                                  "merge puts the parts together."),
                                   QStringLiteral("k/n"));
    parser.addOptions({baseline, failOnNew, shard});

    // process() would print the problem and end the program; parse() leaves both to the caller. An
    // unknown option is reported even when --help is given beside it, since this test comes first.
    if (!parser.parse(arguments)) {
        QString problem = parser.errorText();       // "Unknown option 'x'."
        // Without its full stop the parser's text reads like the problems written here, which have
        // none.
        if (problem.endsWith(QLatin1Char('.')))
            problem.chop(1);
        return usageError(problem);
    }
    ParsedCommandLine parsed;
    // Asked before anything is validated, so "--help" works without a command and beside a bad
    // value. When both are given, help wins over version.
    if (parser.isSet(help)) {
        parsed.outcome = ParsedCommandLine::Help;
        parsed.text = parser.helpText();
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.outcome = ParsedCommandLine::Version;
        parsed.text = QCoreApplication::applicationName() + QLatin1Char(' ')
                      + QCoreApplication::applicationVersion();
        return parsed;
    }

    // A reference into `parsed`, so the checks below fill the result in place.
    Options &options = parsed.options;
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given: ") + QLatin1String(kCommands));
    const QString command = positional.first();
    if (command == QLatin1String("check")) {
        options.command = Command::Check;
        // The count includes the command itself: "check list.txt" has 2 entries and "check" alone
        // has 1, which is allowed because the list may come from standard input.
        if (positional.size() > 2)
            return usageError(QStringLiteral("check takes one list file"));
    } else if (command == QLatin1String("sitemap")) {
        options.command = Command::Sitemap;
        if (positional.size() != 2)
            return usageError(QStringLiteral("sitemap takes one address or file"));
    } else if (command == QLatin1String("crawl")) {
        options.command = Command::Crawl;
        if (positional.size() != 2)
            return usageError(QStringLiteral("crawl takes one address"));
        // Only crawl insists on a web address here; a sitemap's input may also be a file, so it is
        // passed on as given.
        if (!isWebAddress(positional.at(1)))
            return usageError(QStringLiteral("crawl needs an http or https address"));
    } else if (command == QLatin1String("merge")) {
        options.command = Command::Merge;
        if (positional.size() < 2)
            return usageError(QStringLiteral("merge takes one or more jsonl parts"));
        // Everything after the command, in the order given: "merge a.jsonl b.jsonl" leaves the two
        // file names.
        options.parts = positional.mid(1);
    } else {
        return usageError(QStringLiteral("unknown command '") + command
                          + QStringLiteral("': ") + QLatin1String(kCommands));
    }
    // value(1) gives an empty string when there is no second entry, so a bare "check" ends up with
    // an empty input. For merge this is the first part, which `parts` holds too.
    options.input = positional.value(1);

    options.output = parser.value(output);
    const QString formatName = parser.value(format);
    // The comparison is exact: "TSV" is an unknown format, whereas the class names of --fail-on
    // may be in either case.
    if (formatName == QLatin1String("tsv"))
        options.format = Format::Tsv;
    else if (formatName == QLatin1String("csv"))
        options.format = Format::Csv;
    else if (formatName == QLatin1String("jsonl"))
        options.format = Format::Jsonl;
    else if (formatName == QLatin1String("junit"))
        options.format = Format::Junit;
    else if (formatName == QLatin1String("markdown"))
        options.format = Format::Markdown;
    else if (formatName == QLatin1String("html"))
        options.format = Format::Html;
    else
        return usageError(QStringLiteral("unknown format '") + formatName
                          + QStringLiteral("': tsv, csv, jsonl, junit, markdown or html"));

    if (!readNumber(parser.value(concurrency), 1, kMaxConcurrency, &options.concurrency))
        return usageError(QStringLiteral("--concurrency takes a number from 1 to %1")
                              .arg(kMaxConcurrency));

    options.userAgent = parser.value(userAgent).toUtf8();
    // A line break would end the header line early and make the rest of the text a line of its own
    // in the request.
    if (options.userAgent.contains('\r') || options.userAgent.contains('\n'))
        return usageError(QStringLiteral("--user-agent cannot hold a line break"));

    // One test for 0 covers every refusal: text that is no number, zero, a negative value and one
    // too large for an int of milliseconds.
    options.timeoutMs = secondsToMs(parser.value(timeout));
    if (options.timeoutMs == 0)
        return usageError(QStringLiteral("--timeout takes a positive number of seconds"));
    // Checked on its own, not against --timeout: that one limits a wait without data, this one the
    // whole request, so either may be the smaller.
    options.maxTimeMs = secondsToMs(parser.value(maxTime));
    if (options.maxTimeMs == 0)
        return usageError(QStringLiteral("--max-time takes a positive number of seconds"));

    options.metadata = !parser.isSet(noMetadata);
    // optionNames() lists an option once for each time it was given, under the name used, while
    // isSet() would only tell that it was. "-q -q" and "-q --quiet" both make 2.
    options.quiet = int(parser.optionNames().count(QStringLiteral("q"))
                        + parser.optionNames().count(QStringLiteral("quiet")));

    // The first crawl option given to another command is the one named.
    for (const QCommandLineOption *crawlOnly : {&maxPages, &maxDepth, &exclude, &ignoreRobots,
                                                &external, &resources, &checkFragments,
                                                &sitemapCompare}) {
        // The search follows the list above, not the command line: "check --external --max-pages
        // 5" names --max-pages. Each of these options has a single name, so constFirst() is the
        // long one.
        if (options.command != Command::Crawl && parser.isSet(*crawlOnly))
            return usageError(QStringLiteral("--") + crawlOnly->names().constFirst()
                              + QStringLiteral(" applies to crawl only"));
    }
    options.listExternal = parser.isSet(external);
    options.listResources = parser.isSet(resources);
    options.checkFragments = parser.isSet(checkFragments);
    options.compareSitemap = parser.isSet(sitemapCompare);
    // For options with no ceiling of their own the limit is what an int holds; toInt() already
    // fails on anything larger.
    const int most = std::numeric_limits<int>::max();
    if (parser.isSet(maxPages) && !readNumber(parser.value(maxPages), 1, most, &options.maxPages))
        return usageError(QStringLiteral("--max-pages takes a positive number"));
    // Unlike --max-pages this allows 0, which means the start page only.
    if (parser.isSet(maxDepth) && !readNumber(parser.value(maxDepth), 0, most, &options.maxDepth))
        return usageError(QStringLiteral("--max-depth takes a number from 0 up"));
    if (parser.isSet(exclude)) {
        options.excludes = parser.values(exclude);
        for (const QString &pattern : qAsConst(options.excludes)) {
            // Compiled just to find a pattern that is not valid while the option can still be
            // named; the options keep the patterns as text.
            const QRegularExpression expression(pattern);
            if (!expression.isValid())
                return usageError(QStringLiteral("--exclude: '") + pattern
                                  + QStringLiteral("' is no regular expression: ")
                                  + expression.errorString());
        }
    }
    // Set only to switch the rule off; otherwise obeyRobots keeps the value Options starts with.
    if (parser.isSet(ignoreRobots))
        options.obeyRobots = false;
    options.followRedirects = parser.isSet(followRedirects);

    // 0 is allowed and means no separate limit. The number is not compared with --concurrency, so
    // "--concurrency 2 --per-host 8" is accepted.
    if (!readNumber(parser.value(perHost), 0, kMaxConcurrency, &options.perHost))
        return usageError(QStringLiteral("--per-host takes a number from 0 to %1")
                              .arg(kMaxConcurrency));
    if (!readNumber(parser.value(hostDelay), 0, kMaxHostDelayMs, &options.hostDelayMs))
        return usageError(QStringLiteral("--host-delay takes a number of milliseconds from 0 "
                                         "to %1")
                              .arg(kMaxHostDelayMs));
    if (!readNumber(parser.value(retries), 0, kMaxRetries, &options.retries))
        return usageError(QStringLiteral("--retries takes a number from 0 to %1")
                              .arg(kMaxRetries));

    options.failOn = defaultFailOn();
    if (parser.isSet(failOn)) {
        // The given list replaces the default instead of adding to it: "--fail-on 3xx" leaves 3xx
        // alone in the set.
        options.failOn.clear();
        const QStringList known = failureClassNames();
        // Empty parts are skipped, so "4xx,,5xx" gives two names and an empty list leaves the set
        // empty, with no class failing the run.
        const QStringList names = parser.value(failOn).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &name : names) {
            // " 5XX" is taken as "5xx". A part made only of blanks is not skipped above; it
            // becomes an empty name here and is refused as unknown.
            const QString trimmed = name.trimmed().toLower();
            if (!known.contains(trimmed))
                return usageError(QStringLiteral("--fail-on: unknown class '") + name.trimmed()
                                  + QStringLiteral("' (") + known.join(QLatin1Char(','))
                                  + QLatin1Char(')'));
            options.failOn.insert(trimmed);
        }
    }
    // A header's value may be a secret: the problem names the option, never the line.
    const QStringList headerTexts = parser.values(header);
    for (const QString &text : headerTexts) {
        QString problem;
        // An empty line is the sign of refusal, with the reason in `problem`. What is stored is
        // the line headerLine() returns, not the text as typed.
        const QByteArray line = Net::headerLine(text, &problem);
        if (line.isEmpty())
            return usageError(QStringLiteral("--header: ") + problem);
        options.headers << line;
    }
    const QStringList hosts = parser.values(headerHost);
    for (const QString &host : hosts) {
        // A new SiteAccess for each host, so that an empty `hosts` speaks of this one alone. It
        // only tests the name; the options keep the text as given.
        Net::SiteAccess named;
        named.addHost(host);
        if (named.hosts.isEmpty())
            return usageError(QStringLiteral("--header-host: '") + host
                              + QStringLiteral("' is no host name"));
        options.headerHosts << host;
    }
    if (parser.isSet(cookies)) {
        options.cookieFile = parser.value(cookies);
        // Opened only to learn whether it can be read, so that a wrong path is a usage error;
        // nothing is read from it, and it closes at the end of the block.
        QFile file(options.cookieFile);
        if (!file.open(QIODevice::ReadOnly))
            return usageError(QStringLiteral("--cookies: cannot read ") + options.cookieFile
                              + QStringLiteral(": ") + file.errorString());
    }
    options.insecure = parser.isSet(insecure);
    if (!readNumber(parser.value(slow), 1, most, &options.slowMs))
        return usageError(QStringLiteral("--slow takes a positive number of milliseconds"));
    options.baselineFile = parser.value(baseline);
    // An empty name is refused because an empty baselineFile otherwise means that no baseline was
    // given. The file is not opened here.
    if (parser.isSet(baseline) && options.baselineFile.isEmpty())
        return usageError(QStringLiteral("--baseline takes a jsonl file"));
    options.failOnNew = parser.isSet(failOnNew);
    // Rests on the test above: past it, an empty name can only mean that --baseline is absent.
    if (options.failOnNew && options.baselineFile.isEmpty())
        return usageError(QStringLiteral("--fail-on-new needs --baseline"));
    if (parser.isSet(shard)) {
        // Crawl finds its addresses as it goes and merge reads finished parts, so neither has an
        // input list to split.
        if (options.command != Command::Check && options.command != Command::Sitemap)
            return usageError(QStringLiteral("--shard applies to check and sitemap only"));
        // Fills both numbers from one text, so "2/4" stands for the second of four shards. Without
        // the option both keep the values Options starts with.
        if (!readShard(parser.value(shard), &options.shard, &options.shards))
            return usageError(QStringLiteral("--shard takes K/N, K from 1 to N: '")
                              + parser.value(shard) + QLatin1Char('\''));
    }
    return parsed;
}

} // namespace Cli
