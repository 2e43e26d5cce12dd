#pragma once

#include "net/httpengine.h"

#include <QByteArray>
#include <QString>

namespace Cli {

// The request for `address`; an empty `userAgent` leaves the engine's own.
inline Net::Request makeRequest(const QString &address, Net::Method method,
                                const QByteArray &userAgent)
{
    return Net::Request(address, method, userAgent);
}

} // namespace Cli
