#include "results/resultstable.h"
#include "grabber/grabber.h"
#include "mainwindow/mainwindow.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

const char kBusy[] = "Busy: rows keep their places until every check has ended";

QStringList actionNames(const QMenu *menu)
{
    QStringList names;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible() && action->isEnabled())
            names << action->objectName();
    }
    return names;
}

// Asks for the header's menu over `column`, as a right click there does; the menu is open
// when it has something to offer.
QMenu *headerMenu(MainWindow &window, int column)
{
    QHeaderView *header = tableOf(window)->horizontalHeader();
    emit header->customContextMenuRequested(
            QPoint(header->sectionViewportPosition(column) + 5, 5));
    return window.findChild<QMenu *>("headerMenu");
}

QMenu *tableMenu(MainWindow &window)
{
    emit tableOf(window)->customContextMenuRequested(QPoint(5, 5));
    return window.findChild<QMenu *>("tableMenu");
}

// Triggers the menu's action `name`, as a click on it does, and closes the menu.
void choose(QMenu *menu, const QString &name)
{
    for (QAction *action : menu->actions()) {
        if (action->objectName() == name) {
            menu->hide();
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no %1 in the menu").arg(name)));
}

void selectRows(QTableWidget *table, const QList<int> &rows)
{
    table->clearSelection();
    for (const int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool isBlue(const QTableWidgetItem *item)
{
    return item && item->foreground() == QBrush(ResultsTable::blue());
}

// Blue where another row has the same text in the column, as a scan of the whole table says.
bool blueByScan(const QTableWidget *table, int row, int column)
{
    const QString text = cellText(table, row, column);
    for (int other = 0; other < table->rowCount(); ++other) {
        if (other != row && !text.isNull() && cellText(table, other, column) == text)
            return true;
    }
    return false;
}

int requestsFor(const TestServer &server, const QByteArray &path)
{
    int count = 0;
    for (const TestServer::Request &request : server.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

// Every /page/NAME?t=TITLE is an HTML page titled TITLE (h1 and description alike).
void servePages(TestServer &server)
{
    server.setFallback([](const TestServer::Request &request) {
        const QByteArray title = QUrl(QString::fromLatin1(request.path)).query()
                                         .section(QLatin1Char('='), 1)
                                         .toLatin1();
        return TestServer::answer(TestServer::response(
                200, "text/html",
                "<title>" + title + "</title><h1>" + title + "</h1><meta name=description content="
                        + title + ">"));
    });
}

bool checksDone(MainWindow &window)
{
    return checkThreadCount() == 0 && checksIdle(window);
}

} // namespace

// Receives what Open in Browser hands to the desktop, in place of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

class tst_RowActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sortAndLoadOrder_data();
    void sortAndLoadOrder();
    void sortMovesWholeRows();
    void notOfferedWhileBusy_data();
    void notOfferedWhileBusy();
    void checkSelectedAgain();
    void removeKeepsMarkingTrue_data();
    void removeKeepsMarkingTrue();
    void copyAndOpenSelected();
    void hiddenRowsNeverSelected();
    void showsFirstColumn();
};

void tst_RowActions::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_RowActions::cleanup()
{
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);
}

void tst_RowActions::sortAndLoadOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("cells");         // one per row, null: no item
    QTest::addColumn<QList<int>>("ascending");      // load positions, in sorted order
    QTest::addColumn<QList<int>>("descending");

    QTest::newRow("codes") << int(ResultsTable::CodeColumn)
                           << QStringList{"404", "ERROR", "200", QString(), "1000", "200", ""}
                           << QList<int>{2, 5, 0, 4, 1, 3, 6}
                           << QList<int>{1, 4, 0, 2, 5, 3, 6};
    QTest::newRow("times") << int(ResultsTable::TimeColumn)
                           << QStringList{"95", "1200", QString(), "7"}
                           << QList<int>{3, 0, 1, 2} << QList<int>{1, 0, 3, 2};
    QTest::newRow("titles") << int(ResultsTable::TitleColumn)
                            << QStringList{"beta", "", "Alpha", "BETA", QString(), "alpha", "10"}
                            << QList<int>{6, 2, 5, 0, 3, 1, 4}
                            << QList<int>{0, 3, 2, 5, 6, 1, 4};
}

// Rows loaded after a sort go below the others, and Load Order puts every row back.
void tst_RowActions::sortAndLoadOrder()
{
    QFETCH(int, column);
    QFETCH(QStringList, cells);
    QFETCH(QList<int>, ascending);
    QFETCH(QList<int>, descending);

    MainWindow window;
    QTableWidget *table = tableOf(window);
    QStringList urls;
    for (int row = 0; row < cells.size(); ++row)
        urls << QStringLiteral("http://127.0.0.1:1/row%1").arg(row);
    window.addGrabbedUrls(urls);
    for (int row = 0; row < cells.size(); ++row) {
        if (!cells.at(row).isNull())
            table->setItem(row, column, new QTableWidgetItem(cells.at(row)));
    }
    const auto loadPositions = [&] {
        QList<int> positions;
        for (const QString &url : columnTexts(table, ResultsTable::UrlColumn))
            positions << urls.indexOf(url);
        return positions;
    };
    QSignalSpy layouts(table->model(), &QAbstractItemModel::layoutChanged);

    QCOMPARE(actionNames(headerMenu(window, column)),
             QStringList({"actionSort_Ascending", "actionSort_Descending", "actionLoad_Order"}));
    choose(headerMenu(window, column), "actionSort_Ascending");
    QCOMPARE(loadPositions(), ascending);
    choose(headerMenu(window, column), "actionSort_Descending");
    QCOMPARE(loadPositions(), descending);
    QCOMPARE(layouts.count(), 2);

    window.addGrabbedUrls({QStringLiteral("http://127.0.0.1:1/later")});
    urls << QStringLiteral("http://127.0.0.1:1/later");
    choose(headerMenu(window, ResultsTable::UrlColumn), "actionLoad_Order");
    QList<int> loaded;
    for (int row = 0; row < urls.size(); ++row)
        loaded << row;
    QCOMPARE(loadPositions(), loaded);
    for (int row = 0; row < cells.size(); ++row)
        QCOMPARE(cellText(table, row, column), cells.at(row));
    QCOMPARE(statusText(window), QStringLiteral("Rows in load order"));
    QVERIFY(!table->isSortingEnabled());
}

// Every item goes with its row: colours, tooltips, heights; and the duplicate marking follows
// the rows' new places.
void tst_RowActions::sortMovesWholeRows()
{
    MainWindow window;
    QTableWidget *table = tableOf(window);
    window.addGrabbedUrls({"http://127.0.0.1:1/b", "http://127.0.0.1:1/a"});
    auto *red = new QTableWidgetItem(QStringLiteral("Same"));
    red->setForeground(ResultsTable::redBrush());
    red->setToolTip(QStringLiteral("tip"));
    table->setItem(0, ResultsTable::TitleColumn, red);
    table->setRowHeight(0, 41);
    choose(headerMenu(window, ResultsTable::UrlColumn), "actionSort_Ascending");
    QCOMPARE(cellText(table, 1, ResultsTable::UrlColumn), QStringLiteral("http://127.0.0.1:1/b"));
    QCOMPARE(table->item(1, ResultsTable::TitleColumn), red);
    QCOMPARE(table->item(1, ResultsTable::TitleColumn)->toolTip(), QStringLiteral("tip"));
    QCOMPARE(table->rowHeight(1), 41);
    QVERIFY(table->rowHeight(0) != 41);
    QVERIFY(!table->item(0, ResultsTable::TitleColumn));

    // A check's write into row 0 finds its equal cell where it is now, in row 1.
    TestServer server;
    servePages(server);
    table->item(0, ResultsTable::UrlColumn)->setText(server.url("/page/a?t=Same"));
    selectRows(table, {0});
    choose(tableMenu(window), "actionCheck_Selected_Again");
    QTRY_VERIFY_WITH_TIMEOUT(checksDone(window), 20000);
    QVERIFY(isBlue(table->item(0, ResultsTable::TitleColumn)));
    QVERIFY(isBlue(table->item(1, ResultsTable::TitleColumn)));
}

void tst_RowActions::notOfferedWhileBusy_data()
{
    QTest::addColumn<QString>("busy");
    QTest::newRow("walk waiting for a place") << "walk";
    QTest::newRow("checks out, no walk") << "checks";
    QTest::newRow("grabber open") << "grabber";
}

// Nothing that moves or removes rows is offered or done while busy; the rest is.
void tst_RowActions::notOfferedWhileBusy()
{
    QFETCH(QString, busy);
    TestServer server;
    server.setFallback([](const TestServer::Request &) {
        TestServer::Reply reply;
        reply.behaviour = TestServer::Reply::NeverAnswer;
        return reply;
    });
    auto window = std::make_unique<MainWindow>();
    QTableWidget *table = tableOf(*window);
    const QStringList urls = {server.url("/a"), server.url("/a"), server.url("/b")};
    window->addGrabbedUrls(busy == "walk" ? urls : QStringList(urls.mid(0, 2)));
    const int rows = table->rowCount();
    QVERIFY(rows >= 2);

    QStringList offered;
    QStringList rowMenu;
    QString refused;
    bool menuShown = true;
    QString afterCommands;
    QStringList rowsThen;
    const auto look = [&] {
        QMenu *menu = headerMenu(*window, ResultsTable::UrlColumn);
        offered = actionNames(menu);
        menuShown = menu->isVisible();
        refused = statusText(*window);
        selectRows(table, {0});
        rowMenu = actionNames(tableMenu(*window));
        tableMenu(*window)->hide();
        window->findChild<QAction *>("actionRemove_Duplicate_Addresses")->trigger();
        window->findChild<QAction *>("actionRemove_Selected_Rows")->trigger();
        window->findChild<QAction *>("actionSort_Descending")->trigger();
        afterCommands = statusText(*window);
        rowsThen = columnTexts(table, ResultsTable::UrlColumn);
    };
    if (busy == "grabber") {
        answerModal<Grabber>(window.get(), [&](Grabber *grabber) {
            look();
            grabber->close();
        });
        window->findChild<QAction *>("action_Grab_from_site")->trigger();
    } else if (busy == "walk") {
        // The third row waits for a place while the first two never get an answer.
        whenTrue([&] { return server.pending() == 2; }, [&] {
            look();
            window->close();            // cancels the requests, which ends the walk
        }, 20000);
        window->findChild<QPushButton *>("startButton")->click();
    } else {
        window->findChild<QPushButton *>("startButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 2, 20000);
        look();
        window->close();
    }
    QVERIFY(offered.isEmpty());
    QVERIFY(!menuShown);
    QCOMPARE(refused, QString::fromLatin1(kBusy));
    QCOMPARE(rowMenu, QStringList({"actionOpen_in_Browser", "actionCopy_Addresses",
                                   "actionCheck_Selected_Again"}));
    QCOMPARE(afterCommands, QString::fromLatin1(kBusy));
    QCOMPARE(rowsThen, QStringList(urls.mid(0, rows)));
    QCOMPARE(columnTexts(table, ResultsTable::UrlColumn), QStringList(urls.mid(0, rows)));

    // Once idle, all of it is offered again.
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);
    QCOMPARE(actionNames(headerMenu(*window, 0)).size(), 3);
    selectRows(table, {0});
    QVERIFY(actionNames(tableMenu(*window)).contains("actionRemove_Selected_Rows"));
    tableMenu(*window)->hide();
}

// Only the selected rows are requested, once each, in table order; Stop ends that walk too.
void tst_RowActions::checkSelectedAgain()
{
    TestServer server;
    server.setFallback([](const TestServer::Request &) {
        return TestServer::answer(TestServer::response(200, "text/plain", "fine"));
    });
    MainWindow window;
    QTableWidget *table = tableOf(window);
    QStringList urls;
    for (int i = 0; i < 6; ++i)
        urls << server.url(QStringLiteral("/p%1").arg(i));
    window.addGrabbedUrls(urls);

    selectRows(table, {4, 1});
    table->setCurrentCell(3, 2, QItemSelectionModel::Select);
    choose(tableMenu(window), "actionCheck_Selected_Again");
    QCOMPARE(window.findChild<QProgressBar *>("progressBar")->maximum(), 3);
    QCOMPARE(window.findChild<QProgressBar *>("progressBar")->value(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(checksDone(window), 20000);
    QStringList paths;
    for (const TestServer::Request &request : server.requests())
        paths << QString::fromLatin1(request.path);
    QCOMPARE(paths.size(), 3);
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()), QSet<QString>({"/p1", "/p3", "/p4"}));
    QCOMPARE(paths.first(), QStringLiteral("/p1"));
    for (int row = 0; row < urls.size(); ++row)
        QCOMPARE(cellText(table, row, ResultsTable::CodeColumn).isNull(),
                 row != 1 && row != 3 && row != 4);

    // Stop pressed while the third row waits for a place (the first two stay unanswered
    // until they time out): that row still goes out, and the walk ends there.
    server.resetStatistics();
    TestServer::Reply silent;
    silent.behaviour = TestServer::Reply::NeverAnswer;
    server.route("/p0", silent);
    server.route("/p1", silent);
    const RequestLimits limits(2000, 2000);
    table->selectAll();
    whenTrue([&] { return server.pending() == 2; },
             [&] { window.findChild<QPushButton *>("stopButton")->click(); }, 20000);
    choose(tableMenu(window), "actionCheck_Selected_Again");
    QTRY_VERIFY_WITH_TIMEOUT(checksDone(window), 20000);
    QCOMPARE(server.requestCount(), 3);
    QCOMPARE(requestsFor(server, "/p2"), 1);

    table->clearSelection();
    choose(tableMenu(window), "actionCheck_Selected_Again");
    QCOMPARE(statusText(window), QStringLiteral("Nothing selected"));
}

void tst_RowActions::removeKeepsMarkingTrue_data()
{
    QTest::addColumn<QStringList>("pages");         // "name title", one row each
    QTest::addColumn<QString>("removal");           // "duplicates" or "selected R,R"
    QTest::addColumn<QStringList>("remaining");     // names left, in order
    QTest::addColumn<QStringList>("added");         // pages loaded and checked afterwards

    QTest::newRow("selected") << QStringList{"a A", "b B", "c B", "d D", "e E"}
                              << "selected 2,3" << QStringList{"a", "b", "e"}
                              << QStringList{"f D", "g B", "h A"};
    QTest::newRow("duplicate addresses") << QStringList{"a A", "b B", "a A", "c C", "b B", "a A"}
                                         << "duplicates" << QStringList{"a", "b", "c"}
                                         << QStringList{"x A", "y Y"};
}

// After a removal the duplicate marking of new writes is what a scan of the remaining table
// gives, and what a fresh window that checks the remaining rows and then the new ones shows.
void tst_RowActions::removeKeepsMarkingTrue()
{
    QFETCH(QStringList, pages);
    QFETCH(QString, removal);
    QFETCH(QStringList, remaining);
    QFETCH(QStringList, added);

    TestServer server;
    servePages(server);
    const auto urlsOf = [&](const QStringList &list) {
        QStringList urls;
        for (const QString &page : list) {
            const QString name = page.section(QLatin1Char(' '), 0, 0);
            QString title = page.section(QLatin1Char(' '), 1);
            if (title.isEmpty()) {
                for (const QString &known : pages + added) {
                    if (known.section(QLatin1Char(' '), 0, 0) == name)
                        title = known.section(QLatin1Char(' '), 1);
                }
            }
            urls << server.url(QStringLiteral("/page/%1?t=%2").arg(name, title));
        }
        return urls;
    };
    const auto checkAll = [](MainWindow &window) {
        window.findChild<QPushButton *>("startButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(checksDone(window), 20000);
    };

    MainWindow window;
    QTableWidget *table = tableOf(window);
    window.addGrabbedUrls(urlsOf(pages));
    checkAll(window);
    if (removal == "duplicates") {
        window.findChild<QAction *>("actionRemove_Duplicate_Addresses")->trigger();
        QCOMPARE(statusText(window),
                 QStringLiteral("Removed %1 duplicate address(es)")
                         .arg(pages.size() - remaining.size()));
    } else {
        QList<int> rows;
        for (const QString &row : removal.section(QLatin1Char(' '), 1).split(QLatin1Char(',')))
            rows << row.toInt();
        selectRows(table, rows);
        choose(tableMenu(window), "actionRemove_Selected_Rows");
        QCOMPARE(statusText(window), QStringLiteral("Removed %1 row(s)").arg(rows.size()));
    }
    QCOMPARE(columnTexts(table, ResultsTable::UrlColumn), urlsOf(remaining));
    // Every kept row still has its own cells.
    for (int row = 0; row < table->rowCount(); ++row)
        QCOMPARE(cellText(table, row, ResultsTable::CodeColumn), QStringLiteral("200"));

    const int first = table->rowCount();
    window.addGrabbedUrls(urlsOf(added));
    QList<int> newRows;
    for (int row = first; row < table->rowCount(); ++row)
        newRows << row;
    selectRows(table, newRows);
    choose(tableMenu(window), "actionCheck_Selected_Again");
    QTRY_VERIFY_WITH_TIMEOUT(checksDone(window), 20000);

    MainWindow fresh;
    fresh.addGrabbedUrls(urlsOf(remaining));
    checkAll(fresh);
    fresh.addGrabbedUrls(urlsOf(added));
    checkAll(fresh);
    QTableWidget *freshTable = tableOf(fresh);
    QCOMPARE(columnTexts(freshTable, 0), columnTexts(table, 0));
    for (const int row : qAsConst(newRows)) {
        for (int column = ResultsTable::TitleColumn; column <= ResultsTable::DescriptionColumn;
             ++column) {
            const QString where = QStringLiteral("row %1 column %2").arg(row).arg(column);
            QCOMPARE(cellText(table, row, column), cellText(freshTable, row, column));
            QVERIFY2(isBlue(table->item(row, column)) == blueByScan(table, row, column),
                     qPrintable(where));
            QVERIFY2(isBlue(table->item(row, column)) == isBlue(freshTable->item(row, column)),
                     qPrintable(where));
        }
    }
}

// A selection that spans rows the filter hides acts on the rows shown only.
void tst_RowActions::hiddenRowsNeverSelected()
{
    MainWindow window;
    QTableWidget *table = tableOf(window);
    const QStringList urls = {"http://127.0.0.1:1/keep-a", "http://127.0.0.1:1/other-b",
                              "http://127.0.0.1:1/keep-c", "http://127.0.0.1:1/other-d"};
    window.addGrabbedUrls(urls);
    window.findChild<QAction *>("actionFilter_Bar")->trigger();
    window.findChild<QLineEdit *>("filterText")->setText(QStringLiteral("other"));
    QTRY_VERIFY(table->isRowHidden(0) && table->isRowHidden(2));

    // A range over every row, as a click on the first and a shift-click on the last give.
    table->selectionModel()->select(
            QItemSelection(table->model()->index(0, 0), table->model()->index(3, 0)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    choose(tableMenu(window), "actionCopy_Addresses");
    QCOMPARE(QGuiApplication::clipboard()->text(), urls.at(1) + "\n" + urls.at(3));
    choose(tableMenu(window), "actionRemove_Selected_Rows");
    QCOMPARE(columnTexts(table, ResultsTable::UrlColumn), QStringList({urls.at(0), urls.at(2)}));
}

void tst_RowActions::copyAndOpenSelected()
{
    MainWindow window;
    QTableWidget *table = tableOf(window);
    QStringList urls;
    for (int i = 0; i < 12; ++i)
        urls << QStringLiteral("http://127.0.0.1:1/open%1").arg(i);
    window.addGrabbedUrls(urls);

    selectRows(table, {5, 2});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    choose(tableMenu(window), "actionCopy_Addresses");
    QCOMPARE(QGuiApplication::clipboard()->text(), urls.at(2) + "\n" + urls.at(5));
    QCOMPARE(statusText(window), QStringLiteral("Copied 2 address(es)"));

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    choose(tableMenu(window), "actionOpen_in_Browser");
    QCOMPARE(catcher.opened, QList<QUrl>({QUrl(urls.at(2)), QUrl(urls.at(5))}));

    // At most ten at once, the first ten in table order.
    catcher.opened.clear();
    table->selectAll();
    choose(tableMenu(window), "actionOpen_in_Browser");
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(catcher.opened.size(), 10);
    QCOMPARE(catcher.opened.first(), QUrl(urls.first()));
    QCOMPARE(catcher.opened.last(), QUrl(urls.at(9)));
    QCOMPARE(statusText(window), QStringLiteral("Opened the first 10 of 12 selected rows"));

    table->clearSelection();
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    choose(tableMenu(window), "actionCopy_Addresses");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    QCOMPARE(statusText(window), QStringLiteral("Nothing selected"));
}

// New rows never appear scrolled away to the right, empty-looking.
void tst_RowActions::showsFirstColumn()
{
    MainWindow window;
    window.resize(800, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableWidget *table = tableOf(window);
    QScrollBar *bar = table->horizontalScrollBar();
    const auto scrollRight = [&] {
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QVERIFY(bar->value() > 0);
    };
    window.addGrabbedUrls({"http://127.0.0.1:1/x", "http://127.0.0.1:1/y"});
    scrollRight();
    window.findChild<QAction *>("actionClea_r_All")->trigger();
    QCOMPARE(bar->value(), 0);

    // A loader filling the empty table.
    scrollRight();
    QGuiApplication::clipboard()->setText(QStringLiteral("http://127.0.0.1:1/z\n"));
    window.findChild<QAction *>("actionLoad_From_Clipboard")->trigger();
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(bar->value(), 0);

    // The grabber's hand-over below rows already there.
    scrollRight();
    window.addGrabbedUrls({"http://127.0.0.1:1/w"});
    QCOMPARE(bar->value(), 0);
    QTest::qWait(0);
    QVERIFY(table->visualItemRect(table->item(1, 0)).intersects(table->viewport()->rect()));
}

QTEST_MAIN(tst_RowActions)
#include "tst_rowactions.moc"
