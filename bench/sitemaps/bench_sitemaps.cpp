// Times the two sitemap commands of the real MainWindow under the offscreen platform, and how
// long the GUI thread was kept from its event loop meanwhile.
//   bench_sitemaps generate DIR URLS SITEMAPS BASE   writes DIR/local.xml (URLS urls),
//                                                    DIR/map-N.xml and DIR/index.xml for BASE
//   bench_sitemaps file PATH                         Load from XML File
//   bench_sitemaps remote URL ROWS                   Load from Sitemap URL, until ROWS rows
// A 5 ms heartbeat timer runs from the moment the dialog is answered; the longest gap between
// its ticks is the longest time the window could not repaint or take input, printed with the
// table's row count at the ticks on either side of it.

#include "mainwindow/mainwindow.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

QElapsedTimer clock_;
qint64 answeredAt = -1;
qint64 lastTick = -1;
qint64 longestGap = 0;
const QTableWidget *watched = nullptr;   // rows on either side of the longest gap
int rowsAtTick = 0;
int rowsBeforeGap = 0;
int rowsAfterGap = 0;

void startHeartbeat()
{
    auto *heartbeat = new QTimer(qApp);
    QObject::connect(heartbeat, &QTimer::timeout, [] {
        const qint64 now = clock_.elapsed();
        const int rows = watched ? watched->rowCount() : 0;
        if (lastTick >= 0 && now - lastTick > longestGap) {
            longestGap = now - lastTick;
            rowsBeforeGap = rowsAtTick;
            rowsAfterGap = rows;
        }
        lastTick = now;
        rowsAtTick = rows;
    });
    heartbeat->start(5);
}

// Answers the next modal from inside its event loop; the times count from that moment.
void answerModal(const std::function<void(QWidget *)> &answer)
{
    ::answerModal<QWidget>(nullptr, [answer](QWidget *modal) {
        answeredAt = clock_.elapsed();
        lastTick = answeredAt;
        answer(modal);
    });
}

QByteArray urlset(int sitemap, int urls)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    xml.reserve(urls * 140);
    for (int i = 0; i < urls; ++i) {
        xml += "  <url>\n    <loc>https://shop.example.com/catalogue/" + QByteArray::number(sitemap)
               + "/item-" + QByteArray::number(i) + "</loc>\n    <lastmod>2024-05-01</lastmod>\n"
               "    <changefreq>weekly</changefreq>\n    <priority>0.5</priority>\n  </url>\n";
    }
    return xml + "</urlset>\n";
}

int generate(const QString &dir, int urls, int sitemaps, const QString &base)
{
    if (!writeBytes(dir + "/local.xml", urlset(0, urls)))
        return 1;
    QByteArray index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (int i = 1; i <= sitemaps; ++i) {
        const QByteArray name = "map-" + QByteArray::number(i) + ".xml";
        if (!writeBytes(dir + '/' + name, urlset(i, urls)))
            return 1;
        index += "  <sitemap><loc>" + base.toUtf8() + '/' + name
                 + "</loc><lastmod>2024-05-01</lastmod></sitemap>\n";
    }
    return writeBytes(dir + "/index.xml", index + "</sitemapindex>\n") ? 0 : 1;
}

void report(const char *what, const QTableWidget *table)
{
    std::printf("%s rows %d seconds %.3f longest_gui_block_ms %lld (rows %d to %d across it)\n",
                what, table->rowCount(), (clock_.elapsed() - answeredAt) / 1000.0, longestGap,
                rowsBeforeGap, rowsAfterGap);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == "generate" && args.size() == 6)
        return generate(args[2], args[3].toInt(), args[4].toInt(), args[5]);

    clock_.start();
    MainWindow window;
    window.show();
    auto *table = window.findChild<QTableWidget *>("tableWidget");
    watched = table;
    startHeartbeat();

    if (mode == "file" && args.size() == 3) {
        const QString path = args[2];
        answerModal([path](QWidget *modal) {
            auto *edit = modal->findChild<QLineEdit *>("fileNameEdit");
            edit->setText(path);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        window.findChild<QAction *>("actionLoad_from_X_ML")->trigger();
        // The command is synchronous: it has returned once its rows are in.
        QCoreApplication::processEvents();
        report("file", table);
        return 0;
    }
    if (mode == "remote" && args.size() == 4) {
        const QString url = args[2];
        const int rows = args[3].toInt();
        answerModal([url](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            dialog->setTextValue(url);
            dialog->accept();
        });
        window.findChild<QAction *>("actionLoad_from_Sitemap_URL")->trigger();
        QElapsedTimer waited;
        waited.start();
        while (table->rowCount() < rows && waited.elapsed() < 10 * 60 * 1000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            // A failed request shows an error box; nobody would answer it here.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                std::fprintf(stderr, "error box: %s\n", qPrintable(box->text()));
                break;
            }
        }
        report("remote", table);
        return table->rowCount() == rows ? 0 : 1;
    }
    std::fprintf(stderr, "usage: bench_sitemaps generate DIR URLS SITEMAPS BASE | file PATH | "
                         "remote URL ROWS\n");
    return 2;
}
