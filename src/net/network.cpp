#include "net/network.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {

const int kDefaultTransferTimeoutMs = 30 * 1000;
const int kDefaultOverallTimeoutMs = 10 * 60 * 1000;

std::atomic<int> transferTimeout{kDefaultTransferTimeoutMs};
std::atomic<int> overallTimeout{kDefaultOverallTimeoutMs};

} // namespace

namespace Network {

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

QNetworkRequest makeRequest(const QString &address)
{
    QNetworkRequest request(QUrl(address, QUrl::TolerantMode));
    request.setTransferTimeout(transferTimeoutMs());
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

void armOverallTimeout(QNetworkReply *reply)
{
    QTimer::singleShot(overallTimeoutMs(), reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
}

bool gotCompleteAnswer(const QNetworkReply *reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    return error == QNetworkReply::NoError || error >= 100;
}

QString displayAddress(const QString &address)
{
    // Decided on the trimmed text: the tolerant parse refuses leading white space, which a
    // sitemap's loc may well hold around an address with a password.
    const QString trimmed = address.trimmed();
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (url.password().isEmpty())
        return address;
    if (url.isValid())
        return url.toDisplayString(QUrl::RemovePassword);

    // A password in an address the parse refuses for another reason (a port out of range, a
    // broken host), which has no display form: the text with the password cut out of the
    // authority, from the first colon of the user info to the last "@" before the path.
    const int authority = trimmed.indexOf(QLatin1String("//")) + 2;
    int end = authority;
    while (end < trimmed.size() && !QStringLiteral("/?#").contains(trimmed.at(end)))
        ++end;
    const int at = trimmed.lastIndexOf(QLatin1Char('@'), end - 1);
    const int colon = trimmed.indexOf(QLatin1Char(':'), authority);
    if (authority >= 2 && at >= authority && colon >= 0 && colon < at) {
        const QString cut = QString(trimmed).remove(colon, at - colon);
        if (QUrl(cut, QUrl::TolerantMode).password().isEmpty())
            return cut;
    }
    return QString();       // nothing shown rather than the password
}

} // namespace Network

BodyCollector::BodyCollector(QNetworkReply *reply, qint64 keepLimit)
    : QObject(reply), reply(reply), keepLimit(keepLimit)
{
    connect(reply, &QIODevice::readyRead, this, &BodyCollector::drain);
}

void BodyCollector::drain()
{
    if (!reply->isOpen())
        return;             // an aborted reply is closed and has nothing left to read
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = reply->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        total += n;
        const qint64 room = keepLimit - kept.size();
        if (room > 0)
            kept.append(buffer, int(qMin(room, n)));
    }
}
