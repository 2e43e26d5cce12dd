/*
 * Checks the trimming of a single line, then drives a real MainWindow through its two load actions
 * and compares the table, the status bar and, for files, the message box with what is expected.
 * The load tests are data-driven: tableWithOneRow prepares the window, the action is triggered,
 * and verifyRows inspects the rows. The answer to the file dialog, or the clipboard's content, has
 * to be in place before trigger(), and the checks that follow count on the load being finished
 * when it returns. The locale codec is process-wide state, so cleanup() puts it back after each
 * test.
 */
#include "formats/textlines.h"
#include "mainwindow/mainwindow.h"
#include "support/listsupport.h"
#include "support/testsupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocalServer>
#include <QMimeData>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

// Load From File and Load From Clipboard over small list files and clipboard texts. The same
// executable also runs under the C, C.UTF-8 and a Latin-1 locale (see CMakeLists.txt).
class tst_TextLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void addressFromLine_data();
    void addressFromLine();
    void loadFromFile_data();
    void loadFromFile();
    void utf8FileUnderAnyLocaleCodec_data();
    void utf8FileUnderAnyLocaleCodec();
    void loadFromClipboard_data();
    void loadFromClipboard();
};

static const char kAlready[] = "http://already.example/";
// A marker for the file column, not a path: loadFromFile() swaps it for a listening socket.
static const char kUnreadable[] = "<socket>";

// The rows expected from idn.txt, in the same order, so a change here needs the same change in
// that fixture. The last address mixes an encoded host with a Cyrillic path; it must stay as
// written, because verifyRows compares the text exactly.
static QStringList idnAddresses()
{
    return {QString::fromUtf8("http://bücher.example/straße"),
            QString::fromUtf8("http://пример.рф/путь?q=ё"),
            QString::fromUtf8("http://例子.测试/"),
            QString::fromUtf8("http://xn--bcher-kva.example/Ии")};
}

// A shown window whose table already holds one row, which no load may change.
static QTableWidget *tableWithOneRow(MainWindow &window)
{
    window.show();
    auto *table = tableOf(window);
    table->setRowCount(1);
    // The table takes ownership of the item. verifyRows looks for this same text in row 0.
    table->setItem(0, 0, new QTableWidgetItem(kAlready));
    return table;
}

// Rows 1.. hold exactly the addresses, as loaded rows: a plain item in column 0 and nothing
// else; row 0 is untouched.
static void verifyRows(QTableWidget *table, const QStringList &addresses, int rowHeight)
{
    // A failed QCOMPARE or QVERIFY returns from this helper only; the caller runs on, though the
    // test is already marked as failed.
    QCOMPARE(table->rowCount(), 1 + addresses.size());
    QCOMPARE(table->item(0, 0)->text(), QString(kAlready));
    // Row 0 keeps the default height even when the loaded rows are given another one.
    QCOMPARE(table->rowHeight(0), table->verticalHeader()->defaultSectionSize());
    for (int i = 0; i < addresses.size(); ++i) {
        const int row = 1 + i;
        QTableWidgetItem *item = table->item(row, 0);
        QVERIFY(item);
        QCOMPARE(item->text(), addresses.at(i));
        QCOMPARE(item->type(), int(QTableWidgetItem::Type));
        // An invalid variant means that no text colour was ever set on the item.
        QVERIFY(!item->data(Qt::ForegroundRole).isValid());
        // The other columns must have no item at all; one with empty text would fail too.
        for (int column = 1; column < table->columnCount(); ++column)
            QVERIFY(!table->item(row, column));
        QCOMPARE(table->rowHeight(row), rowHeight);
    }
    // The header's row positions follow the heights (they are cached by the header).
    QHeaderView *header = table->verticalHeader();
    // With a default height of 30, loaded rows of 24 and two addresses, the rows start at 0, 30
    // and 54 and the header is 78 long.
    int position = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        QCOMPARE(header->sectionPosition(row), position);
        position += row == 0 ? header->defaultSectionSize() : rowHeight;
    }
    QCOMPARE(header->length(), position);
}

void tst_TextLists::initTestCase()
{
    const QByteArray missing = missingLocaleCodeset();
    // Skipping in initTestCase() skips all the tests of the class, so nothing runs under a locale
    // other than the intended one.
    if (!missing.isEmpty())
        QSKIP(qPrintable("no locale with codeset " + missing + " on this machine"));
}

void tst_TextLists::cleanup()
{
    // A null codec makes Qt go back to the system locale's own. This runs after each data row,
    // also after a failed one, so no codec leaks into the next.
    QTextCodec::setCodecForLocale(nullptr);
}

void tst_TextLists::addressFromLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("address");
    QTest::newRow("plain") << "http://a.example/" << "http://a.example/";
    QTest::newRow("ASCII white space at both ends")
        << " \t\v\f\r\nhttp://a.example/\r\n\t " << "http://a.example/";
    QTest::newRow("inner white space kept") << "  a b\tc  " << "a b\tc";
    // QString::trimmed() would strip U+00A0 as well, so it cannot stand in for the ASCII-only
    // trimming expected here.
    QTest::newRow("no-break space kept")
        << QString::fromUtf8("\u00a0http://a.example/\u00a0")
        << QString::fromUtf8("\u00a0http://a.example/\u00a0");
    QTest::newRow("blank") << "" << "";
    QTest::newRow("white space only") << " \t \r" << "";
    QTest::newRow("non-ASCII") << QString::fromUtf8(" http://пример.рф/ ")
                               << QString::fromUtf8("http://пример.рф/");
}

void tst_TextLists::addressFromLine()
{
    QFETCH(QString, line);
    QFETCH(QString, address);
    QCOMPARE(TextLines::addressFromLine(line), address);
}

void tst_TextLists::loadFromFile_data()
{
    QTest::addColumn<QString>("file");      // a fixture; null: cancel the dialog
    QTest::addColumn<QStringList>("addresses");

    QTest::newRow("spaces around, blank and white-space lines")
        << "spaces.txt" << QStringList({"http://a.example/", "http://b.example/"});
    QTest::newRow("CRLF line ends")
        << "crlf.txt" << QStringList({"http://a.example/", "http://b.example/page"});
    QTest::newRow("UTF-8 byte-order mark")
        << "utf8-bom.txt" << QStringList({"http://a.example/", "http://b.example/"});
    // The first address has a non-ASCII letter, so reading the bytes in the wrong encoding shows
    // up in the text as well as in the row count.
    QTest::newRow("UTF-16 byte-order mark")
        << "utf16-bom.txt"
        << QStringList({QString::fromUtf8("http://bücher.example/"), "http://b.example/"});
    // Only line ends separate addresses: commas, semicolons and inner spaces stay in the text, and
    // a last line without a line end still counts.
    QTest::newRow("inner white space, no last line end")
        << "inner.txt"
        << QStringList({"http://a.example/ two words", "http://b.example/,http://c.example/;x",
                        QString::fromUtf8("\u00a0http://nbsp.example/\u00a0"),
                        "http://last.example/"});
    QTest::newRow("UTF-8 international names and paths") << "idn.txt" << idnAddresses();
    QTest::newRow("empty file") << "empty.txt" << QStringList();
    QTest::newRow("cancelled dialog") << QString() << QStringList();
    QTest::newRow("cannot be opened") << kUnreadable << QStringList();
}

void tst_TextLists::loadFromFile()
{
    QFETCH(QString, file);
    QFETCH(QStringList, addresses);

    // Root reads any file whatever its permissions, so the file that cannot be opened is a
    // socket: it exists and the dialog takes it, but open() fails on it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Declared after dir, so it is destroyed first and the socket is closed before its directory
    // is removed. It has to outlive the if block to be listening during the load.
    QLocalServer socket;
    QString path;
    if (file == kUnreadable) {
        path = dir.filePath("list.txt");
        QVERIFY(socket.listen(path));
    } else if (!file.isNull()) {
        path = QStringLiteral(FIXTURES "/lists/") + file;
    }
    const bool failsToOpen = file == kUnreadable;

    MainWindow window;
    QTableWidget *table = tableWithOneRow(window);
    QAction *copy = window.findChild<QAction *>("actionCopy_To_Clipboard");
    BoxSeen box;
    // The message box answer is set up from inside the dialog's callback, before the load can
    // fail. Both lambdas use objects of this function, which live until trigger() has returned.
    answerFileDialog(&window, path, [&window, &box, copy] {
        // Copy To Clipboard reads the whole table: a load holding it while the dialog or the
        // box is open would hang here.
        copy->trigger();
        answerMessageBox(&window, &box, [copy] { copy->trigger(); });
    });
    window.findChild<QAction *>("actionLoad_From_File")->trigger();

    verifyRows(table, addresses, table->verticalHeader()->defaultSectionSize());
    // The message appears whatever the outcome. A cancelled dialog leaves path null and gives
    // "Loaded from file , 0 url(s)".
    QCOMPARE(window.findChild<QStatusBar *>("statusbar")->currentMessage(),
             "Loaded from file " + path + ", " + QString::number(addresses.size()) + " url(s)");
    if (failsToOpen) {
        QCOMPARE(box.shown, 1);
        QCOMPARE(box.title, QString::fromUtf8("Ошибка!"));
        QCOMPARE(box.text,
                 QString::fromUtf8("\nНевозможно считать данные из файла.\nНажмите Cancel"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
        QVERIFY(!box.hasDefaultButton);
        QVERIFY(!box.parent);
    } else {
        QCOMPARE(box.shown, 0);
    }
}

// Whatever Qt takes the locale's encoding to be, a UTF-8 list loads the same: a detour through
// a local 8-bit encoding would turn what that encoding lacks into question marks.
void tst_TextLists::utf8FileUnderAnyLocaleCodec_data()
{
    QTest::addColumn<QByteArray>("codec");
    // None of the 8-bit codecs below can hold the whole list: Latin-1 lacks Cyrillic, and the two
    // Cyrillic ones lack the Chinese host.
    QTest::newRow("UTF-8") << QByteArray("UTF-8");
    QTest::newRow("Latin-1") << QByteArray("ISO-8859-1");
    QTest::newRow("ASCII") << QByteArray("US-ASCII");
    QTest::newRow("KOI8-R") << QByteArray("KOI8-R");
    QTest::newRow("windows-1251") << QByteArray("windows-1251");
}

void tst_TextLists::utf8FileUnderAnyLocaleCodec()
{
    QFETCH(QByteArray, codec);
    QTextCodec *locale = QTextCodec::codecForName(codec);
    // An unknown name gives null, which setCodecForLocale() would take as a reset, and the row
    // would pass without testing its codec.
    QVERIFY(locale);
    QTextCodec::setCodecForLocale(locale);

    MainWindow window;
    QTableWidget *table = tableWithOneRow(window);
    answerFileDialog(&window, QStringLiteral(FIXTURES "/lists/idn.txt"));
    window.findChild<QAction *>("actionLoad_From_File")->trigger();
    verifyRows(table, idnAddresses(), table->verticalHeader()->defaultSectionSize());
}

void tst_TextLists::loadFromClipboard_data()
{
    QTest::addColumn<QString>("text");      // null: the clipboard holds no text at all
    QTest::addColumn<QStringList>("addresses");

    QTest::newRow("two addresses, blank CRLF line between")
        << "http://a.example/\r\n\r\nhttp://b.example/"
        << QStringList({"http://a.example/", "http://b.example/"});
    QTest::newRow("spaces and tabs around")
        << "  http://a.example/ \t\n\thttp://b.example/  \n"
        << QStringList({"http://a.example/", "http://b.example/"});
    QTest::newRow("white-space lines only") << "\n   \n\t\n \r\n" << QStringList();
    // An empty string is not null, so this row puts text on the clipboard, unlike the next one.
    QTest::newRow("empty text") << "" << QStringList();
    QTest::newRow("no text on the clipboard") << QString() << QStringList();
    QTest::newRow("inner space, tab, comma and semicolon kept")
        << "http://a.example/ two words\nhttp://b.example/\tx,y;z"
        << QStringList({"http://a.example/ two words", "http://b.example/\tx,y;z"});
    // Unlike lines from a file, clipboard lines lose no-break and ideographic spaces at their
    // ends.
    QTest::newRow("Unicode spaces at the ends")
        << QString::fromUtf8("\u00a0http://a.example/\u3000\n")
        << QStringList({"http://a.example/"});
    // Only a line feed ends a line. The carriage return of a CRLF goes as white space at the
    // line's end, while one between two addresses stays.
    QTest::newRow("carriage return alone does not split")
        << "http://a.example/\rhttp://b.example/"
        << QStringList({"http://a.example/\rhttp://b.example/"});
    QTest::newRow("international names and paths")
        << idnAddresses().join("\r\n") << idnAddresses();
}

void tst_TextLists::loadFromClipboard()
{
    QFETCH(QString, text);
    QFETCH(QStringList, addresses);

    if (text.isNull()) {
        // The clipboard takes ownership of the data, so it is not deleted here.
        auto *data = new QMimeData;
        data->setData("application/octet-stream", QByteArray("\x01\x02", 2));
        QGuiApplication::clipboard()->setMimeData(data);
    } else {
        QGuiApplication::clipboard()->setText(text);
    }
    MainWindow window;
    QTableWidget *table = tableWithOneRow(window);
    window.findChild<QAction *>("actionLoad_From_Clipboard")->trigger();

    // Rows from the clipboard are 24 high, while those from a file have the header's default
    // height.
    verifyRows(table, addresses, 24);
    QCOMPARE(window.findChild<QStatusBar *>("statusbar")->currentMessage(),
             "Loaded from clipboard, " + QString::number(addresses.size()) + " url(s)");
}

// The windows and the clipboard need a full application object, which this macro creates before
// running the tests.
QTEST_MAIN(tst_TextLists)
#include "tst_textlists.moc"
