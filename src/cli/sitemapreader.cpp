/*
 * Collects page addresses from a sitemap and the sitemaps it leads to, held as nodes that refer to
 * each other by index. request() registers and queues a node, sendMore() sends queued ones up to
 * the concurrency limit, and answered() either follows a redirect within the same node or passes
 * the body to gotRobots() or parse(). Parsing runs on the page pool and returns to the main thread
 * in parsed(), which may queue more nodes. finishIfIdle() decides when the work has ended, and
 * addresses() then flattens the nodes starting from index 0.
 */
#include "cli/sitemapreader.h"

#include "html/pagepool.h"
#include "net/limits.h"
#include "net/withoutpassword.h"
#include "net/robotstxt.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QUrl>

#include <utility>

namespace Cli {

namespace {

// Why an answer holds no document to read; empty for a complete status-200 body.
QString tooLargeReason()
{
    return QStringLiteral("larger than %1 MiB").arg(Net::kMaxKeptBody / (1024 * 1024));
}

// The first test that fails names the reason, so a complete but truncated 404 reads as "status
// 404".
QString unreadableReason(const Net::Response &response)
{
    if (!response.complete)
        return response.error;
    if (response.status != 200)
        return QStringLiteral("status %1").arg(response.status);
    if (response.truncated())
        return tooLargeReason();
    return QString();
}

} // namespace

SitemapReader::SitemapReader(Net::HttpEngine *engine, int concurrency,
                             const QByteArray &userAgent, QObject *parent)
    : QObject(parent), inFlight(engine), concurrency(concurrency), userAgent(userAgent)
{
}

SitemapReader::~SitemapReader() = default;

// From the event loop, so that finished() never comes before the caller waits for it.
void SitemapReader::start(const QString &address)
{
    const int node = request(address);
    // Set for the first address only, and kept across redirects because a hop stays in the same
    // node.
    nodes[size_t(node)].robots =
        QUrl(address, QUrl::TolerantMode).path() == QLatin1String("/robots.txt");
    QMetaObject::invokeMethod(
        this,
        [this] {
            sendMore();
            finishIfIdle();
        },
        Qt::QueuedConnection);
}

void SitemapReader::startWithDocument(const QString &name, const QByteArray &data)
{
    // The document must become node 0, since parse() is given that index and both addresses() and
    // problem() treat it as the root.
    nodes.push_back({name, {}, name});
    parse(0, data);
}

void SitemapReader::stop()
{
    if (stopping)
        return;
    stopping = true;
    // Queued nodes are dropped, but cancelled requests and running parses still report back, so
    // finished() waits for them. With none out, it is emitted from inside this call.
    waiting.clear();
    inFlight.stop();
    finishIfIdle();
}

// Depth first from the first document, each sitemap expanded where it is first listed.
// Iterative: a chain of indexes may be as long as the sitemaps are many.
QStringList SitemapReader::addresses() const
{
    QStringList list;
    if (nodes.empty())
        return list;
    std::vector<bool> expanded(nodes.size(), false);
    std::vector<std::pair<int, size_t>> stack{{0, 0}};
    expanded[0] = true;
    while (!stack.empty()) {
        auto &[node, position] = stack.back();
        const std::vector<Item> &items = nodes[size_t(node)].items;
        if (position == items.size()) {
            stack.pop_back();
            continue;
        }
        // The position is advanced before emplace_back() below, which may reallocate the stack and
        // leave node and position dangling. The item lives in nodes and stays valid.
        const Item &item = items[position++];
        if (item.sitemap < 0) {
            list << item.address;
        } else if (!expanded[size_t(item.sitemap)]) {
            expanded[size_t(item.sitemap)] = true;
            stack.emplace_back(item.sitemap, 0);
        }
    }
    return list;
}

// The node for `address`, queued for fetching when no node of the same request exists yet.
int SitemapReader::request(const QString &address)
{
    const QString key = SitemapXml::requestKey(address);
    const auto found = byKey.constFind(key);
    if (found != byKey.constEnd())
        return found.value();
    const int node = int(nodes.size());
    nodes.push_back({address, {}, address});
    byKey.insert(key, node);
    waiting.enqueue(node);
    return node;
}

void SitemapReader::sendMore()
{
    while (!stopping && inFlight.size() < concurrency && !waiting.isEmpty()) {
        send(waiting.dequeue());
    }
}

void SitemapReader::send(int node)
{
    inFlight.send(node, nodes[size_t(node)].current, Net::Method::Get, userAgent, this,
                  [this, node](const Net::Response &response) { answered(node, response); });
}

void SitemapReader::answered(int node, const Net::Response &response)
{
    // Must come before redirect(), which sends again under the same node number; removing the key
    // afterwards would lose track of the new request. It also frees the slot that the hop takes
    // without passing through the queue.
    inFlight.done(node);
    if (!response.cancelled && !(response.complete && redirect(node, response))) {
        const QString reason = unreadableReason(response);
        if (!reason.isEmpty())
            problem(node, reason);
        else if (nodes[size_t(node)].robots)
            gotRobots(node, response.body);
        else
            parse(node, response.body);
    }
    sendMore();
    finishIfIdle();
}

// Fetches the target of a redirect that may be followed, in the place of the node's answer,
// and returns true; false for any other answer.
bool SitemapReader::redirect(int node, const Net::Response &response)
{
    static const QSet<int> kRedirects{301, 302, 303, 307, 308};
    Node &state = nodes[size_t(node)];
    // With kMaxHops at 5, a sixth redirect in a row is refused, and answered() then reports its
    // status as the problem.
    if (stopping || !kRedirects.contains(response.status) || response.location.isEmpty()
        || state.hops >= kMaxHops) {
        return false;
    }
    const QString target =
        QUrl(state.current, QUrl::TolerantMode)
            .resolved(QUrl(QString::fromUtf8(response.location), QUrl::TolerantMode))
            .toString(QUrl::FullyEncoded);
    const QString key = SitemapXml::requestKey(target);
    // A target that already belongs to a node is not fetched again. If A redirects to B and B back
    // to A, the second answer stops here and is reported by its status.
    if (byKey.contains(key))
        return false;
    byKey.insert(key, node);
    state.current = target;
    ++state.hops;
    send(node);
    return true;
}

// A status-200 robots.txt: its Sitemap lines, in file order, as an index's sitemaps.
void SitemapReader::gotRobots(int node, const QByteArray &body)
{
    const QStringList sitemaps = RobotsTxt::parse(body).sitemaps();
    if (sitemaps.isEmpty()) {
        problem(node, QStringLiteral("no sitemap listed in robots.txt"));
        return;
    }
    ++readCount;
    // Built apart from the node because request() may grow nodes and move its elements, so a
    // reference to this node's items would not survive the loop.
    std::vector<Item> items;
    items.reserve(size_t(sitemaps.size()));
    for (const QString &address : sitemaps) {
        if (!stopping)
            items.push_back({request(address), QString()});
    }
    nodes[size_t(node)].items = std::move(items);
}

void SitemapReader::parse(int node, const QByteArray &body)
{
    ++parsing;
    // The pool thread only copies this pointer; it is tested and used on the main thread. The
    // result is posted to the application object because the reader may be gone by the time
    // parsing ends.
    const QPointer<SitemapReader> self(this);
    pagePool().start([self, node, body] {
        // Page pool thread.
        const SitemapXml::Sitemap sitemap = SitemapXml::readSitemap(body);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, node, sitemap] {
                if (self)
                    self->parsed(node, sitemap);
            },
            Qt::QueuedConnection);
    });
}

void SitemapReader::parsed(int node, const SitemapXml::Sitemap &sitemap)
{
    --parsing;
    if (sitemap.kind == SitemapXml::Sitemap::Other) {
        problem(node, sitemap.tooLarge ? tooLargeReason() : QStringLiteral("not a sitemap"));
    } else {
        ++readCount;
        std::vector<Item> items;
        items.reserve(size_t(sitemap.addresses.size()));
        for (const QString &address : sitemap.addresses) {
            // After stop(), an urlset still yields its addresses, while an index's sitemaps are
            // left out, so no new node is queued.
            if (sitemap.kind == SitemapXml::Sitemap::Urlset)
                items.push_back({-1, address});
            else if (!stopping)
                items.push_back({request(address), QString()});
        }
        nodes[size_t(node)].items = std::move(items);
    }
    sendMore();
    finishIfIdle();
}

void SitemapReader::problem(int node, const QString &reason)
{
    const QString line = QStringLiteral("sitemap ")
                         + Net::withoutPassword(nodes[size_t(node)].address)
                         + QStringLiteral(": ") + reason;
    if (node == 0)
        firstProblem = line;
    else
        otherProblems << line;
}

void SitemapReader::finishIfIdle()
{
    // A running parse counts as work because it may still bring new sitemaps. The ended flag keeps
    // finished() to one emission, for example when stop() comes before the call queued by start()
    // has run.
    if (ended || !inFlight.isEmpty() || parsing > 0 || (!stopping && !waiting.isEmpty()))
        return;
    ended = true;
    emit finished();
}

} // namespace Cli
