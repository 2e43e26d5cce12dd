#include "jobs/checkjob.h"

#include "html/pagedecode.h"
#include "jobs/answeredrow.h"
#include "html/pagepool.h"
#include "rows/metadata.h"
#include "rows/resultcolumns.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// What the page pool hands back for one page.
struct Parsed
{
    bool ok = false;
    PageMetadata metadata;
    QByteArray error;
};

} // namespace

CheckJob::CheckJob(Net::HttpEngine *engine, const Options &options, QObject *parent)
    : QObject(parent), engine(engine), options(options)
{
}

void CheckJob::check(CheckRow row, Queue where)
{
    if (where == Queue::First)
        waiting.push_front(std::move(row));
    else
        waiting.push_back(std::move(row));
    sendMore();
}

bool CheckJob::withdraw(quint64 id)
{
    const auto found = std::find_if(waiting.begin(), waiting.end(),
                                    [id](const CheckRow &row) { return row.id == id; });
    if (found == waiting.end())
        return false;
    waiting.erase(found);
    return true;
}

bool CheckJob::isWaiting(quint64 id) const
{
    return std::any_of(waiting.cbegin(), waiting.cend(),
                       [id](const CheckRow &row) { return row.id == id; });
}

void CheckJob::stop()
{
    if (stopping)
        return;
    stopping = true;
    // Copied first: cancel() hands nothing back inside the call, but the set must not change
    // under the loop if that ever changes.
    const QList<InFlight> out = inFlight.values();
    for (const InFlight &request : out)
        engine->cancel(request.request);
    // The rows not sent end from the event loop too, so stop() itself reports nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            while (!waiting.empty()) {
                CheckedRow ended;
                ended.id = waiting.front().id;
                ended.address = waiting.front().address;
                ended.cells = RowCells(ended.address);
                ended.cancelled = true;
                waiting.pop_front();
                emit rowChecked(ended);
            }
            finishIfIdle();
        },
        Qt::QueuedConnection);
}

void CheckJob::endWaits()
{
    for (const InFlight &request : qAsConst(inFlight)) {
        if (request.offNetwork)
            engine->cancel(request.request);
    }
}

void CheckJob::setPlaces(int places)
{
    options.places = qMax(1, places);
    sendMore();
}

bool CheckJob::hasFreePlace() const
{
    return onNetwork() < options.places && heldOffNetwork < kMaxHeldOffNetwork
           && parseBytes < kParseBacklogBytes;
}

void CheckJob::sendMore()
{
    while (!stopping && !waiting.empty() && hasFreePlace()) {
        CheckRow row = std::move(waiting.front());
        waiting.pop_front();
        send(std::move(row));
    }
}

void CheckJob::send(CheckRow row)
{
    if (!row.clock.isValid())
        row.clock.start();
    const quint64 id = row.id;
    InFlight &entry = inFlight[id];
    entry.row = std::move(row);
    entry.followRedirects = options.followRedirects;
    entry.request = sendRequest(id, entry.row.address);
    emit rowSent(id);
}

// The row's request, or the next hop of its redirects: the engine may hold it off the network
// for its host or a retry, and says so.
Net::RequestId CheckJob::sendRequest(quint64 id, const QString &address)
{
    return engine->send(
        request(address), this,
        [this, id](const Net::Response &response) { answered(id, response); },
        [this, id](bool off) { heldOff(id, off); });
}

// The engine took the row's request off the network (or put it back): its place goes to the
// next row meanwhile.
void CheckJob::heldOff(quint64 id, bool off)
{
    const auto found = inFlight.find(id);
    if (found == inFlight.end() || found->offNetwork == off)
        return;
    found->offNetwork = off;
    heldOffNetwork += off ? 1 : -1;
    if (off)
        sendMore();
}

Net::Request CheckJob::request(const QString &address) const
{
    return Net::accessRequest(options.access, address, Net::Method::Get, options.userAgent);
}

// The hop goes out on the row's place: the row stays in flight under a new request.
bool CheckJob::followRedirect(quint64 id, const Net::Response &response)
{
    const auto out = inFlight.find(id);
    if (out == inFlight.end() || !out->followRedirects || stopping || response.cancelled
        || !response.complete || !Redirects::isFollowed(response.status, response.location))
        return false;
    auto chained = following.find(id);
    if (chained == following.end()) {
        Following first;
        first.first = response;
        first.first.body.clear();       // a redirect's body is never read; its size is kept
        first.elapsedMs = out->row.clock.elapsed();
        first.asked.insert(Redirects::key(response.url));
        chained = following.insert(id, first);
    }
    RedirectChain::Hop hop;
    hop.status = response.status;
    hop.location = response.location;
    hop.from = response.url;
    hop.target = Redirects::target(response.url, response.location);
    chained->chain.hops << hop;
    const QString key = Redirects::key(hop.target);
    if (chained->asked.contains(key)) {
        chained->chain.end = RedirectChain::End::Loop;
        return false;
    }
    if (chained->chain.hops.size() > RedirectChain::kMaxHops) {
        chained->chain.end = RedirectChain::End::TooManyHops;
        return false;
    }
    chained->asked.insert(key);
    out->request = sendRequest(id, hop.target);
    return true;
}

// The engine's answer, on this thread: the place it frees goes to the next row first, so
// that nothing else runs between an answer and the next request; then everything the row
// needs is taken from the answer, and a status-200 HTML page goes to the page pool to be
// decoded and parsed.
void CheckJob::answered(quint64 id, const Net::Response &last)
{
    if (followRedirect(id, last))
        return;
    const InFlight entry = inFlight.take(id);
    if (entry.offNetwork)
        --heldOffNetwork;
    sendMore();
    // A row whose redirects were followed is described by its first answer; the last one ends
    // its chain.
    Following followed;
    const auto chained = following.find(id);
    const bool chain = chained != following.end();
    if (chain) {
        followed = std::move(*chained);
        following.erase(chained);
    }
    if (last.cancelled) {
        CheckedRow row;
        row.id = id;
        row.address = entry.row.address;
        row.cells = RowCells(row.address);
        row.cancelled = true;
        end(row);
        return;
    }
    const Net::Response &response = chain ? followed.first : last;
    const qint64 elapsedMs = chain ? followed.elapsedMs : entry.row.clock.elapsed();
    bool page = false;
    CheckedRow row = answeredRow(entry.row.address, elapsedMs, response, &page);
    row.id = id;
    if (chain) {
        RedirectChain &redirects = followed.chain;
        redirects.finalUrl = last.url;
        redirects.finalStatus = last.complete ? last.status : 0;
        redirects.finalError = last.error;
        if (redirects.end == RedirectChain::End::Answer && (!last.complete || last.status == 0))
            redirects.end = RedirectChain::End::NoAnswer;
        row.redirects = redirects;
        row.cells.set(ResultsTable::RedirectColumn, row.cells.text(ResultsTable::RedirectColumn),
                      Redirects::chainText(row.redirects));
    }
    if (!page || !options.metadata) {
        end(row);
        return;
    }

    const QByteArray body = response.body;
    const QString encoding = row.cells.text(ResultsTable::EncodingColumn);
    ++parsing;
    parseBytes += body.size();
    onPagePool(
        this,
        [body, encoding] {
            Parsed parsed;
            try {
                parsed.metadata = extractMetadata(decodePage(body, encoding));
                parsed.ok = true;
            } catch (const std::exception &error) {
                // Only running out of memory gets here: the row still ends, without fields.
                parsed.error = error.what();
            }
            return parsed;
        },
        [this, row, bytes = qint64(body.size())](const Parsed &parsed) mutable {
            --parsing;
            parseBytes -= bytes;
            if (parsed.ok) {
                row.page = true;
                row.metadata = parsed.metadata;
                row.cells.setMetadata(parsed.metadata);
            }
            row.parseError = parsed.error;
            end(row);
        });
}

// Reports the row. What it held (its place, its body's bytes in the parser's backlog) is free
// by now, so the next rows go out after the report, and the job may be done.
void CheckJob::end(const CheckedRow &row)
{
    emit rowChecked(row);
    sendMore();
    finishIfIdle();
}

void CheckJob::finishIfIdle()
{
    if (!isIdle())
        return;
    stopping = false;
    emit finished();
}
