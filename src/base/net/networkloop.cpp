/*
 * One thread moves transfers between the book, the host gate and curl. run() takes commands,
 * starts or ends requests, lets curl work and sleeps until a wake-up or the nearest deadline. A
 * started transfer is owned by `active` while its easy handle is in the multi handle; finish()
 * takes it out of both, tells the gate, and then keeps a next attempt or hands the answer back. A
 * request the gate keeps is not in `active`, so a cancel looks in the gate first.
 */
#include "net/networkloop.h"

#include "net/limits.h"
#include "net/reasons.h"
#include "net/requestbook.h"
#include "net/retrypolicy.h"
#include "net/transfer.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace Net {

namespace {

// Sent with every request: the body asked for as it is stored, so the size column is the
// length as sent and nothing gets inflated.
const char kAcceptEncoding[] = "Accept-Encoding: identity";
const char kAcceptLanguage[] = "Accept-Language: en-US,*";

// Engines may be made on several threads: call_once lets one of them initialise libcurl while the
// others wait, and all read the same result.
CURLcode initCurlOnce()
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

} // namespace

NetworkLoop::NetworkLoop()
{
    if (const CURLcode started = initCurlOnce(); started != CURLE_OK) {
        // Construction goes on after a failure; start() ends each request with this reason
        // instead.
        broken = startFailedReason(started);
        return;
    }
    multi = curl_multi_init();
    if (!multi) {
        broken = failureReason(CURLE_OUT_OF_MEMORY, 0, 0);
        return;
    }
    for (const char *line : {kAcceptEncoding, kAcceptLanguage}) {
        curl_slist *longer = curl_slist_append(headers, line);
        if (!longer) {
            broken = failureReason(CURLE_OUT_OF_MEMORY, 0, 0);
            return;
        }
        // Replaced only after success: a failed append leaves the old list as it was, still there
        // for the destructor to free.
        headers = longer;
    }
    // The rest is only for speed: without it every request still keeps every rule, so what
    // libcurl refuses here is left out rather than reported.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kKeptConnections);
    // DNS answers and TLS sessions shared by every transfer; connections are shared by the
    // multi handle itself. Only the network thread uses the share, so it needs no lock
    // callbacks. Some TLS libraries share no sessions; a share without DNS is no use.
    share = curl_share_init();
    if (share && curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
        curl_share_cleanup(share);
        share = nullptr;
    }
    if (share)
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

NetworkLoop::~NetworkLoop()
{
    // libcurl refuses to free a share still in use, so the transfers must be gone by now; run()
    // clears them before it returns.
    if (share)
        curl_share_cleanup(share);
    curl_slist_free_all(headers);
    if (multi)
        curl_multi_cleanup(multi);
}

void NetworkLoop::wake()
{
    // Both kinds of sleep are signalled, as the caller can't know which one is in use. A wake-up
    // between two sleeps isn't lost: curl's makes the next poll return at once, and the flag stays
    // set until the fallback wait takes it.
    if (multi)
        curl_multi_wakeup(multi);
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        wakeRequested = true;
    }
    woken.notify_one();
}

void NetworkLoop::run(RequestBook *requests)
{
    book = requests;
    std::vector<RequestBook::Command> work;
    while (book->take(&work)) {
        for (RequestBook::Command &item : work) {
            if (item.kind == RequestBook::Kind::Send)
                admit(std::move(item.transfer));
            else if (!endKept(item.id, item.kind == RequestBook::Kind::Discard))
                finish(item.id, QStringLiteral("cancelled"), true);
        }
        work.clear();
        // The steps below only lower this, so the sleep ends at the nearest deadline.
        std::chrono::milliseconds wait(kMaxLoopWaitMs);
        releaseKept(&wait);
        const CURLMcode failed = drive();
        if (failed != CURLM_OK)
            endAll(multiFailedReason(failed));
        // Ended transfers may have made room at their hosts, so the gate is asked again before any
        // sleep.
        if (endExpired(&wait))
            continue;
        // drive() may have finished transfers too, or put some back for a retry, after the gate
        // was last asked.
        if (!gate.empty())
            releaseKept(&wait);
        sleep(wait);
    }
    // An easy handle has to leave the multi handle before it is destroyed. Nothing is handed back
    // here.
    for (auto &entry : active)
        curl_multi_remove_handle(multi, entry.second->easy);
    active.clear();
    gate.clear();
}

void NetworkLoop::admit(std::unique_ptr<Transfer> transfer)
{
    // Taken before the move: when nothing comes back, the gate owns the transfer and this pointer
    // still leads to it.
    Transfer *t = transfer.get();
    std::unique_ptr<Transfer> out = gate.admit(std::move(transfer), HostGate::Clock::now());
    if (out)
        start(std::move(out));
    else
        tellWaiting(t, true);
}

void NetworkLoop::releaseKept(std::chrono::milliseconds *wait)
{
    for (std::unique_ptr<Transfer> &transfer : gate.release(HostGate::Clock::now(), wait)) {
        // Told first, because start() may hand the request back at once.
        tellWaiting(transfer.get(), false);
        start(std::move(transfer));
    }
}

void NetworkLoop::tellWaiting(Transfer *t, bool waiting)
{
    // Only a change is told, so the requester doesn't hear the same state twice in a row.
    if (!t->waiting || t->waitAnnounced == waiting)
        return;
    t->waitAnnounced = waiting;
    book->tellWaiting(t->id, t->waiting, waiting);
}

bool NetworkLoop::endKept(RequestId id, bool discarded)
{
    std::unique_ptr<Transfer> transfer = gate.take(id);
    if (!transfer)
        return false;
    // Dropped without handBack(), so the requester gets no response.
    if (discarded)
        return true;
    if (transfer->hasPrevious) {
        // Waiting for another attempt: the answer it has stands.
        transfer->response = std::move(transfer->previous);
        // The kept transfer already carries the number of the attempt it waits for: cancelled
        // before attempt 3, it reports 2.
        transfer->response.attempts = transfer->attempt - 1;
        transfer->response.retryNote = QStringLiteral("retry cancelled");
    } else {
        // This request never got to start(), so its address is encoded here for the response.
        transfer->response.url = QUrl(transfer->request.address, QUrl::TolerantMode)
                                     .toString(QUrl::FullyEncoded);
        transfer->end(QStringLiteral("cancelled"), true);
    }
    handBack(std::move(transfer));
    return true;
}

// On true the caller's pointer is null and the gate owns the next attempt; on false the finished
// transfer is still the caller's to hand back.
bool NetworkLoop::retryLater(std::unique_ptr<Transfer> *transfer)
{
    Transfer &t = **transfer;
    // Attempts count from 1: with 2 retries allowed, 2 are left after the first attempt, 1 after
    // the second and 0 after the third.
    const int retriesLeft = t.politeness.retries - (t.attempt - 1);
    if (t.politeness.retries <= 0 || t.response.cancelled)
        return false;
    const int base = t.politeness.retryBaseMs > 0 ? t.politeness.retryBaseMs
                                                  : kDefaultRetryBaseMs;
    const double moved = std::uniform_real_distribution<double>(-1.0, 1.0)(jitter);
    const RetryPlan plan = planRetry(t.response, t.transient, t.attempt, retriesLeft, base,
                                     moved, QDateTime::currentSecsSinceEpoch());
    t.response.attempts = t.attempt;
    if (!plan.retry) {
        t.response.retryNote = plan.note;
        return false;
    }
    std::unique_ptr<Transfer> next = (*transfer)->nextAttempt();
    Transfer *kept = next.get();
    gate.holdForRetry(std::move(next), HostGate::Clock::now() + plan.wait);
    tellWaiting(kept, true);
    transfer->reset();
    return true;
}

void NetworkLoop::start(std::unique_ptr<Transfer> transfer)
{
    Transfer *t = transfer.get();
    // The first reason found stands and the later steps are skipped. A missing multi handle has
    // set `broken`, so the add below isn't reached without one.
    QString reason = t->readAddress();
    if (reason.isEmpty())
        reason = broken;
    if (reason.isEmpty())
        reason = t->prepare(share, headers);
    if (reason.isEmpty()) {
        const CURLMcode added = curl_multi_add_handle(multi, t->easy);
        if (added == CURLM_OK) {
            active.emplace(t->id, std::move(transfer));
            return;
        }
        reason = transferRefusedReason(added);
    }
    // The gate had let this transfer go, so it must hear that the transfer is over, although
    // nothing was sent.
    t->end(reason, false);
    gate.left(*t);
    handBack(std::move(transfer));
}

void NetworkLoop::finish(RequestId id, const QString &error, bool cancelled)
{
    // An id no longer here is ignored, as when a cancel comes after the transfer has finished.
    const auto found = active.find(id);
    if (found == active.end())
        return;
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    active.erase(found);
    curl_multi_remove_handle(multi, transfer->easy);
    transfer->end(error, cancelled);
    // Before retryLater(), which may empty the pointer and put the next attempt into the same
    // gate.
    gate.left(*transfer);
    if (retryLater(&transfer))
        return;
    handBack(std::move(transfer));
}

void NetworkLoop::handBack(std::unique_ptr<Transfer> transfer)
{
    book->handBack(transfer->id, std::move(transfer->done), std::move(transfer->response));
}

CURLMcode NetworkLoop::drive()
{
    if (!multi)
        return CURLM_OK;
    int running = 0;
    // Finished transfers are read even when this fails, so they keep their own outcome before
    // run() ends the rest.
    const CURLMcode performed = curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The private pointer leads from curl's handle back to its Transfer. The result is read
        // before done() runs, since the message doesn't survive the removal of its handle.
        Transfer *t = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
        done(t, message->data.result);
    }
    return performed;
}

void NetworkLoop::done(Transfer *t, CURLcode code)
{
    if (!t->retryable(code)) {
        finish(t->id, t->readOutcome(code), false);
        return;
    }
    // A kept-alive connection that failed before any answer began (closed by the server
    // meanwhile, or holding bytes of an earlier answer): once more on a connection of its own.
    curl_multi_remove_handle(multi, t->easy);
    // Unlike retryLater(), this keeps the transfer in `active` and passes by the gate, so there is
    // no backoff and no report of waiting.
    QString reason = t->prepareRetry();
    if (reason.isEmpty()) {
        const CURLMcode added = curl_multi_add_handle(multi, t->easy);
        if (added == CURLM_OK)
            return;
        reason = transferRefusedReason(added);
    }
    finish(t->id, reason, false);
}

bool NetworkLoop::endExpired(std::chrono::milliseconds *wait)
{
    const Transfer::Clock::time_point now = Transfer::Clock::now();
    // Gathered first, since finish() erases from `active` and would upset the loop over it.
    std::vector<std::pair<RequestId, QString>> expired;
    for (const auto &entry : active) {
        const Transfer &t = *entry.second;
        const auto stallAt = t.stallAt();
        const auto endAt = t.endAt();
        // Checked first, so a transfer past both limits is reported with the overall one.
        if (now >= endAt) {
            entry.second->transient = true;
            expired.emplace_back(t.id, overallReason(t.overallTimeoutMs));
        } else if (now >= stallAt) {
            entry.second->transient = true;
            expired.emplace_back(t.id, stalledReason(t.transferTimeoutMs));
        } else {
            // The cast drops the fraction and the extra millisecond makes up for it: 4.7 ms left
            // becomes 4, then 5, so the loop wakes after the limit and not just before it.
            const auto next = std::min(stallAt, endAt);
            *wait = std::min(*wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        next - now) + std::chrono::milliseconds(1));
        }
    }
    for (const auto &entry : expired)
        finish(entry.first, entry.second, false);
    return !expired.empty();
}

void NetworkLoop::endAll(const QString &reason)
{
    // Copied because finish() changes `active`. Requests kept by the gate are not ended here.
    std::vector<RequestId> ids;
    for (const auto &entry : active)
        ids.push_back(entry.first);
    for (const RequestId id : ids)
        finish(id, reason, false);
}

void NetworkLoop::sleep(std::chrono::milliseconds wait)
{
    if (multi) {
        const CURLMcode polled = curl_multi_poll(multi, nullptr, 0, int(wait.count()), nullptr);
        if (polled == CURLM_OK)
            return;
        // After a failed poll the wait below still takes place, so a lasting failure doesn't turn
        // run() into a busy loop.
        endAll(multiFailedReason(polled));
    }
    std::unique_lock<std::mutex> lock(wakeMutex);
    woken.wait_for(lock, wait, [this] { return wakeRequested; });
    wakeRequested = false;
}

} // namespace Net
