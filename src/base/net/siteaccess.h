#pragma once

#include "net/httpengine.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace Net {

// What a site behind a login or on a staging server needs: extra request headers and a cookie
// file, which go only to the host names the user gave (never to a host a page links to or a
// redirect points at), and whether TLS certificates go unverified, for every request. A plain
// value, copied into each job; the default sends nothing more and verifies as always.
struct SiteAccess
{
    QList<QByteArray> headers;      // "Name: value" lines, as sent
    QString cookieFile;             // a Netscape cookie file, read by libcurl; empty: none
    bool insecure = false;
    QSet<QString> hosts;            // host names as hostKey() writes them

    // Adds the host name of an address ("http://Example.com/x"), or a bare host name, with a
    // port or without ("example.com", "example.com:8443"); nothing for text without one.
    void addHost(const QString &addressOrHost);
    void addHosts(const QStringList &addressesOrHosts);
    bool sendsCredentials() const { return !headers.isEmpty() || !cookieFile.isEmpty(); }
};

// The host name of `address` as the rule compares it: lower case, international names in
// their ASCII form, without a trailing dot, without port or credentials; empty without a host.
QString hostKey(const QString &address);

// True when a request for `address` may carry the access's headers and cookie file: its host
// name is exactly one of `access.hosts` (a subdomain or a look-alike is another host).
bool reachesGivenHost(const SiteAccess &access, const QString &address);

// The request for `address`, built where every request of a job is built (a redirect's next
// hop included), so that the host rule holds for each: the headers and the cookie file only
// when reachesGivenHost(), the certificate rule always.
Request accessRequest(const SiteAccess &access, const QString &address, Method method,
                      const QByteArray &userAgent);

// A header line as the user wrote it ("Name: value"), trimmed; an empty array and the reason
// in `problem` when it is no header line (no name, a name with spaces or other characters a
// header name cannot hold, a line break anywhere).
QByteArray headerLine(const QString &text, QString *problem);

} // namespace Net
