#include "mainwindow/mainwindow.h"
#include "mainwindow/settingsdialog.h"
#include "results/resultstable.h"
#include "results/tableexport.h"
#include "rows/redirectchain.h"
#include "settings/preferences.h"
#include "support/sites.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScopeGuard>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ResultsTable;

namespace {

const char kAll[] = "All";
const char kAny[] = "Any";

QString countsOf(MainWindow &window)
{
    return window.findChild<QLabel *>("statusCounts")->text();
}

QString counts(int checked, int total, int ok, int moved, int client, int server, int errors)
{
    return QString::fromUtf8("%1/%2 checked \u00b7 2xx %3 \u00b7 3xx %4 \u00b7 4xx %5 \u00b7 5xx %6"
                             " \u00b7 ERROR %7")
        .arg(checked).arg(total).arg(ok).arg(moved).arg(client).arg(server).arg(errors);
}

// What ends the counts while a filter is in force.
QString shown(int rows, int total)
{
    return QString::fromUtf8(" \u00b7 %1 of %2 shown").arg(rows).arg(total);
}

QAction *barAction(MainWindow &window)
{
    return window.findChild<QAction *>("actionFilter_Bar");
}

// Shows the bar and picks the three choices as a user would, by the boxes' texts.
void chooseFilter(MainWindow &window, const QString &status, const QString &finding,
                  const QString &text)
{
    barAction(window)->setChecked(true);
    auto *statusBox = window.findChild<QComboBox *>("statusFilter");
    auto *findingBox = window.findChild<QComboBox *>("findingFilter");
    QVERIFY(statusBox->findText(status) >= 0);
    QVERIFY(findingBox->findText(finding) >= 0);
    statusBox->setCurrentIndex(statusBox->findText(status));
    findingBox->setCurrentIndex(findingBox->findText(finding));
    window.findChild<QLineEdit *>("filterText")->setText(text);
}

QList<int> shownRows(MainWindow &window)
{
    QTableWidget *table = tableOf(window);
    QList<int> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (!table->isRowHidden(row))
            rows << row;
    }
    return rows;
}

bool rowsCoded(MainWindow &window, int rows)
{
    for (int row = 0; row < rows; ++row) {
        if (cellText(tableOf(window), row, CodeColumn).isEmpty())
            return false;
    }
    return true;
}

QByteArray page(const QByteArray &head, const QByteArray &body)
{
    return "<!DOCTYPE html><html><head>" + head + "</head><body>" + body + "</body></html>";
}

QByteArray htmlResponse(const QByteArray &html)
{
    return TestServer::response(200, "text/html; charset=utf-8", html);
}

// The rows of the shared table, one of each kind the filter tells apart.
enum SampleRow {
    Whole,          // 200 page: title (a duplicate), h1, description, its own canonical
    Flawed,         // 200 page: the same title, two h1s, no description, noindex, another canonical
    Bare,           // 200 page without any field
    Plain,          // 200 text/plain: no page
    Moved,          // 301
    Gone,           // 404
    Broken,         // 500
    Refused,        // ERROR: nothing listens
    Later,          // added after the run: not checked
    SampleRows
};

} // namespace

class tst_FilterBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void viewMenuAndBar();
    void shortcutTogglesBar();
    void filters_data();
    void filters();
    void hidingTheBarShowsEveryRow();
    void noRowShownHasItsColour();
    void slowFinding_data();
    void slowFinding();
    void slowPagesOfARun();
    void countsAndProgress();
    void countsAfterClearAll();
    void exportsKeepHiddenRows();
    void tints_data();
    void tints();
    void checksWriteTheirRowsUnderAFilter();
    void followsRowsMovedAndRemoved();
    void redirectFindings();

private:
    std::unique_ptr<TestServer> server;
    std::unique_ptr<MainWindow> sample;     // the run over SampleRow's rows
};

void tst_FilterBar::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    server = std::make_unique<TestServer>();
    server->route("/whole", htmlResponse(page(
        "<title>Shared title</title><meta name=description content=\"About the whole page\">"
        "<meta name=robots content=\"index, follow\"><link rel=canonical href=\"/whole#top\">",
        "<h1>Whole</h1>")));
    server->route("/flawed", htmlResponse(page(
        "<title>Shared title</title><meta name=robots content=\"NOINDEX, follow\">"
        "<link rel=canonical href=\"/whole\">",
        "<h1>One</h1><h1>Two</h1>")));
    server->route("/bare", htmlResponse(page("", "<p>Nothing to see</p>")));
    server->route("/plain", TestServer::response(200, "text/plain", "Shared title"));
    server->route("/moved", TestServer::response(301, "text/html", "", {"Location: /whole"},
                                                 "Moved Permanently"));
    server->route("/gone", TestServer::response(404, "text/html", "gone", {}, "Not Found"));
    server->route("/broken", TestServer::response(500, "text/html", "broken", {},
                                                  "Internal Server Error"));

    sample = std::make_unique<MainWindow>();
    sample->resize(1600, 700);
    sample->addGrabbedUrls({server->url("/whole"), server->url("/flawed"), server->url("/bare"),
                            server->url("/plain"), server->url("/moved"), server->url("/gone"),
                            server->url("/broken"),
                            QStringLiteral("http://127.0.0.1:%1/refused").arg(closedPort())});
    sample->findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rowsCoded(*sample, Later), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);
    sample->addGrabbedUrls({server->url("/later")});

    QTableWidget *table = tableOf(*sample);
    QCOMPARE(table->rowCount(), int(SampleRows));
    QCOMPARE(cellText(table, Gone, CodeColumn), QStringLiteral("404"));
    QCOMPARE(cellText(table, Refused, CodeColumn), QStringLiteral("ERROR"));
    QCOMPARE(table->item(Whole, TitleColumn)->foreground().color(), blue());
    QCOMPARE(cellText(table, Flawed, H1Column), QString::fromUtf8(kMoreThanOne));
}

void tst_FilterBar::cleanupTestCase()
{
    sample.reset();
    server.reset();
}

// Each test starts from the sample table with the bar hidden and its choices cleared.
void tst_FilterBar::init()
{
    chooseFilter(*sample, kAll, kAny, QString());
    barAction(*sample)->setChecked(false);
}

void tst_FilterBar::viewMenuAndBar()
{
    MainWindow window;
    QStringList titles;
    for (const QAction *action : window.menuBar()->actions())
        titles << action->text();
    QCOMPARE(titles, QStringList({"&File", "Action", "&View", "&Settings", "&Help"}));
    auto *menu = window.findChild<QMenu *>("menuView");
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("&View"));
    QCOMPARE(menu->actions(), QList<QAction *>({barAction(window)}));
    QAction *toggle = barAction(window);
    QCOMPARE(toggle->parent(), &window);
    QCOMPARE(toggle->text(), QStringLiteral("&Filter Bar"));
    QCOMPARE(toggle->shortcut(), QKeySequence("Ctrl+F"));
    QVERIFY(toggle->isCheckable());
    QVERIFY(!toggle->isChecked());

    auto *bar = window.findChild<QWidget *>("filterBar");
    QVERIFY(bar);
    auto *layout = window.findChild<QLayout *>("verticalLayout");
    // Right above the table, which shares a splitter with the pane under it.
    auto *splitter = window.findChild<QSplitter *>("resultsSplitter");
    QVERIFY(splitter);
    QCOMPARE(splitter->indexOf(tableOf(window)), 0);
    QCOMPARE(layout->indexOf(bar), layout->indexOf(splitter) - 1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!bar->isVisible());

    const QStringList statuses = {"All", "Not checked", "2xx", "3xx", "4xx", "5xx", "ERROR",
                                  "Any error (4xx, 5xx, ERROR)"};
    auto *statusBox = bar->findChild<QComboBox *>("statusFilter");
    QCOMPARE(statusBox->count(), statuses.size());
    for (int i = 0; i < statuses.size(); ++i)
        QCOMPARE(statusBox->itemText(i), statuses.at(i));
    auto *findingBox = bar->findChild<QComboBox *>("findingFilter");
    QCOMPARE(findingBox->count(), 17);
    QCOMPARE(findingBox->itemText(0), QString(kAny));
    const QStringList redirectFindings = {"Redirect chain (2 or more hops)", "Redirect loop",
                                          "Redirect to an error (4xx, 5xx, ERROR)",
                                          "https to http"};
    for (int i = 0; i < redirectFindings.size(); ++i)
        QCOMPARE(findingBox->itemText(8 + i), redirectFindings.at(i));
    const QStringList linkFindings = {"Broken #fragment", "In the sitemap, linked from no page",
                                      "Not in the sitemap"};
    for (int i = 0; i < linkFindings.size(); ++i)
        QCOMPARE(findingBox->itemText(12 + i), linkFindings.at(i));
    QCOMPARE(findingBox->itemText(15), QStringLiteral("Slow (over 1000 ms)"));
    QCOMPARE(findingBox->itemText(16), QStringLiteral("Changed since the saved results"));
    QVERIFY(bar->findChild<QLineEdit *>("filterText"));
}

void tst_FilterBar::shortcutTogglesBar()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *bar = window.findChild<QWidget *>("filterBar");
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QVERIFY(barAction(window)->isChecked());
    // Typing goes straight into the text box.
    QTRY_COMPARE(QApplication::focusWidget(), window.findChild<QWidget *>("filterText"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!bar->isVisible());
    QVERIFY(!barAction(window)->isChecked());
}

void tst_FilterBar::filters_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("shown");

    const QList<int> all = {Whole, Flawed, Bare, Plain, Moved, Gone, Broken, Refused, Later};
    QTest::newRow("nothing chosen") << kAll << kAny << "" << all;
    QTest::newRow("not checked") << "Not checked" << kAny << "" << QList<int>({Later});
    QTest::newRow("2xx") << "2xx" << kAny << "" << QList<int>({Whole, Flawed, Bare, Plain});
    QTest::newRow("3xx") << "3xx" << kAny << "" << QList<int>({Moved});
    QTest::newRow("4xx") << "4xx" << kAny << "" << QList<int>({Gone});
    QTest::newRow("5xx") << "5xx" << kAny << "" << QList<int>({Broken});
    QTest::newRow("ERROR") << "ERROR" << kAny << "" << QList<int>({Refused});
    QTest::newRow("any error") << "Any error (4xx, 5xx, ERROR)" << kAny << ""
                               << QList<int>({Gone, Broken, Refused});
    QTest::newRow("duplicates") << kAll << "Duplicates" << "" << QList<int>({Whole, Flawed});
    QTest::newRow("more than one") << kAll << "MORE THAN ONE!" << "" << QList<int>({Flawed});
    QTest::newRow("missing title") << kAll << "Missing title" << "" << QList<int>({Bare});
    QTest::newRow("missing h1") << kAll << "Missing h1" << "" << QList<int>({Bare});
    QTest::newRow("missing description") << kAll << "Missing description" << ""
                                         << QList<int>({Flawed, Bare});
    QTest::newRow("noindex") << kAll << "robots has noindex" << "" << QList<int>({Flawed});
    QTest::newRow("foreign canonical") << kAll << "canonical not the row's own address" << ""
                                       << QList<int>({Flawed});
    QTest::newRow("text in the address") << kAll << kAny << "MOVED" << QList<int>({Moved});
    QTest::newRow("text in a field") << kAll << kAny << "shared title"
                                     << QList<int>({Whole, Flawed});
    QTest::newRow("text in robots") << kAll << kAny << "noindex" << QList<int>({Flawed});
    QTest::newRow("text everywhere") << kAll << kAny << "127.0.0.1" << all;
    QTest::newRow("text nowhere") << kAll << kAny << "no such text" << QList<int>();
    QTest::newRow("status and finding") << "2xx" << "Missing description" << ""
                                        << QList<int>({Flawed, Bare});
    QTest::newRow("all three") << "2xx" << "Missing description" << "bare"
                               << QList<int>({Bare});
    QTest::newRow("status and text disagree") << "4xx" << kAny << "broken" << QList<int>();
    QTest::newRow("any error and text") << "Any error (4xx, 5xx, ERROR)" << kAny << "broken"
                                        << QList<int>({Broken});
    // Loopback answers come in well under a second; ERROR has no answer to time.
    QTest::newRow("slow") << kAll << "Slow (over 1000 ms)" << "" << QList<int>();
}

void tst_FilterBar::filters()
{
    QFETCH(QString, status);
    QFETCH(QString, finding);
    QFETCH(QString, text);
    QFETCH(QList<int>, shown);
    chooseFilter(*sample, status, finding, text);
    QCOMPARE(shownRows(*sample), shown);
    // The counts say how many rows the filter shows, as long as it can hide any.
    const bool filtering = status != kAll || finding != kAny || !text.isEmpty();
    const QString total = counts(8, 9, 4, 1, 1, 1, 1);
    QTRY_COMPARE(countsOf(*sample),
                 filtering ? total + ::shown(shown.size(), SampleRows) : total);
    // Clearing the choices shows every row again.
    chooseFilter(*sample, kAll, kAny, QString());
    QCOMPARE(shownRows(*sample).size(), int(SampleRows));
    QTRY_COMPARE(countsOf(*sample), total);
}

void tst_FilterBar::hidingTheBarShowsEveryRow()
{
    chooseFilter(*sample, "4xx", kAny, QString());
    QCOMPARE(shownRows(*sample), QList<int>({Gone}));
    barAction(*sample)->setChecked(false);
    QCOMPARE(shownRows(*sample).size(), int(SampleRows));
    // Shown again, the bar's choice is in force again.
    barAction(*sample)->setChecked(true);
    QCOMPARE(shownRows(*sample), QList<int>({Gone}));
}

// "0 of 9 shown" stands out: a filter that shows nothing looks like an empty table otherwise.
// Hiding the bar takes the filter, and the words, away.
void tst_FilterBar::noRowShownHasItsColour()
{
    auto *label = sample->findChild<QLabel *>("statusCounts");
    const QColor plain = label->palette().color(QPalette::WindowText);
    const QString total = counts(8, 9, 4, 1, 1, 1, 1);
    chooseFilter(*sample, kAll, kAny, "no such text");
    QTRY_COMPARE(countsOf(*sample), total + shown(0, SampleRows));
    const QColor none = label->palette().color(QPalette::WindowText);
    QVERIFY(none != plain);
    chooseFilter(*sample, "4xx", kAny, QString());
    QTRY_COMPARE(countsOf(*sample), total + shown(1, SampleRows));
    QCOMPARE(label->palette().color(QPalette::WindowText), plain);
    chooseFilter(*sample, "3xx", kAny, "no such text");
    QTRY_COMPARE(countsOf(*sample), total + shown(0, SampleRows));
    QCOMPARE(label->palette().color(QPalette::WindowText), none);
    barAction(*sample)->setChecked(false);
    QTRY_COMPARE(countsOf(*sample), total);
    QCOMPARE(label->palette().color(QPalette::WindowText), plain);
}

// Settings > Preferences... of `window`, its Slow page field set to `ms` (and Checks at a time
// to `checks`), then OK.
static void chooseSlowPageMs(MainWindow &window, int ms, int checks = 2)
{
    bool answered = false;
    answerModal<SettingsDialog>(&window, [&](SettingsDialog *dialog) {
        answered = true;
        dialog->findChild<QSpinBox *>("slowPageSpinBox")->setValue(ms);
        dialog->findChild<QSpinBox *>("checksSpinBox")->setValue(checks);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    window.findChild<QAction *>("actionSettings")->trigger();
    QVERIFY(answered);
}

// The Slow finding on the request's own time kept in the HTTP Code item (written by hand here,
// as a check writes it): more than the threshold is slow, exactly the threshold is not, and a row
// without a time (not checked, no whole answer) never is, whatever column 1 says. A new
// threshold renames the finding and applies at once while it is chosen.
void tst_FilterBar::slowFinding_data()
{
    QTest::addColumn<int>("thresholdMs");
    QTest::addColumn<QList<int>>("shown");
    // Rows: 999.999 ms, 1000.000 ms, 1000.001 ms, 2 ms with 5000 in column 1, no time kept.
    QTest::newRow("default, 1000 ms") << 1000 << QList<int>({2});
    QTest::newRow("just under the middle row") << 999 << QList<int>({0, 1, 2});
    QTest::newRow("the first row's own time") << 1 << QList<int>({0, 1, 2, 3});
    QTest::newRow("above every row") << 1001 << QList<int>();
}

void tst_FilterBar::slowFinding()
{
    QFETCH(int, thresholdMs);
    QFETCH(QList<int>, shown);
    MainWindow window;
    QTableWidget *table = tableOf(window);
    window.addGrabbedUrls({"http://a/", "http://b/", "http://c/", "http://d/", "http://e/"});
    const QList<qint64> requestUs = {999999, 1000000, 1000001, 2000, -1};
    for (int row = 0; row < requestUs.size(); ++row) {
        auto *code = new QTableWidgetItem(row == 4 ? "ERROR" : "200");
        if (requestUs.at(row) >= 0)
            code->setData(RequestTimeRole, requestUs.at(row));
        table->setItem(row, CodeColumn, code);
        table->setItem(row, TimeColumn, new QTableWidgetItem(row == 3 ? "5000" : "3"));
    }
    const QString before = TableExport::tabSeparated(table);
    const QString htmlBefore = TableExport::html(table);
    chooseFilter(window, kAll, "Slow (over 1000 ms)", QString());
    QCOMPARE(shownRows(window), QList<int>({2}));

    if (thresholdMs != 1000)
        chooseSlowPageMs(window, thresholdMs);
    auto *findingBox = window.findChild<QComboBox *>("findingFilter");
    QCOMPARE(findingBox->currentText(), QStringLiteral("Slow (over %1 ms)").arg(thresholdMs));
    QCOMPARE(shownRows(window), shown);
    QTRY_COMPARE(countsOf(window), counts(5, 5, 4, 0, 0, 0, 1) + ::shown(shown.size(), 5));
    // The time is kept out of the exports.
    QCOMPARE(TableExport::tabSeparated(table), before);
    QCOMPARE(TableExport::html(table), htmlBefore);
    chooseSlowPageMs(window, 1000);
}

// A real run, one check at a time: the page answered after 600 ms is slow at 300 ms, the
// prompt ones are not, though the next one's column 1 counts its wait for the place; the saved
// file is what it is without the times kept.
void tst_FilterBar::slowPagesOfARun()
{
    server->route("/late", TestServer::answer(htmlResponse(page("<title>Late</title>", "")), 600));
    MainWindow window;
    chooseSlowPageMs(window, 300, 1);
    window.addGrabbedUrls({server->url("/late"), server->url("/whole"), server->url("/plain")});
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rowsCoded(window, 3), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);
    chooseFilter(window, kAll, "Slow (over 300 ms)", QString());
    QCOMPARE(shownRows(window), QList<int>({0}));
    QTRY_COMPARE(countsOf(window), counts(3, 3, 3, 0, 0, 0, 0) + shown(1, 3));

    QTableWidget *table = tableOf(window);
    QVERIFY(table->item(0, CodeColumn)->data(RequestTimeRole).toLongLong() > 600 * 1000);
    QVERIFY2(cellText(table, 1, TimeColumn).toInt() > 300, qPrintable(cellText(table, 1, 1)));
    QVERIFY(table->item(1, CodeColumn)->data(RequestTimeRole).toLongLong() < 300 * 1000);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString kept = dir.filePath("kept.tsv");
    answerFileDialog(&window, kept);
    window.findChild<QAction *>("actionSave_To_File")->trigger();
    for (int row = 0; row < table->rowCount(); ++row)
        table->item(row, CodeColumn)->setData(RequestTimeRole, QVariant());
    const QString without = dir.filePath("without.tsv");
    answerFileDialog(&window, without);
    window.findChild<QAction *>("actionSave_To_File")->trigger();
    QCOMPARE(readBytes(kept), readBytes(without));
    QVERIFY(!readBytes(kept).isEmpty());
    chooseSlowPageMs(window, 1000);
}

void tst_FilterBar::countsAndProgress()
{
    QTRY_COMPARE(countsOf(*sample), counts(8, 9, 4, 1, 1, 1, 1));
    auto *label = sample->findChild<QLabel *>("statusCounts");
    QCOMPARE(label->parentWidget(), sample->statusBar());
    // A permanent widget: the run's temporary messages show beside it.
    sample->statusBar()->showMessage("All requests sent...", 5000);
    sample->show();
    QVERIFY(QTest::qWaitForWindowExposed(sample.get()));
    QVERIFY(label->isVisible());
    sample->statusBar()->clearMessage();
    QVERIFY(label->isVisible());
    // A filter hides rows; it counts them all the same, and says how many it shows.
    chooseFilter(*sample, "5xx", kAny, QString());
    QTRY_COMPARE(countsOf(*sample), counts(8, 9, 4, 1, 1, 1, 1) + shown(1, 9));

    // The number stands on the bar.
    auto *progress = sample->findChild<QProgressBar *>("progressBar");
    auto *number = progress->findChild<QLabel *>("progressText");
    QVERIFY(number && number->isVisible());
    QTRY_COMPARE(number->text(), QStringLiteral("8/8"));
    QCOMPARE(number->size(), progress->size());
    sample->hide();
}

void tst_FilterBar::countsAfterClearAll()
{
    MainWindow window;
    // Before any run the bar has no number: its own range of 0 to 100 is no count of rows.
    const QLabel *number = window.findChild<QLabel *>("progressText");
    QVERIFY(number->text().isEmpty());
    QCOMPARE(countsOf(window), counts(0, 0, 0, 0, 0, 0, 0));
    window.addGrabbedUrls({server->url("/whole"), server->url("/gone"), server->url("/plain")});
    QCOMPARE(countsOf(window), counts(0, 3, 0, 0, 0, 0, 0));
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(countsOf(window), counts(3, 3, 2, 0, 1, 0, 0), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);
    QTRY_COMPARE(number->text(), QStringLiteral("3/3"));
    // Clear All leaves the bar as the run left it, but its number goes: "3/3" over an empty
    // table would say the table holds rows.
    auto *progress = window.findChild<QProgressBar *>("progressBar");
    window.findChild<QAction *>("actionClea_r_All")->trigger();
    QTRY_COMPARE(countsOf(window), counts(0, 0, 0, 0, 0, 0, 0));
    QCOMPARE(number->text(), QString());
    QCOMPARE(progress->value(), 3);
    QCOMPARE(progress->maximum(), 3);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("List cleared..."));
    QTest::qWait(0);
    QCOMPARE(number->text(), QString());

    // The next run of as many rows shows its number again.
    window.addGrabbedUrls({server->url("/whole"), server->url("/gone"), server->url("/plain")});
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(countsOf(window), counts(3, 3, 2, 0, 1, 0, 0), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);
    QTRY_COMPARE(number->text(), QStringLiteral("3/3"));
}

void tst_FilterBar::exportsKeepHiddenRows()
{
    QTableWidget *table = tableOf(*sample);
    const QString text = TableExport::tabSeparated(table);
    const QString html = TableExport::html(table);
    QCOMPARE(text.count(QLatin1Char('\n')), SampleRows + 1);
    for (int row = 0; row < SampleRows; ++row)
        QVERIFY(text.contains(cellText(table, row, UrlColumn) + QLatin1Char('\t')));

    chooseFilter(*sample, "4xx", kAny, QString());
    QCOMPARE(shownRows(*sample), QList<int>({Gone}));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("results.txt");
    answerFileDialog(sample.get(), file);
    sample->findChild<QAction *>("actionSave_To_File")->trigger();
    QCOMPARE(QString::fromUtf8(readBytes(file)), text);

    QGuiApplication::clipboard()->setText("before");
    sample->findChild<QAction *>("actionCopy_To_Clipboard")->trigger();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), text);
    QCOMPARE(data->html(), html);
    QCOMPARE(html.count("<tr"), SampleRows + 1);
}

void tst_FilterBar::tints_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QColor>("background");     // invalid: the view's own base colour
    QTest::newRow("200") << int(Whole) << QColor();
    QTest::newRow("301") << int(Moved) << QColor();
    QTest::newRow("404") << int(Gone) << clientErrorTint();
    QTest::newRow("500") << int(Broken) << serverErrorTint();
    QTest::newRow("ERROR") << int(Refused) << errorTint();
    QTest::newRow("not checked") << int(Later) << QColor();
}

void tst_FilterBar::tints()
{
    QFETCH(int, row);
    QFETCH(QColor, background);
    QTableWidget *table = tableOf(*sample);
    // The items have no background: the exports read the items, and their colours stay.
    if (QTableWidgetItem *item = table->item(row, CodeColumn))
        QCOMPARE(item->background().style(), Qt::NoBrush);

    sample->show();
    QVERIFY(QTest::qWaitForWindowExposed(sample.get()));
    table->clearSelection();
    const QModelIndex cell = table->model()->index(row, CodeColumn);
    table->scrollTo(cell);
    const QRect rect = table->visualRect(cell);
    QVERIFY(table->viewport()->rect().contains(rect.center()));
    const QImage image = table->viewport()->grab().toImage();
    // Left of the text (numbers stand flush right), inside the grid lines.
    const QPoint spot(rect.left() + 4, rect.center().y());
    const QColor expected = background.isValid()
                                ? background
                                : table->palette().color(QPalette::Active, QPalette::Base);
    QCOMPARE(image.pixelColor(spot).rgb(), expected.rgb());
    sample->hide();
}

// A status filter in force while the run writes: each row is written into its own place and
// is shown or hidden by what it holds once written.
void tst_FilterBar::checksWriteTheirRowsUnderAFilter()
{
    server->route("/slow-gone", TestServer::answer(
        TestServer::response(404, "text/html", "gone", {}, "Not Found"), 200));
    MainWindow window;
    window.addGrabbedUrls({server->url("/whole"), server->url("/slow-gone"),
                           server->url("/plain"), server->url("/gone")});
    chooseFilter(window, "4xx", kAny, QString());
    QCOMPARE(shownRows(window), QList<int>());
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rowsCoded(window, 4), 30000);
    QTRY_COMPARE(shownRows(window), QList<int>({1, 3}));
    QTableWidget *table = tableOf(window);
    const QStringList codes = columnTexts(table, CodeColumn);
    QCOMPARE(codes, QStringList({"200", "404", "200", "404"}));
    QCOMPARE(cellText(table, 1, UrlColumn), server->url("/slow-gone"));
    QCOMPARE(cellText(table, 0, TitleColumn), QStringLiteral("Shared title"));
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);

    // Another choice applies to the written rows at once.
    chooseFilter(window, "2xx", "Missing title", QString());
    QCOMPARE(shownRows(window), QList<int>());
    chooseFilter(window, "2xx", kAny, QString());
    QCOMPARE(shownRows(window), QList<int>({0, 2}));
}

// Rows sorted, inserted or removed by whatever means: the filter and the counts follow them.
void tst_FilterBar::followsRowsMovedAndRemoved()
{
    MainWindow window;
    QTableWidget *table = tableOf(window);
    const QStringList codes = {"404", "200", "500", "404", "200"};
    window.addGrabbedUrls({"http://a/", "http://b/", "http://c/", "http://d/", "http://e/"});
    for (int row = 0; row < codes.size(); ++row)
        table->setItem(row, CodeColumn, new QTableWidgetItem(codes.at(row)));
    chooseFilter(window, "4xx", kAny, QString());
    QCOMPARE(shownRows(window), QList<int>({0, 3}));
    QTRY_COMPARE(countsOf(window), counts(5, 5, 2, 0, 2, 1, 0) + shown(2, 5));

    table->sortItems(CodeColumn);           // 200 200 404 404 500
    QTRY_COMPARE(shownRows(window), QList<int>({2, 3}));
    QCOMPARE(countsOf(window), counts(5, 5, 2, 0, 2, 1, 0) + shown(2, 5));

    table->removeRow(2);                    // a 404
    QTRY_COMPARE(countsOf(window), counts(4, 4, 2, 0, 1, 1, 0) + shown(1, 4));
    QCOMPARE(shownRows(window), QList<int>({2}));

    // A new row shows until it is read; then the filter hides it or not.
    table->insertRow(0);
    table->setItem(0, UrlColumn, new QTableWidgetItem("http://f/"));
    table->setItem(0, CodeColumn, new QTableWidgetItem("200"));
    table->insertRow(1);
    table->setItem(1, UrlColumn, new QTableWidgetItem("http://g/"));
    table->setItem(1, CodeColumn, new QTableWidgetItem("410"));
    QTRY_COMPARE(countsOf(window), counts(6, 6, 3, 0, 2, 1, 0) + shown(2, 6));
    QCOMPARE(shownRows(window), QList<int>({1, 4}));      // 200 410 200 200 404 500

    // A code written by hand into a hidden row shows it.
    table->item(2, CodeColumn)->setText("403");
    QTRY_COMPARE(countsOf(window), counts(6, 6, 2, 0, 3, 1, 0) + shown(3, 6));
    QCOMPARE(shownRows(window), QList<int>({1, 2, 4}));
}

// With Follow redirects on, START follows each chain; the rows keep their first answers (and
// the exports with them), column 5's tooltip gives the chain, and the four redirect findings
// pick the rows out. Off, each row is one request, as ever.
void tst_FilterBar::redirectFindings()
{
    const QString unavailable = TestServer::tlsUnavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    server->route("/chain", redirectAnswer(301, "/hop"));
    server->route("/hop", redirectAnswer(302, "/whole"));
    server->route("/to-gone", redirectAnswer(301, "/gone"));
    server->route("/loop", redirectAnswer(302, "/loop-back"));
    server->route("/loop-back", redirectAnswer(302, "/loop"));
    TestServer secure(TestServer::Transport::Tls);
    secure.route("/insecure", redirectAnswer(301, server->url("/plain").toUtf8()));
    Net::HttpEngine::setCaFile(TestServer::caFile());
    Preferences preferences = Preferences::load();
    preferences.followRedirects = true;
    preferences.save();
    const auto restore = qScopeGuard([] {
        Net::HttpEngine::setCaFile(QString());
        Preferences().save();
    });
    enum { Chain, ToGone, Loop, Insecure, Plain, Rows };
    const QStringList addresses = {server->url("/chain"), server->url("/to-gone"),
                                   server->url("/loop"), secure.url("/insecure"),
                                   server->url("/plain")};
    const int hopsBefore = int(server->requests().size());

    MainWindow window;
    window.addGrabbedUrls(addresses);
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rowsCoded(window, Rows), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);
    QTableWidget *table = tableOf(window);
    QCOMPARE(columnTexts(table, CodeColumn), QStringList({"301", "301", "302", "301", "200"}));
    QCOMPARE(columnTexts(table, RedirectColumn),
             QStringList({"/hop", "/gone", "/loop-back", server->url("/plain"), ""}));
    // /chain, /hop, /whole; /to-gone, /gone; /loop, /loop-back; /plain twice: by the secure
    // row's hop and as its own row.
    QCOMPARE(int(server->requests().size()) - hopsBefore, 9);

    const QTableWidgetItem *chain = table->item(Chain, RedirectColumn);
    const RedirectChain chainValue = chain->data(RedirectChainRole).value<RedirectChain>();
    QCOMPARE(chainValue.hops.size(), 2);
    QCOMPARE(chainValue.finalUrl, server->url("/whole"));
    QCOMPARE(chainValue.finalStatus, 200);
    QCOMPARE(chain->toolTip(), Redirects::chainText(chainValue));
    QCOMPARE(chain->toolTip().split('\n').last(),
             "Final: " + server->url("/whole") + " 200");
    QVERIFY(!table->item(Plain, CodeColumn)->data(RedirectChainRole).isValid());
    // The page behind the chain is not the row's: its fields stay out.
    QCOMPARE(cellText(table, Chain, TitleColumn), QString());
    // What leaves the program is the cells alone.
    QVERIFY(!TableExport::tabSeparated(table).contains("Final"));
    QVERIFY(!TableExport::html(table).contains("Final"));

    const QList<std::pair<const char *, QList<int>>> findings = {
        {"Redirect chain (2 or more hops)", {Chain, Loop}},
        {"Redirect loop", {Loop}},
        {"Redirect to an error (4xx, 5xx, ERROR)", {ToGone}},
        {"https to http", {Insecure}},
    };
    for (const auto &finding : findings) {
        chooseFilter(window, kAll, finding.first, QString());
        QCOMPARE(shownRows(window), finding.second);
    }
    // Sorted, each row keeps its chain.
    chooseFilter(window, kAll, "Redirect loop", QString());
    table->sortItems(UrlColumn, Qt::DescendingOrder);
    QTRY_COMPARE(shownRows(window).size(), 1);
    QCOMPARE(cellText(table, shownRows(window).first(), UrlColumn), server->url("/loop"));

    // Off again: each row one request, the 3xx its answer, no chain beside it.
    Preferences().save();
    MainWindow plain;
    plain.addGrabbedUrls({server->url("/chain")});
    const int before = int(server->requests().size());
    plain.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rowsCoded(plain, 1), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);
    QCOMPARE(int(server->requests().size()) - before, 1);
    const QTableWidgetItem *target = tableOf(plain)->item(0, RedirectColumn);
    QCOMPARE(target->text(), QStringLiteral("/hop"));
    QCOMPARE(target->toolTip(), QString());
    QVERIFY(!target->data(RedirectChainRole).isValid());
}

QTEST_MAIN(tst_FilterBar)
#include "tst_filterbar.moc"
