/*
 * Drives the HTTP engine with real requests to a server in the same process and compares both
 * ends: what the handler was given and what the server counted. A single request goes through
 * fetch(), a batch through runBatch(); both record handler calls in an Outcome, and pageBody()
 * ties each generated page to its path so that a mixed-up answer is noticed. Handlers reach a
 * requester through its thread's event loop, so tests choose between waits that process events and
 * waits that do not, to hold an answer in the queued state. A follow-up request often closes a
 * test, because its answer arrives after anything queued earlier for the same thread.
 */
#include "net/httpengine.h"

#include "net/limits.h"
#include "support/stagingcredentials.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <functional>
#include <memory>

using Net::HttpEngine;
using Net::Method;
using Net::Response;

// Test columns hold their values as QVariant, so the engine's and the server's own types need a
// meta-type before addColumn and QFETCH can carry them. The macro has to stand at global scope.
Q_DECLARE_METATYPE(Net::Method)
Q_DECLARE_METATYPE(TestServer::Reply)
Q_DECLARE_METATYPE(TestServer::Closing)

// The HTTP engine against the loopback server: what an answer comes to, the request as sent,
// failures and their reason texts (also for what libcurl refuses), the body limit,
// cancel/discard/shutdown, requesters that are destroyed, connection reuse (also with servers
// that close kept-alive connections) and HTTPS.
class tst_HttpEngine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order declared here. A slot ending in _data fills a
    // table first, and the slot without the suffix then runs once for each row, with fresh local
    // objects.
    void answers_data();
    void answers();
    void requestHeaders_data();
    void requestHeaders();
    void addressEncoding_data();
    void addressEncoding();
    void redirectNotFollowed_data();
    void redirectNotFollowed();
    void failures_data();
    void failures();
    void bodyLimit_data();
    void bodyLimit();
    void gzipNotInflated();
    void cancel_data();
    void cancel();
    void cancelAfterQueued();
    void discard_data();
    void discard();
    void cancelAll();
    void destroyWithRequests_data();
    void destroyWithRequests();
    void contextDestroyed_data();
    void contextDestroyed();
    void contextDestroyedInsideHandler_data();
    void contextDestroyedInsideHandler();
    void manyContexts();
    void oneWatchPerContext_data();
    void oneWatchPerContext();
    void contextOnAnotherThread_data();
    void contextOnAnotherThread();
    void refusedByLibcurl_data();
    void refusedByLibcurl();
    void connectionReuse_data();
    void connectionReuse();
    void closeIdleRace_data();
    void closeIdleRace();
    void slowAnswerHoldsNoOther_data();
    void slowAnswerHoldsNoOther();
    void bytesPastTheAnswer_data();
    void bytesPastTheAnswer();
    void headAndGetShareConnection_data();
    void headAndGetShareConnection();
    void https_data();
    void https();
    void httpsReuse_data();
    void httpsReuse();
    void extraHeaders_data();
    void extraHeaders();
    void cookieFile_data();
    void cookieFile();
    void insecure_data();
    void insecure();
    void insecureConnectionNotReused();
};

namespace {

// A requester that tells how many connections its destroyed() has: the engine's watch.
class WatchedContext : public QObject
{
public:
    // receivers() is protected in QObject, which is why a subclass is needed to read it. The
    // signal is inherited, so the class needs no Q_OBJECT of its own.
    int watches() const { return receivers(SIGNAL(destroyed(QObject *))); }
};

// A request's handler calls as the test thread saw them.
struct Outcome
{
    // A count rather than a flag, so that a handler that runs twice fails a comparison with 1.
    int calls = 0;
    Response response;
};

// Sends one request and waits, processing events, until its handler has run. `calls` stays 0
// when it did not within `timeoutMs`; the request is discarded then.
Outcome fetch(HttpEngine *engine, const Net::Request &request, int timeoutMs = 20000)
{
    // Lives on this thread's stack, so the handler runs here while qWaitFor processes events, and
    // the requester is gone once the function returns.
    QObject context;
    // The handler holds its own reference to the outcome, so what it writes to stays valid for as
    // long as the handler itself exists, whatever happens to this stack frame.
    auto outcome = std::make_shared<Outcome>();
    const Net::RequestId id = engine->send(request, &context,
                                           [outcome](const Response &response) {
                                               // Both writes happen on the thread that polls
                                               // `calls`, so the count and the response need no
                                               // lock.
                                               ++outcome->calls;
                                               outcome->response = response;
                                           });
    // The condition is checked between rounds of event processing. On a timeout the request is
    // withdrawn before the outcome is read, so a late answer cannot change what the caller sees.
    if (!QTest::qWaitFor([&outcome] { return outcome->calls > 0; }, timeoutMs))
        engine->discard(id);
    // Returns a copy. After a timeout it holds a default Response, so callers compare `calls` with
    // 1 before they rely on the other fields, or check `complete`.
    return *outcome;
}

// Shorthand for requests that need nothing beyond an address and a method; the other overload
// takes a full Net::Request with headers, cookie file or the insecure flag.
Outcome fetch(HttpEngine *engine, const QString &address, Method method = Method::Get,
              int timeoutMs = 20000)
{
    return fetch(engine, Net::Request(address, method), timeoutMs);
}

// Trusts `path` instead of the system store for one test.
struct TrustedCa
{
    // The CA file is set through a static function and so is shared by the engines of this
    // process. The tests create this object before their engine, which puts the setting in place
    // before the first request.
    explicit TrustedCa(const QString &path) { HttpEngine::setCaFile(path); }
    // Restoring it in the destructor matters because a failing QVERIFY or QCOMPARE returns from
    // the test at once. Without it, the next test would still trust the test CA.
    ~TrustedCa() { HttpEngine::setCaFile(QString()); }
};

// "host:port" on 127.0.0.1 where nothing listens: a port that was just given up.
QString closedHostPort()
{
    // The port is free only at the moment of asking, so it is fetched in the running test and not
    // stored in the data table.
    return QStringLiteral("127.0.0.1:%1").arg(closedPort());
}

// The body of generated page `path`: different for every path, in text and in length, so an
// answer handed to the wrong request shows.
QByteArray pageBody(const QByteArray &path)
{
    // The hash modulo 200 appends 0 to 199 dots. The server and the checks both call this function
    // within one process, so they agree on the number, and the path in the text tells two pages
    // apart even if they get equally many dots.
    return "page " + path + ' ' + QByteArray(qHash(path) % 200, '.');
}

// Serves pageBody() for every path; a HEAD gets the same headers without the body.
void serveSite(TestServer *server)
{
    // The lambda captures nothing, so the server can go on calling it after this function has
    // returned.
    server->setFallback([](const TestServer::Request &request) {
        const QByteArray body = pageBody(request.path);
        const QByteArray raw = TestServer::response(200, "text/plain", body);
        // Cutting the body's length off the end leaves just the header block. Body bytes sent
        // after a HEAD would remain on a kept-alive connection and could be taken for the start of
        // the next answer.
        if (request.method == "HEAD")
            return TestServer::answer(raw.left(raw.size() - body.size()));
        return TestServer::answer(raw);
    });
}

QList<QByteArray> pagePaths(int count)
{
    // The index in the path makes each page of a batch unique, so pageBody() gives each request
    // its own expected text.
    QList<QByteArray> paths;
    for (int i = 0; i < count; ++i)
        paths << "/page/" + QByteArray::number(i);
    return paths;
}

// Request `index` of a batch is a HEAD when the batch mixes them in: every second one.
bool isHead(bool mixHead, int index)
{
    // With mixing on, indexes 1, 3, 5 and so on are HEAD and 0, 2, 4 are GET. runBatch() and the
    // checks after it both ask this function, so they agree on which answers come without a body.
    return mixHead && index % 2 == 1;
}

// Sends a request for every path, `parallel` in flight at a time (each handler sends the next
// one), and waits for all of them.
QVector<Outcome> runBatch(HttpEngine *engine, const TestServer &server,
                          const QList<QByteArray> &paths, int parallel, bool mixHead)
{
    // The handlers below refer to these locals by reference, so none of them may run after the
    // return. The wait at the end makes sure of it, or the discards do after a timeout.
    QObject context;
    // Sized in advance: each handler writes to its own index, in whatever order the answers
    // arrive.
    QVector<Outcome> outcomes(paths.size());
    QVector<Net::RequestId> ids;
    int sent = 0;
    int handled = 0;
    // A std::function because the lambda has to call itself by name, which a lambda held in an
    // auto variable cannot do.
    std::function<void()> sendNext = [&] {
        // Taking the index and advancing the counter in one step gives each path to exactly one
        // request. With 200 paths and two in flight, the first loop sends 0 and 1, and the first
        // handler to run sends 2.
        const int i = sent++;
        const Method method = isHead(mixHead, i) ? Method::Head : Method::Get;
        const QString address = server.url(QString::fromLatin1(paths[i]));
        // The index is captured by value because `i` ends with this call to sendNext, while the
        // handler runs later. The other names refer to locals of runBatch().
        ids << engine->send({address, method}, &context, [&, i](const Response &response) {
            ++outcomes[i].calls;
            outcomes[i].response = response;
            ++handled;
            // Checked before going on, so the handlers of the last requests in flight start
            // nothing and `paths` is not read past its end.
            if (sent < paths.size())
                sendNext();
        });
    };
    // The second condition covers a batch with fewer paths than `parallel`; an empty list sends
    // nothing, and the wait below ends at once with 0 handled of 0.
    while (sent < parallel && sent < paths.size())
        sendNext();
    if (!QTest::qWaitFor([&] { return handled >= paths.size(); }, 120000)) {
        // The list also holds ids of requests that have already ended, so discard() is called for
        // those as well as for the ones still open.
        for (Net::RequestId id : ids)
            engine->discard(id);
    }
    // Requests that got no answer keep `calls` at 0, which wrongAnswer() reports with the path.
    return outcomes;
}

// Why `outcome` is not the one complete answer for `pathBytes` (of a HEAD: without the body);
// empty if it is.
QString wrongAnswer(const Outcome &outcome, const QByteArray &pathBytes, bool head)
{
    // The path leads every message, so a failure within a batch of hundreds names the request
    // concerned.
    const QString path = QString::fromLatin1(pathBytes);
    const Response &r = outcome.response;
    // Comes first because without a handler call the response is only a default value, and with
    // two calls it is merely the latest one.
    if (outcome.calls != 1)
        return QStringLiteral("%1: handler ran %2 times").arg(path).arg(outcome.calls);
    // An incomplete answer is reported with the engine's own reason, before the comparison of
    // status and body would hide that reason behind an empty body.
    if (!r.complete)
        return QStringLiteral("%1: not complete: %2").arg(path, r.error);
    // For a HEAD both the body and the size must be zero bytes long, even though the server's
    // headers are those of the full page.
    const QByteArray expected = head ? QByteArray() : pageBody(pathBytes);
    if (r.status != 200 || r.body != expected || r.size != expected.size())
        return QStringLiteral("%1: status %2, body \"%3\"").arg(path).arg(r.status)
            .arg(QString::fromLatin1(r.body.left(80)));
    // An empty string means the answer is right, so callers check isEmpty() and print the text
    // otherwise.
    return QString();
}

// A reply the server never gives: it holds the request and its connection open.
TestServer::Reply heldReply()
{
    // Needs no raw answer, as nothing of one is sent. Such a request ends only when the client
    // gives it up, which lets a test decide the moment.
    TestServer::Reply reply;
    reply.behaviour = TestServer::Reply::NeverAnswer;
    return reply;
}

// Contains zero bytes, so its length must come from sizeof less the terminating zero and not from
// a string function, which would stop at the first of them.
const char kGzipBody[] =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\x4b\xce\xcf\x2d\x28\x4a\x2d\x2e\xce\x4c\xca\x49"
    "\x55\x28\x49\xad\x28\x51\x48\x1e\x15\x19\x15\x19\x15\x19\x15\x19\x15\x19\x15\x19\x31\x22"
    "\x00\x7e\xf3\x50\x31\x08\x07\x00\x00";     // "compressible text " 100 times, 1800 bytes

} // namespace

void tst_HttpEngine::answers_data()
{
    // `raw` is the complete answer as it goes over the wire; the columns after `method` are what
    // the engine must make of it.
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<Method>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("body");
    const Method get = Method::Get;
    const Method head = Method::Head;

    // The byte e9 is not valid UTF-8 here. It has to come back unchanged, since the engine returns
    // raw bytes and leaves the charset to its caller. The escape ends at the < because that is not
    // a hex digit.
    QTest::newRow("200 html with charset")
        << TestServer::response(200, "text/html; charset=ISO-8859-1", "<title>caf\xe9</title>")
        << get << 200 << QByteArray("text/html; charset=ISO-8859-1") << QByteArray()
        << QByteArray("<title>caf\xe9</title>");
    // The location is expected just as sent, not resolved against the request's address.
    QTest::newRow("301 with Location")
        << QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: /new?a=1\r\n"
                      "Content-Length: 0\r\n\r\n")
        << get << 301 << QByteArray() << QByteArray("/new?a=1") << QByteArray();
    // A 304 has no body by definition, so the answer is complete after the blank line although no
    // length is given. The ETag shows that a header nobody asked for does not disturb the rest.
    QTest::newRow("304 without Location")
        << QByteArray("HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n")
        << get << 304 << QByteArray() << QByteArray() << QByteArray();
    // An error status still is a complete answer: `complete` is true, `error` is empty and the
    // body is kept. Only transport problems count as failures.
    QTest::newRow("404 is an answer")
        << TestServer::response(404, "text/html", "<h1>gone</h1>", {}, "Not Found")
        << get << 404 << QByteArray("text/html") << QByteArray() << QByteArray("<h1>gone</h1>");
    QTest::newRow("500 is an answer")
        << TestServer::response(500, "text/plain", "broken", {}, "Internal Server Error")
        << get << 500 << QByteArray("text/plain") << QByteArray() << QByteArray("broken");
    // A missing header must give an empty value rather than a default type.
    QTest::newRow("no Content-Type")
        << TestServer::response(200, QByteArray(), "bare")
        << get << 200 << QByteArray() << QByteArray() << QByteArray("bare");
    // With neither a length nor chunks, the close of the connection is the proper end of the body,
    // so it must not be reported as broken off.
    QTest::newRow("body until close")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the end")
        << get << 200 << QByteArray("text/plain") << QByteArray() << QByteArray("until the end");
    QTest::newRow("HTTP/1.0 body until close")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\nold server")
        << get << 200 << QByteArray() << QByteArray() << QByteArray("old server");
    // The chunk sizes and line ends are stripped: chunks of 5 and 6 bytes give a body of 11 bytes,
    // and `size` must be 11 as well.
    QTest::newRow("chunked")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")
        << get << 200 << QByteArray() << QByteArray() << QByteArray("hello world");
    // Header names match in any case, while the value keeps its case. The blanks around /x are
    // removed.
    QTest::newRow("header names in other case")
        << QByteArray("HTTP/1.1 302 Found\r\ncontent-TYPE: TEXT/HTML\r\nLOCATION:  /x \r\n"
                      "Content-Length: 2\r\n\r\nok")
        << get << 302 << QByteArray("TEXT/HTML") << QByteArray("/x") << QByteArray("ok");
    // Repeated Content-Type lines are joined in order with a comma and a space, so neither is
    // lost.
    QTest::newRow("Content-Type twice")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                      "Content-Type: charset=utf-8\r\nContent-Length: 2\r\n\r\nok")
        << get << 200 << QByteArray("text/html, charset=utf-8") << QByteArray()
        << QByteArray("ok");
    // The interim answer has a header block of its own. Its Content-Type must be forgotten when
    // the final block starts, or the result would be the wrong type or both of them joined.
    QTest::newRow("100 Continue first")
        << QByteArray("HTTP/1.1 100 Continue\r\nContent-Type: text/wrong\r\n\r\n"
                      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nok")
        << get << 200 << QByteArray("text/html") << QByteArray() << QByteArray("ok");
    // The announced 1234 bytes describe what a GET would return. None of them may be waited for,
    // and the expected size is 0.
    QTest::newRow("HEAD")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1234\r\n\r\n")
        << head << 200 << QByteArray("text/html") << QByteArray() << QByteArray();
    QTest::newRow("HEAD of a redirect")
        << QByteArray("HTTP/1.1 308 Permanent Redirect\r\nLocation: https://localhost/moved\r\n"
                      "Content-Length: 50\r\n\r\n")
        << head << 308 << QByteArray() << QByteArray("https://localhost/moved") << QByteArray();
}

void tst_HttpEngine::answers()
{
    QFETCH(QByteArray, raw);
    QFETCH(Method, method);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, body);
    // The server is created before the engine and so outlives it: locals are destroyed in reverse
    // order.
    TestServer server;
    server.route("/answer", raw);
    HttpEngine engine;
    const Outcome outcome = fetch(&engine, server.url("/answer"), method);
    QCOMPARE(outcome.calls, 1);
    const Response &r = outcome.response;
    // Compared before `complete` so that a failure prints the engine's reason instead of just a
    // false condition.
    QCOMPARE(r.error, QString());
    QVERIFY(r.complete);
    QVERIFY(!r.cancelled);
    QCOMPARE(r.status, status);
    QCOMPARE(r.contentType, contentType);
    QCOMPARE(r.location, location);
    QCOMPARE(r.body, body);
    QCOMPARE(r.size, qint64(body.size()));
    QVERIFY(!r.truncated());
    // The address stays the requested one, also in the rows whose answer points elsewhere.
    QCOMPARE(r.url, server.url("/answer"));
    // The engine is new, so there is no connection to reuse and exactly one has to be opened.
    QCOMPARE(r.connectionsOpened, 1);
    QVERIFY(r.timings.firstByteUs > 0);
    // Both times must count from a common start, because the total may not be smaller than the
    // time to the first byte.
    QVERIFY(r.timings.totalUs >= r.timings.firstByteUs);
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.requests().first().method,
             QByteArray(method == Method::Head ? "HEAD" : "GET"));
    // By the time a handler has run, its request no longer counts as in progress.
    QCOMPARE(engine.inProgress(), 0);
}

void tst_HttpEngine::requestHeaders_data()
{
    QTest::addColumn<Method>("method");
    QTest::addColumn<QByteArray>("methodName");
    QTest::newRow("GET") << Method::Get << QByteArray("GET");
    QTest::newRow("HEAD") << Method::Head << QByteArray("HEAD");
}

void tst_HttpEngine::requestHeaders()
{
    QFETCH(Method, method);
    QFETCH(QByteArray, methodName);
    TestServer server;
    server.route("/page", TestServer::response(200, "text/html", "<p>x</p>"));
    HttpEngine engine;
    // The answer only has to be complete; what this test examines is the request the server
    // recorded.
    QVERIFY(fetch(&engine, server.url("/page"), method).response.complete);
    QCOMPARE(server.requestCount(), 1);
    const TestServer::Request request = server.requests().first();
    QCOMPARE(request.method, methodName);
    QCOMPARE(request.path, QByteArray("/page"));
    // The port belongs in Host because it is not the default one for http. The server stores
    // header names in lower case, so lookups use that form.
    QCOMPARE(request.headers.value("host"), "127.0.0.1:" + QByteArray::number(server.port()));
    QCOMPARE(request.headers.value("user-agent"), QByteArray("Mozilla/5.0"));
    // Asking for identity tells servers not to compress, which fits an engine that hands bodies on
    // as received.
    QCOMPARE(request.headers.value("accept-encoding"), QByteArray("identity"));
    QCOMPARE(request.headers.value("accept-language"), QByteArray("en-US,*"));
}

void tst_HttpEngine::addressEncoding_data()
{
    QTest::addColumn<QString>("path");          // as typed after the host
    QTest::addColumn<QByteArray>("sent");       // as the request line carries it
    QTest::newRow("plain") << "/a/b.html" << QByteArray("/a/b.html");
    // A request line needs a path, so an address that ends after the port is sent with a single
    // slash.
    QTest::newRow("empty path") << "" << QByteArray("/");
    QTest::newRow("space") << "/a b" << QByteArray("/a%20b");
    // Each byte of the UTF-8 form is escaped separately: the last letter is the two bytes c3 a9
    // and becomes %C3%A9.
    QTest::newRow("non-ASCII path") << QString::fromUtf8("/caf\xc3\xa9")
                                    << QByteArray("/caf%C3%A9");
    QTest::newRow("non-ASCII query") << QString::fromUtf8("/s?q=\xc3\xbc&r=1")
                                     << QByteArray("/s?q=%C3%BC&r=1");
    // Escapes already present go out untouched. Escaping again would turn %20 into %2520, and
    // decoding %2F would turn one path segment into two.
    QTest::newRow("encoded kept") << "/a%20b%2Fc" << QByteArray("/a%20b%2Fc");
    // A fragment is for the client alone and is cut off before sending.
    QTest::newRow("fragment not sent") << "/p#top" << QByteArray("/p");
}

void tst_HttpEngine::addressEncoding()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, sent);
    TestServer server;
    // Any path gets an answer here, so an encoding mistake shows in the comparison of paths and
    // not as an unknown page.
    serveSite(&server);
    HttpEngine engine;
    const Outcome outcome = fetch(&engine, server.url(path));
    QVERIFY2(outcome.response.complete, qPrintable(outcome.response.error));
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.requests().first().path, sent);
    // The page is generated from the path the server received, so this checks the encoding a
    // second time through the answer.
    QCOMPARE(outcome.response.body, pageBody(sent));
}

void tst_HttpEngine::redirectNotFollowed_data()
{
    QTest::addColumn<int>("status");
    // The data function runs before a server exists, so its port is not yet known; the test
    // replaces the marker once the server is up.
    QTest::addColumn<QByteArray>("location");   // "{base}" stands for the server's base address
    QTest::newRow("301 to another path") << 301 << QByteArray("/elsewhere");
    QTest::newRow("302 absolute") << 302 << QByteArray("{base}/elsewhere");
    QTest::newRow("307") << 307 << QByteArray("/elsewhere");
    // Following this one would go round in a loop, so here the request count of 1 is a strong
    // check.
    QTest::newRow("308 to itself") << 308 << QByteArray("/from");
}

void tst_HttpEngine::redirectNotFollowed()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    TestServer server;
    location.replace("{base}", server.baseUrl().toLatin1());
    server.route("/from", TestServer::response(status, "text/html", "moved",
                                               {"Location: " + location}, "Moved"));
    // The target exists and would answer 200, so a followed redirect would show in status, body
    // and request count alike.
    server.route("/elsewhere", TestServer::response(200, "text/html", "the target"));
    HttpEngine engine;
    const Outcome outcome = fetch(&engine, server.url("/from"));
    QVERIFY(outcome.response.complete);
    QCOMPARE(outcome.response.status, status);
    // An absolute location and a relative one are both returned as the server wrote them.
    QCOMPARE(outcome.response.location, location);
    QCOMPARE(outcome.response.body, QByteArray("moved"));
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.requests().first().path, QByteArray("/from"));
}

void tst_HttpEngine::failures_data()
{
    // The markers stand for ports that are known only when the test runs. Whether an address
    // starts with the http marker also tells if the server should see a connection.
    QTest::addColumn<QString>("address");       // "{host}": the server, "{closed}": no server
    QTest::addColumn<Method>("method");
    QTest::addColumn<TestServer::Reply>("reply");
    // For a row that expects a timeout, the limit is set to a fraction of a second or little more,
    // to keep the run short.
    QTest::addColumn<int>("transferMs");        // 0: the defaults
    QTest::addColumn<int>("overallMs");
    QTest::addColumn<QString>("error");
    QTest::addColumn<qint64>("size");           // body bytes received; -1: not checked

    const QString fail = QStringLiteral("http://{host}/fail");
    const Method get = Method::Get;
    const QByteArray body(20000, 'b');
    const QByteArray whole = TestServer::response(200, "text/html", body);
    // Used to place a cut at an exact point of the body: `headers` + 5000 bytes sent means 5000
    // body bytes received.
    const int headers = whole.size() - body.size();

    QTest::newRow("connection refused") << "http://{closed}/" << get << TestServer::Reply()
                                        << 0 << 0 << "connection refused" << qint64(-1);

    // With zero bytes sent before the close the reason says that no answer came at all, unlike a
    // cut after the first bytes.
    TestServer::Reply nothing;
    nothing.behaviour = TestServer::Reply::Drop;
    nothing.raw = whole;
    nothing.bytes = 0;
    QTest::newRow("closed without an answer") << fail << get << nothing << 0 << 0
                                              << "connection closed without an answer"
                                              << qint64(0);

    // The connection closes after 5000 of 20000 body bytes. The announced length makes this an
    // error, and the reason names the body bytes that did arrive, without the headers.
    TestServer::Reply dropped = nothing;
    dropped.bytes = headers + 5000;
    QTest::newRow("closed mid-body") << fail << get << dropped << 0 << 0
                                     << "broken off after 5000 bytes" << qint64(5000);

    // A reset is a harder end than a close, yet the reason must be the same for both.
    TestServer::Reply reset = dropped;
    reset.behaviour = TestServer::Reply::Reset;
    QTest::newRow("reset mid-body") << fail << get << reset << 0 << 0
                                    << "broken off after 5000 bytes" << qint64(5000);

    // The cut comes after 42 bytes: 17 for the status line and 25 for one header line, with no
    // blank line yet. The reason still says 0 bytes, as only body bytes count.
    TestServer::Reply cutHeaders = nothing;
    cutHeaders.bytes = int(qstrlen("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"));
    QTest::newRow("closed mid-headers") << fail << get << cutHeaders << 0 << 0
                                        << "broken off after 0 bytes" << qint64(0);
    // A HEAD expects no body, so nothing but the missing end of the headers can show that the
    // answer is cut short.
    QTest::newRow("HEAD closed mid-headers") << fail << Method::Head << cutHeaders << 0 << 0
                                             << "broken off after 0 bytes" << qint64(0);
    TestServer::Reply resetHeaders = cutHeaders;
    resetHeaders.behaviour = TestServer::Reply::Reset;
    QTest::newRow("HEAD reset mid-headers") << fail << Method::Head << resetHeaders << 0 << 0
                                            << "broken off after 0 bytes" << qint64(0);

    // The headers and 100 body bytes arrive, then silence on an open connection. The transfer
    // limit of 400 ms has to end it, and the 100 bytes stay in `size`.
    TestServer::Reply stall;
    stall.behaviour = TestServer::Reply::Stall;
    stall.raw = whole;
    stall.bytes = headers + 100;
    QTest::newRow("stall after headers") << fail << get << stall << 400 << 0
                                         << Net::stalledReason(400) << qint64(100);

    // The same limit must also work when not a single byte has come, so it cannot depend on a
    // transfer that has begun.
    const TestServer::Reply silent = heldReply();
    QTest::newRow("never answers") << fail << get << silent << 300 << 0
                                   << Net::stalledReason(300) << qint64(0);

    // A byte each 50 ms keeps the transfer moving, so this row relies on the overall limit to stop
    // it. The 20000 body bytes would need about 1000 seconds. How many arrive within 1200 ms
    // depends on timing, hence no size check.
    TestServer::Reply trickle;
    trickle.behaviour = TestServer::Reply::Trickle;
    trickle.raw = whole;
    trickle.bytes = headers;
    trickle.intervalMs = 50;
    QTest::newRow("trickle past the overall limit") << fail << get << trickle << 0 << 1200
                                                    << Net::overallReason(1200) << qint64(-1);

    // The explicit length of 16 is needed because of the zero byte in the middle; without it the
    // array would end there and lose the line ends.
    const QByteArray garbage("\x8f\x01\xfe garbage\0\r\n\r\n", 16);
    QTest::newRow("binary garbage") << fail << get << TestServer::answer(garbage) << 0 << 0
                                    << "not an HTTP answer" << qint64(-1);

    // This address names the running server, so the scheme alone must stop it. It does not begin
    // with the http marker, and the test therefore expects no connection.
    QTest::newRow("ftp address") << "ftp://{host}/fail" << get << TestServer::Reply() << 0 << 0
                                 << "not an http or https address" << qint64(-1);
    QTest::newRow("file address") << "file:///" << get << TestServer::Reply() << 0 << 0
                                  << "not an http or https address" << qint64(-1);
    QTest::newRow("not an address") << "not a url" << get << TestServer::Reply() << 0 << 0
                                    << "not a valid address" << qint64(-1);
    QTest::newRow("no host") << "http://:80/" << get << TestServer::Reply() << 0 << 0
                             << "not a valid address" << qint64(-1);
    // 70000 is above 65535, the largest port number, so the address is invalid before any
    // connection is tried.
    QTest::newRow("port out of range") << "http://127.0.0.1:70000/" << get << TestServer::Reply()
                                       << 0 << 0 << "not a valid address" << qint64(-1);
}

void tst_HttpEngine::failures()
{
    QFETCH(QString, address);
    QFETCH(Method, method);
    QFETCH(TestServer::Reply, reply);
    QFETCH(int, transferMs);
    QFETCH(int, overallMs);
    QFETCH(QString, error);
    QFETCH(qint64, size);
    TestServer server;
    server.route("/fail", reply);
    // Has to be read before the markers are replaced, since afterwards the address no longer
    // contains one.
    const bool toServer = address.startsWith(QLatin1String("http://{host}"));
    address.replace(QLatin1String("{host}"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    address.replace(QLatin1String("{closed}"), closedHostPort());
    // Not used by name below, but it has to stay in scope until the test ends and to exist before
    // the engine sends anything.
    const RequestLimits limits(transferMs, overallMs);
    HttpEngine engine;
    const Outcome outcome = fetch(&engine, address, method);
    QCOMPARE(outcome.calls, 1);
    const Response &r = outcome.response;
    QCOMPARE(r.error, error);
    QVERIFY(!r.complete);
    QVERIFY(!r.cancelled);
    // A failed request carries nothing that could pass for an answer: status, headers and body are
    // empty even where a valid status line or part of the body came in.
    QCOMPARE(r.status, 0);
    QCOMPARE(r.contentType, QByteArray());
    QCOMPARE(r.location, QByteArray());
    QCOMPARE(r.body, QByteArray());
    // The size alone keeps the number of body bytes received, 5000 in the mid-body rows, although
    // the body has been dropped.
    if (size >= 0)
        QCOMPARE(r.size, size);
    if (!toServer)
        QCOMPARE(server.connectionCount(), 0);  // nothing went out
    // Polled, because the server notices the end of a connection on its own time and not when the
    // handler runs.
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 5000);  // and the connection was let go
}

void tst_HttpEngine::bodyLimit_data()
{
    QTest::addColumn<qint64>("length");
    const qint64 limit = Net::kMaxKeptBody;
    QTest::newRow("below the limit") << qint64(1024 * 1024);
    QTest::newRow("exactly the limit") << limit;
    // The limit itself must still count as whole, so truncation has to start at limit + 1 and not
    // one byte earlier.
    QTest::newRow("one byte over") << limit + 1;
    // The extra 7 bytes keep the length from being a round number of blocks, so the last piece
    // read is a partial one.
    QTest::newRow("3 MiB over") << limit + 3 * 1024 * 1024 + 7;
}

void tst_HttpEngine::bodyLimit()
{
    QFETCH(qint64, length);
    TestServer server;
    TestServer::Reply big;
    // The server produces the body while sending, so no array of this length has to be built in
    // the test.
    big.behaviour = TestServer::Reply::Endless;     // filler 'x' until the client stops reading
    big.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
              + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    server.route("/big", big);
    HttpEngine engine;
    const Outcome outcome = fetch(&engine, server.url("/big"), Method::Get, 120000);
    QCOMPARE(outcome.calls, 1);
    const Response &r = outcome.response;
    QVERIFY2(r.complete, qPrintable(r.error));
    QCOMPARE(r.status, 200);
    // An oversized body does not fail: the engine reads it to the end and counts it all. For limit
    // + 1 the size is limit + 1, the body holds just the limit, and truncated() is true.
    QCOMPARE(r.size, length);
    const qint64 kept = qMin(length, Net::kMaxKeptBody);
    QCOMPARE(qint64(r.body.size()), kept);
    // Counting the filler proves that the kept bytes are the body's own and not merely a buffer of
    // the right length.
    QCOMPARE(qint64(r.body.count('x')), kept);
    QCOMPARE(r.truncated(), length > Net::kMaxKeptBody);
}

void tst_HttpEngine::gzipNotInflated()
{
    // The length leaves out only the zero that ends the literal; the zero bytes inside belong to
    // the data.
    const QByteArray gzip(kGzipBody, sizeof(kGzipBody) - 1);
    TestServer server;
    // The server compresses although it was asked for identity. The engine must neither inflate
    // the body nor treat it as an error.
    server.route("/zipped", TestServer::response(200, "text/plain", gzip,
                                                 {"Content-Encoding: gzip"}));
    HttpEngine engine;
    const Outcome outcome = fetch(&engine, server.url("/zipped"));
    QVERIFY2(outcome.response.complete, qPrintable(outcome.response.error));
    QCOMPARE(outcome.response.size, qint64(gzip.size()));
    QCOMPARE(outcome.response.body, gzip);
    QCOMPARE(server.requests().first().headers.value("accept-encoding"), QByteArray("identity"));
}

void tst_HttpEngine::cancel_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<bool>("waitForServer");    // cancel once the server holds the request

    const TestServer::Reply silent = heldReply();
    // Cancelled while the request may not even have reached the server, so the engine has to cope
    // with a transfer at any early point.
    QTest::newRow("just sent") << silent << false;
    QTest::newRow("held by the server") << silent << true;
    TestServer::Reply trickle;
    trickle.behaviour = TestServer::Reply::Trickle;
    trickle.raw = TestServer::response(200, "text/html", QByteArray(1000, 't'));
    // All but 990 bytes go out at once, which is the headers and 10 bytes of the body. The rest at
    // 50 ms a byte takes about 50 seconds, far longer than the waits in the test.
    trickle.bytes = trickle.raw.size() - 990;
    trickle.intervalMs = 50;
    QTest::newRow("mid-body") << trickle << true;
}

void tst_HttpEngine::cancel()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(bool, waitForServer);
    TestServer server;
    server.route("/slow", reply);
    HttpEngine engine;
    QObject context;
    Outcome outcome;
    const Net::RequestId id = engine.send({server.url("/slow"), Method::Get}, &context,
                                          [&outcome](const Response &response) {
                                              ++outcome.calls;
                                              outcome.response = response;
                                          });
    if (waitForServer)
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, 5000);
    // Unlike a discard, a cancel still leads to one handler call, with `cancelled` set.
    engine.cancel(id);
    QCOMPARE(outcome.calls, 0);                 // queued, never called inside cancel()
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, 5000);
    const Response &r = outcome.response;
    QVERIFY(r.cancelled);
    QVERIFY(!r.complete);
    // A cancelled response has a reason text too, so code that shows only `error` has something to
    // print.
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.body, QByteArray());
    QCOMPARE(engine.inProgress(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 5000);  // the transfer really ended
    engine.cancel(id);                          // a second cancel: nothing more
    // Only the handler call matters here, not what the server says about this path. It gives a
    // wrongly queued second answer of the first request time to arrive.
    QCOMPARE(fetch(&engine, server.url("/other")).calls, 1);
    QCOMPARE(outcome.calls, 1);
}

void tst_HttpEngine::cancelAfterQueued()
{
    TestServer server;
    server.route("/page", TestServer::response(200, "text/html", "whole"));
    HttpEngine engine;
    QObject context;
    Outcome outcome;
    const Net::RequestId id = engine.send({server.url("/page"), Method::Get}, &context,
                                          [&outcome](const Response &response) {
                                              ++outcome.calls;
                                              outcome.response = response;
                                          });
    // Waits without processing events, so the engine can finish and queue the answer while the
    // handler cannot run. The count of requests in progress drops at that point, not when the
    // handler is called.
    QVERIFY(waitWithoutEvents([&engine] { return engine.inProgress() == 0; }));
    engine.cancel(id);                          // too late: the answer is already on its way
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, 5000);
    QVERIFY(outcome.response.complete);
    QVERIFY(!outcome.response.cancelled);
    // The complete answer wins over the late cancel: it is delivered whole, once, and not marked
    // as cancelled.
    QCOMPARE(outcome.response.body, QByteArray("whole"));
    QCOMPARE(fetch(&engine, server.url("/page")).calls, 1);
    QCOMPARE(outcome.calls, 1);
}

void tst_HttpEngine::discard_data()
{
    QTest::addColumn<bool>("queued");           // discard once the answer has been queued
    QTest::newRow("held by the server") << false;
    QTest::newRow("answer already queued") << true;
}

void tst_HttpEngine::discard()
{
    QFETCH(bool, queued);
    TestServer server;
    server.route("/held", heldReply());
    server.route("/quick", TestServer::response(200, "text/html", "quick"));
    HttpEngine engine;
    QObject context;
    int calls = 0;
    const Net::RequestId id = engine.send({server.url(queued ? "/quick" : "/held"), Method::Get},
                                          &context, [&calls](const Response &) { ++calls; });
    // An answer already queued can be stopped only by dropping it from the thread's event queue or
    // ignoring it there, a different path from ending a transfer. This wait keeps the answer
    // queued until the discard.
    if (queued)
        QVERIFY(waitWithoutEvents([&engine] { return engine.inProgress() == 0; }));
    else
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, 5000);
    engine.discard(id);
    // The request stops counting as soon as discard() returns, without any event being processed.
    QCOMPARE(engine.inProgress(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 5000);
    // A later answer to the same thread arrives after anything the discarded one could have.
    const Outcome after = fetch(&engine, server.url("/quick"));
    QVERIFY(after.response.complete);
    QCOMPARE(calls, 0);
}

void tst_HttpEngine::cancelAll()
{
    TestServer server;
    server.route("/held", heldReply());
    server.route("/page", TestServer::response(200, "text/html", "still works"));
    HttpEngine engine;
    QObject context;
    QVector<Outcome> outcomes(3);
    // All three are held open at once, so the call below must end several transfers and not just
    // the latest.
    for (int i = 0; i < outcomes.size(); ++i) {
        engine.send({server.url("/held"), Method::Get}, &context,
                    [&outcomes, i](const Response &response) {
                        ++outcomes[i].calls;
                        outcomes[i].response = response;
                    });
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 3, 5000);
    engine.cancelAll();
    // Waits for at least one call each; the loops after it check for exactly one.
    QVERIFY(QTest::qWaitFor([&outcomes] {
        return std::all_of(outcomes.cbegin(), outcomes.cend(),
                           [](const Outcome &o) { return o.calls > 0; });
    }, 5000));
    for (const Outcome &outcome : outcomes) {
        QCOMPARE(outcome.calls, 1);
        QVERIFY(outcome.response.cancelled);
        QVERIFY(!outcome.response.complete);
    }
    QCOMPARE(engine.inProgress(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 5000);
    // The same engine is used again, which shows that cancelling everything does not shut it down.
    const Outcome after = fetch(&engine, server.url("/page"));
    QCOMPARE(after.response.body, QByteArray("still works"));
    // Repeated after another round of events, which would have delivered a second call if one had
    // been queued.
    for (const Outcome &outcome : outcomes)
        QCOMPARE(outcome.calls, 1);
}

void tst_HttpEngine::destroyWithRequests_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("queued");           // destroy once every answer has been queued

    const TestServer::Reply silent = heldReply();
    QTest::newRow("waiting for answers") << silent << 3 << false;
    // No length is announced, so the body has no end and the engine is certain to be reading when
    // it is destroyed.
    TestServer::Reply endless;
    endless.behaviour = TestServer::Reply::Endless;
    endless.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    QTest::newRow("in the middle of a body") << endless << 2 << false;
    QTest::newRow("answer already queued")
        << TestServer::answer(TestServer::response(200, "text/html", "done")) << 1 << true;
}

void tst_HttpEngine::destroyWithRequests()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(int, count);
    QFETCH(bool, queued);
    TestServer server;
    server.route("/page", reply);
    server.route("/after", TestServer::response(200, "text/html", "after"));
    QObject context;
    int calls = 0;
    // On the heap so that the test picks the moment of destruction while the requester and the
    // counter live on.
    auto engine = std::make_unique<HttpEngine>();
    for (int i = 0; i < count; ++i) {
        engine->send({server.url("/page"), Method::Get}, &context,
                     [&calls](const Response &) { ++calls; });
    }
    if (queued) {
        QVERIFY(waitWithoutEvents([&engine] { return engine->inProgress() == 0; }));
    } else {
        // Events are processed here, but no handler can run yet: none of these requests has a
        // complete answer.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), count, 5000);
    }
    // The destructor has to stop its transfers and drop queued answers without calling handlers,
    // although the requester is still alive.
    engine.reset();
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 5000);  // every connection let go
    // Anything the old engine had queued for this thread runs before this answer arrives.
    HttpEngine next;
    QVERIFY(fetch(&next, server.url("/after")).response.complete);
    QCOMPARE(calls, 0);
}

void tst_HttpEngine::contextDestroyed_data()
{
    QTest::addColumn<int>("answered");          // requests whose answers are queued
    QTest::addColumn<int>("held");              // requests the server holds unanswered
    QTest::addColumn<bool>("waitForThem");      // false: destroyed right after sending
    QTest::newRow("held by the server") << 0 << 1 << true;
    QTest::newRow("answer already queued") << 1 << 0 << true;
    QTest::newRow("queued and held") << 2 << 3 << true;
    // All five are sent and the requester goes at once, so the two quick ones may be at any stage
    // from unsent to queued.
    QTest::newRow("just sent") << 2 << 3 << false;
}

// A requester destroyed with requests of its own in any state: no handler runs, the engine
// lets their transfers go and goes on serving the others, with no call of the requester's.
void tst_HttpEngine::contextDestroyed()
{
    QFETCH(int, answered);
    QFETCH(int, held);
    QFETCH(bool, waitForThem);
    TestServer server;
    server.route("/held", heldReply());
    server.route("/quick", TestServer::response(200, "text/html", "quick"));
    // The 300 ms delay keeps the other requester's request open past the deletion below, so the
    // count of 1 right after it can be relied on.
    server.route("/slow", TestServer::response(200, "text/html", "slow"), 300);
    HttpEngine engine;
    // On the heap, because the test deletes it itself in the middle of things.
    auto *context = new QObject;
    int calls = 0;
    const auto count = [&calls](const Response &) { ++calls; };
    for (int i = 0; i < answered; ++i)
        engine.send({server.url("/quick")}, context, count);
    // The answered requests are sent and finished first. With held ones already open, the count in
    // progress could not reach 0.
    if (waitForThem)
        QVERIFY(waitWithoutEvents([&engine] { return engine.inProgress() == 0; }));
    for (int i = 0; i < held; ++i)
        engine.send({server.url("/held")}, context, count);
    if (waitForThem) {
        // The server counts requests of both kinds: with 2 answered and 3 held it must have seen
        // 5.
        QVERIFY(waitWithoutEvents(
            [&server, answered, held] { return server.requestCount() == answered + held; }));
    }
    QObject other;
    Outcome otherOutcome;
    engine.send({server.url("/slow")}, &other, [&otherOutcome](const Response &response) {
        ++otherOutcome.calls;
        otherOutcome.response = response;
    });
    // No events were processed since the first send, so the queued answers are still waiting when
    // the requester goes.
    delete context;
    QCOMPARE(engine.inProgress(), 1);           // the other requester's alone
    QTRY_COMPARE_WITH_TIMEOUT(otherOutcome.calls, 1, 5000);
    QCOMPARE(otherOutcome.response.body, QByteArray("slow"));
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 5000);  // every held transfer let go
    // Anything queued for the destroyed requester would run before this answer arrives.
    QVERIFY(fetch(&engine, server.url("/quick")).response.complete);
    QCOMPARE(calls, 0);
    QCOMPARE(engine.inProgress(), 0);
}

void tst_HttpEngine::contextDestroyedInsideHandler_data()
{
    QTest::addColumn<bool>("itself");           // the handler destroys its own requester
    QTest::newRow("another requester") << false;
    QTest::newRow("its own requester") << true;
}

// A handler destroys a requester that has an answer queued behind its own and a request held
// by the server: neither handler runs, and the engine goes on serving.
void tst_HttpEngine::contextDestroyedInsideHandler()
{
    QFETCH(bool, itself);
    TestServer server;
    server.route("/held", heldReply());
    server.route("/quick", TestServer::response(200, "text/html", "quick"));
    HttpEngine engine;
    auto *first = new QObject;
    // A QPointer turns null when its object is destroyed, which gives the test a check that the
    // deletion took place. In the row for its own requester both names stand for one object.
    QPointer<QObject> victim = itself ? first : new QObject;
    QPointer<QObject> firstAlive = first;
    int firstCalls = 0;
    int victimCalls = 0;
    engine.send({server.url("/quick")}, first, [&](const Response &) {
        ++firstCalls;
        // The count goes up before the deletion, and the lambda refers to locals of the test only,
        // so it uses nothing of the requester once that is gone.
        delete victim.data();
    });
    // Waiting between the sends fixes the order in the queue: the first handler's answer is ahead
    // of the victim's, so it runs while the other is still pending.
    QVERIFY(waitWithoutEvents([&engine] { return engine.inProgress() == 0; }));
    const auto countVictim = [&victimCalls](const Response &) { ++victimCalls; };
    engine.send({server.url("/quick")}, victim, countVictim);
    QVERIFY(waitWithoutEvents([&engine] { return engine.inProgress() == 0; }));
    engine.send({server.url("/held")}, victim, countVictim);
    // Two quick requests and the held one. Still no event has been processed, so no handler has
    // run up to here.
    QVERIFY(waitWithoutEvents([&server] { return server.requestCount() == 3; }));
    // The first wait that processes events. It delivers the first answer, whose handler then
    // deletes the victim.
    QTRY_COMPARE_WITH_TIMEOUT(firstCalls, 1, 5000);
    QVERIFY(victim.isNull());
    QCOMPARE(engine.inProgress(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 5000);
    QVERIFY(fetch(&engine, server.url("/quick")).response.complete);
    QCOMPARE(firstCalls, 1);
    QCOMPARE(victimCalls, 0);
    // Null if the handler has destroyed its own requester, and deleting a null pointer does
    // nothing; in the other row this frees the object.
    delete firstAlive.data();
}

// Many requesters at once, two requests each: a third destroyed right after sending, a third
// from the handler of their first answer, and the rest get both their own answers.
void tst_HttpEngine::manyContexts()
{
    TestServer server;
    serveSite(&server);
    HttpEngine engine;
    // Divides evenly by three, so each of the three fates gets 40 requesters and 80 requests.
    const int count = 120;
    std::vector<std::unique_ptr<QObject>> contexts;
    QVector<QVector<Outcome>> outcomes(count, QVector<Outcome>(2));
    const auto pathOf = [](int i, int j) {
        return "/page/" + QByteArray::number(i) + '/' + QByteArray::number(j);
    };
    for (int i = 0; i < count; ++i) {
        contexts.push_back(std::make_unique<QObject>());
        for (int j = 0; j < 2; ++j) {
            const QString address = server.url(QString::fromLatin1(pathOf(i, j)));
            engine.send({address}, contexts.back().get(),
                        [&, i, j](const Response &response) {
                            ++outcomes[i][j].calls;
                            outcomes[i][j].response = response;
                            // Destroys the requester from inside its own handler, so the second
                            // answer must be dropped even if it is already queued.
                            if (i % 3 == 1)
                                contexts[size_t(i)].reset();
                        });
        }
    }
    // Nothing has processed events since the first send, so the handlers of indexes 0, 3, 6 and so
    // on cannot have run before their requesters go.
    for (int i = 0; i < count; i += 3)
        contexts[size_t(i)].reset();
    const auto callsOf = [&outcomes](int i) {
        return outcomes[i][0].calls + outcomes[i][1].calls;
    };
    QVERIFY(QTest::qWaitFor([&] {
        for (int i = 0; i < count; ++i) {
            // The expected number of calls is 0, 1 or 2 for a remainder of 0, 1 or 2. These are
            // minimums to wait for; the loop further down compares exactly.
            if (callsOf(i) < (i % 3 == 2 ? 2 : i % 3))
                return false;
        }
        return true;
    }, 60000));
    // One more exchange after the last expected call, so that a surplus call would have been made
    // by the time of the count.
    QVERIFY(fetch(&engine, server.url("/last")).response.complete);
    for (int i = 0; i < count; ++i) {
        if (i % 3 == 0) {
            QCOMPARE(callsOf(i), 0);
            continue;
        }
        QCOMPARE(callsOf(i), i % 3 == 1 ? 1 : 2);
        for (int j = 0; j < 2; ++j) {
            // In the group destroyed by its handler one of the two has no call, and either may be
            // the one that was answered first.
            if (outcomes[i][j].calls == 0)
                continue;
            const QString wrong = wrongAnswer(outcomes[i][j], pathOf(i, j), false);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }
    QCOMPARE(engine.inProgress(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 5000);
}

void tst_HttpEngine::oneWatchPerContext_data()
{
    QTest::addColumn<QString>("ending");        // how the requests end
    QTest::newRow("answered") << "answered";
    QTest::newRow("discarded") << "discarded";
    QTest::newRow("engine destroyed") << "engine destroyed";
}

// Many requests of one requester share one watch on its destruction, which goes when the last
// of them ends.
void tst_HttpEngine::oneWatchPerContext()
{
    QFETCH(QString, ending);
    TestServer server;
    serveSite(&server);
    const bool answered = ending == QLatin1String("answered");
    if (!answered)
        server.route("/held", heldReply());
    // Held by pointer because one row ends the requests by destroying the engine.
    auto engine = std::make_unique<HttpEngine>();
    WatchedContext context;
    QCOMPARE(context.watches(), 0);
    int calls = 0;
    QVector<Net::RequestId> ids;
    // Enough requests that one connection for each would be obvious: the count would climb to 40
    // instead of staying at 1.
    const int count = 40;
    for (int i = 0; i < count; ++i) {
        const QString path = answered ? QStringLiteral("/page/%1").arg(i)
                                      : QStringLiteral("/held");
        ids << engine->send({server.url(path)}, &context, [&calls](const Response &) { ++calls; });
        QCOMPARE(context.watches(), 1);
    }
    if (answered) {
        QTRY_COMPARE_WITH_TIMEOUT(calls, count, 20000);
    } else {
        // All of them are open at the server and unanswered, so what follows really ends live
        // requests.
        QVERIFY(waitWithoutEvents([&server, count] { return server.requestCount() == count; }));
        if (ending == QLatin1String("discarded")) {
            for (int i = 0; i < ids.size(); ++i) {
                // Checked before each discard, the last included: with one request left the watch
                // must still be there, and only the end of that one removes it.
                QCOMPARE(context.watches(), 1);
                engine->discard(ids[i]);
            }
        } else {
            engine.reset();
        }
        QCOMPARE(calls, 0);
    }
    // A leftover connection would make a long-lived requester collect one for each round of
    // requests.
    QCOMPARE(context.watches(), 0);
}

void tst_HttpEngine::contextOnAnotherThread_data()
{
    QTest::addColumn<bool>("destroy");          // destroyed on its thread while held
    QTest::newRow("answered on its thread") << false;
    QTest::newRow("destroyed on its thread") << true;
}

// A requester living on a thread of its own, its request sent from this one: the handler runs
// on the requester's thread, and destroying the requester there drops the request.
void tst_HttpEngine::contextOnAnotherThread()
{
    QFETCH(bool, destroy);
    TestServer server;
    server.route("/held", heldReply());
    server.route("/quick", TestServer::response(200, "text/html", "quick"));
    QThread thread;
    thread.start();
    auto *context = new QObject;
    // Moved before the request is sent, so the requester already belongs to the other thread when
    // the engine first sees it. This works only for an object without a parent.
    context->moveToThread(&thread);
    HttpEngine engine;
    // Atomic because the handler writes on the other thread while this one reads.
    std::atomic<int> calls{0};
    std::atomic<QThread *> ranOn{nullptr};
    engine.send({server.url(destroy ? "/held" : "/quick")}, context, [&](const Response &) {
        // Stored before the counter is raised, so once this thread sees the counter above zero the
        // thread pointer is there to read.
        ranOn = QThread::currentThread();
        ++calls;
    });
    if (destroy) {
        QVERIFY(waitWithoutEvents([&server] { return server.requestCount() == 1; }));
        // The object is deleted on the thread it lives on, and the blocking call returns only
        // afterwards, so the count in progress can be checked at once. Called from that same
        // thread it would deadlock.
        QMetaObject::invokeMethod(context, [context] { delete context; },
                                  Qt::BlockingQueuedConnection);
        QCOMPARE(engine.inProgress(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 0, 5000);
    } else {
        // This thread processes no events meanwhile, so the handler has to reach the other thread
        // without its help.
        QVERIFY(waitWithoutEvents([&calls] { return calls > 0; }));
        QCOMPARE(ranOn.load(), &thread);
        QMetaObject::invokeMethod(context, [context] { delete context; },
                                  Qt::BlockingQueuedConnection);
    }
    QVERIFY(fetch(&engine, server.url("/quick")).response.complete);
    thread.quit();
    // A QThread must have finished before it is destroyed. Waiting also means that no handler can
    // change the counter during the last check.
    QVERIFY(thread.wait(5000));
    QCOMPARE(calls.load(), destroy ? 0 : 1);
}

void tst_HttpEngine::refusedByLibcurl_data()
{
    // libcurl takes no text option longer than 8,000,000 bytes.
    const int tooLong = 8000001;
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("requestAgent");   // the request's own User-Agent
    QTest::addColumn<QByteArray>("engineAgent");    // the engine's
    QTest::addColumn<QString>("error");
    const QString agentRefused = QStringLiteral(
        "libcurl refused the User-Agent: A libcurl function was given a bad argument");
    QTest::newRow("address too long") << "/" + QByteArray(tooLong, 'a') << QByteArray()
                                      << QByteArray() << "not a valid address";
    // The two User-Agent rows lead to the same reason, whichever of the two places the text came
    // from. An empty value in the request leaves the engine's own in force.
    QTest::newRow("request's User-Agent too long")
        << QByteArray("/page") << QByteArray(tooLong, 'u') << QByteArray() << agentRefused;
    QTest::newRow("engine's User-Agent too long")
        << QByteArray("/page") << QByteArray() << QByteArray(tooLong, 'u') << agentRefused;
}

// What libcurl refuses ends the request with the reason in words, before anything goes out;
// the engine goes on serving.
void tst_HttpEngine::refusedByLibcurl()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, requestAgent);
    QFETCH(QByteArray, engineAgent);
    QFETCH(QString, error);
    TestServer server;
    server.route("/page", TestServer::response(200, "text/html", "page"));
    HttpEngine engine;
    // For the rows with no engine text this passes an empty value, the same one used below to
    // clear it.
    engine.setUserAgent(engineAgent);
    QObject context;
    Outcome outcome;
    engine.send({server.url(QString::fromLatin1(path)), Method::Get, requestAgent}, &context,
                [&outcome](const Response &response) {
                    ++outcome.calls;
                    outcome.response = response;
                });
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, 20000);
    const Response &r = outcome.response;
    QCOMPARE(r.error, error);
    QVERIFY(!r.complete);
    QVERIFY(!r.cancelled);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.body, QByteArray());
    QCOMPARE(server.connectionCount(), 0);      // nothing went out
    // Without clearing it the next request would be refused for the same reason.
    engine.setUserAgent(QByteArray());
    const Outcome after = fetch(&engine, server.url("/page"));
    QCOMPARE(after.response.body, QByteArray("page"));
    QCOMPARE(outcome.calls, 1);
}

void tst_HttpEngine::connectionReuse_data()
{
    // How many answers the server gives on one connection before closing it; 0 keeps the
    // connection open.
    QTest::addColumn<int>("closeAfter");
    QTest::addColumn<TestServer::Closing>("closing");
    QTest::addColumn<bool>("mixHead");
    const auto silent = TestServer::Closing::Silent;
    const auto announced = TestServer::Closing::Announced;
    QTest::newRow("kept alive") << 0 << silent << false;
    QTest::newRow("kept alive, HEAD and GET") << 0 << silent << true;
    // A silent close is not mentioned in the answer, so the engine may still count on the
    // connection when it picks one for the next request.
    QTest::newRow("closed after every answer") << 1 << silent << false;
    QTest::newRow("closed after every third answer") << 3 << silent << false;
    QTest::newRow("closed after every third, HEAD and GET") << 3 << silent << true;
    QTest::newRow("announced close after every answer") << 1 << announced << false;
    QTest::newRow("announced close after every third") << 3 << announced << false;
}

void tst_HttpEngine::connectionReuse()
{
    QFETCH(int, closeAfter);
    QFETCH(TestServer::Closing, closing);
    QFETCH(bool, mixHead);
    TestServer server;
    serveSite(&server);
    server.setCloseAfter(closeAfter, closing);
    HttpEngine engine;
    const QList<QByteArray> paths = pagePaths(200);
    // Two in flight, so that one connection can be closing while the other is in use.
    const QVector<Outcome> outcomes = runBatch(&engine, server, paths, 2, mixHead);
    int opened = 0;
    for (int i = 0; i < outcomes.size(); ++i) {
        const QString wrong = wrongAnswer(outcomes[i], paths[i], isHead(mixHead, i));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // Taken from each response, so a request that had to open a second connection after a
        // failed reuse counts both.
        opened += outcomes[i].response.connectionsOpened;
    }
    // With two requests at a time no more than two connections are ever needed, for all 200 pages.
    if (closeAfter == 0)
        QVERIFY2(server.connectionCount() <= 2,
                 qPrintable(QString::number(server.connectionCount())));
    else
        QVERIFY(server.connectionCount() >= paths.size() / closeAfter);
    // The engine's own figures must add up to what the server saw, so no connection is left out or
    // counted twice.
    QCOMPARE(opened, server.connectionCount());
    QCOMPARE(engine.inProgress(), 0);
}

void tst_HttpEngine::closeIdleRace_data()
{
    QTest::addColumn<bool>("mixHead");
    QTest::newRow("GET") << false;
    QTest::newRow("HEAD and GET") << true;
}

// Every kept-alive connection is closed just as its second request arrives: the engine may
// retry on a fresh connection or report the failure, but never hand over another answer.
void tst_HttpEngine::closeIdleRace()
{
    QFETCH(bool, mixHead);
    TestServer server;
    serveSite(&server);
    server.setCloseIdleOnNextRequest(true);
    HttpEngine engine;
    const QList<QByteArray> paths = pagePaths(100);
    const QVector<Outcome> outcomes = runBatch(&engine, server, paths, 2, mixHead);
    int failed = 0;
    for (int i = 0; i < outcomes.size(); ++i) {
        const Response &r = outcomes[i].response;
        // A failure is a valid outcome here, but it too has to reach the handler exactly once.
        QCOMPARE(outcomes[i].calls, 1);
        // A failed request must be empty in every field, so that nothing of a broken exchange can
        // be mistaken for its answer.
        if (!r.complete) {
            QVERIFY(!r.error.isEmpty());
            QCOMPARE(r.body, QByteArray());
            QCOMPARE(r.status, 0);
            ++failed;
            continue;
        }
        const QString wrong = wrongAnswer(outcomes[i], paths[i], isHead(mixHead, i));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
    QVERIFY(server.idleCloseCount() > 0);       // the race did happen
    // Some requests have to succeed, or an engine that fails each time would pass.
    QVERIFY(failed < outcomes.size());
}

void tst_HttpEngine::headAndGetShareConnection_data()
{
    QTest::addColumn<QString>("methods");       // H: HEAD, G: GET, in order, of one page
    QTest::newRow("HEAD then GET") << "HG";
    QTest::newRow("GET then HEAD") << "GH";
    QTest::newRow("GET, HEAD, GET") << "GHG";
    QTest::newRow("HEAD, HEAD") << "HH";
}

void tst_HttpEngine::headAndGetShareConnection()
{
    QFETCH(QString, methods);
    TestServer server;
    serveSite(&server);
    HttpEngine engine;
    // One after another, each waiting for the last, so the connection is idle again when the next
    // request looks for one.
    for (int i = 0; i < methods.size(); ++i) {
        const bool head = methods[i] == QLatin1Char('H');
        const Outcome outcome = fetch(&engine, server.url("/page"),
                                      head ? Method::Head : Method::Get);
        const QString wrong = wrongAnswer(outcome, "/page", head);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // Only the first opens a connection. A HEAD answer announces a length without sending a
        // body, and the engine must still see the connection as free afterwards.
        QCOMPARE(outcome.response.connectionsOpened, i == 0 ? 1 : 0);
    }
    QCOMPARE(server.requestCount(), methods.size());
    QCOMPARE(server.connectionCount(), 1);
}

void tst_HttpEngine::https_data()
{
    QTest::addColumn<TestServer::Transport>("transport");
    QTest::addColumn<bool>("trustTestCa");      // false: the system store
    QTest::addColumn<bool>("trusted");
    const auto tls = TestServer::Transport::Tls;
    const auto selfSigned = TestServer::Transport::TlsSelfSigned;
    QTest::newRow("signed by the trusted CA") << tls << true << true;
    // Trusting the test CA must not extend to a certificate that it did not sign.
    QTest::newRow("self-signed, test CA trusted") << selfSigned << true << false;
    QTest::newRow("self-signed, system store") << selfSigned << false << false;
    // The same certificate as in the first row, but without its CA, which shows that the success
    // there comes from the CA file.
    QTest::newRow("test CA, system store") << tls << false << false;
}

void tst_HttpEngine::https()
{
    QFETCH(TestServer::Transport, transport);
    QFETCH(bool, trustTestCa);
    QFETCH(bool, trusted);
    const QString unavailable = TestServer::tlsUnavailable();
    // Skips rather than fails where the HTTPS server cannot be set up, and prints the reason.
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no HTTPS test server: ") + unavailable));
    TestServer server(transport);
    server.route("/page", TestServer::response(200, "text/html", "<p>secure</p>"));
    // An empty path keeps the default trust. The object is declared before the engine and so is
    // also destroyed after it.
    const TrustedCa ca(trustTestCa ? TestServer::caFile() : QString());
    HttpEngine engine;
    const Outcome outcome = fetch(&engine, server.url("/page"));
    QCOMPARE(outcome.calls, 1);
    const Response &r = outcome.response;
    if (trusted) {
        QCOMPARE(r.error, QString());
        QVERIFY(r.complete);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("<p>secure</p>"));
        // Only a handshake that took place gives a time above zero.
        QVERIFY(r.timings.tlsUs > 0);
        QCOMPARE(server.requestCount(), 1);
    } else {
        QCOMPARE(r.error, QStringLiteral("TLS certificate not trusted"));
        QVERIFY(!r.complete);
        QCOMPARE(r.status, 0);
        QCOMPARE(server.requestCount(), 0);     // no request went out over it
    }
}

void tst_HttpEngine::httpsReuse_data()
{
    QTest::addColumn<int>("closeAfter");
    QTest::addColumn<int>("connections");       // for three requests one after another
    QTest::newRow("kept alive") << 0 << 1;
    // Three requests with a close after each answer need three connections, so each one has to set
    // up TLS again.
    QTest::newRow("closed after every answer") << 1 << 3;
}

void tst_HttpEngine::httpsReuse()
{
    QFETCH(int, closeAfter);
    QFETCH(int, connections);
    const QString unavailable = TestServer::tlsUnavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no HTTPS test server: ") + unavailable));
    TestServer server(TestServer::Transport::Tls);
    serveSite(&server);
    server.setCloseAfter(closeAfter);
    const TrustedCa ca(TestServer::caFile());
    HttpEngine engine;
    for (int i = 0; i < 3; ++i) {
        const QByteArray path = "/page/" + QByteArray::number(i);
        const Outcome outcome = fetch(&engine, server.url(QString::fromLatin1(path)));
        const QString wrong = wrongAnswer(outcome, path, false);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // Checked for the kept-alive row alone; for the other one the total at the end decides.
        if (closeAfter == 0)
            QCOMPARE(outcome.response.connectionsOpened, i == 0 ? 1 : 0);
    }
    QCOMPARE(server.connectionCount(), connections);
}

void tst_HttpEngine::slowAnswerHoldsNoOther_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("http") << false;
    QTest::newRow("https") << true;
}

// Two requests to one host at once: the quick one is answered while the slow one still waits,
// over plain HTTP and over HTTPS (where the second waits only for the first handshake).
void tst_HttpEngine::slowAnswerHoldsNoOther()
{
    QFETCH(bool, tls);
    if (tls && !TestServer::tlsUnavailable().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no HTTPS test server: ") + TestServer::tlsUnavailable()));
    TestServer server(tls ? TestServer::Transport::Tls : TestServer::Transport::Plain);
    const TrustedCa ca(tls ? TestServer::caFile() : QString());
    // The delay of 3000 ms is long enough for the quick answer to overtake, even after a TLS
    // handshake.
    server.route("/slow", TestServer::response(200, "text/plain", "slow"), 3000);
    server.route("/quick", TestServer::response(200, "text/plain", "quick"));
    HttpEngine engine;
    QObject context;
    QStringList order;
    // The body serves as the name of the request, so the list shows the order in which the
    // handlers ran.
    const auto record = [&order](const Response &response) {
        order << QString::fromLatin1(response.body);
    };
    // The slow one is sent first. An engine that ran requests to one host in turn would record it
    // first as well.
    engine.send({server.url("/slow")}, &context, record);
    engine.send({server.url("/quick")}, &context, record);
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 20000);
    QCOMPARE(order, QStringList({"quick", "slow"}));
}

void tst_HttpEngine::bytesPastTheAnswer_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<int>("delayMs");       // before the next request goes out

    // The stated length of 2 ends the real answer after "ok". Whatever follows belongs to no
    // request.
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    const QByteArray forged = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nforged";
    QTest::newRow("a second answer behind the first") << TestServer::answer(answer + forged) << 0;
    QTest::newRow("the same, next request later") << TestServer::answer(answer + forged) << 300;
    QTest::newRow("filler behind the answer")
        << TestServer::answer(answer + QByteArray(5000, 'x')) << 0;
    // The forged answer arrives a byte a millisecond once the real one is complete, so it
    // waits on the idle connection when the next request goes out.
    TestServer::Reply late;
    late.behaviour = TestServer::Reply::Trickle;
    late.raw = answer + forged;
    // The whole real answer goes out at once and the forged one follows. That is 44 bytes, so at 1
    // ms a byte it has arrived well before the 150 ms are over; with no delay the next request
    // meets it halfway.
    late.bytes = answer.size();
    late.intervalMs = 1;
    QTest::newRow("a second answer arriving later") << late << 150;
    QTest::newRow("the same, next request at once") << late << 0;
}

// A server that sends more than its answer holds must not hand those bytes to the next
// request on the connection: that request gets its own answer or an error, never the bytes.
void tst_HttpEngine::bytesPastTheAnswer()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(int, delayMs);
    TestServer server;
    server.route("/first", reply);
    server.route("/second", TestServer::response(200, "text/plain", "second"));
    HttpEngine engine;
    const Outcome first = fetch(&engine, server.url("/first"));
    QCOMPARE(first.calls, 1);
    // The surplus must not be added to the first answer either.
    QCOMPARE(first.response.body, QByteArray("ok"));
    if (delayMs > 0)
        QTest::qWait(delayMs);
    // Repeated because the surplus might also turn up later, on a connection that goes back into
    // use after the first follow-up.
    for (int i = 0; i < 3; ++i) {
        const Outcome next = fetch(&engine, server.url("/second"));
        QCOMPARE(next.calls, 1);
        // An error is accepted, since dropping the connection is a legitimate reaction; only a
        // complete answer has to be the right one.
        if (next.response.complete)
            QCOMPARE(next.response.body, QByteArray("second"));
    }
}

void tst_HttpEngine::extraHeaders_data()
{
    // Each entry is a full header line, name and value together, as it is to be sent.
    QTest::addColumn<QList<QByteArray>>("lines");
    // Header name (lower case) and value as the server must see them; a null value: absent.
    QTest::addColumn<QList<QByteArray>>("expected");
    // Null and not just empty, as the test tells a missing header from one with an empty value by
    // isNull().
    const QByteArray null;
    QTest::newRow("none: as always")
        << QList<QByteArray>{}
        << QList<QByteArray>{"authorization", null, "accept-language", "en-US,*",
                             "accept-encoding", "identity", "user-agent", "Mozilla/5.0"};
    QTest::newRow("one")
        << QList<QByteArray>{"Authorization: Bearer t0ken"}
        << QList<QByteArray>{"authorization", "Bearer t0ken", "accept-language", "en-US,*",
                             "accept-encoding", "identity"};
    QTest::newRow("two")
        << QList<QByteArray>{"X-Stage: blue", "X-Key: 42"}
        << QList<QByteArray>{"x-stage", "blue", "x-key", "42", "user-agent", "Mozilla/5.0"};
    // The name is given in lower case, so the replacement has to ignore case. The other defaults
    // stay as they are.
    QTest::newRow("one of the program's own, replaced")
        << QList<QByteArray>{"accept-language: de"}
        << QList<QByteArray>{"accept-language", "de", "accept-encoding", "identity"};
    QTest::newRow("the User-Agent, replaced")
        << QList<QByteArray>{"User-Agent: staging-bot"}
        << QList<QByteArray>{"user-agent", "staging-bot"};
}

void tst_HttpEngine::extraHeaders()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<QByteArray>, expected);
    TestServer server;
    server.route("/page", TestServer::response(200, "text/plain", "x"));
    HttpEngine engine;
    Net::Request request(server.url("/page"));
    request.headers = lines;
    // The same request object is sent with both methods, as the extra lines must not depend on the
    // method.
    for (const Method method : {Method::Get, Method::Head}) {
        request.method = method;
        QVERIFY(fetch(&engine, request).response.complete);
    }
    const QList<TestServer::Request> got = server.requests();
    QCOMPARE(got.size(), 2);
    for (const TestServer::Request &one : got) {
        // The list alternates names and values, so it advances by two.
        for (int i = 0; i < expected.size(); i += 2) {
            const QByteArray name = expected.at(i);
            QCOMPARE(one.headers.value(name, QByteArray()), expected.at(i + 1));
            // Needed beside the comparison of values, because a null and an empty QByteArray
            // compare as equal. Only this line notices a header that was sent empty instead of
            // left out.
            QCOMPARE(one.headers.contains(name), !expected.at(i + 1).isNull());
        }
    }
}

void tst_HttpEngine::cookieFile_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("cookie");         // null: no Cookie header
    QTest::newRow("its host") << "127.0.0.1" << "/page" << QByteArray("session=abc");
    // Both cookies match this path. The one with the longer path comes first, as libcurl sorts
    // them, although the file lists it second.
    QTest::newRow("its host, cookie path too") << "127.0.0.1" << "/private/x"
                                               << QByteArray("inner=1; session=abc");
    QTest::newRow("the other host's own") << "localhost" << "/page" << QByteArray("other=2");
    // An empty path stands for a request without a cookie file, and the word missing in the next
    // row for a file name that does not exist. The test sends both to /page.
    QTest::newRow("no file: none") << "127.0.0.1" << "" << QByteArray();
    QTest::newRow("a file that is not there: none") << "127.0.0.1" << "missing" << QByteArray();
}

// libcurl's cookie engine picks a file's cookies by domain and path.
void tst_HttpEngine::cookieFile()
{
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(QByteArray, cookie);
    // The directory and the cookie file in it are removed when the test function ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("cookies.txt"));
    QVERIFY(writeBytes(file, "# Netscape HTTP Cookie File\n"
                             + cookieLine("127.0.0.1", "session", "abc")
                             + cookieLine("127.0.0.1", "inner", "1", "/private")
                             + cookieLine("localhost", "other", "2")));
    TestServer server;
    server.setFallback([](const TestServer::Request &) {
        return TestServer::answer(TestServer::response(200, "text/plain", "x"));
    });
    HttpEngine engine;
    Net::Request request(QStringLiteral("http://%1:%2%3")
                             .arg(host)
                             .arg(server.port())
                             .arg(path.isEmpty() || path == QLatin1String("missing")
                                      ? QStringLiteral("/page")
                                      : path));
    if (!path.isEmpty())
        request.cookieFile = path == QLatin1String("missing") ? dir.filePath("none.txt") : file;
    const Outcome outcome = fetch(&engine, request);
    // A cookie file that does not exist is no error: the request goes out without cookies.
    QCOMPARE(outcome.response.error, QString());
    // Selected by the host the request named, since both names lead to the same server.
    const QList<TestServer::Request> got = server.requestsTo(host.toLatin1());
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().headers.value("cookie", QByteArray()), cookie);
    QCOMPARE(got.first().headers.contains("cookie"), !cookie.isNull());
}

void tst_HttpEngine::insecure_data()
{
    QTest::addColumn<TestServer::Transport>("transport");
    QTest::addColumn<bool>("insecure");
    QTest::addColumn<bool>("answered");
    const auto tls = TestServer::Transport::Tls;
    const auto selfSigned = TestServer::Transport::TlsSelfSigned;
    // The control row: the same certificate as in the next one, but refused while verification is
    // on.
    QTest::newRow("self-signed, verified") << selfSigned << false << false;
    QTest::newRow("self-signed, not verified") << selfSigned << true << true;
    QTest::newRow("unknown CA, not verified") << tls << true << true;
}

// Without the test CA trusted, neither certificate is: only the insecure request gets an
// answer.
void tst_HttpEngine::insecure()
{
    QFETCH(TestServer::Transport, transport);
    QFETCH(bool, insecure);
    QFETCH(bool, answered);
    const QString unavailable = TestServer::tlsUnavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no HTTPS test server: ") + unavailable));
    TestServer server(transport);
    server.route("/page", TestServer::response(200, "text/html", "<p>staging</p>"));
    HttpEngine engine;
    Net::Request request(server.url("/page"));
    // Set on the request and not on the engine, so one engine can serve requests of both kinds.
    request.insecure = insecure;
    const Response r = fetch(&engine, request).response;
    QCOMPARE(r.complete, answered);
    QCOMPARE(r.error, answered ? QString() : QStringLiteral("TLS certificate not trusted"));
    QCOMPARE(r.body, answered ? QByteArray("<p>staging</p>") : QByteArray());
    // Without an answer the server has not seen a request either, so the refusal came during the
    // handshake.
    QCOMPARE(server.requestCount(), answered ? 1 : 0);
}

// A connection made without verifying is not lent to a request that verifies.
void tst_HttpEngine::insecureConnectionNotReused()
{
    const QString unavailable = TestServer::tlsUnavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no HTTPS test server: ") + unavailable));
    TestServer server(TestServer::Transport::TlsSelfSigned);
    server.route("/page", TestServer::response(200, "text/html", "<p>staging</p>"));
    // One engine for both requests, because connections are kept per engine and a second one would
    // have none to reuse.
    HttpEngine engine;
    Net::Request request(server.url("/page"));
    request.insecure = true;
    // Leaves an idle connection to this host behind, which is what the next request might wrongly
    // pick up.
    QVERIFY(fetch(&engine, request).response.complete);
    request.insecure = false;
    const Response verified = fetch(&engine, request).response;
    QVERIFY(!verified.complete);
    QCOMPARE(verified.error, QStringLiteral("TLS certificate not trusted"));
    // Still 1: the verifying request was refused before it sent anything. On the old connection it
    // would have been answered and made this 2.
    QCOMPARE(server.requestCount(), 1);
}

// Starts a QCoreApplication without any GUI, which is enough for the event loop the handlers need.
// The generated moc file is included after it because the test class is declared in a source file
// and not in a header.
QTEST_GUILESS_MAIN(tst_HttpEngine)
#include "tst_httpengine.moc"
