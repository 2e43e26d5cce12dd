/*
 * Runs a TestServer in each test, gives it routes, talks to it over the loopback address and
 * compares what the client received with what the server counted. Where exact bytes or the life of
 * a connection matter, the client is a bare QTcpSocket driven by exchange() or readAnswer();
 * elsewhere it is QNetworkAccessManager, which needs the event loop that QSignalSpy::wait() and
 * the QTRY macros run. The blocking socket calls do not run that loop, so the server has to make
 * progress without it. closeAfter() and tls() run once per row of their _data() functions.
 */
#include "support/testserver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTest>

// The loopback server the network tests rely on: exact bytes, keep-alive, the hostile modes,
// the pending-request and connection counts, the closing policies and TLS.
class tst_TestServer : public QObject
{
    Q_OBJECT

private slots:
    void rawBytesAsGiven();
    void keepAliveAndMethods();
    void pendingCountsUnanswered();
    void dropAndNeverAnswer();
    void countsConnections();
    void closeAfter_data();
    void closeAfter();
    void closeIdleOnNextRequest();
    void tls_data();
    void tls();
};

// Sends one request on a new connection and collects bytes until the peer closes or `waitMs` is
// over. The answer is not parsed, so on a connection kept open the call lasts the whole `waitMs`,
// which is why some callers pass a smaller value. A failed connect gives a text instead of an
// empty array, so a test expecting silence cannot pass by mistake.
static QByteArray exchange(quint16 port, const QByteArray &request, int waitMs = 3000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return "no connection";
    socket.write(request);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    // Short waits let the loop notice a close or the time limit; it can overrun `waitMs` by about
    // 100 ms.
    while (clock.elapsed() < waitMs && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(100))
            answer += socket.readAll();
    }
    // Bytes may still be buffered when the state leaves ConnectedState, so read once more.
    return answer + socket.readAll();
}

void tst_TestServer::rawBytesAsGiven()
{
    TestServer server;
    const QByteArray raw = "HTTP/1.1 301 Moved\r\nContent-Type: TEXT/HTML\r\n\r\n";
    server.route("/moved", raw);
    // The raw answer has no Content-Length, so equality also shows that the server adds no header
    // of its own.
    QCOMPARE(exchange(server.port(), "GET /moved HTTP/1.1\r\nHost: x\r\n\r\n"), raw);
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.requests().first().method, QByteArray("GET"));
    // Sent as "Host" but looked up in lower case.
    QCOMPARE(server.requests().first().headers.value("host"), QByteArray("x"));
    QVERIFY(exchange(server.port(), "GET /none HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404"));
}

void tst_TestServer::keepAliveAndMethods()
{
    TestServer server;
    // The same path has an entry for HEAD and one without a method; the GET below must still
    // receive the title body.
    server.route("HEAD", "/page", TestServer::answer(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n"));
    server.route("/page", TestServer::response(200, "text/html", "<title>t</title>"));
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server.url("/page")));
    QNetworkReply *head = manager.head(request);
    // Attaching the spy after the request is early enough, because finished() arrives through the
    // event loop, which first runs in wait().
    QSignalSpy headDone(head, &QNetworkReply::finished);
    QVERIFY(headDone.wait(5000));
    QCOMPARE(head->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("text/html"));
    QNetworkReply *get = manager.get(request);
    QSignalSpy getDone(get, &QNetworkReply::finished);
    QVERIFY(getDone.wait(5000));
    QCOMPARE(get->readAll(), QByteArray("<title>t</title>"));
    QCOMPARE(server.requestCount(), 2);
    QCOMPARE(server.requests().at(0).method, QByteArray("HEAD"));
    QCOMPARE(server.requests().at(1).method, QByteArray("GET"));
}

void tst_TestServer::pendingCountsUnanswered()
{
    TestServer server;
    server.route("/slow", TestServer::response(200, "text/plain", "x"), 300);
    QNetworkAccessManager manager;
    QList<QNetworkReply *> replies;
    // Four stays below the six parallel connections QNetworkAccessManager opens per host, so all
    // the requests can be outstanding together.
    for (int i = 0; i < 4; ++i)
        replies << manager.get(QNetworkRequest(QUrl(server.url("/slow"))));
    // Wait for the arrivals first: pending() is also 0 before any request has come in, so the next
    // check alone could pass too early.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 4, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 5000);
    // Read after pending() fell back to 0, so this has to be a remembered maximum.
    QCOMPARE(server.peakPending(), 4);
    qDeleteAll(replies);
}

void tst_TestServer::dropAndNeverAnswer()
{
    TestServer server;
    TestServer::Reply drop;
    drop.behaviour = TestServer::Reply::Drop;
    drop.raw = TestServer::response(200, "text/html", QByteArray(1000, 'a'));
    // The body alone is 1000 bytes, so 200 cuts the answer short.
    drop.bytes = 200;
    server.route("/drop", drop);
    const QByteArray got = exchange(server.port(), "GET /drop HTTP/1.1\r\n\r\n");
    QCOMPARE(got, drop.raw.left(200));

    TestServer::Reply silent;
    silent.behaviour = TestServer::Reply::NeverAnswer;
    server.route("/silent", silent);
    // Nothing ends this exchange early, so 500 ms bounds the wait.
    QCOMPARE(exchange(server.port(), "GET /silent HTTP/1.1\r\n\r\n", 500), QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 3000);   // the client went away
}

// Reads one answer from `socket`: its headers and Content-Length body bytes, or whatever came
// before the connection closed. Empty when nothing came within `waitMs`.
static QByteArray readAnswer(QTcpSocket *socket, int waitMs = 3000)
{
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs) {
        answer += socket->readAll();
        const int end = answer.indexOf("\r\n\r\n");
        if (end >= 0) {
            // Only this copy is lowered for the header search; the caller gets the bytes with
            // their case intact.
            const QByteArray head = answer.left(end).toLower();
            const int at = head.indexOf("content-length:");
            if (at >= 0) {
                // 15 is the length of "content-length:". From "content-length: 4\r\n" this takes "
                // 4", trims it and yields 4.
                const int length = head.mid(at + 15).split('\r').value(0).trimmed().toInt();
                // The 4 skips the blank line: with `end` at 60 and a length of 4, the answer is
                // complete at 68 bytes.
                if (answer.size() >= end + 4 + length)
                    break;
            }
        }
        // Tested after reading and parsing, so bytes that came just before a close are kept.
        // Without a Content-Length, this or the time limit ends the loop.
        if (socket->state() != QAbstractSocket::ConnectedState)
            break;
        socket->waitForReadyRead(100);
    }
    return answer + socket->readAll();
}

void tst_TestServer::countsConnections()
{
    TestServer server;
    server.route("/page", TestServer::response(200, "text/plain", "kept"));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(3000));
    for (int i = 0; i < 3; ++i) {
        socket.write("GET /page HTTP/1.1\r\n\r\n");
        // readAnswer() returns once the body is complete and leaves the socket open, so the next
        // round can reuse it.
        QVERIFY(readAnswer(&socket).endsWith("kept"));
    }
    QCOMPARE(server.requestCount(), 3);
    QCOMPARE(server.connectionCount(), 1);              // keep-alive: one connection for three
    QVERIFY(exchange(server.port(), "GET /page HTTP/1.1\r\n\r\n", 300).endsWith("kept"));
    QCOMPARE(server.connectionCount(), 2);
    server.resetStatistics();
    QCOMPARE(server.connectionCount(), 0);
}

void tst_TestServer::closeAfter_data()
{
    QTest::addColumn<int>("closeAfter");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<int>("answered");                  // of four requests on one connection
    // 0 turns closing off, so all four requests are answered; the other limits are below four and
    // so equal `answered`.
    QTest::newRow("never")              << 0 << false << 4;
    QTest::newRow("after every answer") << 1 << false << 1;
    QTest::newRow("after three")        << 3 << false << 3;
    QTest::newRow("announced, after two") << 2 << true << 2;
}

void tst_TestServer::closeAfter()
{
    QFETCH(int, closeAfter);
    QFETCH(bool, announced);
    QFETCH(int, answered);
    TestServer server;
    const QByteArray raw = TestServer::response(200, "text/plain", "body");
    server.route("/page", raw);
    server.setCloseAfter(closeAfter, announced ? TestServer::Closing::Announced
                                               : TestServer::Closing::Silent);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(3000));
    QList<QByteArray> answers;
    for (int i = 0; i < 4 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.write("GET /page HTTP/1.1\r\n\r\n");
        const QByteArray answer = readAnswer(&socket);
        // A close may go unnoticed until after the next write; the empty answer then ends the loop
        // in place of the state check.
        if (answer.isEmpty())
            break;
        answers << answer;
    }
    QCOMPARE(answers.size(), answered);
    for (int i = 0; i < answers.size(); ++i) {
        // With a limit of 2 and `announced`, answers[0] must equal `raw` and answers[1] must carry
        // the header; after a silent close even the last one equals `raw`.
        const bool last = closeAfter > 0 && i == answers.size() - 1;
        if (last && announced)
            QVERIFY(answers[i].contains("\r\nConnection: close\r\n"));
        else
            QCOMPARE(answers[i], raw);                  // the bytes unchanged
    }
    if (closeAfter > 0) {
        // waitForDisconnected() returns false on a socket that is already unconnected, so the
        // state is tested first.
        QVERIFY(socket.state() == QAbstractSocket::UnconnectedState
                || socket.waitForDisconnected(3000));
    }
    QCOMPARE(server.connectionCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 3000);
}

void tst_TestServer::closeIdleOnNextRequest()
{
    TestServer server;
    server.route("/page", TestServer::response(200, "text/plain", "body"));
    server.setCloseIdleOnNextRequest(true);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(3000));
    socket.write("GET /page HTTP/1.1\r\n\r\n");
    QVERIFY(readAnswer(&socket).endsWith("body"));      // a fresh connection answers
    socket.write("GET /page HTTP/1.1\r\n\r\n");
    QCOMPARE(readAnswer(&socket), QByteArray());        // the next request: closed, no answer
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState
            || socket.waitForDisconnected(3000));
    QCOMPARE(server.idleCloseCount(), 1);
    // The request met by the close is not counted.
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.pending(), 0);
    // The option is still on, yet a new connection gets its first answer.
    QVERIFY(exchange(server.port(), "GET /page HTTP/1.1\r\n\r\n", 300).endsWith("body"));
    server.resetStatistics();
    QCOMPARE(server.idleCloseCount(), 0);
}

void tst_TestServer::tls_data()
{
    QTest::addColumn<TestServer::Transport>("transport");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("signed by the test CA") << TestServer::Transport::Tls << true;
    QTest::newRow("self-signed")           << TestServer::Transport::TlsSelfSigned << false;
}

void tst_TestServer::tls()
{
    QFETCH(TestServer::Transport, transport);
    QFETCH(bool, trusted);
    // An empty string means TLS can be used; otherwise it holds the reason shown for the skip.
    const QString unavailable = TestServer::tlsUnavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no HTTPS test server: ") + unavailable));
    TestServer server(transport);
    QVERIFY(server.baseUrl().startsWith(QLatin1String("https://127.0.0.1:")));
    server.route("/page", TestServer::response(200, "text/plain", "secret"));
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server.url("/page")));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(TestServer::caFile()));
    // fromPath() gives an empty list when it finds no certificate; failing here keeps that apart
    // from a handshake error.
    QCOMPARE(tls.caCertificates().size(), 1);
    request.setSslConfiguration(tls);
    // Two rounds tell reuse from reconnecting: an accepted certificate gives two requests on one
    // connection, a refused one gives two connections and no request.
    for (int i = 0; i < 2; ++i) {
        QNetworkReply *reply = manager.get(request);
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        if (trusted) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll(), QByteArray("secret"));
        } else {
            QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        }
        delete reply;
    }
    QCOMPARE(server.requestCount(), trusted ? 2 : 0);
    QCOMPARE(server.connectionCount(), trusted ? 1 : 2);    // kept alive across TLS too
}

// Creates a QCoreApplication, enough for the event loop without a display. The moc file is
// included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_TestServer)
#include "tst_testserver.moc"
