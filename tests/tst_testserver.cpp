#include "support/testserver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

// The loopback server the network tests rely on: exact bytes, keep-alive, the hostile modes
// and the pending-request count.
class tst_TestServer : public QObject
{
    Q_OBJECT

private slots:
    void rawBytesAsGiven();
    void keepAliveAndMethods();
    void pendingCountsUnanswered();
    void dropAndNeverAnswer();
};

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
    while (clock.elapsed() < waitMs && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(100))
            answer += socket.readAll();
    }
    return answer + socket.readAll();
}

void tst_TestServer::rawBytesAsGiven()
{
    TestServer server;
    const QByteArray raw = "HTTP/1.1 301 Moved\r\nContent-Type: TEXT/HTML\r\n\r\n";
    server.route("/moved", raw);
    QCOMPARE(exchange(server.port(), "GET /moved HTTP/1.1\r\nHost: x\r\n\r\n"), raw);
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.requests().first().method, QByteArray("GET"));
    QCOMPARE(server.requests().first().headers.value("host"), QByteArray("x"));
    QVERIFY(exchange(server.port(), "GET /none HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404"));
}

void tst_TestServer::keepAliveAndMethods()
{
    TestServer server;
    server.route("HEAD", "/page", TestServer::answer(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n"));
    server.route("/page", TestServer::response(200, "text/html", "<title>t</title>"));
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server.url("/page")));
    QNetworkReply *head = manager.head(request);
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
    for (int i = 0; i < 4; ++i)
        replies << manager.get(QNetworkRequest(QUrl(server.url("/slow"))));
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 4, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 5000);
    QCOMPARE(server.peakPending(), 4);
    qDeleteAll(replies);
}

void tst_TestServer::dropAndNeverAnswer()
{
    TestServer server;
    TestServer::Reply drop;
    drop.behaviour = TestServer::Reply::Drop;
    drop.raw = TestServer::response(200, "text/html", QByteArray(1000, 'a'));
    drop.bytes = 200;
    server.route("/drop", drop);
    const QByteArray got = exchange(server.port(), "GET /drop HTTP/1.1\r\n\r\n");
    QCOMPARE(got, drop.raw.left(200));

    TestServer::Reply silent;
    silent.behaviour = TestServer::Reply::NeverAnswer;
    server.route("/silent", silent);
    QCOMPARE(exchange(server.port(), "GET /silent HTTP/1.1\r\n\r\n", 500), QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 3000);   // the client went away
}

QTEST_GUILESS_MAIN(tst_TestServer)
#include "tst_testserver.moc"
