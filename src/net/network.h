#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkReply;
class QNetworkRequest;

// Limits and helpers shared by every request the program sends: check workers, remote
// sitemaps and crawl workers.
namespace Network {

// A request with no progress for this long is ended (QNetworkRequest::setTransferTimeout).
int transferTimeoutMs();
// A request still running after this long is ended, whatever it is receiving.
int overallTimeoutMs();
// Test seams: tests shorten the limits instead of waiting minutes. 0 restores the default.
void setTransferTimeoutMs(int ms);
void setOverallTimeoutMs(int ms);

// At most this much of a body is kept in memory; the rest is only counted.
constexpr qint64 kMaxKeptBody = 64 * 1024 * 1024;

// A request for address text parsed in tolerant mode, with the transfer timeout set and the
// body asked for uncompressed. Setting Accept-Encoding ourselves also turns off Qt's automatic
// gzip inflation, which has no back-pressure: a small compressed bomb can no longer grow into
// gigabytes, whatever the server sends.
QNetworkRequest makeRequest(const QString &address);

// Aborts the reply when it is still running after overallTimeoutMs(). Call on the reply's
// thread right after sending.
void armOverallTimeout(QNetworkReply *reply);

// True when the reply ended with a complete HTTP answer. Network-level failures (errors below
// 100: refused, closed mid-body, timed out, cancelled, TLS, host not found) are no answer,
// even when a status line and headers had arrived. HTTP error statuses are answers.
bool gotCompleteAnswer(const QNetworkReply *reply);

// The address as it may appear in log lines and messages: the text unchanged, unless the
// tolerant parse of the trimmed text finds a password in it; then the display form of that
// parse without the password. A password the parse cannot see (no "//" authority) stays.
QString displayAddress(const QString &address);

} // namespace Network

// Drains a reply as its body arrives, keeping at most `keepLimit` bytes and counting all of
// them. Lives on the reply's thread; create it right after the request is sent.
class BodyCollector : public QObject
{
    Q_OBJECT

public:
    explicit BodyCollector(QNetworkReply *reply, qint64 keepLimit = Network::kMaxKeptBody);

    // Reads whatever is still buffered; call from the reply's finished handler. Nothing for a
    // reply that was aborted (closed).
    void drain();

    const QByteArray &body() const { return kept; }
    qint64 totalSize() const { return total; }
    bool truncated() const { return total > kept.size(); }

private:
    QNetworkReply *reply;
    qint64 keepLimit;
    QByteArray kept;
    qint64 total = 0;
};
