/*
 * Plays scripted replies to HTTP and HTTPS requests and records what arrived. The TestServer
 * belongs to the test; a ServerCore moved to a thread of its own cuts requests out of each
 * socket's bytes, reports them to the TestServer, asks it for a Reply and plays that after its
 * delay. Routes, policy and statistics sit in the TestServer behind one mutex, because both
 * threads use them. TLS servers also need certificates, which the openssl command makes once per
 * process, before the server thread starts.
 */
#include "support/testserver.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

// The certificates every TLS server of this process uses, made once by the openssl command
// into a directory that goes away at exit.
struct Certificates
{
    QTemporaryDir dir;
    QString error;                  // empty when everything below was made
    QString caFile;
    QByteArray signedCert;          // for 127.0.0.1 and localhost, signed by the CA
    QByteArray signedKey;
    QByteArray selfCert;            // for 127.0.0.1 and localhost, signed by itself
    QByteArray selfKey;
};

// Our own configuration, so the system's openssl.cnf adds no extensions of its own.
const char kOpensslConfig[] =
    "[req]\n"
    "distinguished_name = name\n"
    "prompt = no\n"
    "[name]\n"
    "CN = 127.0.0.1\n"
    "[ca]\n"
    "basicConstraints = critical, CA:TRUE\n"
    "keyUsage = critical, keyCertSign, cRLSign\n"
    "subjectKeyIdentifier = hash\n"
    "[server]\n"
    "basicConstraints = critical, CA:FALSE\n"
    "keyUsage = critical, digitalSignature, keyEncipherment\n"
    "extendedKeyUsage = serverAuth\n"
    "subjectAltName = IP:127.0.0.1, DNS:localhost\n"
    "subjectKeyIdentifier = hash\n"
    "authorityKeyIdentifier = keyid\n"
    "[selfsigned]\n"
    "basicConstraints = critical, CA:FALSE\n"
    "keyUsage = critical, digitalSignature, keyEncipherment\n"
    "extendedKeyUsage = serverAuth\n"
    "subjectAltName = IP:127.0.0.1, DNS:localhost\n";

// Runs openssl in `directory`; the reason it failed, empty when it did not.
QString runOpenssl(const QString &directory, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    // openssl writes its complaints to stderr; merging the channels puts them into the readAll()
    // that builds the failure text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(10000))
        return QStringLiteral("the openssl command did not start: ") + process.errorString();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return QStringLiteral("openssl %1 did not finish").arg(arguments.value(0));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.value(0), QString::fromLocal8Bit(process.readAll().trimmed()));
    }
    return QString();
}

void makeCertificates(Certificates *made)
{
    if (!QSslSocket::supportsSsl()) {
        made->error = QStringLiteral("Qt has no TLS support here (no usable OpenSSL library)");
        return;
    }
    if (!made->dir.isValid()) {
        made->error = QStringLiteral("no temporary directory: ") + made->dir.errorString();
        return;
    }
    const QString path = made->dir.path();
    QFile config(QDir(path).filePath(QStringLiteral("openssl.cnf")));
    if (!config.open(QIODevice::WriteOnly) || config.write(kOpensslConfig) < 0) {
        made->error = QStringLiteral("cannot write the openssl configuration");
        return;
    }
    config.close();
    // -nodes leaves the key without a passphrase, so QSslKey can load it unattended. The bare name
    // openssl.cnf is found because runOpenssl() works inside the directory.
    const QStringList newKey = {QStringLiteral("-newkey"), QStringLiteral("ec"),
                                QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"),
                                QStringLiteral("-nodes"), QStringLiteral("-config"),
                                QStringLiteral("openssl.cnf")};
    // The order counts: the third step signs server.csr from the second with ca.pem and ca.key
    // from the first. It makes no key, so it goes without newKey and gets its extensions through
    // -extfile.
    const QList<QStringList> steps = {
        QStringList{"req", "-x509", "-days", "30", "-subj", "/CN=Brindlewick test CA",
                    "-extensions", "ca", "-keyout", "ca.key", "-out", "ca.pem"} + newKey,
        QStringList{"req", "-new", "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
                    "-out", "server.csr"} + newKey,
        QStringList{"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-set_serial", "2", "-days", "30", "-extfile", "openssl.cnf",
                    "-extensions", "server", "-out", "server.pem"},
        QStringList{"req", "-x509", "-days", "30", "-subj", "/CN=127.0.0.1",
                    "-extensions", "selfsigned", "-keyout", "self.key", "-out", "self.pem"}
            + newKey,
    };
    for (const QStringList &step : steps) {
        made->error = runOpenssl(path, step);
        if (!made->error.isEmpty())
            return;
    }
    const auto read = [&path](const char *name) {
        QFile file(QDir(path).filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    made->signedCert = read("server.pem");
    made->signedKey = read("server.key");
    made->selfCert = read("self.pem");
    made->selfKey = read("self.key");
    if (made->signedCert.isEmpty() || made->signedKey.isEmpty() || made->selfCert.isEmpty()
        || made->selfKey.isEmpty()) {
        made->error = QStringLiteral("openssl left a certificate or key file empty");
        return;
    }
    made->caFile = QDir(path).filePath(QStringLiteral("ca.pem"));
}

// Makes the certificates on the first call; threads that arrive meanwhile wait for the static
// initialiser to finish. A failure is kept as well: later calls return the same error without
// running openssl again.
const Certificates &certificates()
{
    static Certificates made;
    static const bool done = (makeCertificates(&made), true);
    Q_UNUSED(done);
    return made;
}

// Hands out QSslSocket connections that start their side of the handshake at once; readyRead
// then brings decrypted bytes and write() encrypts, so ServerCore plays replies as over TCP.
class TlsServer : public QTcpServer
{
public:
    TlsServer(const QSslCertificate &certificate, const QSslKey &key, QObject *parent)
        : QTcpServer(parent), certificate(certificate), key(key)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The certificate and key must be in place before startServerEncryption() begins the
        // handshake. VerifyNone means the client is not asked for a certificate.
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        addPendingConnection(socket);
        socket->startServerEncryption();
    }

private:
    QSslCertificate certificate;
    QSslKey key;
};

// The answer with "Connection: close" added after its status line.
QByteArray withConnectionClose(const QByteArray &raw)
{
    // In "HTTP/1.1 200 OK" followed by CRLF, lineEnd is 15 and the new header goes in at 17, where
    // the next line starts. A reply with no CRLF comes back unchanged.
    const int lineEnd = raw.indexOf("\r\n");
    if (lineEnd < 0)
        return raw;
    QByteArray closing = raw;
    closing.insert(lineEnd + 2, "Connection: close\r\n");
    return closing;
}

} // namespace

// Lives on the server thread: accepts connections and plays the scripted replies.
class ServerCore : public QObject
{
public:
    explicit ServerCore(TestServer *owner) : owner(owner) {}

    // Must run on the server thread, since the QTcpServer and its sockets belong to the thread
    // that creates them. Returns the port, or 0 when listening failed.
    quint16 start(TestServer::Transport transport)
    {
        if (transport == TestServer::Transport::Plain) {
            server = new QTcpServer(this);
        } else {
            const Certificates &made = certificates();
            const bool selfSigned = transport == TestServer::Transport::TlsSelfSigned;
            const QSslCertificate certificate(selfSigned ? made.selfCert : made.signedCert);
            const QSslKey key(selfSigned ? made.selfKey : made.signedKey, QSsl::Ec);
            server = new TlsServer(certificate, key, this);
        }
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
        bool closing = false;       // the server closes it: no more requests are read
        int answers = 0;            // Answer replies written on it
        QByteArray host;            // the Host of its pending request, port left out
        bool counted = false;       // counted in its first request's host's connections
    };

    void accept(QTcpSocket *socket)
    {
        owner->connectionAccepted();
        auto *state = new Connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] {
            state->buffer += socket->readAll();
            next(socket, state);
        });
        // Behaviours other than Answer do not call finish(), so their requests stop being pending
        // here. Clearing the flag keeps requestDone() from running twice for one request.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, state] {
            if (state->pending) {
                state->pending = false;
                owner->requestDone(state->host);
            }
            socket->deleteLater();
        });
        // Tied to destroyed and not to disconnected: a delayed play() checks only that the socket
        // still exists before it uses the state.
        connect(socket, &QObject::destroyed, this, [state] { delete state; });
    }

    // Parses one complete request from the buffer, if there is one, and answers it.
    void next(QTcpSocket *socket, Connection *state)
    {
        // While a request is being answered, later ones wait in the buffer until finish() comes
        // back for them, so replies leave in request order. On a closing connection they stay
        // unread.
        if (state->busy || state->closing)
            return;
        // For "GET / HTTP/1.1", CRLF, "Host: a" and the blank line, end is 23 and the request
        // takes 27 bytes, the last 4 being the terminator.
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
        // The body is still on its way. Nothing has been taken from the buffer, so the next
        // readyRead parses the same head again.
        if (state->buffer.size() < end + 4 + bodyLength)
            return;
        state->buffer.remove(0, end + 4 + bodyLength);
        // Needing an earlier answer lets a client that retries on a new connection get through.
        // The request is dropped before requestReceived(), so it never becomes pending.
        if (state->answers > 0 && owner->policy().closeIdle) {
            state->closing = true;
            owner->idleClosed();
            socket->disconnectFromHost();
            return;
        }
        state->busy = true;
        state->pending = true;
        // Kept because requestDone() must later lower the same host's count that requestReceived()
        // raises through hostName().
        state->host = TestServer::hostName(request);
        if (!state->counted) {
            state->counted = true;
            owner->hostConnection(state->host);
        }
        // Recorded before the reply is chosen, so the request is pending through its whole delay
        // and a fallback handler already finds it in requests().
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
            owner->requestDone(state->host);
        }
        // Cleared before next(), which returns at once while busy is set.
        state->busy = false;
        if (close) {
            state->closing = true;
            socket->disconnectFromHost();
        } else
            next(socket, state);
    }

    // Tells whether the client can find the end of this answer without the connection closing. The
    // search stops at the blank line, so body text cannot match, and the leading CRLF ties each
    // name to the start of a line.
    static bool keepsAlive(const QByteArray &raw)
    {
        const int end = raw.indexOf("\r\n\r\n");
        const QByteArray head = (end < 0 ? raw : raw.left(end)).toLower();
        return head.contains("\r\ncontent-length:") && !head.contains("\r\nconnection: close");
    }

    // Only Answer goes on to finish(). The other behaviours leave busy set, so no further request
    // is read from the connection and this one stays pending until the socket disconnects.
    void play(QTcpSocket *socket, Connection *state, const TestServer::Reply &reply)
    {
        switch (reply.behaviour) {
        case TestServer::Reply::Answer: {
            const TestServer::Policy policy = owner->policy();
            ++state->answers;
            // With closeAfter 2 the first answer gives 1 % 2 = 1 and the connection stays open;
            // the second gives 0 and closes it. Testing for > 0 also avoids dividing by 0.
            const bool policyCloses = policy.closeAfter > 0
                                      && state->answers % policy.closeAfter == 0;
            if (policyCloses && policy.closing == TestServer::Closing::Announced)
                socket->write(withConnectionClose(reply.raw));
            else
                socket->write(reply.raw);
            // policyCloses is needed on its own: the header that withConnectionClose() adds is not
            // in reply.raw, where keepsAlive() looks.
            finish(socket, state, policyCloses || !keepsAlive(reply.raw));
            break;
        }
        case TestServer::Reply::NeverAnswer:
            break;
        case TestServer::Reply::Drop:
        case TestServer::Reply::Reset:
            // left() sends nothing for 0 and all of raw for a count past its end. flush() has to
            // come first, because abort() throws away what Qt still holds.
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
            // Whenever bytes leave, another 64 KiB is queued, but only while less than 256 KiB
            // waits, so a refill leaves under 320 KiB in the queue. The socket is the context, so
            // the refilling ends with it.
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                if (socket->bytesToWrite() < 256 * 1024)
                    socket->write(QByteArray(64 * 1024, 'x'));
            });
            socket->write(QByteArray(64 * 1024, 'x'));
            break;
        }
    }

    // Writes one byte and books the next. With 12 bytes and `at` 10, byte 10 goes out at once,
    // byte 11 one interval later, and the call with 12 ends the chain without closing the
    // connection.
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

TestServer::TestServer(Transport transport)
    : transport(transport)
{
    clock.start();
    if (transport != Transport::Plain)
        certificates();             // made here, not on the server's thread
    thread = new QThread;
    thread->setObjectName(QStringLiteral("TestServer"));
    core = new ServerCore(this);
    core->moveToThread(thread);
    thread->start();
    // The core lives on another thread, so the call is queued there. acquire() waits for it, which
    // keeps the reference to `ready` valid and the port written before it is read.
    QSemaphore ready;
    QMetaObject::invokeMethod(core, [this, &ready] {
        listeningPort = core->start(this->transport);
        ready.release();
    });
    ready.acquire();
    Q_ASSERT(listeningPort != 0);
}

TestServer::~TestServer()
{
    // The sockets have to be destroyed on the thread they live in, while its event loop still
    // runs. The blocking call would wait for itself if a fallback handler, which runs on that
    // thread, destroyed the server.
    QMetaObject::invokeMethod(core, [this] { delete core; }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
}

quint16 TestServer::port() const
{
    return listeningPort;
}

QString TestServer::tlsUnavailable()
{
    return certificates().error;
}

QString TestServer::caFile()
{
    return certificates().caFile;
}

QString TestServer::baseUrl() const
{
    const QString scheme = transport == Transport::Plain ? QStringLiteral("http")
                                                         : QStringLiteral("https");
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(listeningPort);
}

QString TestServer::url(const QString &path) const
{
    return baseUrl() + path;
}

// The leading space stands for any method: "/a" is stored under " /a", while the overload with a
// method stores "HEAD /a". Both can exist side by side, and replyFor() prefers the one with the
// method.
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

// A negative count becomes 0, which turns the rule off. Open connections follow a change too: one
// that has given 3 answers closes after its fourth when `answers` is 2.
void TestServer::setCloseAfter(int answers, Closing closing)
{
    QMutexLocker locker(&mutex);
    keepAlive.closeAfter = qMax(0, answers);
    keepAlive.closing = closing;
}

void TestServer::setCloseIdleOnNextRequest(bool on)
{
    QMutexLocker locker(&mutex);
    keepAlive.closeIdle = on;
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

// Works on a copy, so the lock is not held during the search. "LOCALHOST:8080" matches
// "localhost", as both sides are lower-cased.
QList<TestServer::Request> TestServer::requestsTo(const QByteArray &hostName) const
{
    QList<Request> sent;
    const QList<Request> all = requests();
    for (const Request &request : all) {
        const QByteArray host = request.headers.value("host");
        const int colon = host.lastIndexOf(':');
        if ((colon < 0 ? host : host.left(colon)).toLower() == hostName.toLower())
            sent << request;
    }
    return sent;
}

int TestServer::connectionCount() const
{
    QMutexLocker locker(&mutex);
    return connections;
}

int TestServer::idleCloseCount() const
{
    QMutexLocker locker(&mutex);
    return idleCloses;
}

// Requests still being answered stay counted, since requestDone() will count them down later and
// would take a zeroed count below 0. With 2 pending, the peak restarts at 2 and the next arrival
// makes it 3.
void TestServer::resetStatistics()
{
    QMutexLocker locker(&mutex);
    received.clear();
    peak = pendingCount;
    connections = 0;
    idleCloses = 0;
    hostPeak = hostPending;
    hostConnections.clear();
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

// Looks for a route with the method, then one for any method, then the fallback, and ends with a
// 404. The path must match exactly, so "/a?x=1" misses a route for "/a".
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
    // Called on a copy and without the lock, because a handler may call back into this object, and
    // route() or requestCount() would then deadlock.
    if (handler)
        return handler(request);
    return answer(response(404, "text/plain", "not found", {}, "Not Found"));
}

TestServer::Policy TestServer::policy() const
{
    QMutexLocker locker(&mutex);
    return keepAlive;
}

void TestServer::requestReceived(const Request &request)
{
    QMutexLocker locker(&mutex);
    received << request;
    received.last().receivedMs = clock.elapsed();
    peak = qMax(peak, ++pendingCount);
    const QByteArray host = hostName(request);
    hostPeak[host] = qMax(hostPeak.value(host), ++hostPending[host]);
}

// Callers clear Connection::pending when they call this, so a request is counted down once. `host`
// must be the name that requestReceived() counted.
void TestServer::requestDone(const QByteArray &host)
{
    QMutexLocker locker(&mutex);
    --pendingCount;
    --hostPending[host];
}

void TestServer::hostConnection(const QByteArray &host)
{
    QMutexLocker locker(&mutex);
    ++hostConnections[host];
}

int TestServer::peakPending(const QByteArray &host) const
{
    QMutexLocker locker(&mutex);
    return hostPeak.value(host);
}

int TestServer::connectionCount(const QByteArray &host) const
{
    QMutexLocker locker(&mutex);
    return hostConnections.value(host);
}

// "localhost:8080" gives "localhost". A bracketed IPv6 address such as "[::1]" is returned whole,
// since its last colon may belong to the address. Upper and lower case are kept, so "LOCALHOST" is
// counted apart.
QByteArray TestServer::hostName(const Request &request)
{
    const QByteArray host = request.headers.value("host");
    const int colon = host.lastIndexOf(':');
    return colon > 0 && !host.contains(']') ? host.left(colon) : host;
}

void TestServer::connectionAccepted()
{
    QMutexLocker locker(&mutex);
    ++connections;
}

void TestServer::idleClosed()
{
    QMutexLocker locker(&mutex);
    ++idleCloses;
}
