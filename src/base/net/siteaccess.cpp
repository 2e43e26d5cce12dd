/*
 * Decides which requests carry the user's extra headers and cookie file. The hosts the user gives
 * and the address of each request pass through the same hostKey(), so the set lookup compares one
 * spelling with another of the same form. accessRequest() makes that decision for the single
 * address it receives, so a redirect's target needs a call of its own. headerLine() turns user
 * text into a line fit for the header list.
 */
#include "net/siteaccess.h"

#include <QUrl>

#include <algorithm>
#include <cstring>

namespace Net {

namespace {

QString normalHost(QString host)
{
    // "Example.COM." and "example.com" name one host, so case and trailing dots go before the text
    // serves as a set key.
    host = host.toLower();
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

// RFC 9110's token characters: what a header name is made of.
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

} // namespace

void SiteAccess::addHost(const QString &addressOrHost)
{
    // A bare name ("example.com", "example.com:8443", "[::1]") reads as an address's host.
    const QString text = addressOrHost.trimmed();
    // Without a scheme, QUrl would take "example.com:8443" for the scheme "example.com" and find
    // no host.
    const QString key = hostKey(text.contains(QLatin1String("://"))
                                    ? text : QStringLiteral("http://") + text);
    if (!key.isEmpty())
        hosts.insert(key);
}

// A long list names few hosts: each scheme and authority is read once.
void SiteAccess::addHosts(const QStringList &addressesOrHosts)
{
    QSet<QString> seen;
    for (const QString &text : addressesOrHosts) {
        const int authority = text.indexOf(QLatin1String("://"));
        QString prefix = text;
        if (authority >= 0) {
            int end = authority + 3;
            while (end < text.size() && text.at(end) != QLatin1Char('/')
                   && text.at(end) != QLatin1Char('?') && text.at(end) != QLatin1Char('#'))
                ++end;
            prefix = text.left(end);
        }
        if (!seen.contains(prefix)) {
            seen.insert(prefix);
            addHost(prefix);
        }
    }
}

QString hostKey(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    return normalHost(url.host(QUrl::FullyEncoded));
}

bool reachesGivenHost(const SiteAccess &access, const QString &address)
{
    if (access.hosts.isEmpty())
        return false;
    const QString key = hostKey(address);
    return !key.isEmpty() && access.hosts.contains(key);
}

Request accessRequest(const SiteAccess &access, const QString &address, Method method,
                      const QByteArray &userAgent)
{
    Request request(address, method, userAgent);
    request.insecure = access.insecure;
    if (access.sendsCredentials() && reachesGivenHost(access, address)) {
        request.headers = access.headers;
        request.cookieFile = access.cookieFile;
    }
    return request;
}

QByteArray headerLine(const QString &text, QString *problem)
{
    const QByteArray line = text.trimmed().toUtf8();
    // Tested after trimming: a line break at either end is dropped, while one inside would split
    // the text into two header lines when sent.
    if (line.contains('\r') || line.contains('\n')) {
        *problem = QStringLiteral("a header line cannot hold a line break");
        return QByteArray();
    }
    // The first colon divides the line: "X-Time: 10:30" gives the name "X-Time" and the value
    // "10:30".
    const int colon = line.indexOf(':');
    const QByteArray name = colon < 0 ? QByteArray() : line.left(colon);
    if (name.isEmpty()) {
        *problem = QStringLiteral("a header line reads \"Name: value\"");
        return QByteArray();
    }
    if (!std::all_of(name.cbegin(), name.cend(), isTokenChar)) {
        *problem = QStringLiteral("a header name holds letters, digits and !#$%&'*+-.^_`|~ only");
        return QByteArray();
    }
    const QByteArray value = line.mid(colon + 1).trimmed();
    return name + ": " + value;
}

} // namespace Net
