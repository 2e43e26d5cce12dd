#include "net/httpengine.h"

#include "net/retrypolicy.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QObject>
#include <QTest>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <memory>

using Net::HttpEngine;
using Net::Response;

Q_DECLARE_METATYPE(TestServer::Reply)

// How gently the engine treats one host, against the loopback server: at most so many
// requests at once to one host and a gap between two, a busy answer (429, 503) tried again
// after its Retry-After or a backoff, failures worth another try, and the waits ended by
// cancel, cancelAll and the engine going. The retry rule's own values (Retry-After, the
// backoff) in tables.
class tst_Politeness : public QObject
{
    Q_OBJECT

private slots:
    void retryAfterSeconds_data();
    void retryAfterSeconds();
    void backoff_data();
    void backoff();
    void busyThenAnswer_data();
    void busyThenAnswer();
    void busyAnswerStands_data();
    void busyAnswerStands();
    void failureRetried_data();
    void failureRetried();
    void perHostLimit_data();
    void perHostLimit();
    void backingOffHostHoldsNoOther();
    void hostGap_data();
    void hostGap();
    void crawlDelayForOneHost();
    void waitEndedKeepsLastAnswer_data();
    void waitEndedKeepsLastAnswer();
    void waitForHostCancelled();
    void engineGoesDuringWait();
    void defaultsSendEachRequestOnce();
};

namespace {

// The backoff's base in these tests: short, so that no test waits seconds for a backoff.
const int kTestBaseMs = 40;

struct Outcome
{
    int calls = 0;
    Response response;
    QVector<bool> waits;            // what the wait handler was told, in order
};

// Sends one request and waits until its handler has run (at most `timeoutMs`).
std::shared_ptr<Outcome> send(HttpEngine *engine, QObject *context, const QString &address,
                              Net::RequestId *id = nullptr)
{
    auto outcome = std::make_shared<Outcome>();
    const Net::RequestId sent = engine->send(
        {address}, context,
        [outcome](const Response &response) {
            ++outcome->calls;
            outcome->response = response;
        },
        [outcome](bool waiting) { outcome->waits << waiting; });
    if (id)
        *id = sent;
    return outcome;
}

Outcome fetch(HttpEngine *engine, const QString &address, int timeoutMs = 20000)
{
    QObject context;
    const auto outcome = send(engine, &context, address);
    if (!QTest::qWaitFor([&outcome] { return outcome->calls > 0; }, timeoutMs))
        qWarning("no answer within %d ms", timeoutMs);
    return *outcome;
}

Net::Politeness politeness(int perHost, int hostDelayMs, int retries)
{
    Net::Politeness value;
    value.perHost = perHost;
    value.hostDelayMs = hostDelayMs;
    value.retries = retries;
    value.retryBaseMs = kTestBaseMs;
    return value;
}

// An HTTP date `seconds` from now, as a server writes it.
QByteArray httpDate(qint64 seconds)
{
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc().addSecs(seconds),
                  QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

// Answers `path` with the replies in turn; the last one again once they run out.
void script(TestServer *server, const QList<TestServer::Reply> &replies)
{
    auto next = std::make_shared<std::atomic<int>>(0);
    server->setFallback([replies, next](const TestServer::Request &) {
        const int index = std::min(int((*next)++), int(replies.size()) - 1);
        return replies.at(index);
    });
}

TestServer::Reply reply(int status, const QList<QByteArray> &headers = {}, int delayMs = 0)
{
    return TestServer::answer(
        TestServer::response(status, "text/plain", "body " + QByteArray::number(status), headers),
        delayMs);
}

// The gaps between the requests the server received, in ms.
QList<qint64> gaps(const QList<TestServer::Request> &requests)
{
    QList<qint64> between;
    for (int i = 1; i < requests.size(); ++i)
        between << requests.at(i).receivedMs - requests.at(i - 1).receivedMs;
    return between;
}

} // namespace

void tst_Politeness::retryAfterSeconds_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("expected");       // -1: says neither
    // From Thu, 01 Jan 2026 00:00:00 GMT.
    QTest::newRow("seconds") << QByteArray("5") << qint64(5);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("spaces around") << QByteArray(" 12 ") << qint64(12);
    QTest::newRow("over the bound") << QByteArray("3600") << qint64(3600);
    QTest::newRow("negative") << QByteArray("-3") << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    QTest::newRow("words") << QByteArray("soon") << qint64(-1);
    QTest::newRow("RFC 1123 date") << QByteArray("Thu, 01 Jan 2026 00:00:30 GMT") << qint64(30);
    QTest::newRow("RFC 850 date") << QByteArray("Thursday, 01-Jan-26 00:01:00 GMT") << qint64(60);
    QTest::newRow("asctime date") << QByteArray("Thu Jan  1 00:00:07 2026") << qint64(7);
    QTest::newRow("date past") << QByteArray("Wed, 31 Dec 2025 23:00:00 GMT") << qint64(0);
}

void tst_Politeness::retryAfterSeconds()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, expected);
    QCOMPARE(Net::retryAfterSeconds(value, 1767225600), expected);
}

void tst_Politeness::backoff_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<double>("jitter");
    QTest::addColumn<qint64>("expectedMs");
    QTest::newRow("first") << 1 << 0.0 << qint64(1000);
    QTest::newRow("second") << 2 << 0.0 << qint64(2000);
    QTest::newRow("fifth") << 5 << 0.0 << qint64(16000);
    QTest::newRow("sixth: at the cap") << 6 << 0.0 << qint64(30000);
    QTest::newRow("twentieth: at the cap") << 20 << 0.0 << qint64(30000);
    QTest::newRow("first, least jitter") << 1 << -1.0 << qint64(750);
    QTest::newRow("first, most jitter") << 1 << 1.0 << qint64(1250);
    QTest::newRow("cap, most jitter") << 9 << 1.0 << qint64(37500);
}

void tst_Politeness::backoff()
{
    QFETCH(int, attempt);
    QFETCH(double, jitter);
    QFETCH(qint64, expectedMs);
    QCOMPARE(qint64(Net::backoff(attempt, Net::kDefaultRetryBaseMs, jitter).count()),
             expectedMs);
}

void tst_Politeness::busyThenAnswer_data()
{
    QTest::addColumn<QList<TestServer::Reply>>("replies");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("expectedAttempts");
    QTest::addColumn<qint64>("leastGapMs");     // between the last two requests

    QTest::newRow("429, Retry-After in seconds")
        << QList<TestServer::Reply>{reply(429, {"Retry-After: 1"}), reply(200)} << 1 << 2
        << qint64(900);
    QTest::newRow("429, Retry-After as a date")
        << QList<TestServer::Reply>{reply(429, {"Retry-After: " + httpDate(2)}), reply(200)}
        << 3 << 2 << qint64(900);
    QTest::newRow("503, Retry-After 0")
        << QList<TestServer::Reply>{reply(503, {"Retry-After: 0"}), reply(200)} << 1 << 2
        << qint64(0);
    QTest::newRow("503 storm, backoff")
        << QList<TestServer::Reply>{reply(503), reply(503), reply(503), reply(503), reply(200)}
        << 5 << 5 << qint64(kTestBaseMs * 8 * 3 / 4);
}

void tst_Politeness::busyThenAnswer()
{
    QFETCH(QList<TestServer::Reply>, replies);
    QFETCH(int, retries);
    QFETCH(int, expectedAttempts);
    QFETCH(qint64, leastGapMs);
    TestServer server;
    script(&server, replies);
    HttpEngine engine;
    engine.setPoliteness(politeness(0, 0, retries));

    const Outcome outcome = fetch(&engine, server.url("/busy"));
    QCOMPARE(outcome.calls, 1);
    QVERIFY(outcome.response.complete);
    QCOMPARE(outcome.response.status, 200);
    QCOMPARE(outcome.response.body, QByteArray("body 200"));
    QCOMPARE(outcome.response.attempts, expectedAttempts);
    QCOMPARE(outcome.response.retryNote, QString());
    QCOMPARE(server.requestCount(), expectedAttempts);
    const QList<qint64> between = gaps(server.requests());
    QVERIFY2(between.last() >= leastGapMs, qPrintable(QString::number(between.last())));
    // Each wait was told, and each return to the network.
    QCOMPARE(outcome.waits.size(), 2 * (expectedAttempts - 1));
}

void tst_Politeness::busyAnswerStands_data()
{
    QTest::addColumn<TestServer::Reply>("answer");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<int>("expectedRequests");
    QTest::addColumn<QString>("expectedNote");

    QTest::newRow("429, Retry-After over 60 s")
        << reply(429, {"Retry-After: 120"}) << 3 << 429 << 1
        << "rate-limited: Retry-After of 120 s is over 60 s";
    QTest::newRow("503, Retry-After over 60 s")
        << reply(503, {"Retry-After: 61"}) << 3 << 503 << 1 << "Retry-After of 61 s is over 60 s";
    QTest::newRow("429 every time") << reply(429) << 2 << 429 << 3 << "rate-limited";
    QTest::newRow("503 every time") << reply(503) << 2 << 503 << 3 << "";
}

void tst_Politeness::busyAnswerStands()
{
    QFETCH(TestServer::Reply, answer);
    QFETCH(int, retries);
    QFETCH(int, expectedStatus);
    QFETCH(int, expectedRequests);
    QFETCH(QString, expectedNote);
    TestServer server;
    script(&server, {answer});
    HttpEngine engine;
    engine.setPoliteness(politeness(0, 0, retries));

    const Outcome outcome = fetch(&engine, server.url("/busy"));
    QCOMPARE(outcome.calls, 1);
    QVERIFY(outcome.response.complete);
    QCOMPARE(outcome.response.status, expectedStatus);
    QCOMPARE(outcome.response.attempts, expectedRequests);
    QCOMPARE(outcome.response.retryNote, expectedNote);
    QCOMPARE(server.requestCount(), expectedRequests);
}

void tst_Politeness::failureRetried_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<TestServer::Reply>("failure");
    QTest::addColumn<QString>("expectedError");     // after every attempt failed

    TestServer::Reply reset = reply(200);
    reset.behaviour = TestServer::Reply::Reset;
    reset.bytes = 0;
    TestServer::Reply closed = reply(200);
    closed.behaviour = TestServer::Reply::Drop;
    closed.bytes = 0;
    QTest::newRow("connection refused") << true << TestServer::Reply() << "connection refused";
    QTest::newRow("connection reset") << false << reset << "";
    QTest::newRow("closed without an answer") << false << closed << "";
}

void tst_Politeness::failureRetried()
{
    QFETCH(bool, refused);
    QFETCH(TestServer::Reply, failure);
    QFETCH(QString, expectedError);
    const int retries = 2;
    TestServer server;
    script(&server, {failure, failure, reply(200)});
    HttpEngine engine;
    engine.setPoliteness(politeness(0, 0, retries));
    const QString address = refused ? QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())
                                    : server.url("/flaky");

    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = fetch(&engine, address);
    QCOMPARE(outcome.calls, 1);
    QCOMPARE(outcome.response.attempts, retries + 1);
    // The backoff: the base, then twice the base, each at least three quarters of itself.
    QVERIFY2(clock.elapsed() >= kTestBaseMs * 3 * 3 / 4, qPrintable(QString::number(clock.elapsed())));
    if (refused) {
        QVERIFY(!outcome.response.complete);
        QVERIFY2(outcome.response.error.contains(expectedError),
                 qPrintable(outcome.response.error));
    } else {
        QVERIFY(outcome.response.complete);
        QCOMPARE(outcome.response.status, 200);
        QCOMPARE(server.requestCount(), retries + 1);
    }
}

void tst_Politeness::perHostLimit_data()
{
    QTest::addColumn<int>("perHost");
    QTest::newRow("1 per host") << 1;
    QTest::newRow("2 per host") << 2;
}

// Two hosts in one batch, each slow to answer: neither ever has more than its limit pending,
// both reach it, and each request opens no more connections than the limit to its host.
void tst_Politeness::perHostLimit()
{
    QFETCH(int, perHost);
    TestServer server;
    server.setFallback([](const TestServer::Request &) { return reply(200, {}, 60); });
    const SecondHost second(server);
    HttpEngine engine;
    engine.setPoliteness(politeness(perHost, 0, 0));
    QObject context;
    QList<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < 6; ++i) {
        outcomes << send(&engine, &context, server.url(QStringLiteral("/a/%1").arg(i)));
        outcomes << send(&engine, &context, second.url(QStringLiteral("/b/%1").arg(i)));
    }
    QVERIFY(QTest::qWaitFor([&outcomes] {
        return std::all_of(outcomes.cbegin(), outcomes.cend(),
                           [](const std::shared_ptr<Outcome> &o) { return o->calls > 0; });
    }, 20000));
    for (const auto &outcome : outcomes)
        QCOMPARE(outcome->response.status, 200);
    QCOMPARE(server.peakPending("127.0.0.1"), perHost);
    QCOMPARE(server.peakPending("localhost"), perHost);
    QVERIFY(server.connectionCount("127.0.0.1") <= perHost);
    QVERIFY(server.connectionCount("localhost") <= perHost);
    QCOMPARE(server.requestCount(), 12);
}

// One host waits out a backoff while the other's requests go on at once.
void tst_Politeness::backingOffHostHoldsNoOther()
{
    TestServer server;
    server.setFallback([](const TestServer::Request &request) {
        if (TestServer::hostName(request) == "localhost")
            return reply(503, {"Retry-After: 2"});
        return reply(200);
    });
    const SecondHost second(server);
    HttpEngine engine;
    engine.setPoliteness(politeness(1, 0, 1));
    QObject context;
    const auto slow = send(&engine, &context, second.url("/slow"));
    QVERIFY(QTest::qWaitFor([&slow] { return !slow->waits.isEmpty(); }, 10000));
    QElapsedTimer clock;
    clock.start();
    QList<std::shared_ptr<Outcome>> fast;
    for (int i = 0; i < 5; ++i)
        fast << send(&engine, &context, server.url(QStringLiteral("/fast/%1").arg(i)));
    QVERIFY(QTest::qWaitFor([&fast] {
        return std::all_of(fast.cbegin(), fast.cend(),
                           [](const std::shared_ptr<Outcome> &o) { return o->calls > 0; });
    }, 10000));
    QCOMPARE(slow->calls, 0);               // still backing off
    QVERIFY(clock.elapsed() < 1500);
    QVERIFY(QTest::qWaitFor([&slow] { return slow->calls > 0; }, 10000));
    QCOMPARE(slow->response.status, 503);
    QCOMPARE(slow->response.attempts, 2);
}

void tst_Politeness::hostGap_data()
{
    QTest::addColumn<int>("perHost");
    QTest::newRow("no limit at once") << 0;
    QTest::newRow("2 at once") << 2;
}

// The least gap between the starts of two requests to one host; only its lower bound is
// asserted.
void tst_Politeness::hostGap()
{
    QFETCH(int, perHost);
    const int gapMs = 120;
    TestServer server;
    server.setFallback([](const TestServer::Request &) { return reply(200); });
    HttpEngine engine;
    engine.setPoliteness(politeness(perHost, gapMs, 0));
    QObject context;
    QList<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < 4; ++i)
        outcomes << send(&engine, &context, server.url(QStringLiteral("/%1").arg(i)));
    QVERIFY(QTest::qWaitFor([&outcomes] {
        return std::all_of(outcomes.cbegin(), outcomes.cend(),
                           [](const std::shared_ptr<Outcome> &o) { return o->calls > 0; });
    }, 20000));
    QCOMPARE(server.requestCount(), 4);
    // The server notes a request when its thread reads it, a few ms late under load: a lower
    // bound below the gap still tells a kept gap from none (about 1 ms).
    for (const qint64 between : gaps(server.requests()))
        QVERIFY2(between >= gapMs * 4 / 5, qPrintable(QString::number(between)));
}

// A gap set for one host (a crawl's Crawl-delay) holds that host only.
void tst_Politeness::crawlDelayForOneHost()
{
    TestServer server;
    server.setFallback([](const TestServer::Request &) { return reply(200); });
    const SecondHost second(server);
    HttpEngine engine;
    engine.setHostDelayMs(QStringLiteral("LocalHost"), 300);
    QObject context;
    QList<std::shared_ptr<Outcome>> delayed;
    for (int i = 0; i < 3; ++i)
        delayed << send(&engine, &context, second.url(QStringLiteral("/d/%1").arg(i)));
    const Outcome other = fetch(&engine, server.url("/other"));
    QCOMPARE(other.response.status, 200);
    QVERIFY(delayed.last()->calls == 0);    // the other host did not wait for the gaps
    QVERIFY(QTest::qWaitFor([&delayed] { return delayed.last()->calls > 0; }, 10000));
    QList<TestServer::Request> ofHost;
    for (const TestServer::Request &request : server.requests()) {
        if (TestServer::hostName(request) == "localhost")
            ofHost << request;
    }
    QCOMPARE(ofHost.size(), 3);
    for (const qint64 between : gaps(ofHost))
        // The server notes a request when its thread reads it, a few ms late under load: a
        // lower bound below the delay still tells a kept gap from none (about 1 ms).
        QVERIFY2(between >= 240, qPrintable(QString::number(between)));
}

void tst_Politeness::waitEndedKeepsLastAnswer_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("refused");
    QTest::newRow("cancel, after 503") << false << false;
    QTest::newRow("cancelAll, after 503") << true << false;
    QTest::newRow("cancel, after refused") << false << true;
}

// A request waiting for its next attempt ends at once when cancelled, with the answer it has
// and "retry cancelled".
void tst_Politeness::waitEndedKeepsLastAnswer()
{
    QFETCH(bool, all);
    QFETCH(bool, refused);
    TestServer server;
    script(&server, {reply(503, {"Retry-After: 30"})});
    HttpEngine engine;
    Net::Politeness slow = politeness(0, 0, 3);
    slow.retryBaseMs = 30000;
    engine.setPoliteness(slow);
    QObject context;
    Net::RequestId id = 0;
    const QString address = refused ? QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())
                                    : server.url("/busy");
    const auto outcome = send(&engine, &context, address, &id);
    QVERIFY(QTest::qWaitFor([&outcome] { return !outcome->waits.isEmpty(); }, 10000));
    QCOMPARE(outcome->waits, QVector<bool>{true});
    QElapsedTimer clock;
    clock.start();
    if (all)
        engine.cancelAll();
    else
        engine.cancel(id);
    QVERIFY(QTest::qWaitFor([&outcome] { return outcome->calls > 0; }, 5000));
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(outcome->calls, 1);
    QVERIFY(!outcome->response.cancelled);
    QCOMPARE(outcome->response.retryNote, QStringLiteral("retry cancelled"));
    QCOMPARE(outcome->response.attempts, 1);
    if (refused) {
        QVERIFY(!outcome->response.complete);
        QVERIFY(outcome->response.error.contains("connection refused"));
    } else {
        QVERIFY(outcome->response.complete);
        QCOMPARE(outcome->response.status, 503);
        QCOMPARE(server.requestCount(), 1);
    }
}

// A request that has not gone out yet (its host at its limit) is cancelled as any other.
void tst_Politeness::waitForHostCancelled()
{
    TestServer server;
    server.setFallback([](const TestServer::Request &) { return reply(200, {}, 400); });
    HttpEngine engine;
    engine.setPoliteness(politeness(1, 0, 0));
    QObject context;
    const auto first = send(&engine, &context, server.url("/first"));
    Net::RequestId id = 0;
    const auto second = send(&engine, &context, server.url("/second"), &id);
    QVERIFY(QTest::qWaitFor([&second] { return !second->waits.isEmpty(); }, 10000));
    engine.cancel(id);
    QVERIFY(QTest::qWaitFor([&second] { return second->calls > 0; }, 5000));
    QVERIFY(second->response.cancelled);
    QCOMPARE(second->response.retryNote, QString());
    QVERIFY(QTest::qWaitFor([&first] { return first->calls > 0; }, 5000));
    QCOMPARE(first->response.status, 200);
    QCOMPARE(server.requestCount(), 1);
}

// The engine going ends every wait without a handler, and does not wait for the backoff.
void tst_Politeness::engineGoesDuringWait()
{
    TestServer server;
    script(&server, {reply(429, {"Retry-After: 30"})});
    QObject context;
    std::shared_ptr<Outcome> outcome;
    QElapsedTimer clock;
    {
        HttpEngine engine;
        engine.setPoliteness(politeness(0, 0, 2));
        outcome = send(&engine, &context, server.url("/busy"));
        QVERIFY(QTest::qWaitFor([&outcome] { return !outcome->waits.isEmpty(); }, 10000));
        clock.start();
    }
    QVERIFY(clock.elapsed() < 5000);
    QCoreApplication::processEvents();
    QCOMPARE(outcome->calls, 0);
}

// With the defaults a busy answer is the answer: one request, no note, no wait told.
void tst_Politeness::defaultsSendEachRequestOnce()
{
    TestServer server;
    script(&server, {reply(429, {"Retry-After: 1"}), reply(200)});
    HttpEngine engine;
    const Outcome outcome = fetch(&engine, server.url("/busy"));
    QCOMPARE(outcome.response.status, 429);
    QCOMPARE(outcome.response.attempts, 1);
    QCOMPARE(outcome.response.retryNote, QString());
    QVERIFY(outcome.waits.isEmpty());
    QCOMPARE(server.requestCount(), 1);
}

QTEST_GUILESS_MAIN(tst_Politeness)
#include "tst_politeness.moc"
