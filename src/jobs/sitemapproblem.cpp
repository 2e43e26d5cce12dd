/*
 * Words a problem from its kind; only Status and NoAnswer draw on other fields.
 */
#include "jobs/sitemapproblem.h"

#include "net/limits.h"

QString SitemapProblem::text() const
{
    switch (kind) {
    case NoAnswer:
        return reason;
    case Status:
        return QStringLiteral("status %1").arg(status);
    case TooLarge:
        return QStringLiteral("larger than %1 MiB").arg(Net::kMaxKeptBody / (1024 * 1024));
    case NotASitemap:
        return QStringLiteral("not a sitemap");
    case NoSitemapListed:
        return QStringLiteral("no sitemap listed in robots.txt");
    }
    // Reached only when kind holds a value outside the enum.
    return QString();
}
