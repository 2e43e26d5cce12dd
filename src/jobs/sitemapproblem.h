#pragma once

#include <QMetaType>
#include <QString>

// Why an address of a sitemap load gave no addresses.
struct SitemapProblem
{
    enum Kind {
        NoAnswer,               // no whole HTTP answer: `reason` says why
        Status,                 // an answer other than 200, a redirect not followed too
        TooLarge,               // a body over the kept limit, or gzip that inflates past it
        NotASitemap,            // neither a urlset nor a sitemapindex (nor XML at all)
        NoSitemapListed,        // a robots.txt without a Sitemap line
    };

    Kind kind = NoAnswer;
    QString address;            // as listed in an index or robots.txt, or as given
    int status = 0;             // the answer's status; 0 without one
    QString reason;             // NoAnswer: the engine's words
    bool first = false;         // the address the load started from (or its local document)

    // The problem in words: "status 404", "connection refused", "larger than 64 MiB",
    // "not a sitemap", "no sitemap listed in robots.txt".
    QString text() const;
};

Q_DECLARE_METATYPE(SitemapProblem)
