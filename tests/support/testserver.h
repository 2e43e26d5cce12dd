#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMetaType>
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
//
// It speaks plain HTTP, or HTTPS with a certificate for 127.0.0.1 and localhost made at run time
// by the openssl command: one signed by the test CA in caFile(), or a self-signed one that no CA
// file vouches for.
class TestServer
{
public:
    enum class Transport {
        Plain,
        Tls,                // certificate signed by the CA in caFile()
        TlsSelfSigned,      // certificate signed by itself, so never trusted
    };

    // How a connection closed by setCloseAfter() ends its last answer.
    enum class Closing {
        Silent,             // the answer's bytes unchanged, then the connection closes
        Announced,          // "Connection: close" added to the answer's headers first
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;                    // as in the request line, query included
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        qint64 receivedMs = 0;              // when it arrived, on the server's own clock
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

    explicit TestServer(Transport transport = Transport::Plain);
    ~TestServer();

    // Why a server with TLS cannot run here ("openssl failed: ...", "Qt has no TLS support");
    // empty when it can. Makes the certificates on the first call.
    static QString tlsUnavailable();
    // The CA that signed the Tls transport's certificate, in PEM; empty when tlsUnavailable().
    static QString caFile();

    quint16 port() const;
    QString baseUrl() const;                     // "http://127.0.0.1:PORT", https with TLS
    QString url(const QString &path) const;      // baseUrl() + path

    // Scripted replies by path (any method), or by method and path. Later calls replace
    // earlier ones. A path without a reply gets a 404.
    void route(const QByteArray &path, const Reply &reply);
    void route(const QByteArray &path, const QByteArray &raw, int delayMs = 0);
    void route(const QByteArray &method, const QByteArray &path, const Reply &reply);
    // Called (on the server's thread) for requests no route matches: for generated sites.
    void setFallback(Handler handler);

    // Keep-alive: close a connection once it has given `answers` Answer replies (0, the
    // default: only when an answer itself says so). Models servers that close kept-alive
    // connections without warning (Silent) or that say so in the last answer (Announced).
    void setCloseAfter(int answers, Closing closing = Closing::Silent);
    // On a connection that has given an answer already, meet the next request by closing the
    // connection without any answer, as a server does whose idle timer fires just as the
    // request goes out. Such requests are counted in idleCloseCount(), not in requests().
    void setCloseIdleOnNextRequest(bool on);

    // Statistics. "Pending" counts requests received and not yet answered in full (a request
    // whose connection closes before its answer is written stops being pending then).
    int requestCount() const;
    int peakPending() const;
    int pending() const;
    QList<Request> requests() const;
    // The requests whose Host header names `hostName` ("127.0.0.1", "localhost"; the port
    // left aside), in arrival order. Both names reach this server, which listens on 127.0.0.1
    // only; the Host header tells which one a request was sent to.
    QList<Request> requestsTo(const QByteArray &hostName) const;
    int connectionCount() const;                 // TCP connections accepted
    int idleCloseCount() const;                  // requests met by setCloseIdleOnNextRequest()
    void resetStatistics();
    // By the host name a request names (its Host header without the port): the most requests
    // pending at once, and the connections whose first request named it.
    int peakPending(const QByteArray &host) const;
    int connectionCount(const QByteArray &host) const;
    static QByteArray hostName(const Request &request);

    // A complete response with Content-Length; `headers` are extra lines without CRLF.
    static QByteArray response(int status, const QByteArray &contentType, const QByteArray &body,
                               const QList<QByteArray> &headers = {},
                               const QByteArray &reason = "OK");
    // The answer to a HEAD: 200 with `contentType` (left out when empty) and Content-Length: 0.
    static QByteArray headResponse(const QByteArray &contentType);
    static Reply answer(const QByteArray &raw, int delayMs = 0);

    // Used by the server's own thread.
    struct Policy
    {
        int closeAfter = 0;
        Closing closing = Closing::Silent;
        bool closeIdle = false;
    };
    Reply replyFor(const Request &request);
    Policy policy() const;
    void requestReceived(const Request &request);
    void requestDone(const QByteArray &host);
    void hostConnection(const QByteArray &host);
    void connectionAccepted();
    void idleClosed();

private:
    mutable QMutex mutex;
    QMap<QByteArray, Reply> routes;          // key: "METHOD path" or " path"
    Handler fallback;
    QList<Request> received;
    int pendingCount = 0;
    int peak = 0;
    int connections = 0;
    int idleCloses = 0;
    Policy keepAlive;
    QElapsedTimer clock;
    QMap<QByteArray, int> hostPending;
    QMap<QByteArray, int> hostPeak;
    QMap<QByteArray, int> hostConnections;

    QThread *thread = nullptr;
    ServerCore *core = nullptr;
    quint16 listeningPort = 0;
    Transport transport = Transport::Plain;
};

Q_DECLARE_METATYPE(TestServer::Transport)
