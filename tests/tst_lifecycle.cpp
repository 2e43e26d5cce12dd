#include "results/resultstable.h"
#include "grabber/grabber.h"
#include "mainwindow/mainwindow.h"
#include "html/pagepool.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTableWidget>
#include <QThreadPool>
#include <QTest>
#include <QTimer>

// Commands that change or end what a running walk and a running crawl work on, pressed while
// both run: Clear All, Load From Clipboard, a second START, Copy To Clipboard, Exit. Twenty
// rounds with the timings shuffled; in the sanitized build AddressSanitizer also watches every
// round for a use after free.
class tst_Lifecycle : public QObject
{
    Q_OBJECT

private slots:
    void commandsDuringWalkAndCrawl();
};

namespace {

const int kRows = 500;
const int kRounds = 20;

QStringList rowAddresses(const TestServer &server, int first, int count)
{
    QStringList addresses;
    for (int i = first; i < first + count; ++i)
        addresses << server.url(QStringLiteral("/row/%1").arg(i));
    return addresses;
}

// The process's threads by name, without the process-wide service threads Qt starts on first
// use and keeps until exit (D-Bus connection, network bearer watcher).
QStringList threadNames()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        const QString name = comm.open(QIODevice::ReadOnly)
                ? QString::fromUtf8(comm.readAll()).trimmed() : task;
        if (!name.startsWith(QLatin1String("QDBus")) && !name.startsWith(QLatin1String("Qt bearer")))
            names << name;
    }
    names.sort();
    return names;
}

int threadsOfProcess()
{
    return int(threadNames().size());
}

} // namespace

void tst_Lifecycle::commandsDuringWalkAndCrawl()
{
    TestServer server;
    // Each row's page names its own number in the title, answered after a few milliseconds;
    // the site's pages each link to five others.
    server.setFallback([](const TestServer::Request &request) {
        static const QRegularExpression row(QStringLiteral("^/row/(\\d+)$"));
        static const QRegularExpression site(QStringLiteral("^/site/(\\d+)$"));
        const QString path = QString::fromLatin1(request.path);
        const QRegularExpressionMatch rowMatch = row.match(path);
        if (rowMatch.hasMatch()) {
            const QByteArray body = "<title>row " + rowMatch.captured(1).toLatin1() + "</title>";
            return TestServer::answer(TestServer::response(200, "text/html", body),
                                      rowMatch.captured(1).toInt() % 4);
        }
        const QRegularExpressionMatch siteMatch = site.match(path);
        if (siteMatch.hasMatch()) {
            if (request.method == "HEAD") {
                return TestServer::answer(TestServer::headResponse("text/html"), 2);
            }
            const int page = siteMatch.captured(1).toInt();
            QByteArray body;
            for (int i = 1; i <= 5; ++i)
                body += "<a href=\"/site/" + QByteArray::number((page * 5 + i) % 2000) + "\">x</a>";
            return TestServer::answer(TestServer::response(200, "text/html", body), 2);
        }
        return TestServer::answer(TestServer::response(404, "text/plain", "no", {}, "Not Found"));
    });
    BoxCollector boxes;
    const int threadsBefore = threadsOfProcess();
    const QStringList namesBefore = threadNames();

    for (int round = 0; round < kRounds; ++round) {
        QRandomGenerator random(quint32(round + 1));
        auto *window = new MainWindow;
        window->show();
        auto *table = tableOf(*window);
        auto *start = window->findChild<QPushButton *>("startButton");
        const auto trigger = [window](const char *name) {
            window->findChild<QAction *>(name)->trigger();
        };
        QGuiApplication::clipboard()->setText(rowAddresses(server, 0, kRows).join('\n'));
        trigger("actionLoad_From_Clipboard");
        QCOMPARE(table->rowCount(), kRows);

        // Every command runs from the event loop, most of them inside the walk's or the scan's
        // waiting loops; `returned` counts those whose slot has come back.
        int scheduled = 0;
        int returned = 0;
        const auto at = [&](int ms, std::function<void()> command) {
            ++scheduled;
            QTimer::singleShot(ms, window, [command, &returned] {
                command();
                ++returned;
            });
        };
        QPointer<Grabber> grabber;
        const int walkFirst = int(random.bounded(2));       // which of the two starts first
        at(walkFirst ? 0 : 20, [start] { start->click(); });
        at(walkFirst ? 20 : 0, [&, trigger] {
            answerModal<QWidget>(window, [&](QWidget *modal) {
                grabber = qobject_cast<Grabber *>(modal);
                if (!grabber)
                    return;
                grabber->findChild<QLineEdit *>("lineEdit")->setText(server.url("/site/0"));
                QTimer::singleShot(0, grabber, [&] {
                    QTest::mouseClick(grabber->findChild<QPushButton *>("scanButton"),
                                      Qt::LeftButton);
                });
            });
            trigger("action_Grab_from_site");
        });
        at(40 + int(random.bounded(300)), [trigger] { trigger("actionClea_r_All"); });
        at(40 + int(random.bounded(300)), [&, trigger] {
            QGuiApplication::clipboard()->setText(rowAddresses(server, 1000 + round * 100, 50)
                                                      .join('\n'));
            trigger("actionLoad_From_Clipboard");
        });
        at(40 + int(random.bounded(300)), [start] { start->click(); });
        at(40 + int(random.bounded(300)), [trigger] { trigger("actionCopy_To_Clipboard"); });
        const int exitAt = 360 + int(random.bounded(200));
        at(exitAt, [trigger] { trigger("actionE_xit"); });
        // The crawl goes on in its dialog after the window has closed; the user closes it.
        QTimer::singleShot(exitAt + 50, [&] {
            if (grabber)
                QTest::mouseClick(grabber->findChild<QPushButton *>("cancelButton"),
                                  Qt::LeftButton);
        });

        QTRY_COMPARE_WITH_TIMEOUT(returned, scheduled, 120000);
        QVERIFY(!window->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!grabber || grabber->grabThreadCount() == 0, 20000);

        // No check wrote into a row made for another address.
        static const QRegularExpression rowAddress(QStringLiteral("/row/(\\d+)$"));
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem *url = table->item(row, ResultsTable::UrlColumn);
            const QTableWidgetItem *title = table->item(row, ResultsTable::TitleColumn);
            const QTableWidgetItem *code = table->item(row, ResultsTable::CodeColumn);
            if (!url) {
                QVERIFY2(!title && !code, qPrintable(QStringLiteral("row %1").arg(row)));
                continue;
            }
            const QRegularExpressionMatch match = rowAddress.match(url->text());
            if (title) {
                QVERIFY2(match.hasMatch(), qPrintable(url->text()));
                QCOMPARE(title->text(), QStringLiteral("row ") + match.captured(1));
            }
        }
        delete window;
        QCOMPARE(checkThreadCount(), 0);
        QVERIFY(!grabber);
    }
    QCOMPARE(boxes.seen, QStringList());
    // Every engine's network thread has been joined: the process has no more threads than
    // before. The page pool keeps idle threads for a while; waiting for it ends them.
    pagePool().waitForDone();
    QTRY_VERIFY2_WITH_TIMEOUT(threadsOfProcess() <= threadsBefore,
                              qPrintable(namesBefore.join(QStringLiteral(", ")) + QStringLiteral(" -> ")
                                         + threadNames().join(QStringLiteral(", "))),
                              10000);
}

QTEST_MAIN(tst_Lifecycle)
#include "tst_lifecycle.moc"
