#include "results/resultstable.h"
#include "mainwindow/mainwindow.h"
#include "support/hostilereplies.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(Hostile::Case)

// The check of one row against hostile servers: the row ends with "ERROR" for a conversation
// that gives no complete answer and with the code and the true size for one that does, the
// next row is checked as usual, and the window goes on with a new run.
class tst_HostileCheck : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void hostileAnswer_data();
    void hostileAnswer();
};

namespace {

const QByteArray kBody = "<html><head><title>Hostile</title></head><body>text</body></html>";

// Column 1 is written only for a check that took a millisecond or more (tst_checkjob's
// answerCells holds the rule), and over the loopback an answer that comes at once can be
// handled within the millisecond its row was handed out. Each hostile conversation begins
// this much after its request has arrived, so the hostile row always has its time.
const int kConversationDelayMs = 2;

// Appends rows through Load From Clipboard and runs them with START; the walk runs inside
// the click and returns once every row has been handed out.
void check(MainWindow &window, const QStringList &addresses)
{
    QGuiApplication::clipboard()->setText(addresses.join(QLatin1Char('\n')));
    window.findChild<QAction *>("actionLoad_From_Clipboard")->trigger();
    QTest::mouseClick(window.findChild<QPushButton *>("startButton"), Qt::LeftButton);
}

} // namespace

void tst_HostileCheck::cleanup()
{
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 10000);
}

void tst_HostileCheck::hostileAnswer_data()
{
    QTest::addColumn<Hostile::Case>("hostile");
    for (Hostile::Case hostile : Hostile::cases("text/html", kBody)) {
        hostile.reply.delayMs += kConversationDelayMs;
        QTest::newRow(hostile.name.constData()) << hostile;
    }
}

void tst_HostileCheck::hostileAnswer()
{
    QFETCH(Hostile::Case, hostile);
    std::optional<RequestLimits> limits(std::in_place, Hostile::kTransferTimeoutMs,
                                        hostile.overallMs);
    TestServer server;
    server.route("/hostile", hostile.reply);
    server.route("/good", TestServer::response(200, "text/html", kBody));
    MainWindow window;
    auto *table = tableOf(window);

    check(window, {server.url("/hostile"), server.url("/good")});
    QTRY_VERIFY_WITH_TIMEOUT(!cellText(table, 0, ResultsTable::CodeColumn).isEmpty(), 240000);
    QTRY_COMPARE_WITH_TIMEOUT(cellText(table, 1, ResultsTable::CodeColumn), QStringLiteral("200"),
                              20000);
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 10000);

    QCOMPARE(cellText(table, 0, ResultsTable::UrlColumn), server.url("/hostile"));
    QVERIFY(!cellText(table, 0, ResultsTable::TimeColumn).isEmpty());
    if (hostile.status == 0) {
        // No complete answer: the time and "ERROR", nothing else.
        QCOMPARE(cellText(table, 0, ResultsTable::CodeColumn), QString(ResultsTable::kError));
        const QString reason = table->item(0, ResultsTable::CodeColumn)->toolTip();
        QVERIFY2(!reason.isEmpty(), "ERROR without its reason");
        for (int column = ResultsTable::SizeColumn; column < ResultsTable::ColumnCount; ++column) {
            if (column != ResultsTable::CodeColumn)
                QCOMPARE(cellText(table, 0, column), QString());
        }
    } else {
        QCOMPARE(cellText(table, 0, ResultsTable::CodeColumn), QString::number(hostile.status));
        QCOMPARE(cellText(table, 0, ResultsTable::SizeColumn), QString::number(hostile.size));
    }
    // The page after it was checked as usual, title and all.
    QCOMPARE(cellText(table, 1, ResultsTable::SizeColumn), QString::number(kBody.size()));
    QCOMPARE(cellText(table, 1, ResultsTable::TitleColumn), QStringLiteral("Hostile"));

    // And the window goes on: a new run over a new row, under the program's own limits.
    limits.reset();
    check(window, {server.url("/good")});
    QTRY_COMPARE_WITH_TIMEOUT(cellText(table, 2, ResultsTable::CodeColumn), QStringLiteral("200"),
                              20000);
}

QTEST_MAIN(tst_HostileCheck)
#include "tst_hostilecheck.moc"
