/*
 * Runs the main window's load-from-file command on fixture and generated files and compares the
 * table, status bar, message box and log with what each document should give. loadFromXml is the
 * hub: it triggers the action, answers the dialogs and returns what they showed as a Seen, which
 * the slots or checkLoadOutcome then compare. Other slots call the XML and gzip functions
 * directly, for results the window does not show. Generated files go into one temporary directory
 * shared by all slots, while the slots that need a window create their own for each row.
 */
#include "formats/gzipdata.h"
#include "formats/sitemapxml.h"
#include "mainwindow/mainwindow.h"
#include "support/hostilereplies.h"
#include "support/sitemapdocuments.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The literals hold UTF-8 bytes, so the comparisons decode them with QString::fromUtf8. This text
// stands for a file that opened but was refused or could not be parsed; the next one for a file
// that could not be opened.
const char kReadError[] = "\nНевозможно считать данные из файла.\nНажмите Cancel";
const char kOpenError[] = "\nНевозможно открыть файл.\nНажмите Cancel";
// Put into the status bar before a load, so that a status left alone can be told from one that was
// cleared or rewritten.
const char kBefore[] = "status before the command";

QString fixture(const QString &name)
{
    // FIXTURES has to expand to a string literal, since it is joined to the next literal at
    // compile time.
    return QStringLiteral(FIXTURES "/sitemaps/") + name;
}

// What the file dialog and the error box showed during one run of the command.
struct Seen
{
    QString caption;
    QStringList filters;
    QString selectedFilter;
    // Keeps an empty text when no box opens, which is how the checks recognise that there was
    // none.
    BoxSeen box;
};

// Runs Load from XML File, typing `path` into the dialog (an empty path cancels it) and
// pressing Cancel on the error box if one comes. `afterChoosing` runs once the dialog has
// accepted the name and before the command goes on.
Seen loadFromXml(MainWindow &window, const QString &path,
                 std::function<void()> afterChoosing = {})
{
    Seen seen;
    // The handler has to be in place before trigger() below, because the command opens its modal
    // dialogs before trigger() returns. It holds seen by reference, so it must not run after this
    // function has ended.
    answerModal<QWidget>(&window, [&window, &seen, path, afterChoosing](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        seen.caption = dialog->windowTitle();
        seen.filters = dialog->nameFilters();
        seen.selectedFilter = dialog->selectedNameFilter();
        if (path.isEmpty()) {
            // Cancelling does not stop the command, which goes on with an empty name; see
            // cancelledDialog.
            dialog->reject();
            return;
        }
        // This is the object name of the input line inside Qt's own file dialog. A native platform
        // dialog has no such child, so the test depends on the Qt one being used.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setText(path);
        // The key press is delivered synchronously: when the call returns the dialog has been
        // accepted, but its event loop has not yet handed control back to the command. That gap is
        // where afterChoosing acts.
        QTest::keyClick(edit, Qt::Key_Return);
        if (afterChoosing)
            afterChoosing();
        // The error box, if the command opens one; the window's next modal is nothing else.
        answerModal<QWidget>(&window, [&seen](QWidget *next) {
            auto *box = qobject_cast<QMessageBox *>(next);
            if (!box)
                return;
            // Read before the click, since pressing the button closes the box.
            seen.box.read(box);
            box->button(QMessageBox::Cancel)->click();
        });
    });
    window.findChild<QAction *>(QStringLiteral("actionLoad_from_X_ML"))->trigger();
    return seen;
}


// The root counts as a level too, so the nesting is depth + 1: a depth of 2 gives urlset, a, a,
// which is three levels.
QByteArray deepDocument(int depth)
{
    return "<urlset>" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth)
           + "</urlset>";
}

// What Load from XML File showed and logged after the chosen-file line: the read-error box and
// the status left as it was, or no box and the loaded message; the two lines of a document
// that is no urlset.
void checkLoadOutcome(const MainWindow &window, const Seen &seen, const QString &path,
                      int rows, bool readError, bool notUrlset, const QStringList &lines)
{
    // A failed QCOMPARE leaves only this function. The failure is recorded, but the calling slot
    // carries on with its next statement.
    if (readError) {
        QCOMPARE(seen.box.title, QStringLiteral("Ошибка!"));
        QCOMPARE(seen.box.text, QString::fromUtf8(kReadError));
        // Holds only if the caller showed kBefore before it started the load.
        QCOMPARE(window.statusBar()->currentMessage(), QString(kBefore));
    } else {
        QCOMPARE(seen.box.text, QString());
        QCOMPARE(window.statusBar()->currentMessage(),
                 "Loaded from XML file " + path + ", " + QString::number(rows) + " url(s)");
    }
    const QStringList expectedLog = notUrlset
        ? QStringList{"W: The file is not a bookindex file", "D: The file is not a bookindex file"}
        : QStringList();
    // The first log line names the chosen file and is skipped here; loadFile checks it on its own.
    QCOMPARE(lines.mid(1), expectedLog);
}

} // namespace

class tst_SitemapFile : public QObject
{
    Q_OBJECT

private slots:
    void loadFile_data();
    void loadFile();
    void undeclaredPrefix_data();
    void undeclaredPrefix();
    void cancelledDialog();
    void fileGoneBeforeOpen();
    void sameFileTwice();
    void hostileDocument_data();
    void hostileDocument();
    void largeSitemap();
    void indexAddresses_data();
    void indexAddresses();
    void requestKey_data();
    void requestKey();
    void inflate_data();
    void inflate();
    void gzipFile_data();
    void gzipFile();

private:
    // Lives as long as the test object, so a file written for one row is still there for the next,
    // which may overwrite it. The directory is removed with the object.
    QTemporaryDir temp;
};

void tst_SitemapFile::loadFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("readError");     // the box, and the status bar left alone
    QTest::addColumn<bool>("notUrlset");     // the two log lines

    QTest::newRow("three urls with lastmod")
        << "three-urls.xml"
        << QStringList{"https://example.com/", "https://example.com/about",
                       "https://example.com/search?q=a&page=2"}
        << false << false;
    // The text of loc reaches the table as written, with its line breaks and indentation.
    QTest::newRow("loc over several lines")
        << "multiline-loc.xml" << QStringList{"\n      https://example.com/multi\n    "}
        << false << false;
    // An empty loc still makes a row, so two filled and two empty ones give four rows.
    QTest::newRow("empty loc, open and closed")
        << "empty-loc.xml" << QStringList{"https://example.com/1", "", "", "https://example.com/2"}
        << false << false;
    QTest::newRow("nested url or loc not read, CDATA read")
        << "nested.xml"
        << QStringList{"https://example.com/direct", "https://example.com/cdata?a=1&b=2"}
        << false << false;
    // This document and the next two are well formed but have another root. That is no read error:
    // the status reports 0 url(s), and only the two log lines tell the difference.
    QTest::newRow("local index") << "index.xml" << QStringList() << false << true;
    QTest::newRow("prefixed root") << "prefixed-root.xml" << QStringList() << false << true;
    QTest::newRow("xhtml page") << "xhtml-page.xml" << QStringList() << false << true;
    // From here on the document is refused before its root is judged, so the box appears and the
    // two log lines do not.
    QTest::newRow("truncated") << "truncated.xml" << QStringList() << true << false;
    QTest::newRow("empty file") << "empty.xml" << QStringList() << true << false;
    QTest::newRow("billion laughs") << "billion-laughs.xml" << QStringList() << true << false;
}

void tst_SitemapFile::loadFile()
{
    QFETCH(QString, file);
    QFETCH(QStringList, rows);
    QFETCH(bool, readError);
    QFETCH(bool, notUrlset);

    MainWindow window;
    window.statusBar()->showMessage(kBefore);
    const QString path = fixture(file);
    // Has to exist before the load, as the command logs the chosen file early on.
    LogCollector log;
    const Seen seen = loadFromXml(window, path);

    QCOMPARE(seen.caption, QStringLiteral("Load From File"));
    QCOMPARE(seen.filters, QStringList({"XML Files (*.xml)", "Sitemaps (*.xml *.xml.gz)"}));
    // The filter that shows compressed sitemaps too, the second, is chosen as it opens.
    QCOMPARE(seen.selectedFilter, QStringLiteral("Sitemaps (*.xml *.xml.gz)"));
    QCOMPARE(columnTexts(tableOf(window), 0), rows);
    const QStringList lines = log.lines();
    QCOMPARE(lines.value(0), "D: \"" + path + '"');
    if (readError) {
        QVERIFY(!seen.box.parent);
        // Cancel is the button loadFromXml presses to let the command finish.
        QCOMPARE(seen.box.buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
    }
    checkLoadOutcome(window, seen, path, rows.size(), readError, notUrlset, lines);
}

void tst_SitemapFile::undeclaredPrefix_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("notUrlset");
    // An undeclared prefix below the root does not stop the document from being read as a urlset,
    // so notUrlset is false for the whole shared list.
    for (const PrefixedSitemap &sitemap : undeclaredPrefixSitemaps())
        QTest::newRow(sitemap.name) << sitemap.xml << sitemap.rows << false;
    // Read, but its name as written is not "urlset".
    QTest::newRow("undeclared prefix on the root")
        << QByteArray("<sm:urlset><url><loc>https://example.com/</loc></url></sm:urlset>")
        << QStringList() << true;
}

// No read-error box: the rows, the status message, and for another root the two log lines.
void tst_SitemapFile::undeclaredPrefix()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, rows);
    QFETCH(bool, notUrlset);
    const QString path = temp.filePath("prefixed.xml");
    QVERIFY(writeBytes(path, xml));

    MainWindow window;
    LogCollector log;
    const Seen seen = loadFromXml(window, path);
    QCOMPARE(seen.box.text, QString());
    QCOMPARE(columnTexts(tableOf(window), 0), rows);
    QCOMPARE(window.statusBar()->currentMessage(),
             "Loaded from XML file " + path + ", " + QString::number(rows.size()) + " url(s)");
    const QStringList expectedLog = notUrlset
        ? QStringList{"W: The file is not a bookindex file", "D: The file is not a bookindex file"}
        : QStringList();
    QCOMPARE(log.lines().mid(1), expectedLog);
}

void tst_SitemapFile::cancelledDialog()
{
    MainWindow window;
    LogCollector log;
    const Seen seen = loadFromXml(window, QString());
    QCOMPARE(seen.caption, QStringLiteral("Load From File"));
    // The command goes on after the dialog is cancelled: the empty name leaves the gap before the
    // comma, and the log line holds an empty pair of quotes.
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Loaded from XML file , 0 url(s)"));
    QCOMPARE(log.lines(), QStringList{"D: \"\""});
    QCOMPARE(tableOf(window)->rowCount(), 0);
}

// The file is chosen, then removed before the command opens it.
void tst_SitemapFile::fileGoneBeforeOpen()
{
    const QString path = temp.filePath("gone.xml");
    // QFile::copy does not overwrite, so the name must be free. The file has to exist while the
    // dialog is open, for the dialog to be given a real file.
    QVERIFY(QFile::copy(fixture("three-urls.xml"), path));
    MainWindow window;
    const Seen seen = loadFromXml(window, path, [path] { QFile::remove(path); });
    QCOMPARE(seen.box.title, QStringLiteral("Ошибка!"));
    QCOMPARE(seen.box.text, QString::fromUtf8(kOpenError));
    QVERIFY(!seen.box.parent);
    // Unlike a read error, a file that cannot be opened still replaces the status with the loaded
    // message, with a count of 0.
    QCOMPARE(window.statusBar()->currentMessage(), "Loaded from XML file " + path + ", 0 url(s)");
    QCOMPARE(tableOf(window)->rowCount(), 0);
}

void tst_SitemapFile::sameFileTwice()
{
    MainWindow window;
    loadFromXml(window, fixture("three-urls.xml"));
    loadFromXml(window, fixture("three-urls.xml"));
    const QStringList rows = columnTexts(tableOf(window), 0);
    // A second load appends and does not remove duplicates: 3 rows and 3 more, the same ones in
    // the same order.
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows.mid(3), rows.mid(0, 3));
}

// Documents that would make QDom take gigabytes, recurse until the stack ends, or read what
// they point at. Each is refused by the stream check (the read-error box, no rows) or, for
// an external DTD, parsed without following it. None may reach the test server.
void tst_SitemapFile::hostileDocument_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("rows");

    QFile laughs(fixture("billion-laughs.xml"));
    QVERIFY(laughs.open(QIODevice::ReadOnly));
    QTest::newRow("billion laughs") << laughs.readAll() << true << QStringList();

    // 30 KB that QDom would expand to 150 M characters.
    const QByteArray big(10000, 'x');
    // One entity used many times, with no nesting, so a check that only looked for entities inside
    // entities would miss it.
    QTest::newRow("quadratic blow-up")
        << "<!DOCTYPE urlset [<!ENTITY big \"" + big + "\">]><urlset><url><loc>"
               + QByteArray("&big;").repeated(4000) + "</loc></url></urlset>"
        << true << QStringList();

    const QString secret = temp.filePath("secret.txt");
    // A real file with known content, so that following the entity would have something to put
    // into the table.
    QVERIFY(writeBytes(secret, "SECRET-CONTENT"));
    const QByteArray fileUrl = QUrl::fromLocalFile(secret).toEncoded();
    QTest::newRow("external entity to a file")
        << "<!DOCTYPE urlset [<!ENTITY leak SYSTEM \"" + fileUrl
               + "\">]><urlset><url><loc>&leak;</loc></url></urlset>"
        << true << QStringList();
    // SERVER is a placeholder. hostileDocument replaces it with the address of its own server,
    // which does not exist yet while the rows are being built.
    QTest::newRow("external entity to loopback")
        << QByteArray("<!DOCTYPE urlset [<!ENTITY leak SYSTEM \"SERVER/entity\">]>"
                      "<urlset><url><loc>&leak;</loc></url></urlset>")
        << true << QStringList();
    // The reference sits in the DTD and the body is an ordinary sitemap, so the refusal has to
    // come from the declaration part.
    QTest::newRow("parameter entity to loopback")
        << QByteArray("<!DOCTYPE urlset [<!ENTITY % ext SYSTEM \"SERVER/entity\"> %ext;]>"
                      "<urlset><url><loc>https://example.com/</loc></url></urlset>")
        << true << QStringList();
    // Naming an external DTD is no reason to refuse: the address is read, and the request count
    // must still be 0.
    QTest::newRow("external DTD on loopback, not followed")
        << QByteArray("<!DOCTYPE urlset SYSTEM \"SERVER/sitemap.dtd\">"
                      "<urlset><url><loc>https://example.com/</loc></url></urlset>")
        << false << QStringList{"https://example.com/"};
    QTest::newRow("50,000 levels deep") << deepDocument(50000) << true << QStringList();
    // Names are read as written: undeclared prefixes neither hide depth nor entities.
    QTest::newRow("256 levels of undeclared prefixes")
        << deepDocument(SitemapXml::kMaxDepth - 1).replace("a>", "x:a>") << false << QStringList();
    QTest::newRow("257 levels of undeclared prefixes")
        << deepDocument(SitemapXml::kMaxDepth).replace("a>", "x:a>") << true << QStringList();
    QTest::newRow("entity beside undeclared prefixes")
        << QByteArray("<!DOCTYPE x:urlset [<!ENTITY e \"https://example.com/\">]>"
                      "<urlset><url><loc>&e;</loc><image:image/></url></urlset>")
        << true << QStringList();
    // The repeated elements alone reach kMaxNodes, and the root takes the document past it.
    QTest::newRow("more nodes than QDom should hold")
        << "<urlset>" + QByteArray("<a/>").repeated(SitemapXml::kMaxNodes) + "</urlset>" << true
        << QStringList();
}

void tst_SitemapFile::hostileDocument()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, refused);
    QFETCH(QStringList, rows);

    TestServer server;
    // Both routes give a proper answer, so a reference that was followed would succeed and be
    // counted.
    server.route("/entity", TestServer::response(200, "text/plain", "FROM-SERVER"));
    server.route("/sitemap.dtd", TestServer::response(200, "text/plain", "<!ENTITY x 'y'>"));
    xml.replace("SERVER", server.baseUrl().toUtf8());

    QElapsedTimer timer;
    timer.start();
    // The check is asked directly first; the window must then come to the same verdict on the same
    // bytes.
    QCOMPARE(SitemapXml::isAcceptable(xml), !refused);
    qDebug() << "stream check took" << timer.elapsed() << "ms";

    const QString path = temp.filePath("hostile.xml");
    QVERIFY(writeBytes(path, xml));

    MainWindow window;
    const Seen seen = loadFromXml(window, path);
    QCOMPARE(seen.box.text, refused ? QString::fromUtf8(kReadError) : QString());
    QCOMPARE(columnTexts(tableOf(window), 0), rows);
    QTest::qWait(200);                      // a connection, if one were made, would be seen
    // Applies to accepted documents as well as refused ones.
    QCOMPARE(server.requestCount(), 0);
}

void tst_SitemapFile::largeSitemap()
{
    const QStringList addresses = numberedAddresses("https://example.com/page/", 50000);
    const QString path = temp.filePath("large.xml");
    QVERIFY(writeBytes(path, urlsetXml(addresses)));

    MainWindow window;
    loadFromXml(window, path);
    // The whole column is compared, so order counts as well as number. Each address takes a url
    // and a loc element, so kMaxNodes has to leave room for at least 100,000 elements.
    QCOMPARE(columnTexts(tableOf(window), 0), addresses);
    QCOMPARE(window.statusBar()->currentMessage(),
             "Loaded from XML file " + path + ", 50000 url(s)");
}

void tst_SitemapFile::indexAddresses_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("addresses");

    QTest::newRow("loc and lastmod")
        << QByteArray("<sitemapindex><sitemap><loc>a</loc><lastmod>2024</lastmod></sitemap>"
                      "<sitemap><lastmod>2024</lastmod><loc>b</loc></sitemap></sitemapindex>")
        << QStringList{"a", "b"};
    // Each sitemap element gives one address, from the first loc in document order at whatever
    // depth. This differs from a urlset, where a nested loc is not read.
    QTest::newRow("first loc in pre-order")
        << QByteArray("<sitemapindex><sitemap><x><loc>deep</loc></x><loc>direct</loc></sitemap>"
                      "</sitemapindex>")
        << QStringList{"deep"};
    // The entry stays in the list as an empty string, so the list keeps one item for each sitemap
    // element of the root.
    QTest::newRow("no loc: empty address")
        << QByteArray("<sitemapindex><sitemap><lastmod>2024</lastmod></sitemap></sitemapindex>")
        << QStringList{""};
    // Only direct children of the root count, and the name is compared with its case: "Sitemap" is
    // not "sitemap".
    QTest::newRow("other children skipped")
        << QByteArray("<sitemapindex><x><sitemap><loc>nested</loc></sitemap></x>"
                      "<Sitemap><loc>upper</loc></Sitemap><sitemap><loc>ok</loc></sitemap>"
                      "</sitemapindex>")
        << QStringList{"ok"};
    QTest::newRow("untrimmed text")
        << QByteArray("<sitemapindex><sitemap><loc>\n  a \n</loc></sitemap></sitemapindex>")
        << QStringList{"\n  a \n"};
    // With another root the list is empty, even though a sitemap child is present.
    QTest::newRow("urlset root") << QByteArray("<urlset><sitemap><loc>a</loc></sitemap></urlset>")
                                 << QStringList();
}

void tst_SitemapFile::indexAddresses()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, addresses);
    QDomDocument doc;
    QVERIFY(SitemapXml::parse(xml, &doc));
    QCOMPARE(SitemapXml::indexAddresses(doc), addresses);
    // Reading straight from the bytes must give the same addresses as parsing first and asking the
    // document.
    const SitemapXml::Sitemap sitemap = SitemapXml::readSitemap(xml);
    QCOMPARE(sitemap.addresses, addresses);
}

void tst_SitemapFile::requestKey_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");

    QTest::newRow("identical") << "https://example.com/a" << "https://example.com/a" << true;
    // The key goes by the encoded address, so a raw space and its escape are the same request.
    QTest::newRow("space and %20") << "https://example.com/a b" << "https://example.com/a%20b"
                                   << true;
    QTest::newRow("host case") << "https://EXAMPLE.com/a" << "https://example.com/a" << true;
    QTest::newRow("other path") << "https://example.com/a" << "https://example.com/b" << false;
    // The tolerant parse rejects leading white space: both would encode to an empty text.
    QTest::newRow("two unparsable texts") << " https://example.com/a" << " https://example.com/b"
                                          << false;
    QTest::newRow("unparsable and parsable") << " https://example.com/a"
                                             << "https://example.com/a" << false;
}

void tst_SitemapFile::requestKey()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    // Only the equality of two keys is tested, not their content, so the form of the key is free
    // to change.
    QCOMPARE(SitemapXml::requestKey(first) == SitemapXml::requestKey(second), same);
}

// The window and its dialogs need a full widget application. The slots defined further down run as
// well, since moc takes them from the class declaration.
QTEST_MAIN(tst_SitemapFile)
#include "tst_sitemapfile.moc"

void tst_SitemapFile::inflate_data()
{
    QTest::addColumn<QByteArray>("data");
    // Counts inflated bytes, over all members together, not the packed size.
    QTest::addColumn<qint64>("limit");
    // Carried as an int because a column's type has to be known to Qt's meta-type system.
    QTest::addColumn<int>("result");            // GzipData::Result
    QTest::addColumn<QByteArray>("inflated");

    const int inflated = int(GzipData::Result::Inflated);
    const int tooLarge = int(GzipData::Result::TooLarge);
    const int broken = int(GzipData::Result::Broken);
    const QByteArray text = urlsetXml(numberedAddresses("https://example.com/", 50));
    const QByteArray other = "a second member\n";
    const QByteArray packed = gzipped(text);
    // Larger than one step of the inflater, so the limit is met inside a step.
    const QByteArray big = QByteArray("0123456789abcdef").repeated(40000);

    QTest::newRow("plain") << packed << qint64(1 << 20) << inflated << text;
    // Success with no output: only the result tells this from a failure, which leaves the output
    // empty too.
    QTest::newRow("empty member") << gzipped(QByteArray()) << qint64(10) << inflated
                                  << QByteArray();
    // Gzip allows members back to back, and their contents are joined in order.
    QTest::newRow("two members") << packed + gzipped(other) << qint64(1 << 20) << inflated
                                 << text + other;
    QTest::newRow("truncated") << packed.left(packed.size() / 2) << qint64(1 << 20) << broken
                               << QByteArray();
    // The trailer is 8 bytes, a checksum and a length. With 3 of them missing the text itself is
    // complete but cannot be verified, so nothing is returned.
    QTest::newRow("trailer cut short") << packed.left(packed.size() - 3) << qint64(1 << 20)
                                       << broken << QByteArray();
    // The first two bytes make isGzip say yes, yet the data cannot be inflated.
    QTest::newRow("garbage after the magic") << "\x1f\x8b" + Hostile::garbage(4096)
                                             << qint64(1 << 20) << broken << QByteArray();
    QTest::newRow("not gzip at all") << text << qint64(1 << 20) << broken << QByteArray();
    // After a complete member only another member may follow; anything else discards the good text
    // as well.
    QTest::newRow("garbage after a member") << packed + "trailing words" << qint64(1 << 20)
                                            << broken << QByteArray();
    // The limit is inclusive: 16 bytes repeated 40,000 times are 640,000 bytes, which pass with a
    // limit of 640,000 and are too large with 639,999 in the next row.
    QTest::newRow("exactly at the limit") << gzipped(big) << qint64(big.size()) << inflated
                                          << big;
    QTest::newRow("one byte over the limit") << gzipped(big) << qint64(big.size() - 1)
                                             << tooLarge << QByteArray();
    // The first member uses up the limit exactly, so the single byte of the second goes past it. A
    // limit applied to each member separately would let this through.
    QTest::newRow("two members, the second past the limit")
        << gzipped(big) + gzipped("x") << qint64(big.size()) << tooLarge << QByteArray();
    QTest::newRow("bomb") << Hostile::gzipBomb() << SitemapXml::kMaxXml << tooLarge
                          << QByteArray();
}

void tst_SitemapFile::inflate()
{
    QFETCH(QByteArray, data);
    QFETCH(qint64, limit);
    QFETCH(int, result);
    QFETCH(QByteArray, inflated);
    // Filled beforehand to show that inflate replaces old content on success and clears it on
    // failure.
    QByteArray out = "left over";
    int got = -1;
    const qint64 grownKb = peakRssGrowthKb([&] { got = int(GzipData::inflate(data, limit, &out)); });
    QCOMPARE(got, result);
    QCOMPARE(out, inflated);
    // Decided by the first two bytes alone, so data that turns out to be broken still counts as
    // gzip.
    QCOMPARE(GzipData::isGzip(data), data.startsWith("\x1f\x8b"));
    // The bomb's GiB was never held: what inflating it held stayed far below it.
    QVERIFY2(grownKb < 768 * 1024, qPrintable(QString::number(grownKb)));
}

// Gzip files by their bytes, whatever their name: the rows, box and log lines of the plain
// document, or the read-error box for gzip data that is broken or inflates past the bound.
void tst_SitemapFile::gzipFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("readError");
    QTest::addColumn<bool>("notUrlset");

    QFile plain(fixture("three-urls.xml"));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    const QByteArray urlset = plain.readAll();
    QFile index(fixture("index.xml"));
    QVERIFY(index.open(QIODevice::ReadOnly));
    const QStringList three{"https://example.com/", "https://example.com/about",
                            "https://example.com/search?q=a&page=2"};
    const QByteArray large = urlsetXml(numberedAddresses("https://example.com/page/", 20000));

    QTest::newRow("urlset .xml.gz") << "three-urls.xml.gz" << gzipped(urlset) << three << false
                                    << false;
    QTest::newRow("index .xml.gz") << "index.xml.gz" << gzipped(index.readAll()) << QStringList()
                                   << false << true;
    QTest::newRow("gzip bytes named .xml") << "three-urls.xml" << gzipped(urlset) << three
                                           << false << false;
    // The cut after 100 bytes falls inside the document, so neither member is valid XML alone and
    // both must be joined before parsing.
    QTest::newRow("two members") << "split.xml.gz"
                                 << gzipped(urlset.left(100)) + gzipped(urlset.mid(100)) << three
                                 << false << false;
    QTest::newRow("20,000 urls") << "large.xml.gz" << gzipped(large)
                                 << numberedAddresses("https://example.com/page/", 20000) << false
                                 << false;
    const QByteArray packed = gzipped(urlset);
    // Removes the 8-byte trailer and the last 2 bytes of the compressed data.
    QTest::newRow("truncated gzip") << "truncated.xml.gz" << packed.left(packed.size() - 10)
                                    << QStringList() << true << false;
    QTest::newRow("gzip bomb") << "bomb.xml.gz" << Hostile::gzipBomb() << QStringList() << true
                               << false;
    QFile laughs(fixture("billion-laughs.xml"));
    QVERIFY(laughs.open(QIODevice::ReadOnly));
    QTest::newRow("billion laughs inside gzip") << "laughs.xml.gz" << gzipped(laughs.readAll())
                                                << QStringList() << true << false;
    // 54 bytes before the comment's text and 12 after it.
    const auto sized = [](qint64 size) {
        // 54 + 12 = 66 bytes are fixed, so the comment is filled with size - 66 characters: a size
        // of 100 takes 34. The size must be at least 66. Putting the bulk into one comment reaches
        // the size bound without many nodes.
        return gzipped("<urlset><url><loc>https://example.com/</loc></url><!--"
                       + QByteArray(int(size - 66), 'x') + "--></urlset>");
    };
    QTest::newRow("XML exactly at the bound") << "at.xml.gz" << sized(SitemapXml::kMaxXml)
                                              << QStringList{"https://example.com/"} << false
                                              << false;
    // One more character in the comment, and the document that loads in the row above is refused.
    QTest::newRow("XML one byte past the bound") << "over.xml.gz"
                                                 << sized(SitemapXml::kMaxXml + 1)
                                                 << QStringList() << true << false;
}

void tst_SitemapFile::gzipFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    QFETCH(bool, readError);
    QFETCH(bool, notUrlset);
    const QString path = temp.filePath(name);
    QVERIFY(writeBytes(path, bytes));

    MainWindow window;
    // checkLoadOutcome looks for this text when a read error is expected.
    window.statusBar()->showMessage(kBefore);
    auto *table = tableOf(window);
    LogCollector log;
    const Seen seen = loadFromXml(window, path);
    QCOMPARE(columnTexts(table, 0), rows);
    checkLoadOutcome(window, seen, path, rows.size(), readError, notUrlset, log.lines());

    // The window goes on: the next file's rows come after.
    loadFromXml(window, fixture("three-urls.xml"));
    // A refused file adds nothing and a later one appends, so the count is 0 + 3 after a read
    // error and 3 + 3 after a file with three addresses.
    QCOMPARE(table->rowCount(), rows.size() + 3);
}
