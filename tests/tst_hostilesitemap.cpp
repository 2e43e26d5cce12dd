#include "mainwindow/mainwindow.h"
#include "support/hostilereplies.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QTableWidget>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(Hostile::Case)

// Remote sitemaps against hostile servers: each load ends with the rows, the box or nothing
// as a sitemap answer of that kind deserves, and the window goes on loading.
class tst_HostileSitemap : public QObject
{
    Q_OBJECT

private slots:
    void hostileAnswer_data();
    void hostileAnswer();
    void indexOfTwoThousand();
};

namespace {

const QString kErrorBox = QStringLiteral("Error | Requested URL is not accessible");

QByteArray urlset(const QString &prefix, int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset>\n";
    for (int i = 0; i < count; ++i)
        xml += "<url><loc>" + prefix.toUtf8() + QByteArray::number(i) + "</loc></url>\n";
    return xml + "</urlset>\n";
}

} // namespace

void tst_HostileSitemap::hostileAnswer_data()
{
    QTest::addColumn<Hostile::Case>("hostile");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("box");
    const QByteArray body = urlset(QStringLiteral("https://example.com/page/"), 3);
    for (const Hostile::Case &hostile : Hostile::cases("application/xml", body)) {
        // A complete status-200 answer is read; a body over the kept limit (or one that is
        // gzip bytes) is no document and shows nothing; everything else is a failure, no
        // answer at all too (a status of more than three digits, a 100 KB header line).
        const bool readable = hostile.status == 200 && hostile.size == body.size();
        const bool failure = hostile.status != 200;
        QTest::newRow(hostile.name.constData()) << hostile << (readable ? 3 : 0) << failure;
    }
}

void tst_HostileSitemap::hostileAnswer()
{
    QFETCH(Hostile::Case, hostile);
    QFETCH(int, rows);
    QFETCH(bool, box);
    std::optional<RequestLimits> limits(std::in_place, Hostile::kTransferTimeoutMs,
                                        hostile.overallMs);
    TestServer server;
    server.route("/hostile.xml", hostile.reply);
    server.route("/good.xml", TestServer::response(
        200, "application/xml", urlset(QStringLiteral("https://example.com/after/"), 2)));
    MainWindow window;
    auto *table = tableOf(window);
    BoxCollector boxes;
    SitemapLoadsEnded ended(window);

    loadFromSitemapUrl(&window, server.url("/hostile.xml"));
    // Ended: answered (a server that writes on past its Content-Length may keep its connection
    // open meanwhile), the body, if any, parsed, and the box, if any, shown.
    QVERIFY(ended.wait(1, 120000));
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(boxes.seen.size(), box ? 1 : 0);

    // The window goes on: the next load adds its rows, under the program's own limits (a
    // starved machine may well take more than the short ones for it).
    limits.reset();
    loadFromSitemapUrl(&window, server.url("/good.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), rows + 2, 20000);
    QCOMPARE(columnTexts(table, 0).mid(rows),
             (QStringList{"https://example.com/after/0", "https://example.com/after/1"}));
    QCOMPARE(boxes.seen.size(), box ? 1 : 0);
}

// 2,000 sitemaps, every second one missing: the other thousand's rows and a thousand boxes,
// shown one after another.
void tst_HostileSitemap::indexOfTwoThousand()
{
    TestServer server;
    QByteArray index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sitemapindex>\n";
    for (int i = 0; i < 2000; ++i)
        index += "<sitemap><loc>" + server.url("/s/%1.xml").arg(i).toUtf8() + "</loc></sitemap>\n";
    index += "</sitemapindex>\n";
    server.route("/index.xml", TestServer::response(200, "application/xml", index));
    server.setFallback([](const TestServer::Request &request) {
        const int number = request.path.mid(3, request.path.indexOf('.') - 3).toInt();
        if (number % 2 == 1)
            return TestServer::answer(TestServer::response(404, "text/plain", "gone", {},
                                                           "Not Found"));
        return TestServer::answer(TestServer::response(
            200, "application/xml",
            urlset(QStringLiteral("https://example.com/%1/").arg(number), 1)));
    });
    MainWindow window;
    auto *table = tableOf(window);
    BoxCollector boxes;

    loadFromSitemapUrl(&window, server.url("/index.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1000, 240000);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1000, 240000);
    QCOMPARE(boxes.mostOpen, 1);
    QCOMPARE(boxes.seen.count(kErrorBox), 1000);
    QCOMPARE(server.requestCount(), 2001);
    QStringList expected;
    for (int i = 0; i < 2000; i += 2)
        expected << QStringLiteral("https://example.com/%1/0").arg(i);
    QStringList loaded = columnTexts(table, 0);
    loaded.sort();
    expected.sort();
    QCOMPARE(loaded, expected);
}

QTEST_MAIN(tst_HostileSitemap)
#include "tst_hostilesitemap.moc"
