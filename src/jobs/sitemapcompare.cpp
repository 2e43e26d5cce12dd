/*
 * Gathers the addresses of one site's sitemaps by running a SitemapJob on the host's robots.txt,
 * then another on /sitemap.xml if the first reports no urlset. Each address passes through
 * entryFor(), which normalises it and drops those of other sites; `listed` keeps the order and
 * `known` keeps entries distinct.
 */
#include "jobs/sitemapcompare.h"

#include "formats/links.h"
#include "jobs/sitemapjob.h"

#include <QUrl>

SitemapCompare::SitemapCompare(Net::HttpEngine *engine, const QByteArray &userAgent,
                               QObject *parent)
    : QObject(parent), engine(engine), userAgent(userAgent)
{
}

void SitemapCompare::start(const QString &page)
{
    site = page;
    QUrl robots(page, QUrl::TolerantMode);
    robots.setPath(QStringLiteral("/robots.txt"));
    robots.setQuery(QString());
    robots.setFragment(QString());
    load(robots.toString(QUrl::FullyEncoded));
}

void SitemapCompare::stop()
{
    // Set before the job is stopped, because its finished() still leads to loaded(), which must
    // not start the fallback load.
    stopped = true;
    if (job)
        job->stop();
}

QString SitemapCompare::entryFor(const QString &loc, const QUrl &site)
{
    QUrl url(loc.trimmed(), QUrl::TolerantMode);
    url.setFragment(QString());
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty() || !onSameSite(url, site))
        return QString();
    // A bare host and the same host with a slash become one entry.
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url.toString();
}

void SitemapCompare::load(const QString &address)
{
    // loaded() gets here from the old job's own signal, so that job must outlive the call.
    if (job)
        job->deleteLater();
    job = new SitemapJob(engine, SitemapJob::Order::Document, this);
    job->setUserAgent(userAgent);
    connect(job, &SitemapJob::urlsRead, this, &SitemapCompare::read);
    connect(job, &SitemapJob::finished, this, &SitemapCompare::loaded);
    job->start(address);
}

void SitemapCompare::read(const SitemapUrls &urls)
{
    // Counted even when no address in it is kept: such an urlset still rules out the fallback.
    ++urlsets;
    const QUrl from(site, QUrl::TolerantMode);
    for (const QString &loc : urls.addresses) {
        const QString entry = entryFor(loc, from);
        if (entry.isNull() || known.contains(entry))
            continue;
        known.insert(entry);
        listed << entry;
    }
}

void SitemapCompare::loaded()
{
    if (urlsets == 0 && !triedDefault && !stopped) {
        triedDefault = true;
        QUrl fallback(site, QUrl::TolerantMode);
        fallback.setPath(QStringLiteral("/sitemap.xml"));
        fallback.setQuery(QString());
        fallback.setFragment(QString());
        load(fallback.toString(QUrl::FullyEncoded));
        return;
    }
    done = true;
    emit finished();
}
