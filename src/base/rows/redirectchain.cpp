/*
 * Judges and describes redirect chains, and holds the rules for following a redirect. isFollowed()
 * decides whether an answer is a hop, target() gives the address it leads to, and key() gives the
 * form in which addresses are compared to detect a loop. The RedirectChain methods and chainText()
 * then read the finished chain without changing it.
 */
#include "rows/redirectchain.h"

#include "net/withoutpassword.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {

bool isHttps(const QString &address)
{
    return address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool isHttp(const QString &address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

} // namespace

bool RedirectChain::endsInError() const
{
    // An address that answers 404 at once has no hops, so it is not a redirect that ends in an
    // error.
    if (isEmpty())
        return false;
    // A loop or a chain stopped for its length is not counted here, whatever finalStatus holds.
    return end == End::NoAnswer || (end == End::Answer && finalStatus >= 400);
}

bool RedirectChain::leavesHttps() const
{
    // Every hop is judged alone: a chain from https to http and back to https still counts.
    return std::any_of(hops.cbegin(), hops.cend(), [](const Hop &hop) {
        return isHttps(hop.from) && isHttp(hop.target);
    });
}

namespace Redirects {

bool isFollowed(int status, const QByteArray &location)
{
    // Other 3xx codes, such as 300 and 304, end the chain as an ordinary answer even with a
    // Location.
    static const int kFollowed[] = {301, 302, 303, 307, 308};
    return !location.isEmpty()
           && std::find(std::begin(kFollowed), std::end(kFollowed), status) != std::end(kFollowed);
}

QString target(const QString &from, const QByteArray &location)
{
    // A relative location takes its missing parts from `from`: "c" sent by the path /a/b leads to
    // /a/c, while a complete address replaces it.
    return QUrl(from, QUrl::TolerantMode)
        .resolved(QUrl(QString::fromUtf8(location), QUrl::TolerantMode))
        .toString(QUrl::FullyEncoded);
}

QString key(const QString &address)
{
    // The fragment is not sent to the server, so addresses that differ only in it make the same
    // request and have to compare equal.
    return QUrl(address, QUrl::TolerantMode).adjusted(QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

QString chainText(const RedirectChain &chain)
{
    if (chain.isEmpty())
        return QString();
    QStringList lines;
    for (const RedirectChain::Hop &hop : chain.hops)
        lines << QString::number(hop.status) + QString::fromUtf8(" \u2192 ")
                     + Net::withoutPassword(hop.target);
    const QString last = Net::withoutPassword(chain.finalUrl);
    switch (chain.end) {
    case RedirectChain::End::Answer:
        lines << QStringLiteral("Final: ") + last + QLatin1Char(' ')
                     + QString::number(chain.finalStatus);
        break;
    case RedirectChain::End::NoAnswer:
        lines << QStringLiteral("Final: ") + last + QStringLiteral(" ERROR")
                     + (chain.finalError.isEmpty() ? QString()
                                                   : QStringLiteral(" (") + chain.finalError
                                                         + QLatin1Char(')'));
        break;
    case RedirectChain::End::Loop:
        // constLast() needs at least one hop, which the early return for an empty chain ensures.
        lines << QStringLiteral("Redirect loop: ")
                     + Net::withoutPassword(chain.hops.constLast().target)
                     + QStringLiteral(" was asked for already");
        break;
    case RedirectChain::End::TooManyHops:
        lines << QStringLiteral("Stopped: more than %1 redirects").arg(RedirectChain::kMaxHops);
        break;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace Redirects
