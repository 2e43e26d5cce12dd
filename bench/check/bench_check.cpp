// Checks a list of addresses through the real main window under the offscreen platform, as a
// user would: the list goes on the clipboard, File > Load From Clipboard, START, then wait
// until every row has been written.
//   bench_check LIST_FILE
// With BENCH_CA_FILE set, the window's engine trusts the certificates in that file instead of
// the system store (a local CA for HTTPS pages served from 127.0.0.1). With
// BENCH_STATUS_FILTER set to a choice of the filter bar's status box ("4xx", say), the bar is
// shown with that choice in force for the whole run. With BENCH_TABLE_OPS set, the finished
// table is then sorted by its title column, put back in load order, and filtered by a text
// typed into the filter bar, and the seconds each took are printed too.
// Prints one line: rows, rows with an HTTP code, rows with 200 and with ERROR, the seconds
// from START until the last row was written, rows per second, the CPU seconds of that
// stretch, the process's peak RSS, and its RSS before the list was loaded and after.

#include "results/resultstable.h"
#include "lib/benchprocess.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/runcontrol.h"
#include "net/httpengine.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>
#include <functional>

using namespace BenchProcess;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_check LIST_FILE\n");
        return 2;
    }
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const QString text = QString::fromUtf8(list.readAll());
    const QByteArray caFile = qgetenv("BENCH_CA_FILE");
    if (!caFile.isEmpty())
        Net::HttpEngine::setCaFile(QString::fromLocal8Bit(caFile));

    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    const QString statusFilter = QString::fromLocal8Bit(qgetenv("BENCH_STATUS_FILTER"));
    if (!statusFilter.isEmpty()) {
        window.findChild<QAction *>("actionFilter_Bar")->setChecked(true);
        auto *box = window.findChild<QComboBox *>("statusFilter");
        const int choice = box->findText(statusFilter);
        if (choice < 0) {
            std::fprintf(stderr, "no status filter %s\n", qPrintable(statusFilter));
            return 2;
        }
        box->setCurrentIndex(choice);
        QCoreApplication::processEvents();
    }
    const long rssStart = long(statusKb("VmRSS"));
    QGuiApplication::clipboard()->setText(text);
    window.findChild<QAction *>("actionLoad_From_Clipboard")->trigger();
    auto *table = window.findChild<QTableWidget *>("tableWidget");
    const int rows = table->rowCount();
    const long rssLoaded = long(statusKb("VmRSS"));

    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    const RunControl *runControl = window.findChild<RunControl *>();
    window.findChild<QPushButton *>("startButton")->click();    // returns once all are sent
    while (runControl->checkThreadCount() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;

    int coded = 0;
    int ok = 0;
    int errors = 0;
    for (int row = 0; row < rows; ++row) {
        const QTableWidgetItem *item = table->item(row, ResultsTable::CodeColumn);
        if (!item)
            continue;
        ++coded;
        ok += item->text() == QLatin1String("200") ? 1 : 0;
        errors += item->text() == QLatin1String(ResultsTable::kError) ? 1 : 0;
    }
    std::printf("rows %d coded %d ok %d errors %d seconds %.3f urls_per_s %.0f cpu_s %.2f "
                "peak_rss_kb %ld rss_start_kb %ld rss_loaded_kb %ld%s",
                rows, coded, ok, errors, seconds, seconds > 0 ? rows / seconds : 0.0, cpu,
                peakRssKb(), rssStart, rssLoaded, statusFilter.isEmpty() ? "\n" : " ");
    if (!statusFilter.isEmpty()) {
        int shown = 0;
        for (int row = 0; row < rows; ++row)
            shown += table->isRowHidden(row) ? 0 : 1;
        std::printf("shown %d\n", shown);   // the rows the filter lets through
    }
    if (!qEnvironmentVariableIsEmpty("BENCH_TABLE_OPS")) {
        // Each operation as the user starts it, timed until its changes have been painted.
        const auto timed = [](const std::function<void()> &operation) {
            QElapsedTimer opClock;
            opClock.start();
            operation();
            QCoreApplication::processEvents();
            return opClock.nsecsElapsed() / 1e9;
        };
        auto *sortAscending = window.findChild<QAction *>("actionSort_Ascending");
        sortAscending->setData(int(ResultsTable::TitleColumn));
        const double sortS = timed([&] { sortAscending->trigger(); });
        const double loadOrderS =
                timed([&] { window.findChild<QAction *>("actionLoad_Order")->trigger(); });
        window.findChild<QAction *>("actionFilter_Bar")->setChecked(true);
        auto *text = window.findChild<QLineEdit *>("filterText");
        const double filterS = timed([&] { text->setText(QStringLiteral("p/1")); });
        const double unfilterS = timed([&] { text->clear(); });
        std::printf("sort_s %.3f load_order_s %.3f text_filter_s %.3f text_unfilter_s %.3f\n",
                    sortS, loadOrderS, filterS, unfilterS);
    }
    std::fflush(stdout);
    return coded == rows ? 0 : 1;
}
