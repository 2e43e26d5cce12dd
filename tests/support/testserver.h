#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

class QThread;
class ServerCore;

// A scripted HTTP server on 127.0.0.1 with a random port, for the network tests. It runs on a
// thread of its own, so a test's GUI thread can block or nest event loops freely.
//
// Responses are raw bytes written exactly as given (status line, header spelling and all), so
// a test can send "TEXT/HTML", leave out Content-Type, or send a 301 without Location. A
// response without a Content-Length header (or with "Connection: close") is followed by closing
// the connection; otherwise the connection stays open for the client's next request.
class TestServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;                    // as in the request line, query included
        QMap<QByteArray, QByteArray> headers; // names lower-cased
    };

    struct Reply
    {
        enum Behaviour {
            Answer,         // write `raw` after `delayMs`
            NeverAnswer,    // keep the connection open and say nothing
            Drop,           // write the first `bytes` bytes of `raw`, then close the connection
            Reset,          // write the first `bytes` bytes of `raw`, then reset the connection
            Trickle,        // write the first `bytes` bytes of `raw` (the headers, say) at once,
                            // then the rest one byte every `intervalMs`
            Endless,        // write `raw` (headers), then filler bytes for as long as the client reads
            Stall,          // write the first `bytes` bytes of `raw`, then say nothing more
        };
        QByteArray raw;
        Behaviour behaviour = Answer;
        int delayMs = 0;
        int bytes = 0;
        int intervalMs = 1000;
    };

    using Handler = std::function<Reply(const Request &)>;

    TestServer();
    ~TestServer();

    quint16 port() const;
    QString baseUrl() const;                     // "http://127.0.0.1:PORT"
    QString url(const QString &path) const;      // baseUrl() + path

    // Scripted replies by path (any method), or by method and path. Later calls replace
    // earlier ones. A path without a reply gets a 404.
    void route(const QByteArray &path, const Reply &reply);
    void route(const QByteArray &path, const QByteArray &raw, int delayMs = 0);
    void route(const QByteArray &method, const QByteArray &path, const Reply &reply);
    // Called (on the server's thread) for requests no route matches: for generated sites.
    void setFallback(Handler handler);

    // Statistics. "Pending" counts requests received and not yet answered in full (a request
    // whose connection closes before its answer is written stops being pending then).
    int requestCount() const;
    int peakPending() const;
    int pending() const;
    QList<Request> requests() const;
    void resetStatistics();

    // A complete response with Content-Length; `headers` are extra lines without CRLF.
    static QByteArray response(int status, const QByteArray &contentType, const QByteArray &body,
                               const QList<QByteArray> &headers = {},
                               const QByteArray &reason = "OK");
    // The answer to a HEAD: 200 with `contentType` (left out when empty) and Content-Length: 0.
    static QByteArray headResponse(const QByteArray &contentType);
    static Reply answer(const QByteArray &raw, int delayMs = 0);

    // Used by the server's own thread.
    Reply replyFor(const Request &request);
    void requestReceived(const Request &request);
    void requestDone();

private:
    mutable QMutex mutex;
    QMap<QByteArray, Reply> routes;          // key: "METHOD path" or " path"
    Handler fallback;
    QList<Request> received;
    int pendingCount = 0;
    int peak = 0;

    QThread *thread = nullptr;
    ServerCore *core = nullptr;
    quint16 listeningPort = 0;
};
