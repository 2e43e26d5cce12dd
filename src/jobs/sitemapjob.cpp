/*
 * Loads a tree of sitemaps from an address or a document in hand, following robots.txt lists,
 * indexes and redirects, and reports by signals. request() queues a node, sendMore() sends it
 * within the limit of places, and the answer is parsed on the page pool or becomes a problem.
 * Outcomes are numbered on arrival and delivered strictly in that order, which can queue further
 * nodes. With Order::Document, urlsets are held in their nodes until a depth-first walk emits
 * them. The load ends when no request, parse, outcome or queued node remains.
 */
#include "jobs/sitemapjob.h"

#include "formats/sitemapxml.h"
#include "html/pagepool.h"
#include "net/robotstxt.h"
#include "rows/redirectchain.h"

#include <QSet>
#include <QUrl>

#include <utility>

SitemapJob::SitemapJob(Net::HttpEngine *engine, Order order, QObject *parent)
    : QObject(parent), engine(engine), order(order)
{
}

void SitemapJob::setMaxInFlight(int count)
{
    // At least 1, since with 0 places sendMore() would send nothing and the load would not end.
    placesMax = qBound(1, count, kMaxInFlight);
}

void SitemapJob::start(const QString &address)
{
    started = true;
    access.addHost(address);
    const int node = request(address);
    // Only the start address can be read as a robots.txt, and its own path decides, even when a
    // redirect leads elsewhere.
    nodes[size_t(node)].robots =
        QUrl(address, QUrl::TolerantMode).path() == QLatin1String("/robots.txt");
    sendMore();
}

void SitemapJob::startWithDocument(const QString &name, const QByteArray &data)
{
    started = true;
    Node first;
    first.address = name;
    first.current = name;
    first.url = name;
    nodes.push_back(std::move(first));
    // The document took no place, so its delivery must not lower `places`.
    read(0, data, false);
}

// finished() comes from the event loop, never inside the caller's own call (which may be a
// handler of this job's signals).
void SitemapJob::stop()
{
    if (stopping || ended)
        return;
    stopping = true;
    waiting.clear();
    // A copy, so that the loop does not depend on `requests`, from which followOrRead() removes
    // answered nodes.
    const QHash<int, Net::RequestId> out = requests;
    for (const Net::RequestId id : out)
        engine->cancel(id);
    QMetaObject::invokeMethod(this, [this] { finishIfIdle(); }, Qt::QueuedConnection);
}

// The node for `address`, queued for sending when the load has not asked for it yet.
int SitemapJob::request(const QString &address)
{
    // Addresses are compared by request key, so a sitemap listed twice, or an index that lists
    // itself, gets the node it already has and no second request.
    const QString key = SitemapXml::requestKey(address);
    const auto found = byKey.constFind(key);
    if (found != byKey.constEnd())
        return found.value();
    const int node = int(nodes.size());
    Node added;
    added.address = address;
    added.current = address;
    nodes.push_back(std::move(added));
    byKey.insert(key, node);
    waiting.enqueue(node);
    return node;
}

void SitemapJob::sendMore()
{
    // A body that is read holds its place until its outcome is delivered, not just until the
    // answer arrives, so slow parsing also holds back new requests.
    while (!stopping && places < placesMax && !waiting.isEmpty()) {
        ++places;
        send(waiting.dequeue());
    }
}

void SitemapJob::send(int node)
{
    const Net::Request asked =
        Net::accessRequest(access, nodes[size_t(node)].current, Net::Method::Get, userAgent);
    requests.insert(node, engine->send(asked, this, [this, node](const Net::Response &response) {
                        followOrRead(node, response);
                    }));
}

// One answer, from the engine: a redirect followed on the same place, else a robots.txt or a
// sitemap read on the page pool, else a problem.
void SitemapJob::followOrRead(int node, const Net::Response &response)
{
    // Removed first, because following a redirect inserts the same node again.
    requests.remove(node);
    nodes[size_t(node)].url = response.url;
    // A cancelled answer yields no outcome, so its place is given back here rather than in
    // deliver().
    if (response.cancelled && stopping) {
        --places;
        nodes[size_t(node)].known = true;
    } else if (response.complete && followRedirect(node, response)) {
        return;
    } else if (!response.complete) {
        failed(node, SitemapProblem::NoAnswer, response);
    } else if (response.status != 200) {
        // A redirect that was not followed, for instance after kMaxHops, ends up here too.
        failed(node, SitemapProblem::Status, response);
    } else if (response.truncated()) {
        failed(node, SitemapProblem::TooLarge, response);
    } else {
        read(node, response.body, true);
    }
    sendMore();
    walkDocumentOrder();
    finishIfIdle();
}

// Asks for the target of a redirect that may be followed and returns true; false for any
// other answer.
bool SitemapJob::followRedirect(int node, const Net::Response &response)
{
    if (stopping || !Redirects::isFollowed(response.status, response.location)
        || nodes[size_t(node)].hops >= kMaxHops) {
        return false;
    }
    const QString target = Redirects::target(nodes[size_t(node)].current, response.location);
    const QString key = SitemapXml::requestKey(target);
    // A target already asked for is not followed, which ends a loop such as A to B to A. Otherwise
    // it is filed under this same node, so a sitemap listed later at that address shares it;
    // `address` keeps what was first asked, `current` moves on.
    if (byKey.contains(key))
        return false;
    byKey.insert(key, node);
    nodes[size_t(node)].current = target;
    ++nodes[size_t(node)].hops;
    emit redirected(target);
    send(node);
    return true;
}

// Takes the answer's place in the arrival order now and reads the body on the page pool, after
// the bodies that came before it.
void SitemapJob::read(int node, const QByteArray &body, bool placed)
{
    Outcome pending;
    pending.node = node;
    pending.placed = placed;
    // The Pending outcome reserves the arrival number; deliverReady() halts at it until the parsed
    // result takes its slot.
    bodies.push_back({node, body, arrived(pending)});
    ++parsing;
    // `parsing` counts the waiting bodies as well as the one being read, so it is 1 only when
    // nothing was under way. Otherwise the running body's result handler starts the next, and
    // bodies are read one at a time.
    if (parsing == 1)
        parseNext();
}

void SitemapJob::parseNext()
{
    if (bodies.empty())
        return;
    const WaitingBody next = std::move(bodies.front());
    bodies.pop_front();
    // Copied out here so that the page pool thread touches no member of the job.
    const bool robots = nodes[size_t(next.node)].robots;
    const QByteArray body = next.body;
    onPagePool(
        this,
        [body, robots] {
            // Page pool thread. Neither reader throws.
            Outcome outcome;
            if (robots) {
                outcome.kind = Outcome::Robots;
                outcome.addresses = RobotsTxt::parse(body).sitemaps();
                return outcome;
            }
            const SitemapXml::Sitemap sitemap = SitemapXml::readSitemap(body);
            outcome.addresses = sitemap.addresses;
            outcome.tooLarge = sitemap.tooLarge;
            outcome.kind = sitemap.kind == SitemapXml::Sitemap::Urlset ? Outcome::Urlset
                           : sitemap.kind == SitemapXml::Sitemap::Index ? Outcome::Index
                                                                        : Outcome::Other;
            return outcome;
        },
        [this, arrival = next.arrival](Outcome outcome) {
            --parsing;
            parseNext();
            // The slot holds the node and `placed` noted on arrival, which the worker's outcome
            // lacks.
            Outcome &slot = outcomes[arrival];
            outcome.node = slot.node;
            outcome.placed = slot.placed;
            slot = std::move(outcome);
            // The order matters: delivery frees places and queues children, sendMore() sends them,
            // the walk reports what has become known, and only then can the load be judged idle.
            deliverReady();
            sendMore();
            walkDocumentOrder();
            finishIfIdle();
        });
}

void SitemapJob::failed(int node, SitemapProblem::Kind kind, const Net::Response &response)
{
    Outcome outcome;
    outcome.kind = Outcome::Problem;
    outcome.node = node;
    outcome.problem.kind = kind;
    outcome.problem.address = nodes[size_t(node)].address;
    outcome.problem.status = response.status;
    outcome.problem.reason = response.error;
    outcome.problem.first = node == 0;
    // A problem waits its turn as well: if answer 4 is still being parsed and answer 5 failed, 5
    // is reported after 4.
    arrived(outcome);
    deliverReady();
}

quint64 SitemapJob::arrived(const Outcome &outcome)
{
    // Numbers must run without a gap, or deliverReady() would wait at the missing one for good.
    outcomes.emplace(++lastArrival, outcome);
    return lastArrival;
}

// Reports the outcomes whose turn has come: every earlier answer's has been reported.
void SitemapJob::deliverReady()
{
    while (!outcomes.empty() && outcomes.begin()->first == nextReported
           && outcomes.begin()->second.kind != Outcome::Pending) {
        // Taken out and counted before deliver() emits anything, so a signal handler that calls
        // back into the job does not meet this outcome again.
        const Outcome outcome = std::move(outcomes.begin()->second);
        outcomes.erase(outcomes.begin());
        ++nextReported;
        deliver(outcome);
    }
}

void SitemapJob::deliver(const Outcome &outcome)
{
    const int node = outcome.node;
    if (outcome.placed)
        --places;
    nodes[size_t(node)].known = true;
    const auto reportProblem = [this, node](SitemapProblem::Kind kind) {
        SitemapProblem problem;
        problem.kind = kind;
        problem.address = nodes[size_t(node)].address;
        // followOrRead() passes on only bodies answered with 200.
        problem.status = 200;
        problem.first = node == 0;
        emit this->problem(problem);
    };
    const auto requestListed = [this, node](const QStringList &listed) {
        ++readCount;
        for (const QString &address : listed) {
            // A handler of indexRead(), emitted just before, may have called stop(); no child may
            // be queued after that.
            if (stopping)
                break;
            const int child = request(address);
            // Recorded even when the child already had a node; the walk's `expanded` mark sorts
            // out repeats.
            if (order == Order::Document)
                nodes[size_t(node)].listed.push_back(child);
        }
    };

    switch (outcome.kind) {
    case Outcome::Pending:
        break;
    case Outcome::Problem:
        emit problem(outcome.problem);
        break;
    case Outcome::Urlset:
        ++readCount;
        if (order == Order::Document) {
            nodes[size_t(node)].addresses = outcome.addresses;
            nodes[size_t(node)].urlset = true;
        } else {
            const Node &read = nodes[size_t(node)];
            emit urlsRead({read.address, read.url, outcome.addresses});
        }
        break;
    case Outcome::Index:
        emit indexRead(nodes[size_t(node)].url, outcome.addresses);
        requestListed(outcome.addresses);
        break;
    case Outcome::Robots:
        if (outcome.addresses.isEmpty())
            reportProblem(SitemapProblem::NoSitemapListed);
        else
            requestListed(outcome.addresses);
        break;
    case Outcome::Other:
        reportProblem(outcome.tooLarge ? SitemapProblem::TooLarge : SitemapProblem::NotASitemap);
        break;
    }
}

// Order::Document: reports the urlsets whose turn has come, depth first from the first
// document, each sitemap where it is first listed. Iterative: a chain of indexes may be as
// long as the sitemaps are many. Once the load has ended, what was never read is passed.
void SitemapJob::walkDocumentOrder()
{
    if (order != Order::Document || nodes.empty())
        return;
    // Starts the walk once; later calls resume from the stack, whose entries pair a node with the
    // next position in its list.
    if (walk.empty() && !nodes[0].expanded) {
        nodes[0].expanded = true;
        walk.emplace_back(0, 0);
    }
    while (!walk.empty()) {
        const int node = walk.back().first;
        // If an index lists A, still unread, and then B, already read, B's urlset waits here until
        // A is known.
        if (!nodes[size_t(node)].known && !ended)
            return;
        if (nodes[size_t(node)].urlset) {
            // Cleared before the signal, because the loop comes back to this node for each child
            // and must report its urlset once.
            nodes[size_t(node)].urlset = false;
            SitemapUrls urls{nodes[size_t(node)].address, nodes[size_t(node)].url,
                             std::move(nodes[size_t(node)].addresses)};
            nodes[size_t(node)].addresses.clear();
            emit urlsRead(urls);
        }
        const size_t position = walk.back().second;
        if (position == nodes[size_t(node)].listed.size()) {
            walk.pop_back();
            continue;
        }
        // Advanced before the push below, after which back() is the child's entry.
        ++walk.back().second;
        const int child = nodes[size_t(node)].listed[position];
        // Marked when pushed, so each node is walked once and indexes that list each other cannot
        // loop.
        if (!nodes[size_t(child)].expanded) {
            nodes[size_t(child)].expanded = true;
            walk.emplace_back(child, 0);
        }
    }
}

void SitemapJob::finishIfIdle()
{
    // A stopped load no longer looks at `waiting`, but still waits for requests and parses under
    // way to come back.
    if (ended || !started || !requests.isEmpty() || parsing > 0 || !outcomes.empty()
        || (!stopping && !waiting.isEmpty())) {
        return;
    }
    // Set before the last walk, which may then pass nodes that were not read; it also makes a
    // repeated call return early, so finished() is emitted once.
    ended = true;
    walkDocumentOrder();
    emit finished();
}
