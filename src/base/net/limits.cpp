/*
 * Holds two process-wide limits in milliseconds, each a single atomic, so threads read and change
 * them without a lock. Zero or less restores the default, so a reader always gets a positive
 * value.
 */
#include "net/limits.h"

#include <atomic>

namespace {

using Net::kDefaultOverallTimeoutMs;
using Net::kDefaultTransferTimeoutMs;

std::atomic<int> transferTimeout{kDefaultTransferTimeoutMs};
std::atomic<int> overallTimeout{kDefaultOverallTimeoutMs};

} // namespace

namespace Net {

int transferTimeoutMs()
{
    return transferTimeout;
}

int overallTimeoutMs()
{
    return overallTimeout;
}

void setTransferTimeoutMs(int ms)
{
    transferTimeout = ms > 0 ? ms : kDefaultTransferTimeoutMs;
}

void setOverallTimeoutMs(int ms)
{
    overallTimeout = ms > 0 ? ms : kDefaultOverallTimeoutMs;
}

} // namespace Net
