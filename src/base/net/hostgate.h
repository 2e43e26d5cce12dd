#pragma once

#include "net/httpengine.h"

#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Net {

struct Transfer;

// Where the network loop keeps the transfers that may not go out yet: their host has as many
// on the network as it may, its gap since the last start has not passed, or it is backing off
// after a busy answer or a failure; and transfers waiting for another attempt. Each host's
// transfers go out first in, first out; one host waiting holds no other.
//
// A transfer with no politeness of its own (no per-host limit, gap or retries) passes straight
// through and is never counted. Network thread only.
class HostGate
{
public:
    using Clock = std::chrono::steady_clock;

    HostGate();
    ~HostGate();
    HostGate(const HostGate &) = delete;
    HostGate &operator=(const HostGate &) = delete;

    // The transfer back when it may go out now (counted on its host from then on), or null
    // when the gate keeps it.
    std::unique_ptr<Transfer> admit(std::unique_ptr<Transfer> transfer, Clock::time_point now);
    // A transfer admitted earlier has left the network.
    void left(const Transfer &transfer);
    // Keeps a transfer for its next attempt at `due`; its host sends nothing before then.
    void holdForRetry(std::unique_ptr<Transfer> transfer, Clock::time_point due);
    // The transfers that may go out now, counted on their hosts; `wait` is lowered to the time
    // until the next one may, when one is kept waiting for a time.
    std::vector<std::unique_ptr<Transfer>> release(Clock::time_point now,
                                                   std::chrono::milliseconds *wait);
    // Takes a kept transfer out (cancelled or discarded); null when it is not kept.
    std::unique_ptr<Transfer> take(RequestId id);
    bool empty() const { return waitingHosts == 0; }
    // Drops every kept transfer without a word: the engine is going.
    void clear();

private:
    struct Host
    {
        int onNetwork = 0;
        Clock::time_point nextStart;        // the gap and any backoff end here
        std::deque<std::unique_ptr<Transfer>> waiting;
    };

    bool mayStart(const Host &host, const Transfer &transfer, Clock::time_point now) const;
    void started(Host *host, const Transfer &transfer, Clock::time_point now);
    void forgetIfIdle(const QString &name, Clock::time_point now);
    // Drops every host forgetIfIdle() would: a host that kept a gap when its last transfer
    // ended is not looked at again otherwise.
    void sweep(Clock::time_point now);

    std::unordered_map<QString, Host> hosts;
    int waitingHosts = 0;                   // hosts with a transfer waiting
    int admitted = 0;                       // since the last sweep
};

} // namespace Net
