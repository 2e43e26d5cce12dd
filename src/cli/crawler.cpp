#include "cli/crawler.h"

#include "cli/options.h"
#include "formats/links.h"
#include "html/htmldocument.h"
#include "html/pagedecode.h"
#include "html/pagepool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <exception>

namespace Cli {

namespace {

// What is sent for an entry, as the Site Grabber sends it.
QString requestAddress(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
}


bool excluded(const QList<QRegularExpression> &patterns, const QString &address)
{
    for (const QRegularExpression &pattern : patterns) {
        if (pattern.match(address).hasMatch())
            return true;
    }
    return false;
}

} // namespace

Crawler::Settings crawlerSettings(const Options &options)
{
    Crawler::Settings settings;
    settings.concurrency = options.concurrency;
    settings.maxPages = options.maxPages;
    settings.userAgent = options.userAgent;
    settings.maxDepth = options.maxDepth;
    for (const QString &pattern : options.excludes)
        settings.excludes << QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    settings.obeyRobots = options.obeyRobots;
    return settings;
}

Crawler::Crawler(Net::HttpEngine *engine, const Settings &settings, QObject *parent)
    : QObject(parent), inFlight(engine), settings(settings), robotsInFlight(engine)
{
}

Crawler::~Crawler() = default;

// From the event loop, so that finished() never comes before the caller waits for it.
void Crawler::start(const QString &address)
{
    entries.push_back({address, QString(), false, {}, 0, false});
    listed.insert(address);
    QMetaObject::invokeMethod(this, &Crawler::visitMore, Qt::QueuedConnection);
}

void Crawler::stop()
{
    if (stopping)
        return;
    stopping = true;
    inFlight.stop();
    robotsInFlight.stop();
    finishIfIdle();
}

std::vector<Crawler::Page> Crawler::pages() const
{
    std::vector<Page> list;
    list.reserve(entries.size());
    for (const Entry &entry : entries) {
        if (!entry.disallowed)
            list.push_back({entry.text, entry.foundOn});
    }
    return list;
}

QStringList Crawler::disallowed() const
{
    QStringList texts;
    for (const Entry &entry : entries) {
        if (entry.disallowed)
            texts << entry.text;
    }
    return texts;
}

// Entries are visited in list order: one waiting for its host's robots.txt holds back the
// ones after it; a disallowed one ends at once, without a request and without links.
void Crawler::visitMore()
{
    while (!stopping && visiting < settings.concurrency && next < found()) {
        const Verdict verdict = robotsVerdict(next);
        if (verdict == Verdict::Waiting)
            break;
        const int index = next++;
        if (verdict == Verdict::Disallowed) {
            Entry &entry = entries[size_t(index)];
            entry.disallowed = true;
            entry.ended = true;
            ++endedVisits;
            listLinks();
            continue;
        }
        visit(index);
    }
    finishIfIdle();
}

Crawler::Verdict Crawler::robotsVerdict(int index)
{
    if (!settings.obeyRobots)
        return Verdict::Allowed;
    const QUrl url(requestAddress(entries[size_t(index)].text), QUrl::TolerantMode);
    const QString origin = RobotsTxt::originOf(url);
    if (origin.isEmpty())
        return Verdict::Allowed;
    const auto rules = robotsRules.constFind(origin);
    if (rules != robotsRules.constEnd())
        return rules->allows(RobotsTxt::pathAndQuery(url)) ? Verdict::Allowed
                                                            : Verdict::Disallowed;
    if (!robotsInFlight.contains(origin)) {
        QUrl robots(url);
        robots.setPath(QStringLiteral("/robots.txt"));
        robots.setQuery(QString());
        robots.setFragment(QString());
        robotsInFlight.send(origin, robots.toString(QUrl::FullyEncoded), Net::Method::Get,
                            settings.userAgent, this,
                            [this, origin](const Net::Response &response) {
                                robotsAnswered(origin, response);
                            });
    }
    return Verdict::Waiting;
}

void Crawler::robotsAnswered(const QString &origin, const Net::Response &response)
{
    robotsInFlight.done(origin);
    const int status = response.status;
    RobotsTxt::Rules rules = RobotsTxt::Rules::disallowAll();
    if (response.complete && status >= 200 && status < 300) {
        const QByteArray agent =
            settings.userAgent.isEmpty() ? Net::HttpEngine::defaultUserAgent() : settings.userAgent;
        rules = RobotsTxt::parse(response.body).rulesFor(RobotsTxt::productToken(agent));
    } else if (response.complete && status >= 300 && status < 500) {
        rules = RobotsTxt::Rules();
    }
    robotsRules.insert(origin, rules);
    visitMore();
}

void Crawler::visit(int index)
{
    ++visiting;
    const QString address = requestAddress(entries[size_t(index)].text);
    inFlight.send(index, address, Net::Method::Head, settings.userAgent, this,
                  [this, index](const Net::Response &response) {
                      headAnswered(index, response);
                  });
}

void Crawler::headAnswered(int index, const Net::Response &response)
{
    inFlight.done(index);
    const bool html = response.complete
        && QString::fromLatin1(response.contentType).startsWith(QLatin1String("text/html"));
    if (!html || stopping) {
        visitEnded(index, {});
        return;
    }
    const QString address = requestAddress(entries[size_t(index)].text);
    inFlight.send(index, address, Net::Method::Get, settings.userAgent, this,
                  [this, index](const Net::Response &response) {
                      getAnswered(index, response);
                  });
}

void Crawler::getAnswered(int index, const Net::Response &response)
{
    inFlight.done(index);
    if (!response.complete || response.status != 200 || stopping) {
        visitEnded(index, {});
        return;
    }
    const QByteArray body = response.body;
    const QString charset = charsetLabel(QString::fromLatin1(response.contentType));
    // The address the answer came from: the request's, as redirects are not followed.
    const QUrl page(requestAddress(entries[size_t(index)].text), QUrl::TolerantMode);
    const QPointer<Crawler> self(this);
    pagePool().start([self, index, body, charset, page] {
        // Page pool thread.
        QStringList links;
        try {
            links = collectLinks(HtmlDocument::fromHtml(decodePage(body, charset)), page);
        } catch (const std::exception &) {
            links.clear();          // a fault of the HTML layer costs this page's links
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, index, links] {
                if (self)
                    self->visitEnded(index, links);
            },
            Qt::QueuedConnection);
    });
}

void Crawler::visitEnded(int index, const QStringList &links)
{
    Entry &entry = entries[size_t(index)];
    entry.ended = true;
    entry.links = links;
    --visiting;
    ++endedVisits;
    if (!stopping)
        listLinks();
    visitMore();
}

// Lists the links of every ended entry whose predecessors have all been listed, in entry
// order, up to the page bound, the depth bound and the exclude patterns.
void Crawler::listLinks()
{
    while (listedUpTo < found() && entries[size_t(listedUpTo)].ended) {
        const QStringList links = entries[size_t(listedUpTo)].links;
        const QString foundOn = entries[size_t(listedUpTo)].text;
        const int depth = entries[size_t(listedUpTo)].depth + 1;
        entries[size_t(listedUpTo)].links.clear();
        const bool deeper = settings.maxDepth >= 0 && depth > settings.maxDepth;
        for (const QString &link : links) {
            if (deeper)
                break;
            if (settings.maxPages > 0 && found() >= settings.maxPages)
                break;
            if (listed.contains(link) || excluded(settings.excludes, link))
                continue;
            listed.insert(link);
            entries.push_back({link, foundOn, false, {}, depth, false});
        }
        ++listedUpTo;
    }
}

void Crawler::finishIfIdle()
{
    if (ended || visiting > 0 || !robotsInFlight.isEmpty() || (!stopping && next < found()))
        return;
    ended = true;
    emit finished();
}

} // namespace Cli
