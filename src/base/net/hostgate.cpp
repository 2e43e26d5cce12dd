/*
 * Holds back transfers per host by keeping, for each host name, a count of transfers on the
 * network, an earliest next start and a queue. admit() hands a transfer straight back or queues
 * it, release() drains the queues later, and both test mayStart() and then call started(), so the
 * next test sees the new count and gap. left() gives the slot back. waitingHosts must equal the
 * number of non-empty queues, because release() returns early when it is zero.
 */
#include "net/hostgate.h"

#include "net/transfer.h"

#include <algorithm>

namespace Net {

namespace {

// Hosts are swept once every this many admitted transfers, so that what the gate remembers
// stays bounded by the hosts in use, at a cost that does not grow per transfer.
const int kSweepEvery = 1024;

// admit() and left() both ask this, so a transfer's politeness must not change in between, or its
// host's count would drift.
bool gated(const Transfer &transfer)
{
    return transfer.politeness.perHost > 0 || transfer.politeness.hostDelayMs > 0
           || transfer.politeness.retries > 0;
}

} // namespace

HostGate::HostGate() = default;

HostGate::~HostGate() = default;

std::unique_ptr<Transfer> HostGate::admit(std::unique_ptr<Transfer> transfer,
                                          Clock::time_point now)
{
    if (!gated(*transfer))
        return transfer;
    // The sweep comes before the lookup below, since it may erase this very host and leave the
    // reference dangling.
    if (++admitted >= kSweepEvery)
        sweep(now);
    Host &host = hosts[transfer->host];
    // A newcomer may not overtake transfers already queued, even when a slot is free.
    if (host.waiting.empty() && mayStart(host, *transfer, now)) {
        started(&host, *transfer, now);
        return transfer;
    }
    if (host.waiting.empty())
        ++waitingHosts;
    host.waiting.push_back(std::move(transfer));
    return nullptr;
}

void HostGate::left(const Transfer &transfer)
{
    if (!gated(transfer))
        return;
    const auto found = hosts.find(transfer.host);
    if (found == hosts.end())
        return;
    found->second.onNetwork = std::max(0, found->second.onNetwork - 1);
    forgetIfIdle(transfer.host, Clock::now());
}

void HostGate::holdForRetry(std::unique_ptr<Transfer> transfer, Clock::time_point due)
{
    Host &host = hosts[transfer->host];
    // A due time earlier than the gap already set doesn't shorten it. The slot is not given back
    // here; that is left()'s part.
    host.nextStart = std::max(host.nextStart, due);
    if (host.waiting.empty())
        ++waitingHosts;
    host.waiting.push_front(std::move(transfer));
}

std::vector<std::unique_ptr<Transfer>> HostGate::release(Clock::time_point now,
                                                         std::chrono::milliseconds *wait)
{
    std::vector<std::unique_ptr<Transfer>> out;
    if (waitingHosts == 0)
        return out;
    std::vector<QString> idle;
    for (auto &entry : hosts) {
        Host &host = entry.second;
        if (host.waiting.empty())
            continue;
        // Tested afresh after each start: with perHost 2, nothing on the network and no gap, two
        // of three waiting go out and the third stays.
        while (!host.waiting.empty() && mayStart(host, *host.waiting.front(), now)) {
            started(&host, *host.waiting.front(), now);
            out.push_back(std::move(host.waiting.front()));
            host.waiting.pop_front();
        }
        if (host.waiting.empty()) {
            --waitingHosts;
        } else if (now < host.nextStart) {
            // The cast rounds down, so 2.4 ms becomes 2, and the added one makes 3: the caller
            // doesn't wake before the gap ends.
            const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   host.nextStart - now)
                               + std::chrono::milliseconds(1);
            *wait = std::min(*wait, until);
        }
    }
    return out;
}

std::unique_ptr<Transfer> HostGate::take(RequestId id)
{
    for (auto &entry : hosts) {
        auto &waiting = entry.second.waiting;
        const auto found = std::find_if(waiting.begin(), waiting.end(),
                                        [id](const std::unique_ptr<Transfer> &transfer) {
                                            return transfer->id == id;
                                        });
        if (found == waiting.end())
            continue;
        std::unique_ptr<Transfer> transfer = std::move(*found);
        waiting.erase(found);
        if (waiting.empty())
            --waitingHosts;
        return transfer;
    }
    return nullptr;
}

void HostGate::sweep(Clock::time_point now)
{
    admitted = 0;
    for (auto it = hosts.begin(); it != hosts.end();) {
        const Host &host = it->second;
        if (host.onNetwork == 0 && host.waiting.empty() && now >= host.nextStart)
            it = hosts.erase(it);
        else
            ++it;
    }
}

void HostGate::clear()
{
    hosts.clear();
    waitingHosts = 0;
}

bool HostGate::mayStart(const Host &host, const Transfer &transfer, Clock::time_point now) const
{
    const int limit = transfer.politeness.perHost;
    // A limit of zero or less means no limit; with 2, a start needs 0 or 1 on the network.
    return (limit <= 0 || host.onNetwork < limit) && now >= host.nextStart;
}

void HostGate::started(Host *host, const Transfer &transfer, Clock::time_point now)
{
    ++host->onNetwork;
    // The gap runs from start to start, however long the transfer itself takes.
    if (transfer.politeness.hostDelayMs > 0)
        host->nextStart = std::max(host->nextStart,
                                   now + std::chrono::milliseconds(transfer.politeness.hostDelayMs));
}

// A host with nothing on the network, nothing waiting and no gap or backoff still to keep is
// dropped, so a long list of hosts leaves nothing behind.
void HostGate::forgetIfIdle(const QString &name, Clock::time_point now)
{
    const auto found = hosts.find(name);
    if (found == hosts.end())
        return;
    const Host &host = found->second;
    if (host.onNetwork == 0 && host.waiting.empty() && now >= host.nextStart)
        hosts.erase(found);
}

} // namespace Net
