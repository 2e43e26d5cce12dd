#pragma once

#include "net/siteaccess.h"
#include "support/testserver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QDir>
#include <QTemporaryDir>

// One line of a Netscape cookie file: a session cookie for exactly `domain` (no subdomains)
// under `path`, over http and https.
QByteArray cookieLine(const QByteArray &domain, const QByteArray &name, const QByteArray &value,
                      const QByteArray &path = "/");

// What a user sets up for a staging site: one extra header and a cookie file that holds a
// cookie for each of the test server's two host names, 127.0.0.1 and localhost, so a request
// that got the cookie file shows it whichever host it went to. Both secrets are words that
// nothing else in a run contains. Needs no widget: the headless suites use it too.
class StagingCredentials
{
public:
    static constexpr const char *kHeaderSecret = "hdr-zq7731";
    static constexpr const char *kCookieSecret = "ck-zq4410";

    StagingCredentials();

    bool isValid() const { return valid; }
    QString cookieFile() const { return cookies; }
    QByteArray headerLine() const;          // "X-Stage-Token: " + kHeaderSecret

    // The header and cookie file for `hosts` (addresses or host names).
    Net::SiteAccess access(const QStringList &hosts = QStringList()) const;

    // The request carried the header and the cookie.
    static bool carried(const TestServer::Request &request);
    // It carried neither, nor anything else of them.
    static bool carriedNone(const TestServer::Request &request);
    // "METHOD path" of each of `requests` for which `carried` does not hold (or, with
    // `expected` false, carriedNone()), for a QCOMPARE against an empty list.
    static QStringList wrong(const QList<TestServer::Request> &requests, bool expected);

private:
    QTemporaryDir dir;
    QString cookies;
    bool valid = false;
};
