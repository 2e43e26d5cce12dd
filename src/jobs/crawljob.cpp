#include "jobs/crawljob.h"

#include "formats/links.h"
#include "html/htmldocument.h"
#include "html/pagedecode.h"
#include "html/pagepool.h"
#include "net/withoutpassword.h"
#include "rows/answercells.h"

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

bool excluded(const QList<QRegularExpression> &patterns, const QString &address)
{
    for (const QRegularExpression &pattern : patterns) {
        if (pattern.match(address).hasMatch())
            return true;
    }
    return false;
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
    : QObject(parent), engine(engine), options(options)
{
    qRegisterMetaType<CrawlEntry>();
}

void CrawlJob::start(const QString &startPage)
{
    walking = true;
    addStart(startPage);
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
    forgetCrawlDelays();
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
    page.depth = entry(address).depth;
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
    page.request = engine->send(Net::Request(page.address, method, options.userAgent), this,
                                [this, id, head](const Net::Response &response) {
                                    if (head)
                                        headAnswered(id, response);
                                    else
                                        getAnswered(id, response);
                                });
    emit pageStep(entry, head ? Step::Headed : Step::Started);
}

// Only a complete answer whose type begins with "text/html" gets the GET, or one that refuses
// the method (405, 501: a server that answers GET only), so such a site is crawled too. A
// broken transfer (timed out, reset, cancelled) is no answer at all.
void CrawlJob::headAnswered(int id, const Net::Response &response)
{
    pages[id].onNetwork = false;
    const bool refused = response.complete && (response.status == 405 || response.status == 501);
    if (refused && !stopping)
        emit headRefused(pages.value(id).entry, response.status);
    if (!response.complete || (!refused && !isHtml(response.contentType)) || stopping) {
        const Step last = Step::Skipped;
        endPage(id, &last);
        return;
    }
    emit pageIsHtml(pages.value(id).entry);
    send(id, Net::Method::Get);
}

// A complete status-200 page goes to the page pool to be decoded and have its links
// collected; anything else has no links.
void CrawlJob::getAnswered(int id, const Net::Response &response)
{
    Page &page = pages[id];
    page.onNetwork = false;
    if (!response.complete || response.status != 200 || stopping) {
        linksCollected(id, {});
        return;
    }
    const QByteArray body = response.body;
    const QString charset = charsetLabel(QString::fromLatin1(response.contentType));
    // The address the answer came from: the request's, as redirects are not followed.
    const QUrl from(page.address, QUrl::TolerantMode);
    onPagePool(
        this,
        [body, charset, from] {
            // Page pool thread.
            try {
                return collectLinks(HtmlDocument::fromHtml(decodePage(body, charset)), from);
            } catch (const std::exception &) {
                return QStringList();       // a fault of the HTML layer costs the page's links
            }
        },
        [this, id](const QStringList &links) { linksCollected(id, links); });
}

void CrawlJob::linksCollected(int id, const QStringList &links)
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
    robotsOut.insert(origin, engine->send(Net::Request(robots.toString(QUrl::FullyEncoded),
                                                       Net::Method::Get, options.userAgent),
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

// An entry text is listed once, where it is first found, at the depth of that page plus one,
// as found on that page. Links of a page at the depth bound and excluded addresses are left
// out.
void CrawlJob::listLinks(const QString &page, int depth, const QStringList &links)
{
    const bool atDepthBound = options.maxDepth >= 0 && depth >= options.maxDepth;
    for (const QString &link : links) {
        if (excluded(options.excludes, link))
            continue;
        if (atDepthBound) {
            if (!depthBoundLogged && !listed.contains(link)) {
                depthBoundLogged = true;
                emit boundReached(Bound::Depth);
            }
            continue;
        }
        if (listed.contains(link))
            continue;
        CrawlEntry entry;
        entry.address = link;
        entry.foundOn = page;
        entry.depth = depth + 1;
        recordEntry(entry);
        emit entryListed(entry);
    }
}

int CrawlJob::recordEntry(const CrawlEntry &entry)
{
    const int index = list.size();
    list.append(entry);
    listed.insert(entry.address, index);
    return index;
}

void CrawlJob::setState(const QString &address, CrawlEntry::State state)
{
    const auto found = listed.constFind(address);
    if (found != listed.constEnd())
        list[*found].state = state;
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
    }
    finishIfIdle();
}

// Lists the links of every ended entry whose predecessors have all been listed, in entry
// order.
void CrawlJob::listInPageOrder()
{
    while (listedUpTo < list.size() && endedEntries.contains(listedUpTo)) {
        const CrawlEntry page = list.at(listedUpTo);
        const QStringList links = heldLinks.take(listedUpTo);
        ++listedUpTo;
        if (!stopping)
            listLinks(page.address, page.depth, links);
    }
}

void CrawlJob::finishIfIdle()
{
    if (!walking || walkEnded || pagesInFlight() > 0)
        return;
    if (!stopping && !boundHit && nextEntry < list.size())
        return;
    walkEnded = true;
    forgetCrawlDelays();
    emit finished();
}
