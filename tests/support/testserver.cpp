#include "support/testserver.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

// Lives on the server thread: accepts connections and plays the scripted replies.
class ServerCore : public QObject
{
public:
    explicit ServerCore(TestServer *owner) : owner(owner) {}

    quint16 start()
    {
        server = new QTcpServer(this);
        server->setMaxPendingConnections(1000);
        if (!server->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server->nextPendingConnection())
                accept(socket);
        });
        return server->serverPort();
    }

private:
    struct Connection
    {
        QByteArray buffer;
        bool busy = false;          // a request is being answered
        bool pending = false;       // counted in the owner's pending requests
    };

    void accept(QTcpSocket *socket)
    {
        auto *state = new Connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] {
            state->buffer += socket->readAll();
            next(socket, state);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, state] {
            if (state->pending) {
                state->pending = false;
                owner->requestDone();
            }
            socket->deleteLater();
        });
        connect(socket, &QObject::destroyed, this, [state] { delete state; });
    }

    // Parses one complete request from the buffer, if there is one, and answers it.
    void next(QTcpSocket *socket, Connection *state)
    {
        if (state->busy)
            return;
        const int end = state->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = state->buffer.left(end);
        TestServer::Request request;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        int bodyLength = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            request.headers.insert(name, lines[i].mid(colon + 1).trimmed());
            if (name == "content-length")
                bodyLength = lines[i].mid(colon + 1).trimmed().toInt();
        }
        if (state->buffer.size() < end + 4 + bodyLength)
            return;
        state->buffer.remove(0, end + 4 + bodyLength);
        state->busy = true;
        state->pending = true;
        owner->requestReceived(request);
        const TestServer::Reply reply = owner->replyFor(request);
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delayMs, this, [this, guard, state, reply] {
            if (guard)
                play(guard, state, reply);
        });
    }

    void finish(QTcpSocket *socket, Connection *state, bool close)
    {
        if (state->pending) {
            state->pending = false;
            owner->requestDone();
        }
        state->busy = false;
        if (close)
            socket->disconnectFromHost();
        else
            next(socket, state);
    }

    static bool keepsAlive(const QByteArray &raw)
    {
        const int end = raw.indexOf("\r\n\r\n");
        const QByteArray head = (end < 0 ? raw : raw.left(end)).toLower();
        return head.contains("\r\ncontent-length:") && !head.contains("\r\nconnection: close");
    }

    void play(QTcpSocket *socket, Connection *state, const TestServer::Reply &reply)
    {
        switch (reply.behaviour) {
        case TestServer::Reply::Answer:
            socket->write(reply.raw);
            finish(socket, state, !keepsAlive(reply.raw));
            break;
        case TestServer::Reply::NeverAnswer:
            break;
        case TestServer::Reply::Drop:
        case TestServer::Reply::Reset:
            socket->write(reply.raw.left(reply.bytes));
            socket->flush();
            if (reply.behaviour == TestServer::Reply::Reset) {
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                socket->abort();
            } else {
                socket->disconnectFromHost();
            }
            break;
        case TestServer::Reply::Stall:
            socket->write(reply.raw.left(reply.bytes));
            break;
        case TestServer::Reply::Trickle:
            socket->write(reply.raw.left(reply.bytes));
            trickle(socket, reply.raw, reply.bytes, reply.intervalMs);
            break;
        case TestServer::Reply::Endless:
            socket->write(reply.raw);
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                if (socket->bytesToWrite() < 256 * 1024)
                    socket->write(QByteArray(64 * 1024, 'x'));
            });
            socket->write(QByteArray(64 * 1024, 'x'));
            break;
        }
    }

    void trickle(QTcpSocket *socket, const QByteArray &raw, int at, int intervalMs)
    {
        if (at >= raw.size())
            return;
        socket->write(raw.mid(at, 1));
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(intervalMs, this, [this, guard, raw, at, intervalMs] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                trickle(guard, raw, at + 1, intervalMs);
        });
    }

    TestServer *owner;
    QTcpServer *server = nullptr;
};

TestServer::TestServer()
{
    thread = new QThread;
    thread->setObjectName(QStringLiteral("TestServer"));
    core = new ServerCore(this);
    core->moveToThread(thread);
    thread->start();
    QSemaphore ready;
    QMetaObject::invokeMethod(core, [this, &ready] {
        listeningPort = core->start();
        ready.release();
    });
    ready.acquire();
    Q_ASSERT(listeningPort != 0);
}

TestServer::~TestServer()
{
    QMetaObject::invokeMethod(core, [this] { delete core; }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
}

quint16 TestServer::port() const
{
    return listeningPort;
}

QString TestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(listeningPort);
}

QString TestServer::url(const QString &path) const
{
    return baseUrl() + path;
}

void TestServer::route(const QByteArray &path, const Reply &reply)
{
    QMutexLocker locker(&mutex);
    routes.insert(" " + path, reply);
}

void TestServer::route(const QByteArray &path, const QByteArray &raw, int delayMs)
{
    route(path, answer(raw, delayMs));
}

void TestServer::route(const QByteArray &method, const QByteArray &path, const Reply &reply)
{
    QMutexLocker locker(&mutex);
    routes.insert(method + " " + path, reply);
}

void TestServer::setFallback(Handler handler)
{
    QMutexLocker locker(&mutex);
    fallback = std::move(handler);
}

int TestServer::requestCount() const
{
    QMutexLocker locker(&mutex);
    return received.size();
}

int TestServer::peakPending() const
{
    QMutexLocker locker(&mutex);
    return peak;
}

int TestServer::pending() const
{
    QMutexLocker locker(&mutex);
    return pendingCount;
}

QList<TestServer::Request> TestServer::requests() const
{
    QMutexLocker locker(&mutex);
    return received;
}

void TestServer::resetStatistics()
{
    QMutexLocker locker(&mutex);
    received.clear();
    peak = pendingCount;
}

QByteArray TestServer::response(int status, const QByteArray &contentType, const QByteArray &body,
                                const QList<QByteArray> &headers, const QByteArray &reason)
{
    QByteArray raw = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!contentType.isEmpty())
        raw += "Content-Type: " + contentType + "\r\n";
    for (const QByteArray &header : headers)
        raw += header + "\r\n";
    raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return raw;
}

QByteArray TestServer::headResponse(const QByteArray &contentType)
{
    return response(200, contentType, QByteArray());
}

TestServer::Reply TestServer::answer(const QByteArray &raw, int delayMs)
{
    Reply reply;
    reply.raw = raw;
    reply.delayMs = delayMs;
    return reply;
}

TestServer::Reply TestServer::replyFor(const Request &request)
{
    Handler handler;
    {
        QMutexLocker locker(&mutex);
        auto it = routes.constFind(request.method + " " + request.path);
        if (it == routes.constEnd())
            it = routes.constFind(" " + request.path);
        if (it != routes.constEnd())
            return *it;
        handler = fallback;
    }
    if (handler)
        return handler(request);
    return answer(response(404, "text/plain", "not found", {}, "Not Found"));
}

void TestServer::requestReceived(const Request &request)
{
    QMutexLocker locker(&mutex);
    received << request;
    peak = qMax(peak, ++pendingCount);
}

void TestServer::requestDone()
{
    QMutexLocker locker(&mutex);
    --pendingCount;
}
