#include "mainwindow/mainwindow.h"
#include "settings/lastfolder.h"
#include "support/listsupport.h"
#include "support/testsupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Save To File: the whole file compared byte for byte, saving over an old file, the places
// that cannot be written (the old file stays as it was), and the codec choice.
class tst_SaveToFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void savesTable_data();
    void savesTable();
    void cancelledDialog();
    void defaultSuffix_data();
    void defaultSuffix();
    void withDefaultSuffix_data();
    void withDefaultSuffix();
    void cannotWrite_data();
    void cannotWrite();
    void writeFailureKeepsOldFile();
    void intoNamedPipe_data();
    void intoNamedPipe();
    void keepsEveryCharacter_data();
    void keepsEveryCharacter();
};

static const char kOldContent[] = "old results, longer than the header line of a new file: "
                                  "................................................\n"
                                  "second old line\n";

// Triggers Save To File and answers its dialog with fileName; the "already exists" question
// for a file that exists is answered Yes (`beforeYes` runs first). The error box that may
// follow is recorded in errorBox. Copy To Clipboard is triggered while the dialog and the box
// are open: it reads the whole table, so a save that held the table there would hang or see it
// half written instead.
static void save(MainWindow &window, const QString &fileName, BoxSeen *errorBox = nullptr,
                 const std::function<void()> &beforeYes = {})
{
    QAction *copy = window.findChild<QAction *>("actionCopy_To_Clipboard");
    QStatusBar *status = window.findChild<QStatusBar *>("statusbar");
    auto copyNow = [copy, status] {
        copy->trigger();
        status->clearMessage();
    };
    auto expectError = [&window, errorBox, copyNow] {
        if (errorBox)
            answerMessageBox(&window, errorBox, copyNow);
    };
    const bool asks = QFileInfo::exists(fileName);
    answerFileDialog(&window, fileName, [&window, copyNow, asks, beforeYes, expectError] {
        copyNow();
        if (!asks) {
            expectError();
            return;
        }
        answerModal<QMessageBox>(&window, [beforeYes, expectError](QMessageBox *question) {
            if (beforeYes)
                beforeYes();
            expectError();
            question->button(QMessageBox::Yes)->click();
        });
    });
    window.findChild<QAction *>("actionSave_To_File")->trigger();
}

static QString statusText(MainWindow &window)
{
    return window.findChild<QStatusBar *>("statusbar")->currentMessage();
}

// Permissions only hold for an ordinary user, and the tests run as root too: while an object
// lives, the process is user "nobody" (real and effective, as access() checks the real one);
// the saved user id stays root so that root can be restored.
class AsOrdinaryUser
{
public:
    AsOrdinaryUser() : switched(geteuid() == 0 && setresuid(65534, 65534, 0) == 0) {}
    ~AsOrdinaryUser()
    {
        if (switched && setresuid(0, 0, 0) != 0)
            qFatal("could not return to user root");
    }

private:
    bool switched;
};

void tst_SaveToFile::initTestCase()
{
    const QByteArray missing = missingLocaleCodeset();
    if (!missing.isEmpty())
        QSKIP(qPrintable("no locale with codeset " + missing + " on this machine"));
}

void tst_SaveToFile::cleanup()
{
    QTextCodec::setCodecForLocale(nullptr);
}

void tst_SaveToFile::savesTable_data()
{
    QTest::addColumn<bool>("sample");
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray header = Sample::kHeaderLine;
    QTest::newRow("empty table") << false << QStringList() << false << header;
    QTest::newRow("not yet checked")
        << false << QStringList({"http://a.example/", "http://b.example/", "c d"}) << false
        << header + "http://a.example/\t\t\t\t\t\t\t\t\t\t\t\n"
                    "http://b.example/\t\t\t\t\t\t\t\t\t\t\t\n"
                    "c d\t\t\t\t\t\t\t\t\t\t\t\n";
    QTest::newRow("checked, duplicates, more than one, tab and line feed in a cell")
        << true << QStringList() << false << Sample::text().toUtf8();
    QTest::newRow("over a longer existing file")
        << true << QStringList() << true << Sample::text().toUtf8();
    QTest::newRow("empty table over an existing file")
        << false << QStringList() << true << header;
}

void tst_SaveToFile::savesTable()
{
    QFETCH(bool, sample);
    QFETCH(QStringList, loaded);
    QFETCH(bool, existing);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("results.txt");
    if (existing)
        QVERIFY(writeBytes(path, kOldContent));

    MainWindow window;
    auto *table = tableOf(window);
    if (sample)
        Sample::fill(table);
    Sample::append(table, loaded);

    save(window, path);
    QCOMPARE(readBytes(path), expected);
    QCOMPARE(statusText(window), "Saved to file " + path);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList("results.txt"));               // no temporary file left behind
}

void tst_SaveToFile::cancelledDialog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainWindow window;
    Sample::fill(tableOf(window));
    BoxSeen box;
    answerFileDialog(&window, QString(), [&] { answerMessageBox(&window, &box); });
    window.findChild<QAction *>("actionSave_To_File")->trigger();
    QTest::qWait(200);                                  // a box would have shown by now
    QCOMPARE(box.shown, 0);
    QCOMPARE(statusText(window), QString());
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// A name typed without an extension is saved with ".tsv" (Qt's dialog asks before it replaces
// a file of the completed name); a name with any extension, or a file that exists as named,
// is written as it is.
void tst_SaveToFile::defaultSuffix_data()
{
    QTest::addColumn<QString>("typed");             // in the temporary folder
    QTest::addColumn<QString>("existing");          // a file made before; empty: none
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("asked");                // the "already exists" question came

    QTest::newRow("no extension") << "results" << "" << "results.tsv" << false;
    QTest::newRow(".txt") << "results.txt" << "" << "results.txt" << false;
    QTest::newRow(".csv") << "results.csv" << "" << "results.csv" << false;
    QTest::newRow("a dot in the folder only") << "run.1/results" << "" << "run.1/results.tsv"
                                              << false;
    QTest::newRow("over an existing .tsv") << "results" << "results.tsv" << "results.tsv"
                                           << true;
    QTest::newRow("an existing file without extension")
        << "results" << "results" << "results" << true;
}

void tst_SaveToFile::defaultSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, existing);
    QFETCH(QString, written);
    QFETCH(bool, asked);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("run.1"));
    if (!existing.isEmpty())
        QVERIFY(writeBytes(dir.filePath(existing), kOldContent));

    MainWindow window;
    Sample::fill(tableOf(window));
    QString suffix;
    bool questioned = false;
    answerModal<QFileDialog>(&window, [&](QFileDialog *dialog) {
        suffix = dialog->defaultSuffix();
        answerModal<QMessageBox>(&window, [&](QMessageBox *question) {
            questioned = true;
            QVERIFY(question->text().contains(QFileInfo(written).fileName()));
            question->button(QMessageBox::Yes)->click();
        });
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setText(dir.filePath(typed));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    window.findChild<QAction *>("actionSave_To_File")->trigger();

    QCOMPARE(suffix, QStringLiteral("tsv"));
    QCOMPARE(questioned, asked);
    QCOMPARE(readBytes(dir.filePath(written)), Sample::text().toUtf8());
    QCOMPARE(statusText(window), "Saved to file " + dir.filePath(written));
    QStringList names{"run.1"};
    if (!written.startsWith("run.1/"))
        names << written;
    if (!existing.isEmpty() && existing != written)
        names << existing;
    names.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name),
             names);
}

// The same rule for a name that a platform's dialog hands back as typed.
void tst_SaveToFile::withDefaultSuffix_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << "/tmp/nowhere-b/results" << "/tmp/nowhere-b/results.tsv";
    QTest::newRow("an extension") << "/tmp/nowhere-b/results.txt" << "/tmp/nowhere-b/results.txt";
    QTest::newRow("a dot in the folder only") << "/tmp/nowhere.b/results"
                                              << "/tmp/nowhere.b/results.tsv";
    QTest::newRow("a hidden name") << "/tmp/nowhere-b/.results" << "/tmp/nowhere-b/.results";
    QTest::newRow("a folder, no name") << "/tmp/nowhere-b/" << "/tmp/nowhere-b/";
    QTest::newRow("an existing file") << FIXTURES "/lists/crlf.txt" << FIXTURES "/lists/crlf.txt";
    QTest::newRow("an existing folder") << FIXTURES "/lists" << FIXTURES "/lists";
    QTest::newRow("empty") << "" << "";
}

void tst_SaveToFile::withDefaultSuffix()
{
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QCOMPARE(LastFolder::withDefaultSuffix(fileName, "tsv"), expected);
    QCOMPARE(LastFolder::withDefaultSuffix(fileName, QString()), fileName);
}

void tst_SaveToFile::cannotWrite_data()
{
    QTest::addColumn<QString>("target");                // in the temporary folder, or absolute
    QTest::addColumn<QString>("readOnly");              // made read-only before the save
    QTest::addColumn<bool>("existing");                 // the target holds an old file
    QTest::addColumn<bool>("saved");

    QTest::newRow("folder missing") << "missing/results.txt" << "" << false << false;
    QTest::newRow("folder is a file") << "plain.txt/results.txt" << "" << false << false;
    QTest::newRow("read-only folder, new file") << "locked/results.txt" << "locked" << false
                                                << false;
    QTest::newRow("read-only file") << "results.txt" << "results.txt" << true << false;
    QTest::newRow("system folder") << "/sys/brindlewick-results.txt" << "" << false << false;
    // The folder takes no temporary file, but the file itself can be written: in place.
    QTest::newRow("read-only folder, writable file") << "locked/results.txt" << "locked" << true
                                                     << true;
}

void tst_SaveToFile::cannotWrite()
{
    QFETCH(QString, target);
    QFETCH(QString, readOnly);
    QFETCH(bool, existing);
    QFETCH(bool, saved);
    if (target.startsWith("/sys/") && !QFileInfo("/sys").isDir())
        QSKIP("no /sys here");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = QDir(dir.path()).filePath(target);
    QVERIFY(QDir(dir.path()).mkdir("locked"));
    QVERIFY(writeBytes(dir.filePath("plain.txt"), "a plain file\n"));
    if (existing)
        QVERIFY(writeBytes(path, kOldContent));
    // Open to "nobody", except what the row makes read-only.
    QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    QVERIFY(chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0777) == 0);
    if (existing)
        QVERIFY(chmod(QFile::encodeName(path).constData(), 0666) == 0);
    if (!readOnly.isEmpty())
        QVERIFY(chmod(QFile::encodeName(dir.filePath(readOnly)).constData(), 0555) == 0);
    const QStringList entriesBefore = QDir(dir.path() + "/locked").entryList(QDir::NoDotAndDotDot
                                                                             | QDir::AllEntries);

    MainWindow window;
    Sample::fill(tableOf(window));
    BoxSeen box;
    {
        AsOrdinaryUser user;
        save(window, path, &box);
    }
    QVERIFY(chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0777) == 0);

    if (saved) {
        QCOMPARE(box.shown, 0);
        QCOMPARE(readBytes(path), Sample::text().toUtf8());
        QCOMPARE(statusText(window), "Saved to file " + path);
    } else {
        QCOMPARE(box.shown, 1);
        QCOMPARE(box.title, QString::fromUtf8("Ошибка!"));
        QCOMPARE(box.text, QString::fromUtf8("\nНевозможно создать файл.\nНажмите Cancel"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
        QVERIFY(!box.hasDefaultButton);
        QVERIFY(!box.parent);
        QCOMPARE(statusText(window), QString());
        if (existing)
            QCOMPARE(readBytes(path), QByteArray(kOldContent));
        else
            QVERIFY(!QFileInfo::exists(path));
    }
    QCOMPARE(QDir(dir.path() + "/locked").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             entriesBefore);
}

// A write that fails after the file was opened, as on a full disk: here the file size limit
// stops the new content after a few bytes.
void tst_SaveToFile::writeFailureKeepsOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("results.txt");
    QVERIFY(writeBytes(path, kOldContent));

    MainWindow window;
    Sample::fill(tableOf(window));
    rlimit before {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);

    BoxSeen box;
    save(window, path, &box, [before] {
        rlimit small = before;
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
    });
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(box.shown, 1);
    QCOMPARE(box.text, QString::fromUtf8("\nНевозможно создать файл.\nНажмите Cancel"));
    QCOMPARE(statusText(window), QString());
    QCOMPARE(readBytes(path), QByteArray(kOldContent));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList("results.txt"));
}

void tst_SaveToFile::intoNamedPipe_data()
{
    QTest::addColumn<bool>("reader");
    QTest::newRow("with a reader") << true;
    QTest::newRow("nobody reading") << false;
}

// A named pipe chosen as the target is written into, not replaced by a new file; one that
// nobody reads is an error at once, not a window that hangs.
void tst_SaveToFile::intoNamedPipe()
{
    QFETCH(bool, reader);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("pipe");
    const QByteArray nativePath = QFile::encodeName(path);
    QCOMPARE(mkfifo(nativePath.constData(), 0600), 0);

    // The reader holds the pipe open without blocking and reads until the writer has gone.
    const int fd = reader ? ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK) : -1;
    QVERIFY(!reader || fd >= 0);
    QByteArray received;
    std::atomic<bool> stop{false};
    std::thread reading;
    if (reader) {
        reading = std::thread([fd, &received, &stop] {
            char buffer[65536];
            while (!stop) {
                pollfd wanted{fd, POLLIN, 0};
                poll(&wanted, 1, 50);
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0)
                    received.append(buffer, int(n));
                else if (n == 0 && !received.isEmpty())
                    break;                              // the writer has closed it
                else
                    usleep(1000);
            }
        });
    }

    MainWindow window;
    Sample::fill(tableOf(window));
    BoxSeen box;
    save(window, path, &box);
    if (reader) {
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 10000);
        QTest::qWait(100);
    }
    stop = true;
    if (reading.joinable())
        reading.join();
    if (fd >= 0)
        ::close(fd);

    struct stat status;
    QCOMPARE(stat(nativePath.constData(), &status), 0);
    QVERIFY2(S_ISFIFO(status.st_mode), "the pipe was replaced");
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
             QStringList("pipe"));
    if (reader) {
        QCOMPARE(box.shown, 0);
        QCOMPARE(received, Sample::text().toUtf8());
        QCOMPARE(statusText(window), "Saved to file " + path);
    } else {
        QCOMPARE(box.shown, 1);
        QCOMPARE(statusText(window), QString());
    }
}

void tst_SaveToFile::keepsEveryCharacter_data()
{
    QTest::addColumn<QByteArray>("localeCodec");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("fileCodec");

    const QString latin = QString::fromUtf8("Café crème");
    const QString cyrillic = QString::fromUtf8("Привет, мир");
    const QString chinese = QString::fromUtf8("你好");
    QTest::newRow("UTF-8 locale") << QByteArray("UTF-8") << cyrillic + chinese
                                  << QByteArray("UTF-8");
    QTest::newRow("Latin-1 locale, Latin-1 text") << QByteArray("ISO-8859-1") << latin
                                                  << QByteArray("ISO-8859-1");
    QTest::newRow("Latin-1 locale, Cyrillic text") << QByteArray("ISO-8859-1") << cyrillic
                                                   << QByteArray("UTF-8");
    QTest::newRow("ASCII locale, ASCII text") << QByteArray("US-ASCII") << QString("Cafe")
                                              << QByteArray("US-ASCII");
    QTest::newRow("ASCII locale, accented text") << QByteArray("US-ASCII") << latin
                                                 << QByteArray("UTF-8");
    QTest::newRow("KOI8-R locale, Cyrillic text") << QByteArray("KOI8-R") << cyrillic
                                                  << QByteArray("KOI8-R");
    QTest::newRow("KOI8-R locale, Chinese text") << QByteArray("KOI8-R") << cyrillic + chinese
                                                 << QByteArray("UTF-8");
}

void tst_SaveToFile::keepsEveryCharacter()
{
    QFETCH(QByteArray, localeCodec);
    QFETCH(QString, title);
    QFETCH(QByteArray, fileCodec);
    QTextCodec *locale = QTextCodec::codecForName(localeCodec);
    QVERIFY(locale);
    QTextCodec::setCodecForLocale(locale);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("results.txt");
    MainWindow window;
    auto *table = tableOf(window);
    table->setRowCount(1);
    table->setItem(0, 0, new QTableWidgetItem("http://example.com/"));
    table->setItem(0, 6, new QTableWidgetItem(title));
    save(window, path);

    const QString text = QString::fromUtf8(Sample::kHeaderLine) + "http://example.com/\t\t\t\t\t\t"
                         + title + "\t\t\t\t\t\n";
    const QByteArray bytes = readBytes(path);
    QCOMPARE(bytes, QTextCodec::codecForName(fileCodec)->fromUnicode(text));
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));         // no byte-order mark
    QCOMPARE(QTextCodec::codecForName(fileCodec)->toUnicode(bytes), text);
}

QTEST_MAIN(tst_SaveToFile)
#include "tst_savetofile.moc"
