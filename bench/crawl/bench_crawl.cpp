// Crawls a site through the real Site Grabber, opened from the main window's action under the
// offscreen platform, and hands the list over with Add All.
//   bench_crawl START_ADDRESS
// Prints one line: the entries found, the HTML pages among them, the seconds from Scan to the
// end of the scan, pages per second, and the process's CPU seconds and peak RSS at the end.

#include "grabber/grabber.h"
#include "lib/benchprocess.h"
#include "mainwindow/mainwindow.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>

static void whenGrabberShown(const QString &start, int *selected, double *seconds)
{
    answerModal<QWidget>(nullptr, [=](QWidget *modal) {
        auto *grabber = qobject_cast<Grabber *>(modal);
        if (!grabber)
            return;
        grabber->findChild<QLineEdit *>("lineEdit")->setText(start);
        QElapsedTimer clock;
        clock.start();
        grabber->findChild<QPushButton *>("scanButton")->click();    // returns when the scan is over
        *seconds = clock.nsecsElapsed() / 1e9;
        *selected = grabber->findChild<QListWidget *>("listWidget")->selectedItems().size();
        grabber->findChild<QPushButton *>("addButton")->click();
    });
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_crawl START_ADDRESS\n");
        return 2;
    }
    MainWindow window;
    window.show();
    int selected = 0;
    double seconds = 0;
    whenGrabberShown(QString::fromLocal8Bit(argv[1]), &selected, &seconds);
    window.findChild<QAction *>("action_Grab_from_site")->trigger();

    const int entries = window.findChild<QTableWidget *>("tableWidget")->rowCount();
    std::printf("entries %d pages %d seconds %.3f pages_per_s %.0f cpu_s %.2f peak_rss_kb %ld\n",
                entries, selected, seconds, seconds > 0 ? selected / seconds : 0.0,
                BenchProcess::cpuSeconds(), BenchProcess::peakRssKb());
    return 0;
}
