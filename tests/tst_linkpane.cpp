#include "grabber/grabber.h"
#include "mainwindow/mainwindow.h"
#include "results/linkpanecontents.h"
#include "results/resultstable.h"
#include "settings/preferences.h"
#include "settings/settingsstore.h"
#include "support/sites.h"
#include "support/stagingcredentials.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>

Q_DECLARE_METATYPE(LinkPaneContents::RowState)

// The window's view of every link a crawl read: the hand-over with the crawl's options, the
// pane under the table (inlinks, outlinks, details), the URL cell's tooltip, the rows filled
// from the crawl, and the findings the crawl leaves on rows. On the links cases' site of the
// loopback server.
class tst_LinkPane : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void requestsWithOptionsOff();
    void paneHiddenUntilHandOver();
    void paneLayoutRemembered();
    void inlinksTab();
    void outlinksTab();
    void detailsTab();
    void doubleClickGoesToRow_data();
    void doubleClickGoesToRow();
    void foundOnSeveralPages();
    void fillRowsFromCrawl();
    void startSkipsFilledRows();
    void credentialsNotToLinksLeavingTheSite();
    void checkSelectedAgainChecksFilled();
    void brokenFragmentFinding();
    void sitemapFindings_data();
    void sitemapFindings();
    void detailsLines_data();
    void detailsLines();
    void clearAllForgetsLinks();
    void longListsCut();
};

namespace {

const char *const kAllOptions[] = {"externalCheckBox", "resourcesCheckBox", "fillRowsCheckBox",
                                   "sitemapCheckBox"};

// The requests the server received, as "METHOD path", in order.
QStringList requestLines(const TestServer &server)
{
    QStringList lines;
    const QList<TestServer::Request> requests = server.requests();
    for (const TestServer::Request &request : requests)
        lines << QString::fromLatin1(request.method + ' ' + request.path);
    return lines;
}

// The eleven cells after the address of a row nothing was written to.
QStringList emptyCells()
{
    QStringList cells;
    for (int column = 1; column < ResultsTable::ColumnCount; ++column)
        cells << QString();
    return cells;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Crawls `server` from / in the window's Site Grabber with the named check boxes ticked and
// hands the list over with `button`.
void crawl(MainWindow &window, const TestServer &server, const QStringList &options,
           const char *button = "addButton")
{
    answerModal<Grabber>(&window, [&](Grabber *grabber) {
        // Every option as asked: the dialog remembers them from one crawl to the next.
        for (const char *name : kAllOptions)
            grabber->findChild<QCheckBox *>(name)->setChecked(options.contains(name));
        grabber->findChild<QLineEdit *>("lineEdit")->setText(server.url("/"));
        QTest::mouseClick(grabber->findChild<QPushButton *>("scanButton"), Qt::LeftButton);
        QTest::mouseClick(grabber->findChild<QPushButton *>(button), Qt::LeftButton);
    });
    window.findChild<QAction *>("action_Grab_from_site")->trigger();
}

// A window with the links cases' site crawled and handed over with the options ticked.
struct CrawledSite
{
    explicit CrawledSite(const QStringList &options)
    {
        serveLinksSite(&server);
        crawl(window, server, options);
    }

    TestServer server;
    MainWindow window;
    QTableWidget *table = tableOf(window);
};

QStringList allOptions()
{
    QStringList names;
    for (const char *name : kAllOptions)
        names << QLatin1String(name);
    return names;
}

int rowOf(QTableWidget *table, const QString &address)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (cellText(table, row, ResultsTable::UrlColumn) == address)
            return row;
    }
    return -1;
}

// The texts of a view's lines, each line's columns joined by " | ".
QStringList viewLines(const QTreeWidget *view)
{
    QStringList lines;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QStringList columns;
        for (int column = 0; column < view->columnCount(); ++column)
            columns << view->topLevelItem(i)->text(column);
        lines << columns.join(QStringLiteral(" | "));
    }
    return lines;
}

QStringList visibleAddresses(QTableWidget *table)
{
    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (!table->isRowHidden(row))
            shown << cellText(table, row, ResultsTable::UrlColumn);
    }
    return shown;
}

// The window's own tests start from stored settings of their own (support/freshsettings);
// this turns the Check #fragments preference on for the windows made afterwards.
void setCheckFragments(bool on)
{
    Preferences preferences = Preferences::load();
    preferences.checkFragments = on;
    preferences.save();
}

void chooseFinding(MainWindow &window, const QString &finding)
{
    QAction *toggle = window.findChild<QAction *>("actionFilter_Bar");
    if (!toggle->isChecked())
        toggle->trigger();
    auto *box = window.findChild<QComboBox *>("findingFilter");
    const int index = box->findText(finding);
    QVERIFY2(index >= 0, qPrintable(finding));
    box->setCurrentIndex(index);
}

} // namespace

void tst_LinkPane::init()
{
    settingsStore()->clear();
}

// With every option off, the window asks exactly what it asked before the pane: robots.txt,
// a HEAD and a GET for each HTML page of the site during the crawl, then one GET a row on
// START; the rows arrive bare.
void tst_LinkPane::requestsWithOptionsOff()
{
    CrawledSite site({});

    const QStringList pages = {"/", "/a", "/b", "/c"};
    QStringList crawlRequests = {"GET /robots.txt"};
    for (const QString &path : pages)
        crawlRequests << "HEAD " + path << "GET " + path;
    QCOMPARE(sorted(requestLines(site.server)), sorted(crawlRequests));
    QCOMPARE(sorted(columnTexts(site.table, ResultsTable::UrlColumn)),
             sorted({site.server.url("/"), site.server.url("/a"), site.server.url("/b"),
                     site.server.url("/c")}));
    for (int row = 0; row < site.table->rowCount(); ++row)
        QCOMPARE(rowTexts(site.table, row).mid(1), emptyCells());

    site.server.resetStatistics();
    site.window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(site.window) && checksIdle(site.window), 10000);
    QStringList checkRequests;
    for (const QString &path : pages)
        checkRequests << "GET " + path;
    QCOMPARE(sorted(requestLines(site.server)), sorted(checkRequests));
}

// The pane is hidden in a new window, and shows once a crawl has been handed over; Cancel
// hands nothing over and leaves it hidden.
void tst_LinkPane::paneHiddenUntilHandOver()
{
    TestServer server;
    serveLinksSite(&server);
    MainWindow window;
    window.show();
    // Not made yet: a window that never hands a crawl over holds none of it.
    QVERIFY(!window.findChild<QTabWidget *>("linkPane"));
    auto *splitter = window.findChild<QSplitter *>("resultsSplitter");
    QVERIFY(splitter);
    QCOMPARE(splitter->count(), 1);

    crawl(window, server, {}, "cancelButton");
    QCOMPARE(tableOf(window)->rowCount(), 0);
    QVERIFY(!window.findChild<QTabWidget *>("linkPane"));

    crawl(window, server, {});
    QVERIFY(tableOf(window)->rowCount() > 0);
    auto *pane = window.findChild<QTabWidget *>("linkPane");
    QVERIFY(pane);
    QVERIFY(pane->isVisible());
    QCOMPARE(splitter->indexOf(pane), 1);
    QCOMPARE(pane->count(), 3);
    QCOMPARE(pane->tabText(0), QStringLiteral("Inlinks"));
    QCOMPARE(pane->tabText(1), QStringLiteral("Outlinks"));
    QCOMPARE(pane->tabText(2), QStringLiteral("Details"));
}

// The splitter's sizes and the pane's visibility are what the last window closed with.
void tst_LinkPane::paneLayoutRemembered()
{
    TestServer server;
    serveLinksSite(&server);
    QList<int> sizes;
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        crawl(window, server, {});
        auto *splitter = window.findChild<QSplitter *>("resultsSplitter");
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        splitter->setSizes({total - 120, 120});
        sizes = splitter->sizes();
        window.close();
    }
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *pane = window.findChild<QTabWidget *>("linkPane");
        QVERIFY(pane->isVisible());
        auto *splitter = window.findChild<QSplitter *>("resultsSplitter");
        // The same heights, to a few pixels of the window's own layout.
        QVERIFY2(std::abs(splitter->sizes().value(1) - sizes.value(1)) <= 5,
                 qPrintable(QStringLiteral("%1 against %2").arg(splitter->sizes().value(1))
                                    .arg(sizes.value(1))));
        // Dragged shut: the next window opens with the pane shut too.
        const int total = sizes.value(0) + sizes.value(1);
        splitter->setSizes({total, 0});
        window.close();
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.findChild<QSplitter *>("resultsSplitter")->sizes().value(1), 0);
}

// The pages that link to the current row, each link with its kind, text, nofollow and
// fragment; a fragment the target page lacks is named (Check #fragments on).
void tst_LinkPane::inlinksTab()
{
    setCheckFragments(true);
    CrawledSite site(allOptions());
    auto *view = site.window.findChild<QTreeWidget *>("inlinksView");
    QVERIFY(view);

    site.table->setCurrentCell(rowOf(site.table, site.server.url("/b")), 0);
    const QString home = site.server.url("/");
    QCOMPARE(viewLines(view),
             QStringList({home + " | a | B part |  | #part",
                          home + " | a | B missing |  | #missing (Broken #fragment)",
                          home + " | a | caf\u00e9 |  | #caf%C3%A9",
                          site.server.url("/a") + " | a | b |  | "}));

    site.table->setCurrentCell(rowOf(site.table, site.server.url("/logo.png")), 0);
    QCOMPARE(viewLines(view), QStringList({home + " | img | Logo |  | "}));

    const QString away = QStringLiteral("http://localhost:%1/away").arg(site.server.port());
    site.table->setCurrentCell(rowOf(site.table, away), 0);
    QCOMPARE(viewLines(view), QStringList({home + " | a | Away | nofollow | "}));
}

// The links on the current row's page in document order, each with its target's HTTP Code
// once the table has one.
void tst_LinkPane::outlinksTab()
{
    CrawledSite site({"fillRowsCheckBox", "resourcesCheckBox"});
    auto *view = site.window.findChild<QTreeWidget *>("outlinksView");

    site.table->setCurrentCell(rowOf(site.table, site.server.url("/a")), 0);
    const QString pic = QStringLiteral("http://localhost:%1/pic.png").arg(site.server.port());
    // /c answered 200 to the crawl's GET; the image off the site is no row.
    QCOMPARE(viewLines(view), QStringList({site.server.url("/b") + " | 200 | a | b |  | ",
                                           site.server.url("/c") + " | 200 | a | c |  | ",
                                           pic + " |  | img |  |  | "}));

    site.table->setCurrentCell(rowOf(site.table, site.server.url("/")), 0);
    const QStringList lines = viewLines(view);
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.at(0), site.server.url("/style.css") + " |  | stylesheet |  |  | ");
    QCOMPARE(lines.at(1), site.server.url("/app.js") + " |  | script |  |  | ");
    QCOMPARE(lines.at(2), site.server.url("/logo.png") + " |  | img | Logo |  | ");
    QCOMPARE(lines.at(3), site.server.url("/a") + " | 200 | a | A page |  | ");
    QCOMPARE(lines.at(5), site.server.url("/b") + " | 200 | a | B missing |  | #missing");

    // A row checked while the page is shown shows its code at once, and when the page is
    // next shown.
    const int css = rowOf(site.table, site.server.url("/style.css"));
    site.table->setItem(css, ResultsTable::CodeColumn, new QTableWidgetItem("404"));
    QCOMPARE(viewLines(view).at(0), site.server.url("/style.css") + " | 404 | stylesheet |  |  | ");
    site.table->setCurrentCell(rowOf(site.table, site.server.url("/a")), 0);
    site.table->setCurrentCell(rowOf(site.table, site.server.url("/")), 0);
    QCOMPARE(viewLines(view).at(0), site.server.url("/style.css") + " | 404 | stylesheet |  |  | ");
}

// What the twelve columns have no room for: the answer's headers, the crawl's depth and
// inlinks, the sitemap, the field lengths, the timings.
void tst_LinkPane::detailsTab()
{
    TestServer server;
    serveLinksSite(&server);
    server.route("GET", "/c",
                 TestServer::answer(TestServer::response(
                         200, "text/html; charset=utf-8",
                         "<title>Cee</title><meta name=description content='About c'>",
                         {"X-Robots-Tag: noarchive"})));
    MainWindow window;
    auto *table = tableOf(window);
    crawl(window, server, allOptions());
    auto *view = window.findChild<QTreeWidget *>("detailsView");

    table->setCurrentCell(rowOf(table, server.url("/c")), 0);
    QStringList lines = viewLines(view);
    QVERIFY2(lines.contains("Content-Type | text/html; charset=utf-8"),
             qPrintable(lines.join('\n')));
    QVERIFY(lines.contains("X-Robots-Tag | noarchive"));
    QVERIFY(lines.contains("Crawl depth | 2"));
    QVERIFY(lines.contains("Inlinks | 1"));
    QVERIFY(lines.contains("Sitemap | not in the sitemap"));
    QVERIFY(lines.contains("Title length | 3"));
    QVERIFY(lines.contains("Description length | 7"));
    QVERIFY(lines.contains("Word count | 0"));
    QVERIFY(!lines.filter(QRegularExpression("^Timings \\| .*total \\d+\\.\\d ms$")).isEmpty());

    table->setCurrentCell(rowOf(table, server.url("/orphan")), 0);
    lines = viewLines(view);
    QVERIFY2(lines.contains("Crawl depth | sitemap"), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains("Inlinks | 0"));
    QVERIFY(lines.contains("Sitemap | in the sitemap, linked from no crawled page"));

    // A row never crawled nor checked has nothing to tell.
    window.addGrabbedUrls({server.url("/nowhere")});
    table->setCurrentCell(table->rowCount() - 1, 0);
    QCOMPARE(viewLines(view), QStringList());
}

// A double-click on a link goes to its target's row (outlinks) or its page's row (inlinks);
// a link to an address with no row goes nowhere.
void tst_LinkPane::doubleClickGoesToRow_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("to");                // empty: stays on `from`
    QTest::newRow("outlink") << "outlinksView" << "/a" << 1 << "/c";
    QTest::newRow("inlink") << "inlinksView" << "/c" << 0 << "/a";
    QTest::newRow("off the site, no row") << "outlinksView" << "/a" << 2 << "";
}

void tst_LinkPane::doubleClickGoesToRow()
{
    QFETCH(QString, view);
    QFETCH(QString, from);
    QFETCH(int, line);
    QFETCH(QString, to);
    TestServer server;
    serveLinksSite(&server);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *table = tableOf(window);
    crawl(window, server, {});
    const int start = rowOf(table, server.url(from));
    table->setCurrentCell(start, 0);
    auto *pane = window.findChild<QTabWidget *>("linkPane");
    auto *tree = window.findChild<QTreeWidget *>(view);
    pane->setCurrentWidget(tree);
    QTRY_VERIFY(tree->isVisible());
    QTreeWidgetItem *item = tree->topLevelItem(line);
    QVERIFY(item);
    tree->scrollToItem(item);
    QCoreApplication::processEvents();
    const QPoint at = tree->visualItemRect(item).center();
    QSignalSpy doubleClicked(tree, &QTreeWidget::itemDoubleClicked);
    // A double-click as the application delivers it: a click, then the press that doubles it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(doubleClicked.count(), 1);
    const int expected = to.isEmpty() ? start : rowOf(table, server.url(to));
    // The pane goes there from the event loop: what it posted has run after this.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(table->currentRow(), expected);
    QVERIFY(table->selectionModel()->isSelected(table->model()->index(expected, 0)));
    if (!to.isEmpty()) {
        // The pane follows: it shows the new row's links now.
        auto *inlinks = window.findChild<QTreeWidget *>("inlinksView");
        QVERIFY(viewLines(inlinks).join('\n').contains(server.url(to == "/c" ? "/a" : "/")));
    }
}

// The URL cell names every page that links to the row, the one it was first found on first;
// the start page keeps no tooltip, though a page links back to it.
void tst_LinkPane::foundOnSeveralPages()
{
    CrawledSite site({});
    QCOMPARE(site.table->item(rowOf(site.table, site.server.url("/b")), 0)->toolTip(),
             "Found on 2 pages: " + site.server.url("/") + ", " + site.server.url("/a"));
    QCOMPARE(site.table->item(rowOf(site.table, site.server.url("/c")), 0)->toolTip(),
             "Found on: " + site.server.url("/a"));
    QCOMPARE(site.table->item(rowOf(site.table, site.server.url("/")), 0)->toolTip(), QString());
}

// With "Fill rows from the crawl" the rows arrive with the crawl's answers, cell for cell what
// a check of the same addresses writes (the time apart); entries the crawl did not GET (a
// resource) arrive bare.
void tst_LinkPane::fillRowsFromCrawl()
{
    TestServer server;
    serveLinksSite(&server);
    MainWindow filled;
    auto *table = tableOf(filled);
    crawl(filled, server, {"fillRowsCheckBox", "resourcesCheckBox"});
    const QStringList addresses = columnTexts(table, ResultsTable::UrlColumn);
    QVERIFY(addresses.contains(server.url("/style.css")));

    // The status bar counts them as checked.
    QTRY_COMPARE(filled.findChild<QLabel *>("statusCounts")->text(),
                 QStringLiteral("4/7 checked \u00b7 2xx 4 \u00b7 3xx 0 \u00b7 4xx 0 \u00b7 5xx 0 "
                                "\u00b7 ERROR 0"));

    MainWindow checked;
    auto *checkedTable = tableOf(checked);
    checked.addGrabbedUrls(addresses);
    checked.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(checked) && checksIdle(checked), 10000);

    for (int row = 0; row < addresses.size(); ++row) {
        const QString address = addresses.at(row);
        QStringList cells = rowTexts(table, row);
        if (address.endsWith(QLatin1String(".css")) || address.endsWith(QLatin1String(".js"))
            || address.endsWith(QLatin1String(".png"))) {
            QCOMPARE(cells.mid(1), emptyCells());
            continue;
        }
        QStringList expected = rowTexts(checkedTable, row);
        cells[ResultsTable::TimeColumn].clear();
        expected[ResultsTable::TimeColumn].clear();
        QCOMPARE(cells, expected);
        for (int column = ResultsTable::TitleColumn; column <= ResultsTable::RobotsColumn;
             ++column) {
            const QTableWidgetItem *a = table->item(row, column);
            const QTableWidgetItem *b = checkedTable->item(row, column);
            QCOMPARE(bool(a), bool(b));
            if (a)
                QCOMPARE(a->foreground().color(), b->foreground().color());
        }
    }
}

// START passes by the rows the crawl filled and checks the others; with every row filled it
// sends nothing.
void tst_LinkPane::startSkipsFilledRows()
{
    CrawledSite site({"fillRowsCheckBox", "resourcesCheckBox"});
    site.window.addGrabbedUrls({site.server.url("/orphan")});
    const QStringList before = columnTexts(site.table, ResultsTable::CodeColumn);

    site.server.resetStatistics();
    site.window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(site.window) && checksIdle(site.window), 10000);
    // The resources (never fetched with GET) and the row added by hand are checked.
    QCOMPARE(sorted(requestLines(site.server)),
             sorted({"GET /style.css", "GET /app.js", "GET /logo.png", "GET /orphan"}));
    for (int row = 0; row < site.table->rowCount(); ++row) {
        if (!before.at(row).isEmpty())
            QCOMPARE(cellText(site.table, row, ResultsTable::CodeColumn), before.at(row));
    }

    site.server.resetStatistics();
    site.window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(checksIdle(site.window), 10000);
    QCOMPARE(requestLines(site.server).filter(QRegularExpression("^GET /(a|b|c)?$")),
             QStringList());
}

// The preferences' header and cookies go with START to the hosts of the rows the user gave:
// the crawled site's, never the host of a link leaving it that the crawl listed.
void tst_LinkPane::credentialsNotToLinksLeavingTheSite()
{
    const StagingCredentials credentials;
    QVERIFY(credentials.isValid());
    Preferences preferences;
    preferences.headers = QStringList{QString::fromLatin1(credentials.headerLine())};
    preferences.cookieFile = credentials.cookieFile();
    preferences.save();
    CrawledSite site({"externalCheckBox"});
    const QString away = QStringLiteral("http://localhost:%1/away").arg(site.server.port());
    QVERIFY(rowOf(site.table, away) >= 0);

    site.server.resetStatistics();
    site.window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(site.window) && checksIdle(site.window), 10000);
    const QList<TestServer::Request> onSite = site.server.requestsTo("127.0.0.1");
    QCOMPARE(onSite.size(), 4);
    QCOMPARE(StagingCredentials::wrong(onSite, true), QStringList());
    const QList<TestServer::Request> offSite = site.server.requestsTo("localhost");
    QCOMPARE(offSite.size(), 1);
    QCOMPARE(StagingCredentials::wrong(offSite, false), QStringList());
}

// Check Selected Again checks a filled row all the same; once checked it is an ordinary row.
void tst_LinkPane::checkSelectedAgainChecksFilled()
{
    CrawledSite site({"fillRowsCheckBox"});
    const int row = rowOf(site.table, site.server.url("/a"));
    QCOMPARE(cellText(site.table, row, ResultsTable::CodeColumn), QStringLiteral("200"));

    site.server.resetStatistics();
    site.table->clearSelection();
    site.table->selectRow(row);
    site.window.findChild<QAction *>("actionCheck_Selected_Again")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(checksIdle(site.window) && site.server.requestCount() == 1, 10000);
    QCOMPARE(requestLines(site.server), QStringList({"GET /a"}));

    site.server.resetStatistics();
    site.window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(checksIdle(site.window) && site.server.requestCount() == 1, 10000);
    QCOMPARE(requestLines(site.server), QStringList({"GET /a"}));
}

// "Broken #fragment" lets through the pages that hold a link to a fragment the target lacks;
// without the preference nothing is reported.
void tst_LinkPane::brokenFragmentFinding()
{
    TestServer server;
    serveLinksSite(&server);
    for (const bool on : {false, true}) {
        setCheckFragments(on);
        MainWindow window;
        auto *table = tableOf(window);
        crawl(window, server, {});
        chooseFinding(window, QStringLiteral("Broken #fragment"));
        QCOMPARE(visibleAddresses(table), on ? QStringList({server.url("/")}) : QStringList());
        if (on) {
            table->setCurrentCell(rowOf(table, server.url("/")), 0);
            const QStringList details = viewLines(window.findChild<QTreeWidget *>("detailsView"));
            QVERIFY2(details.contains("Broken #fragments | " + server.url("/b") + "#missing, "
                                      + server.url("/") + "#nowhere"),
                     qPrintable(details.join('\n')));
        }
    }
}

// The sitemap comparison's two findings.
void tst_LinkPane::sitemapFindings_data()
{
    QTest::addColumn<QString>("finding");
    QTest::addColumn<QStringList>("shown");         // paths
    QTest::newRow("orphan") << "In the sitemap, linked from no page" << QStringList{"/orphan"};
    QTest::newRow("not in the sitemap") << "Not in the sitemap" << QStringList{"/c"};
}

void tst_LinkPane::sitemapFindings()
{
    QFETCH(QString, finding);
    QFETCH(QStringList, shown);
    CrawledSite site({"sitemapCheckBox"});
    chooseFinding(site.window, finding);
    QStringList expected;
    for (const QString &path : shown)
        expected << site.server.url(path);
    QCOMPARE(visibleAddresses(site.table), expected);

    // Without the comparison neither finding holds.
    MainWindow plain;
    crawl(plain, site.server, {});
    chooseFinding(plain, finding);
    QCOMPARE(visibleAddresses(tableOf(plain)), QStringList());
}

// The details' lines as plain values: only what the row has.
void tst_LinkPane::detailsLines_data()
{
    using LinkPaneContents::RowState;
    QTest::addColumn<RowState>("state");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("nothing known") << RowState() << QStringList();

    RowState error;
    error.checked = true;
    error.check.reason = QStringLiteral("connection refused");
    error.check.timings.totalUs = 1500;
    QTest::newRow("no answer") << error
                               << QStringList{"Error | connection refused",
                                              "Timings | total 1.5 ms"};

    RowState page;
    page.checked = true;
    page.check.complete = true;
    page.check.contentType = "text/html";
    page.check.titleLength = 0;
    page.check.descriptionLength = 12;
    page.check.wordCount = 345;
    page.check.timings = {2000, 3000, 0, 4500, 5000};
    page.crawled = true;
    page.crawl.depth = 3;
    page.inlinkCount = 7;
    QTest::newRow("crawled page")
        << page
        << QStringList{"Content-Type | text/html", "Crawl depth | 3", "Inlinks | 7",
                       "Title length | 0", "Description length | 12", "Word count | 345",
                       "Timings | DNS 2.0 ms \u00b7 connect 3.0 ms \u00b7 first byte 4.5 ms "
                       "\u00b7 total 5.0 ms"};

    RowState chain = page;
    chain.checked = false;
    chain.redirectChain = QStringLiteral("301 http://e.test/b");
    chain.crawl.sitemapCompared = true;
    chain.crawl.inSitemap = true;
    QTest::newRow("in the sitemap, with a chain")
        << chain
        << QStringList{"Crawl depth | 3", "Inlinks | 7", "Sitemap | in the sitemap",
                       "Redirects | 301 http://e.test/b"};
}

void tst_LinkPane::detailsLines()
{
    QFETCH(LinkPaneContents::RowState, state);
    QFETCH(QStringList, lines);
    QStringList shown;
    for (const auto &line : LinkPaneContents::details(state))
        shown << line.first + " | " + line.second;
    QCOMPARE(shown, lines);
}

// Clear All takes the crawl's links with the rows: a row loaded later shows no links.
void tst_LinkPane::clearAllForgetsLinks()
{
    CrawledSite site({});
    site.window.findChild<QAction *>("actionClea_r_All")->trigger();
    site.window.addGrabbedUrls({site.server.url("/b")});
    site.table->setCurrentCell(0, 0);
    QCOMPARE(viewLines(site.window.findChild<QTreeWidget *>("inlinksView")), QStringList());
    // The pane stays where it was.
    QVERIFY(!site.window.findChild<QTabWidget *>("linkPane")->isHidden());
}

// A page every page links to: the pane shows its first 1,000 inlinks and says how many more.
void tst_LinkPane::longListsCut()
{
    const QString home = QStringLiteral("http://e.test/");
    auto inventory = QSharedPointer<LinkInventory>::create();
    QStringList urls{home};
    QStringList foundOn{QString()};
    CrawlHandOver crawl;
    crawl.entries << CrawlEntry{home, QString(), 0};
    for (int i = 0; i < 1500; ++i) {
        const QString page = home + QString::number(i);
        PageLink link;
        link.target = home;
        link.text = QStringLiteral("Home");
        link.onSite = true;
        inventory->addPage(page, {link});
        urls << page;
        foundOn << home;
        crawl.entries << CrawlEntry{page, home, 1};
    }
    crawl.inventory = inventory;
    const LinkPaneContents::Inventories inventories{inventory};
    QCOMPARE(LinkPaneContents::inlinks(inventories, home).size(), 1500);
    QCOMPARE(LinkPaneContents::inlinks(inventories, home, 1000).size(), 1000);
    QCOMPARE(LinkPaneContents::inlinkCount(inventories, home), 1500);
    QCOMPARE(LinkPaneContents::moreText(1500), QStringLiteral("\u2026 and 1,500 more"));

    MainWindow window;
    window.addGrabbedUrls(urls, foundOn, crawl);
    auto *table = tableOf(window);
    table->setCurrentCell(0, 0);
    const QStringList lines = viewLines(window.findChild<QTreeWidget *>("inlinksView"));
    QCOMPARE(lines.size(), 1001);
    QCOMPARE(lines.first(), home + "0 | a | Home |  | ");
    QCOMPARE(lines.last(), QStringLiteral("\u2026 and 500 more |  |  |  | "));
    const QStringList details = viewLines(window.findChild<QTreeWidget *>("detailsView"));
    QVERIFY(details.contains("Inlinks | 1500"));
}

QTEST_MAIN(tst_LinkPane)
#include "tst_linkpane.moc"
