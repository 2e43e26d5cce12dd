#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Cli {

enum class Command { Check, Sitemap, Crawl, Merge };
enum class Format { Tsv, Csv, Jsonl, Junit, Markdown, Html };

// Everything the command line asks for, with the defaults filled in.
struct Options
{
    Command command = Command::Check;
    // check: a list file, "-" or empty for standard input; sitemap: an address or a file;
    // crawl: the address to start from.
    QString input;
    QString output;                 // empty or "-": standard output
    Format format = Format::Tsv;
    int concurrency = 2;            // requests on the network at once
    QByteArray userAgent;           // empty: the engine's own
    int timeoutMs = 30 * 1000;      // without progress
    int maxTimeMs = 10 * 60 * 1000; // in all
    bool metadata = true;
    int quiet = 0;                  // 1: no progress line, 2: no summary either
    int maxPages = 0;               // crawl: most pages requested; 0: no bound
    int maxDepth = -1;              // crawl: links of pages this deep not listed; -1: no bound
    QStringList excludes;           // crawl: regular expressions; addresses matching one whole
                                    // are not listed
    bool obeyRobots = true;         // crawl: robots.txt obeyed
    QSet<QString> failOn;           // status classes (outcome.h) that make the exit status 1
    bool listExternal = false;      // crawl: links leaving the site listed (and checked)
    bool listResources = false;     // crawl: images, scripts, stylesheets, ... listed
    bool checkFragments = false;    // crawl: links to a #fragment a page lacks reported
    bool compareSitemap = false;    // crawl: the site's sitemap compared with its links
    // Extra request headers ("Name: value", checked) and a Netscape cookie file, sent only to
    // the input's hosts (the list's, the sitemap's or the start page's) and to headerHosts.
    QList<QByteArray> headers;
    QStringList headerHosts;
    QString cookieFile;             // empty: none
    bool insecure = false;          // TLS certificates not verified
    bool followRedirects = false;   // a redirect's hops followed (and, crawling, its final page
                                    // listed); false: the redirect is the row's one answer
    int slowMs = 1000;              // a request over this many ms is slow (jsonl "slow")
    int perHost = 0;                // requests at once to one host; 0: no limit of its own
    int hostDelayMs = 0;            // least gap between two requests to one host
    int retries = 0;                // more attempts after 429/503 or a failure worth one
    QString baselineFile;           // a saved jsonl run the rows are set against; empty: none
    bool failOnNew = false;         // the exit status counts only rows that got worse
    int shard = 0;                  // check, sitemap: check shard `shard` of `shards` only
    int shards = 0;                 // 0: the whole list
    QStringList parts;              // merge: the jsonl files of the parts, in the order given
};

struct ParsedCommandLine
{
    enum Outcome { Run, Help, Version, UsageError };
    Outcome outcome = Run;
    Options options;
    QString text;                   // the help text, the version line or the one-line problem
};

// The status classes --fail-on accepts, and the set it stands for when not given.
QStringList failureClassNames();
QSet<QString> defaultFailOn();

// `arguments` as QCoreApplication::arguments() gives them, the program's name first.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

} // namespace Cli
