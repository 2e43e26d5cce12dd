#include "jobs/crawljob.h"

#include "formats/links.h"
#include "html/htmldocument.h"
#include "html/pagedecode.h"
#include "html/pagepool.h"
#include "jobs/answeredrow.h"
#include "jobs/sitemapcompare.h"
#include "net/withoutpassword.h"
#include "rows/answercells.h"
#include "rows/metadata.h"
#include "rows/redirectchain.h"

#include <QUrl>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

// What is sent for an entry text: the text read tolerantly, fully encoded.
QString requestAddress(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
}

// The index of the first pattern that matches `address`; -1 for none.
int excludingPattern(const QList<QRegularExpression> &patterns, const QString &address)
{
    for (int i = 0; i < patterns.size(); ++i) {
        if (patterns.at(i).match(address).hasMatch())
            return i;
    }
    return -1;
}

// The verdict of a robots.txt answer as RFC 9309 reads it: a 2xx is parsed (the group of the
// User-Agent's product token); a 4xx (and a redirect, which is not followed) allows
// everything; a 5xx, any other status or no answer disallows everything.
RobotsTxt::Rules robotsVerdict(const Net::Response &response, const QByteArray &userAgent,
                               QString *words)
{
    const int status = response.status;
    const QString code = QString::number(status);
    if (!response.complete) {
        *words = QStringLiteral("everything disallowed (no answer: ") + response.error
                 + QLatin1Char(')');
        return RobotsTxt::Rules::disallowAll();
    }
    if (status >= 200 && status < 300) {
        *words = QStringLiteral("rules read (") + code + QLatin1Char(')');
        return RobotsTxt::parse(response.body).rulesFor(RobotsTxt::productToken(userAgent));
    }
    if (status >= 300 && status < 500) {
        *words = QStringLiteral("everything allowed (") + code + QLatin1Char(')');
        return RobotsTxt::Rules();
    }
    *words = QStringLiteral("everything disallowed (") + code + QLatin1Char(')');
    return RobotsTxt::Rules::disallowAll();
}

// A robots.txt answer read on the page pool: its verdict and that verdict in words.
struct RobotsReading
{
    RobotsTxt::Rules rules;
    QString words;
};

} // namespace

CrawlJob::CrawlJob(Net::HttpEngine *engine, const CrawlOptions &options, QObject *parent)
    : QObject(parent), engine(engine), options(options),
      excludedByPattern(options.excludes.size(), 0)
{
    qRegisterMetaType<CrawlEntry>();
}

void CrawlJob::start(const QString &startPage)
{
    walking = true;
    addStart(startPage);
    if (options.compareSitemap)
        loadSitemap(startPage);
    QMetaObject::invokeMethod(this, &CrawlJob::visitMore, Qt::QueuedConnection);
}

void CrawlJob::beginScan(const CrawlOptions &options)
{
    this->options = options;
    requested = 0;
    pagesBoundLogged = false;
    depthBoundLogged = false;
    stopping = false;
    boundRefused = false;
    robotsRules.clear();
    excludedByPattern.fill(0, options.excludes.size());
    excludedLinks.clear();
    forgetCrawlDelays();
}

void CrawlJob::setOptions(const CrawlOptions &options)
{
    if (options.excludes != this->options.excludes) {
        excludedByPattern.fill(0, options.excludes.size());
        excludedLinks.clear();
    }
    this->options = options;
    boundRefused = false;
}

QString CrawlJob::crawlDelayWords(const QString &origin, double askedSeconds, int keptMs)
{
    const QString asked = QStringLiteral("Crawl-delay: %1 asks for %2 s")
                              .arg(Net::withoutPassword(origin))
                              .arg(askedSeconds);
    if (keptMs < askedSeconds * 1000.0)
        return asked + QStringLiteral(", capped at %1 s between requests").arg(keptMs / 1000.0);
    return asked + QStringLiteral(" between requests");
}

void CrawlJob::forgetCrawlDelays()
{
    for (const QString &host : qAsConst(delayedHosts))
        engine->setHostDelayMs(host, 0);
    delayedHosts.clear();
}

void CrawlJob::addStart(const QString &address)
{
    const QString host = Net::hostKey(address);
    if (!host.isEmpty())
        startHosts.insert(host);
    if (listed.contains(address))
        return;
    CrawlEntry entry;
    entry.address = address;
    recordEntry(entry);
    if (walking)
        emit entryListed(entry);
}

CrawlEntry CrawlJob::entry(const QString &address) const
{
    const auto found = listed.constFind(address);
    return found == listed.constEnd() ? CrawlEntry() : list.at(*found);
}

CrawlJob::Visit CrawlJob::visit(const QString &address)
{
    const CrawlEntry listedEntry = entry(address);
    if (listedEntry.offSite)
        return Visit::OffSite;
    const QUrl url(address, QUrl::TolerantMode);
    QString origin;
    if (options.obeyRobots) {
        origin = RobotsTxt::originOf(url);
        const auto rules = robotsRules.constFind(origin);
        if (!origin.isEmpty() && rules != robotsRules.constEnd()) {
            // The host's rules are in: the verdict comes from the page pool, and Max pages
            // is applied with it (see applyVerdict()).
            if (boundRefused)
                return refuseForBound();
            decide(addPage(address), *rules, false);
            return Visit::Requested;
        }
    }
    if (options.maxPages > 0
        && requested + reserved + int(deciding.size()) >= options.maxPages)
        return refuseForBound();

    const int id = addPage(address);
    if (origin.isEmpty()) {
        sendHead(id);
        return Visit::Requested;
    }
    ++reserved;
    waitingForRobots[origin] << id;
    if (!robotsOut.contains(origin) && !robotsParsing.contains(origin))
        fetchRobots(origin, url);
    return Visit::Requested;
}

int CrawlJob::addPage(const QString &address)
{
    const int id = nextPage++;
    Page &page = pages[id];
    page.entry = address;
    page.address = requestAddress(address);
    const CrawlEntry listedEntry = entry(address);
    page.depth = listedEntry.depth;
    page.resource = listedEntry.isResource();
    return id;
}

CrawlJob::Visit CrawlJob::refuseForBound()
{
    if (!pagesBoundLogged) {
        pagesBoundLogged = true;
        emit boundReached(Bound::Pages);
    }
    return Visit::BoundReached;
}

void CrawlJob::stop()
{
    if (stopping)
        return;
    stopping = true;
    if (sitemap)
        sitemap->stop();
    forgetCrawlDelays();
    for (const Page &page : qAsConst(pages)) {
        if (page.onNetwork)
            engine->cancel(page.request);
    }
    // Pages waiting for a verdict have sent nothing: they end here, without one.
    for (const Net::RequestId id : qAsConst(robotsOut))
        engine->discard(id);
    robotsOut.clear();
    robotsParsing.clear();
    ++robotsReadings;                   // a file still being read no longer counts
    const QHash<QString, QList<int>> waiting = waitingForRobots;
    waitingForRobots.clear();
    for (const QList<int> &ids : waiting) {
        for (const int id : ids) {
            --reserved;
            endPage(id, nullptr);
        }
    }
    // Their verdicts, when they come, find no page.
    const std::deque<Deciding> undecided = std::move(deciding);
    deciding.clear();
    admittedDeciding = 0;
    for (const Deciding &page : undecided)
        endPage(page.page, nullptr);
    finishIfIdle();
}

void CrawlJob::sendHead(int id)
{
    ++requested;
    setState(pages.value(id).entry, CrawlEntry::State::Requested);
    send(id, Net::Method::Head);
}

// The page's HEAD or GET, over the engine's kept-alive connections; then its log point.
void CrawlJob::send(int id, Net::Method method)
{
    Page &page = pages[id];
    const QString entry = page.entry;
    const bool head = method == Net::Method::Head;
    page.onNetwork = true;
    if (!head && options.keepAnswers)
        page.clock.start();
    page.request = engine->send(request(page.address, method), this,
                                [this, id, head](const Net::Response &response) {
                                    if (head)
                                        headAnswered(id, response);
                                    else
                                        getAnswered(id, response);
                                });
    emit pageStep(entry, head ? Step::Headed : Step::Started);
}

// Only a complete answer whose type begins with "text/html" gets the GET, or one that refuses
// the method (405, 501: a server that answers GET only), so such a site is crawled too; never a
// resource's. A broken transfer (timed out, reset, cancelled) is no answer at all.
void CrawlJob::headAnswered(int id, const Net::Response &response)
{
    pages[id].onNetwork = false;
    if (options.followRedirects && !stopping && followRedirect(id, response))
        return;
    const bool refused = response.complete && (response.status == 405 || response.status == 501);
    if (refused && !stopping && !pages.value(id).resource)
        emit headRefused(pages.value(id).entry, response.status);
    if (!response.complete || (!refused && !isHtml(response.contentType)) || stopping
        || pages.value(id).resource) {
        const Step last = Step::Skipped;
        endPage(id, &last);
        return;
    }
    emit pageIsHtml(pages.value(id).entry);
    send(id, Net::Method::Get);
}

bool CrawlJob::followRedirect(int id, const Net::Response &response)
{
    Page &page = pages[id];
    const bool redirect =
        response.complete && Redirects::isFollowed(response.status, response.location);
    if (!redirect && page.asked.isEmpty())
        return false;
    QString end;
    if (!redirect) {
        if (response.complete)
            end = page.current;
    } else {
        const QString from = page.current.isEmpty() ? page.address : page.current;
        const QString target = Redirects::target(from, response.location);
        const QUrl url(target, QUrl::TolerantMode);
        const QString key = Redirects::key(target);
        const bool web = url.scheme() == QLatin1String("http")
                         || url.scheme() == QLatin1String("https");
        if (page.asked.isEmpty())
            page.asked << Redirects::key(page.address);
        if (web && onSameSite(url, QUrl(page.address, QUrl::TolerantMode))
            && !page.asked.contains(key) && page.asked.size() <= RedirectChain::kMaxHops) {
            const auto rules = robotsRules.constFind(RobotsTxt::originOf(url));
            const bool known = !options.obeyRobots || rules != robotsRules.constEnd();
            if (known && (!options.obeyRobots || rules->allows(RobotsTxt::pathAndQuery(url)))) {
                page.asked << key;
                page.current = target;
                page.onNetwork = true;
                page.request = engine->send(request(target, Net::Method::Head), this,
                                            [this, id](const Net::Response &next) {
                                                headAnswered(id, next);
                                            });
                return true;
            }
            end = target;           // its own visit reads robots.txt for it
        }
    }
    if (!end.isEmpty()) {
        // As a link would be listed: without a fragment, an empty path as "/".
        QUrl listedUrl = QUrl(end, QUrl::TolerantMode).adjusted(QUrl::RemoveFragment);
        if (listedUrl.path().isEmpty())
            listedUrl.setPath(QStringLiteral("/"));
        end = listedUrl.toString();
        const int index = listed.value(page.entry, -1);
        if (walking && options.order == CrawlOrder::PageOrder && index >= 0)
            heldChainEnds.insert(index, end);
        else
            listChainEnd(page.entry, end);
    }
    const Step last = Step::Skipped;
    endPage(id, &last);
    return true;
}

void CrawlJob::listChainEnd(const QString &first, const QString &address)
{
    if (stopping || listed.contains(address) || excludingPattern(options.excludes, address) >= 0)
        return;
    const CrawlEntry from = entry(first);
    CrawlEntry end;
    end.address = address;
    end.foundOn = from.foundOn;
    end.depth = from.depth;
    recordEntry(end);
    emit entryListed(end);
}

// A complete status-200 page goes to the page pool to be decoded and have its links (and,
// with keepAnswers and metadata, its fields) read in one parse; anything else has no links.
// With keepAnswers the answer is also kept as the row a check would make of it: the cells by
// the one rule (writeAnswer), then the page's fields.
void CrawlJob::getAnswered(int id, const Net::Response &response)
{
    Page &page = pages[id];
    page.onNetwork = false;
    if (stopping || response.cancelled) {
        linksCollected(id, {});
        return;
    }
    CheckedRow answer;
    bool fields = false;
    if (options.keepAnswers) {
        answer = answeredRow(page.entry, page.clock.elapsed(), response, &fields);
        fields = fields && options.metadata;
        answers.insert(page.entry, answer);
    }
    if (!response.complete || response.status != 200) {
        linksCollected(id, {});
        return;
    }
    const QByteArray body = response.body;
    const QString charset = charsetLabel(QString::fromLatin1(response.contentType));
    // The address the answer came from: the request's, as redirects are not followed.
    const QUrl from(page.address, QUrl::TolerantMode);
    onPagePool(
        this,
        [body, charset, from, fields] {
            // Page pool thread.
            PageRead read;
            try {
                const HtmlDocument document = HtmlDocument::fromHtml(decodePage(body, charset));
                read.links = readPageLinks(document, from);
                read.parsed = true;
                if (fields) {
                    read.metadata = extractMetadata(document);
                    read.fields = true;
                }
            } catch (const std::exception &error) {
                // A fault of the HTML layer (running out of memory) costs the page's links.
                read.error = error.what();
            }
            return read;
        },
        [this, id, answer](const PageRead &read) mutable { pageRead(id, answer, read); });
}

void CrawlJob::pageRead(int id, CheckedRow answer, const PageRead &read)
{
    const QString entry = pages.value(id).entry;
    if (options.keepAnswers) {
        if (read.fields) {
            answer.page = true;
            answer.metadata = read.metadata;
            answer.cells.setMetadata(read.metadata);
        }
        answer.parseError = read.error;
        answers.insert(entry, answer);
    }
    if (read.parsed && options.checkFragments)
        linkInventory->setAnchors(entry, read.links.anchors);
    linksCollected(id, read.links);
}

void CrawlJob::linksCollected(int id, const PageLinks &links)
{
    const Page page = pages.value(id);
    if (!stopping) {
        if (walking && options.order == CrawlOrder::PageOrder) {
            const int index = listed.value(page.entry, -1);
            if (index >= 0) {
                heldLinks.insert(index, links);
                endedEntries.insert(index, true);
                listInPageOrder();
            }
        } else {
            listLinks(page.entry, page.depth, links);
        }
    }
    const Step last = Step::Done;
    endPage(id, &last);
}

void CrawlJob::endPage(int id, const Step *last)
{
    const QString address = pages.value(id).entry;
    if (last)
        emit pageStep(address, *last);
    pages.remove(id);
    if (walking) {
        // A page without links (not HTML, never sent, stopped) ends its entry here.
        const int index = listed.value(address, -1);
        if (index >= 0 && !endedEntries.contains(index)) {
            endedEntries.insert(index, true);
            listInPageOrder();
        }
    }
    emit pageEnded(address);
    if (walking)
        visitMore();
}

// The host's /robots.txt (the page's scheme, credentials, host and port), through the engine
// and its limits.
void CrawlJob::fetchRobots(const QString &origin, const QUrl &page)
{
    QUrl robots(page);
    robots.setPath(QStringLiteral("/robots.txt"));
    robots.setQuery(QString());
    robots.setFragment(QString());
    robotsOut.insert(origin, engine->send(request(robots.toString(QUrl::FullyEncoded),
                                                  Net::Method::Get),
                                          this, [this, origin](const Net::Response &response) {
                                              robotsAnswered(origin, response);
                                          }));
}

// The file is read on the page pool (a large one takes a while); its rules then decide the
// pages waiting for them, in the order they were visited.
void CrawlJob::robotsAnswered(const QString &origin, const Net::Response &response)
{
    robotsOut.remove(origin);
    robotsParsing.insert(origin);
    const QByteArray agent = options.userAgent.isEmpty() ? engine->userAgent()
                                                         : options.userAgent;
    const int reading = robotsReadings;
    onPagePool(
        this,
        [response, agent] {
            // Page pool thread.
            RobotsReading read;
            try {
                read.rules = robotsVerdict(response, agent, &read.words);
            } catch (const std::exception &) {
                read.rules = RobotsTxt::Rules::disallowAll();
                read.words = QStringLiteral("everything disallowed (unreadable)");
            }
            return read;
        },
        [this, origin, reading](const RobotsReading &read) {
            if (reading == robotsReadings)
                robotsReadIn(origin, read.rules, read.words);
        });
}

void CrawlJob::robotsReadIn(const QString &origin, const RobotsTxt::Rules &rules,
                            const QString &words)
{
    robotsParsing.remove(origin);
    robotsRules.insert(origin, rules);
    emit robotsRead(origin, words);
    // Only a file that is obeyed is asked for its Crawl-delay: it becomes the host's gap for
    // every request through the engine while the scan lasts (the checks of the window too).
    if (const std::optional<double> asked = rules.crawlDelaySeconds(); asked && *asked > 0) {
        const int kept = int(std::min<double>(*asked * 1000.0, kMaxCrawlDelayMs));
        const QString host = QUrl(origin).host().toLower();
        if (kept > 0 && !host.isEmpty()) {
            engine->setHostDelayMs(host, kept);
            delayedHosts.insert(host);
            emit crawlDelayKept(origin, *asked, kept);
        }
    }
    const QList<int> waiting = waitingForRobots.take(origin);
    for (const int id : waiting) {
        --reserved;
        decide(id, rules, true);
    }
}

// Matching a page's path against a hostile file's rules can take milliseconds: it is done on
// the page pool, so that the thread the job lives on (the Site Grabber's is the GUI thread)
// never waits for it. The verdicts are applied in the order the pages were visited.
void CrawlJob::decide(int id, const RobotsTxt::Rules &rules, bool admitted)
{
    deciding.push_back({id, admitted, std::nullopt});
    if (admitted)
        ++admittedDeciding;
    const QString address = pages.value(id).entry;
    onPagePool(
        this,
        [rules, address] {
            // Page pool thread.
            return rules.decide(RobotsTxt::pathAndQuery(QUrl(address, QUrl::TolerantMode)));
        },
        [this, id](RobotsTxt::Rules::Verdict verdict) { verdictIn(id, verdict); });
}

void CrawlJob::verdictIn(int id, RobotsTxt::Rules::Verdict verdict)
{
    for (Deciding &page : deciding) {
        if (page.page == id) {
            page.verdict = verdict;
            break;
        }
    }
    while (!deciding.empty() && deciding.front().verdict) {
        const Deciding page = deciding.front();
        deciding.pop_front();
        if (page.admitted)
            --admittedDeciding;
        applyVerdict(page);
    }
}

// A disallowed page stays listed and ends without a request (one whose matching would cost
// too much is disallowed, and said so first). An allowed one is requested
// unless Max pages has been reached: then it ends without a request too, as does every page
// visited after it (a face that drove the job one visit at a time would have stopped there).
// A page that waited for robots.txt has had its place under Max pages since its visit.
void CrawlJob::applyVerdict(const Deciding &page)
{
    const QString address = pages.value(page.page).entry;
    if (!page.admitted && boundRefused) {
        endPage(page.page, nullptr);
        return;
    }
    if (page.verdict != RobotsTxt::Rules::Verdict::Allowed) {
        if (page.verdict == RobotsTxt::Rules::Verdict::TooCostly)
            emit disallowedForCost(address);
        setState(address, CrawlEntry::State::Disallowed);
        emit disallowed(address);
        endPage(page.page, nullptr);
        return;
    }
    if (!page.admitted && options.maxPages > 0
        && requested + reserved + admittedDeciding >= options.maxPages) {
        boundRefused = true;
        refuseForBound();
        endPage(page.page, nullptr);
        return;
    }
    sendHead(page.page);
}

// Every link of the page goes into the inventory. Of those the options list, an entry text is
// listed once, where it is first found, at the depth of that page plus one, as found on that
// page. Links of a page at the depth bound and excluded addresses are left out.
void CrawlJob::listLinks(const QString &page, int depth, const PageLinks &pageLinks)
{
    linkInventory->addPage(page, pageLinks.links);
    const bool atDepthBound = options.maxDepth >= 0 && depth >= options.maxDepth;
    for (const PageLink &link : pageLinks.links) {
        if (!isListable(link))
            continue;
        const int pattern = excludingPattern(options.excludes, link.target);
        if (pattern >= 0) {
            if (!excludedLinks.contains(link.target)) {
                excludedLinks.insert(link.target);
                ++excludedByPattern[pattern];
            }
            continue;
        }
        if (atDepthBound) {
            if (!depthBoundLogged && !listed.contains(link.target)) {
                depthBoundLogged = true;
                emit boundReached(Bound::Depth);
            }
            continue;
        }
        if (listed.contains(link.target))
            continue;
        CrawlEntry entry;
        entry.address = link.target;
        entry.foundOn = page;
        entry.depth = depth + 1;
        entry.kind = link.kind;
        entry.offSite = !link.onSite;
        recordEntry(entry);
        emit entryListed(entry);
    }
}

bool CrawlJob::isListable(const PageLink &link) const
{
    if (!link.onSite) {
        if (!options.listExternal)
            return false;
        const QString scheme = QUrl(link.target).scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return false;
    }
    return link.kind == LinkKind::Anchor || options.listResources;
}

int CrawlJob::recordEntry(const CrawlEntry &entry)
{
    const int index = list.size();
    list.append(entry);
    listed.insert(entry.address, index);
    if (orphansListed)
        list.last().inSitemap = sitemap->contains(entry.address);
    return index;
}

void CrawlJob::setState(const QString &address, CrawlEntry::State state)
{
    const auto found = listed.constFind(address);
    if (found != listed.constEnd())
        list[*found].state = state;
}

// Every request of the crawl: the options' headers and cookies for the given hosts only.
Net::Request CrawlJob::request(const QString &address, Net::Method method) const
{
    if (startHosts.isEmpty() || !options.access.sendsCredentials())
        return Net::accessRequest(options.access, address, method, options.userAgent);
    return Net::accessRequest(siteAccess(), address, method, options.userAgent);
}

// The options' access with the start entries' hosts among those given.
Net::SiteAccess CrawlJob::siteAccess() const
{
    Net::SiteAccess access = options.access;
    access.hosts.unite(startHosts);
    return access;
}

// start()'s walk: entries in list order, each once.
void CrawlJob::visitMore()
{
    while (!stopping && !boundHit && pagesInFlight() < options.places
           && nextEntry < list.size()) {
        const int index = nextEntry++;
        const Visit visited = visit(list.at(index).address);
        if (visited == Visit::BoundReached) {
            boundHit = true;
            break;
        }
        if (visited == Visit::OffSite) {
            endedEntries.insert(index, true);
            listInPageOrder();
        }
    }
    finishIfIdle();
}

// Lists the links of every ended entry whose predecessors have all been listed, in entry
// order.
void CrawlJob::listInPageOrder()
{
    while (listedUpTo < list.size() && endedEntries.contains(listedUpTo)) {
        const CrawlEntry page = list.at(listedUpTo);
        const PageLinks pageLinks = heldLinks.take(listedUpTo);
        const QString chainEnd = heldChainEnds.take(listedUpTo);
        ++listedUpTo;
        if (!stopping)
            listLinks(page.address, page.depth, pageLinks);
        if (!chainEnd.isEmpty())
            listChainEnd(page.address, chainEnd);
    }
}

void CrawlJob::finishIfIdle()
{
    if (!walking || walkEnded || pagesInFlight() > 0)
        return;
    if (!stopping && !boundHit && nextEntry < list.size())
        return;
    // What the pages link to is crawled: the sitemap's orphans next, once it is loaded.
    if (sitemap && !orphansListed && !stopping) {
        if (!sitemap->isFinished())
            return;                     // sitemapLoaded() walks on
        listOrphans();
        if (!boundHit && nextEntry < list.size()) {
            visitMore();
            return;
        }
    }
    walkEnded = true;
    forgetCrawlDelays();
    emit finished();
}

void CrawlJob::loadSitemap(const QString &page)
{
    if (sitemap)
        return;
    sitemap = new SitemapCompare(engine, options.userAgent, this);
    sitemap->setAccess(siteAccess());
    connect(sitemap, &SitemapCompare::finished, this, [this] {
        emit sitemapLoaded();
        if (walking)
            visitMore();
    });
    sitemap->start(page);
}

QVector<CrawlEntry> CrawlJob::listOrphans()
{
    QVector<CrawlEntry> orphans;
    if (!sitemap || !sitemap->isFinished() || orphansListed)
        return orphans;
    orphansListed = true;
    for (CrawlEntry &entry : list)
        entry.inSitemap = sitemap->contains(entry.address);
    const QStringList addresses = sitemap->addresses();
    for (const QString &address : addresses) {
        if (listed.contains(address) || excludingPattern(options.excludes, address) >= 0)
            continue;
        CrawlEntry entry;
        entry.address = address;
        entry.fromSitemap = true;
        entry.inSitemap = true;
        recordEntry(entry);
        orphans << entry;
        if (walking)
            emit entryListed(entry);
    }
    return orphans;
}
