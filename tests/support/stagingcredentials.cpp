#include "support/stagingcredentials.h"

#include <QFile>

QByteArray cookieLine(const QByteArray &domain, const QByteArray &name, const QByteArray &value,
                      const QByteArray &path)
{
    return domain + "\tFALSE\t" + path + "\tFALSE\t0\t" + name + '\t' + value + '\n';
}

StagingCredentials::StagingCredentials()
    : dir(QDir::tempPath() + QStringLiteral("/brindlewick-staging-XXXXXX"))
{
    cookies = dir.filePath(QStringLiteral("cookies.txt"));
    const QByteArray lines = "# Netscape HTTP Cookie File\n"
                             + cookieLine("127.0.0.1", "stage", kCookieSecret)
                             + cookieLine("localhost", "stage", kCookieSecret);
    QFile file(cookies);
    valid = dir.isValid() && file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size();
}

QByteArray StagingCredentials::headerLine() const
{
    return QByteArray("X-Stage-Token: ") + kHeaderSecret;
}

Net::SiteAccess StagingCredentials::access(const QStringList &hosts) const
{
    Net::SiteAccess access;
    access.headers << headerLine();
    access.cookieFile = cookies;
    access.addHosts(hosts);
    return access;
}

bool StagingCredentials::carried(const TestServer::Request &request)
{
    return request.headers.value("x-stage-token") == kHeaderSecret
           && request.headers.value("cookie") == QByteArray("stage=") + kCookieSecret;
}

bool StagingCredentials::carriedNone(const TestServer::Request &request)
{
    if (request.headers.contains("x-stage-token") || request.headers.contains("cookie"))
        return false;
    for (const QByteArray &value : request.headers) {
        if (value.contains(kHeaderSecret) || value.contains(kCookieSecret))
            return false;
    }
    return true;
}

QStringList StagingCredentials::wrong(const QList<TestServer::Request> &requests, bool expected)
{
    QStringList found;
    for (const TestServer::Request &request : requests) {
        if (expected ? !carried(request) : !carriedNone(request))
            found << QString::fromLatin1(request.method + ' ' + request.path);
    }
    return found;
}
