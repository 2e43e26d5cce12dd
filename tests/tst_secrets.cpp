#include "results/resultstable.h"
#include "grabber/grabber.h"
#include "mainwindow/mainwindow.h"
#include "settings/preferences.h"
#include "support/stagingcredentials.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Addresses that carry a password ("http://user:secret@host/..."): whatever loads them (a list
// file, the clipboard, a sitemap file, a remote sitemap or index, the Site Grabber), checks
// them with START and exports them, the password shows in no log line, no status-bar message
// and no message box, while the table and the exports keep each address as the user gave it.
// The same sweeps with an extra header and a cookie file in the preferences: every request
// to the site carries them, and neither value shows anywhere, exports included.
class tst_Secrets : public QObject
{
    Q_OBJECT

public:
    enum Source { ListFile, Clipboard, SitemapFile, RemoteSitemap, RemoteIndex, Crawl };
    Q_ENUM(Source)

private slots:
    void init();
    void cleanup();
    void passwordNeverShown_data();
    void passwordNeverShown();

private:
    // Every message the program logs while a sweep runs, whatever its type.
    std::unique_ptr<MessageCollector> messages;
};

namespace {

const char kUser[] = "user:secret@";

// The site on the test server: pages to check, sitemaps, an index and a small site to crawl,
// every address it names written with the password.
class Site
{
public:
    Site()
    {
        server.setFallback([this](const TestServer::Request &request) { return reply(request); });
    }

    // "http://user:secret@127.0.0.1:PORT" + path
    QString secret(const QString &path) const
    {
        return QStringLiteral("http://") + QLatin1String(kUser) + server.baseUrl().mid(7) + path;
    }

    QStringList pages() const
    {
        return {secret("/page/1"), secret("/page/2?q=1"), secret("/missing"), secret("/reset"),
                secret("/redirect")};
    }

    QByteArray urlset(const QStringList &addresses) const
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset>\n";
        for (const QString &address : addresses)
            xml += "<url><loc>" + address.toHtmlEscaped().toUtf8() + "</loc></url>\n";
        return xml + "</urlset>\n";
    }

    TestServer server;

private:
    TestServer::Reply reply(const TestServer::Request &request) const
    {
        const QByteArray path = request.path;
        const auto html = [](const QByteArray &body) {
            return TestServer::answer(TestServer::response(200, "text/html", body));
        };
        const auto xml = [](const QByteArray &body) {
            return TestServer::answer(TestServer::response(200, "application/xml", body));
        };
        const auto headOnly = [](const QByteArray &type) {
            return TestServer::answer(TestServer::headResponse(type));
        };
        if (path.startsWith("/page/"))
            return html("<html><head><title>Page</title></head><body>text</body></html>");
        if (path == "/reset") {
            TestServer::Reply reset;
            reset.behaviour = TestServer::Reply::Reset;
            reset.raw = TestServer::response(200, "text/html", QByteArray(20000, ' '));
            reset.bytes = reset.raw.size() / 2;
            return reset;
        }
        if (path == "/redirect") {
            return TestServer::answer(TestServer::response(
                301, "text/html", "moved", {"Location: " + secret("/page/1").toUtf8()},
                "Moved Permanently"));
        }
        if (path == "/sitemap-a.xml")
            return xml(urlset({secret("/page/a1"), secret("/page/a2")}));
        if (path == "/sitemap-b.xml")
            return xml(urlset({secret("/page/b1")}));
        if (path == "/index.xml") {
            QByteArray index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sitemapindex>\n";
            for (const char *map : {"/sitemap-a.xml", "/sitemap-b.xml", "/gone.xml"})
                index += "<sitemap><loc>" + secret(map).toUtf8() + "</loc></sitemap>\n";
            return xml(index + "</sitemapindex>\n");
        }
        // The site: / links to a (by path, so without the password) and to b (absolute, with
        // it); a's base carries the password, so its relative link c does too.
        if (path == "/site/" || path == "/site/a") {
            if (request.method == "HEAD")
                return headOnly("text/html");
            if (path == "/site/")
                return html("<a href=\"/site/a\">a</a><a href=\"" + secret("/site/b").toUtf8()
                            + "\">b</a>");
            return html("<head><base href=\"" + secret("/site/").toUtf8()
                        + "\"></head><a href=\"c\">c</a>");
        }
        if (path.startsWith("/site/"))
            return headOnly("text/plain");
        return TestServer::answer(TestServer::response(404, "text/plain", "no", {}, "Not Found"));
    }
};

// The first field of every line after the header of a tab-separated export.
QStringList firstFields(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty())
        lines.removeFirst();
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QStringList fields;
    for (const QString &line : qAsConst(lines))
        fields << line.section(QLatin1Char('\t'), 0, 0);
    return fields;
}

QStringList containing(const QStringList &texts, const QString &word)
{
    QStringList found;
    for (const QString &text : texts) {
        if (text.contains(word, Qt::CaseInsensitive))
            found << text;
    }
    return found;
}

void trigger(MainWindow &window, const char *action)
{
    window.findChild<QAction *>(QLatin1String(action))->trigger();
}

} // namespace

void tst_Secrets::init()
{
    messages = std::make_unique<MessageCollector>(
        std::initializer_list<QtMsgType>{QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg,
                                         QtFatalMsg},
        MessageCollector::PassOn);
}

void tst_Secrets::cleanup()
{
    messages.reset();
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 10000);
}

void tst_Secrets::passwordNeverShown_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<bool>("staging");          // a header and a cookie file in the preferences
    QTest::addColumn<bool>("followRedirects");  // the preference
    const QList<QPair<const char *, Source>> sources{
        {"Load From File", ListFile},
        {"Load From Clipboard", Clipboard},
        {"Load from XML File", SitemapFile},
        {"Load from Sitemap URL, urlset", RemoteSitemap},
        {"Load from Sitemap URL, index", RemoteIndex},
        {"Site Grabber, Add All", Crawl}};
    for (const auto &source : sources)
        QTest::newRow(source.first) << source.second << false << false;
    for (const auto &source : sources) {
        QTest::addRow("%s, with header and cookies", source.first) << source.second << true
                                                                   << false;
    }
    QTest::newRow("Load From Clipboard, redirects followed") << Clipboard << false << true;
}

void tst_Secrets::passwordNeverShown()
{
    QFETCH(Source, source);
    QFETCH(bool, staging);
    QFETCH(bool, followRedirects);
    const StagingCredentials credentials;
    QVERIFY(credentials.isValid());
    Preferences preferences;
    if (staging) {
        preferences.headers = QStringList{QString::fromLatin1(credentials.headerLine())};
        preferences.cookieFile = credentials.cookieFile();
    }
    preferences.followRedirects = followRedirects;
    preferences.save();
    const auto restore = qScopeGuard([] { Preferences().save(); });
    Site site;
    // Not the default template: it is named after this test, and that name holds the word.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/brindlewick-sweep-XXXXXX"));
    QVERIFY(dir.isValid());
    QVERIFY(!dir.path().contains(QLatin1String("secret"), Qt::CaseInsensitive));
    MainWindow window;
    window.show();
    auto *table = tableOf(window);
    QStringList statusMessages;
    connect(window.statusBar(), &QStatusBar::messageChanged, this,
            [&statusMessages](const QString &message) { statusMessages << message; });
    BoxCollector boxes;

    // Load: `expected` is column 0 as it must read afterwards, in table order where the order
    // is fixed, `boxesExpected` the boxes the load shows.
    QStringList expected;
    bool anyOrder = false;
    int boxesExpected = 0;
    switch (source) {
    case ListFile: {
        // And the forms a hand-written list has: a capital scheme, no path, a fragment, and a
        // port no address can have (the check ends with ERROR, nothing to display).
        const QString authority = QLatin1String(kUser) + site.server.baseUrl().mid(7);
        expected = site.pages() << QStringLiteral("HTTP://") + authority + QStringLiteral("/page/3")
                                << QStringLiteral("http://") + authority
                                << site.secret("/page/4#part")
                                << QStringLiteral("http://") + QLatin1String(kUser)
                                       + QStringLiteral("127.0.0.1:99999/page/5");
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        QVERIFY(writeBytes(path,
                           (expected.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()));
        answerFileDialog(&window, path);
        trigger(window, "actionLoad_From_File");
        break;
    }
    case Clipboard:
        expected = site.pages();
        QGuiApplication::clipboard()->setText(expected.join(QStringLiteral("\r\n")));
        trigger(window, "actionLoad_From_Clipboard");
        break;
    case SitemapFile: {
        expected = site.pages();
        const QString path = dir.filePath(QStringLiteral("map.xml"));
        QVERIFY(writeBytes(path, site.urlset(expected)));
        answerFileDialog(&window, path);
        trigger(window, "actionLoad_from_X_ML");
        break;
    }
    case RemoteSitemap:
        expected = QStringList{site.secret("/page/a1"), site.secret("/page/a2")};
        loadFromSitemapUrl(&window, site.secret("/sitemap-a.xml"));
        break;
    case RemoteIndex:
        expected = QStringList{site.secret("/page/a1"), site.secret("/page/a2"), site.secret("/page/b1")};
        anyOrder = true;
        boxesExpected = 1;      // gone.xml
        loadFromSitemapUrl(&window, site.secret("/index.xml"));
        break;
    case Crawl: {
        expected = QStringList{site.secret("/site/"), site.server.url("/site/a"), site.secret("/site/b"),
                    site.secret("/site/c")};
        QStringList listed;
        int pagesLeft = -1;
        answerModal<Grabber>(&window, [&](Grabber *grabber) {
            grabber->findChild<QLineEdit *>(QStringLiteral("lineEdit"))
                ->setText(site.secret("/site/"));
            QTest::mouseClick(grabber->findChild<QPushButton *>(QStringLiteral("scanButton")),
                              Qt::LeftButton);
            pagesLeft = grabber->grabThreadCount();
            auto *list = grabber->findChild<QListWidget *>(QStringLiteral("listWidget"));
            listed = listTexts(list);
            QTest::mouseClick(grabber->findChild<QPushButton *>(QStringLiteral("addButton")),
                              Qt::LeftButton);
        });
        trigger(window, "action_Grab_from_site");
        QCOMPARE(pagesLeft, 0);
        QCOMPARE(listed, expected);
        break;
    }
    }
    const auto sorted = [anyOrder](QStringList list) {
        if (anyOrder)
            list.sort();
        return list;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sorted(columnTexts(table, ResultsTable::UrlColumn)),
                              sorted(expected), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), boxesExpected, 20000);
    const QStringList loaded = columnTexts(table, ResultsTable::UrlColumn);

    // START until every row has its code.
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("startButton")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!columnTexts(table, ResultsTable::CodeColumn).contains(QString()),
                             30000);
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 10000);
    QCOMPARE(columnTexts(table, ResultsTable::UrlColumn), loaded);

    // The exports hold the addresses as given.
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    answerFileDialog(&window, saved);
    trigger(window, "actionSave_To_File");
    QFile savedFile(saved);
    QVERIFY(savedFile.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(firstFields(QString::fromUtf8(savedFile.readAll())), loaded);
    trigger(window, "actionCopy_To_Clipboard");
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(firstFields(clipboard->text()), loaded);
    for (const QString &address : loaded)
        QVERIFY2(clipboard->html().contains(address.toHtmlEscaped()), qPrintable(address));
    QTest::qWait(50);

    // Everything shown or logged on the way: the password is in none of it.
    const QStringList logged = messages->lines();
    QVERIFY(!logged.isEmpty());
    QVERIFY(!statusMessages.isEmpty());
    QCOMPARE(boxes.seen.size(), boxesExpected);
    QCOMPARE(containing(logged, QStringLiteral("secret")), QStringList());
    QCOMPARE(containing(statusMessages, QStringLiteral("secret")), QStringList());
    QCOMPARE(containing(boxes.seen, QStringLiteral("secret")), QStringList());
    const QStringList exported = QStringList{QString::fromUtf8(readBytes(saved)), clipboard->text(),
                                             clipboard->html()};
    for (const char *value : {StagingCredentials::kHeaderSecret,
                              StagingCredentials::kCookieSecret}) {
        const QString word = QLatin1String(value);
        QCOMPARE(containing(logged, word), QStringList());
        QCOMPARE(containing(statusMessages, word), QStringList());
        QCOMPARE(containing(boxes.seen, word), QStringList());
        QCOMPARE(containing(exported, word), QStringList());
    }
    // Every request of the sweep went to the site's host: with the staging preferences each
    // carried the header and the cookie, without them none did.
    const QList<TestServer::Request> requests = site.server.requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(site.server.requestsTo("127.0.0.1").size(), requests.size());
    QCOMPARE(StagingCredentials::wrong(requests, staging), QStringList());

    // The addresses were there to be shown: the display form made it, without the password.
    const QString shown = QStringLiteral("user@") + site.server.baseUrl().mid(7);
    QVERIFY2(!containing(logged + statusMessages, shown).isEmpty(), qPrintable(shown));

    // A followed redirect's chain, in the Redirect Target's tooltip: without it too.
    QStringList chains;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (const QTableWidgetItem *item = table->item(row, ResultsTable::RedirectColumn))
            chains << item->toolTip();
    }
    QCOMPARE(containing(chains, QStringLiteral("secret")), QStringList());
    QCOMPARE(containing(chains, shown).isEmpty(), !followRedirects);
}

QTEST_MAIN(tst_Secrets)
#include "tst_secrets.moc"
