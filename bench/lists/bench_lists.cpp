// Times the text-list loaders and the two exporters on a large table, driving the real
// MainWindow commands under the offscreen platform.
//   bench_lists load|paste|save|copy ROWS
// Prints one line per step: the step, the row count and the seconds it took. The file dialog
// is answered from a timer; the time counts from the moment it was answered.

#include "results/resultstable.h"
#include "mainwindow/mainwindow.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// Runs one list command of a real window per process and takes its time from two shared statics,
// the running clock and the moment the command really began. For load and save, main() first
// arranges an answer to the file dialog and then triggers the action, and the answer sets the
// starting moment while the dialog is up. For paste and copy no dialog opens, so main() sets that
// moment itself just before triggering. In all four modes the time is read right after trigger()
// returns, so it covers the work done inside that call.
static QElapsedTimer clock_;
// In seconds on clock_, so it means something only once main() has started that clock.
static double answeredAt = 0;

static double seconds()
{
    return clock_.nsecsElapsed() / 1e9;
}

// Must be called before the action is triggered, since the answer has to be waiting when the
// dialog takes over. The moment is noted after the name is typed and before Return, so finding the
// dialog and filling its field stay out of the measured time.
static void answerFileDialog(const QString &fileName)
{
    answerModal<QWidget>(nullptr, [fileName](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        edit->setText(fileName);
        answeredAt = seconds();
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// The item number keeps addresses distinct while hosts and sizes repeat: i = 100 gives shop3,
// item-100 and size=9.
static QString address(int i)
{
    return QStringLiteral("https://shop%1.example.com/catalogue/item-%2?colour=blue&size=%3")
        .arg(i % 97).arg(i).arg(i % 13);
}

// Every row as a finished check leaves it: all twelve cells, some titles blue, some red.
static void fillTable(QTableWidget *table, int rows)
{
    using namespace ResultsTable;
    // The rows have to exist first, because setItem() ignores a cell outside the table.
    table->setRowCount(rows);
    for (int i = 0; i < rows; ++i) {
        // The order must follow the column numbers of ResultsTable, as the loop below uses the
        // position in this array as the column.
        const QString texts[ColumnCount] = {
            address(i), QString::number(100 + i % 900), QString::number(20000 + i), "UTF-8",
            "200", QString(), QStringLiteral("Item %1 & more <cheap>").arg(i % 5000),
            QStringLiteral("Item %1").arg(i), "A description of \"the\" item, long enough to "
            "look like a real one on a real shop page", "item, shop, catalogue",
            address(i), "index, follow"};
        for (int column = 0; column < ColumnCount; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            if (column == TitleColumn || column == H1Column || column == DescriptionColumn)
                item->setForeground(i % 10 == 0 ? blue() : black());
            // Runs after the general colouring so that red wins: row 50 is a multiple of 10 and
            // gets a blue heading first, then the marker text in red.
            if (column == H1Column && i % 50 == 0) {
                item->setText(QString::fromLatin1(kMoreThanOne));
                item->setForeground(red());
            }
            table->setItem(i, column, item);
        }
    }
}

int main(int argc, char **argv)
{
    // The platform is chosen while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_lists load|paste|save|copy ROWS\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    const int rows = QByteArray(argv[2]).toInt();
    QTemporaryDir dir;
    MainWindow window;
    auto *table = window.findChild<QTableWidget *>("tableWidget");
    auto trigger = [&window](const char *action) {
        window.findChild<QAction *>(action)->trigger();
    };
    clock_.start();

    if (mode == "load" || mode == "paste") {
        QString list;
        // Every third line (0, 3, 6 and so on) is indented by two spaces, so the loaders also meet
        // lines with blanks around the address.
        for (int i = 0; i < rows; ++i)
            list += (i % 3 ? QString() : QStringLiteral("  ")) + address(i) + QLatin1Char('\n');
        if (mode == "load") {
            const QString path = dir.filePath("list.txt");
            if (!writeBytes(path, list.toUtf8()))
                return 1;
            answerFileDialog(path);
            trigger("actionLoad_From_File");
        } else {
            QGuiApplication::clipboard()->setText(list);
            answeredAt = seconds();
            trigger("actionLoad_From_Clipboard");
        }
        const double took = seconds() - answeredAt;
        // Every generated line must have become one row; otherwise the run ends with 1 and prints
        // no time.
        if (table->rowCount() != rows)
            return 1;
        std::printf("%s %d rows: %.3f s\n", mode.constData(), rows, took);
    } else if (mode == "save" || mode == "copy") {
        const double start = seconds();
        // Filling has its own figure and is over before the export's starting moment is set.
        fillTable(table, rows);
        std::printf("fill %d rows: %.3f s\n", rows, seconds() - start);
        if (mode == "save") {
            const QString path = dir.filePath("results.txt");
            answerFileDialog(path);
            trigger("actionSave_To_File");
            const double took = seconds() - answeredAt;
            std::printf("save %d rows: %.3f s, %lld bytes\n", rows, took,
                        QFileInfo(path).size());
        } else {
            answeredAt = seconds();
            trigger("actionCopy_To_Clipboard");
            // Taken before the clipboard's contents are fetched for the character counts, so that
            // reading them back is not timed.
            const double took = seconds() - answeredAt;
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            std::printf("copy %d rows: %.3f s, html %d + text %d characters\n", rows, took,
                        data->html().size(), data->text().size());
        }
    } else {
        return 2;
    }
    return 0;
}
