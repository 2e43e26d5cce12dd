#include "lists/droppedlists.h"
#include "mainwindow/mainwindow.h"
#include "settings/lastfolder.h"
#include "settings/settingsstore.h"
#include "support/sitemapdocuments.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

Q_DECLARE_METATYPE(DroppedLists::Load)

// Lists dropped onto the main window load as the Load menu's commands load the same file or
// text; each file dialog opens in the folder it last chose a file in, in a later run too.
class tst_DropLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loads_data();
    void loads();
    void dragEnter_data();
    void dragEnter();
    void dropLoadsAsMenu_data();
    void dropLoadsAsMenu();
    void severalFiles();

    void lastFolderKept();
    void lastFolderGone();

private:
    QTemporaryDir settingsDir;      // the stored settings, never the user's own
    QTemporaryDir files;
};

namespace {

using Load = DroppedLists::Load;

QList<QUrl> fileUrls(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

// What the window shows after a command: the URL column, the status message and the error
// box, if one came.
struct Outcome
{
    QStringList rows;
    QString status;
    QString box;                    // "title | text"; empty: no box
};

Outcome outcomeOf(MainWindow &window, const BoxSeen &box)
{
    return {columnTexts(tableOf(window), 0), statusText(window),
            box.shown ? box.title + QStringLiteral(" | ") + box.text : QString()};
}

// Sends the drag's enter event and then its drop to the window, as the application does when
// something is dropped on it; true if the window took the drop.
bool drop(MainWindow &window, QMimeData *data)
{
    const QPoint pos = window.rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &dropped);
    return dropped.isAccepted();
}

// The folder a file dialog of `action` opens in; the dialog is then answered with `fileName`
// (a null one cancels it), and an error box that follows is closed.
QString dialogFolder(MainWindow &window, const char *action, const QString &fileName)
{
    QString folder;
    answerFileDialog(&window, fileName, [&folder] {
        const auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        folder = dialog->directory().absolutePath();
    });
    BoxCollector boxes;
    window.findChild<QAction *>(QLatin1String(action))->trigger();
    return folder;
}

} // namespace

void tst_DropLoad::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QVERIFY(files.isValid());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QVERIFY(writeBytes(files.filePath("list.txt"), "http://a.test/\r\n\r\n  http://b.test/  \n"));
    QVERIFY(writeBytes(files.filePath("LIST"), "http://c.test/\n"));
    const QByteArray xml = urlsetXml({"http://x.test/1", "http://x.test/2"});
    QVERIFY(writeBytes(files.filePath("map.xml"), xml));
    QVERIFY(writeBytes(files.filePath("MAP.XML.GZ"), gzipped(xml)));
    QVERIFY(writeBytes(files.filePath("broken.xml"), "<urlset><url><loc>"));
}

void tst_DropLoad::init()
{
    settingsStore()->clear();
}

// Which loader each dropped thing goes to, and in which order.
void tst_DropLoad::loads_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Load>>("expected");
    const QList<Load> none;
    QTest::newRow("sitemap file") << fileUrls({"/d/map.xml"}) << QString()
                                  << QList<Load>{{Load::SitemapFile, "/d/map.xml"}};
    QTest::newRow("gzipped sitemap, upper case")
        << fileUrls({"/d/MAP.Xml.GZ"}) << QString()
        << QList<Load>{{Load::SitemapFile, "/d/MAP.Xml.GZ"}};
    QTest::newRow("list file") << fileUrls({"/d/list.txt"}) << QString()
                               << QList<Load>{{Load::ListFile, "/d/list.txt"}};
    QTest::newRow("gzip of something else") << fileUrls({"/d/list.gz"}) << QString()
                                            << QList<Load>{{Load::ListFile, "/d/list.gz"}};
    QTest::newRow("xml inside the name") << fileUrls({"/d/map.xml.txt"}) << QString()
                                         << QList<Load>{{Load::ListFile, "/d/map.xml.txt"}};
    QTest::newRow("several files, in order")
        << fileUrls({"/d/b.txt", "/d/a.xml", "/d/c"}) << "file:///d/b.txt"
        << QList<Load>{{Load::ListFile, "/d/b.txt"}, {Load::SitemapFile, "/d/a.xml"},
                       {Load::ListFile, "/d/c"}};
    QTest::newRow("web address, its text left alone")
        << QList<QUrl>{QUrl("https://ann:pw@example.com/a?b=1")} << "Example"
        << QList<Load>{{Load::ListText, "https://ann:pw@example.com/a?b=1"}};
    QTest::newRow("addresses between files")
        << QList<QUrl>{QUrl("http://a.test/"), QUrl("http://b.test/"),
                       QUrl::fromLocalFile("/d/x.xml"), QUrl("http://c.test/")}
        << QString()
        << QList<Load>{{Load::ListText, "http://a.test/\nhttp://b.test/"},
                       {Load::SitemapFile, "/d/x.xml"}, {Load::ListText, "http://c.test/"}};
    QTest::newRow("text") << QList<QUrl>() << "http://a.test/\r\nhttp://b.test/"
                          << QList<Load>{{Load::ListText, "http://a.test/\r\nhttp://b.test/"}};
    QTest::newRow("blank text") << QList<QUrl>() << " \n\t" << none;
    QTest::newRow("nothing") << QList<QUrl>() << QString() << none;
}

void tst_DropLoad::loads()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(QList<Load>, expected);
    QCOMPARE(DroppedLists::loads(urls, text), expected);
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    else if (!text.isNull())
        data.setText(text);
    QCOMPARE(DroppedLists::loads(&data), expected);
}

// The window takes a drag that carries something to load, and no other.
void tst_DropLoad::dragEnter_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("file") << "text/uri-list" << QByteArray("file:///d/list.txt\r\n") << true;
    QTest::newRow("text") << "text/plain" << QByteArray("http://a.test/") << true;
    QTest::newRow("blank text") << "text/plain" << QByteArray("  \n") << false;
    QTest::newRow("image") << "image/png" << QByteArray("\x89PNG") << false;
}

void tst_DropLoad::dragEnter()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    MainWindow window;
    QVERIFY(window.acceptDrops());
    QMimeData data;
    data.setData(format, bytes);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
}

// The same file, or text, through the menu command and through a drop: the same rows, the
// same status message, the same error box. A file that is gone is there while the menu's
// dialog takes its name and removed before the command reads it.
void tst_DropLoad::dropLoadsAsMenu_data()
{
    QTest::addColumn<QString>("name");              // in the files folder; empty: text
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("box");
    QTest::newRow("sitemap file") << "map.xml" << "actionLoad_from_X_ML" << false << 2 << false;
    QTest::newRow("gzipped sitemap")
        << "MAP.XML.GZ" << "actionLoad_from_X_ML" << false << 2 << false;
    QTest::newRow("broken sitemap")
        << "broken.xml" << "actionLoad_from_X_ML" << false << 0 << true;
    QTest::newRow("sitemap gone") << "gone.xml" << "actionLoad_from_X_ML" << true << 0 << true;
    QTest::newRow("list file") << "list.txt" << "actionLoad_From_File" << false << 2 << false;
    QTest::newRow("list without extension")
        << "LIST" << "actionLoad_From_File" << false << 1 << false;
    QTest::newRow("list gone") << "gone.txt" << "actionLoad_From_File" << true << 0 << true;
    QTest::newRow("text") << QString() << "actionLoad_From_Clipboard" << false << 2 << false;
}

void tst_DropLoad::dropLoadsAsMenu()
{
    QFETCH(QString, name);
    QFETCH(QString, action);
    QFETCH(bool, gone);
    QFETCH(int, rows);
    QFETCH(bool, box);
    const QString path = name.isEmpty() ? QString() : files.filePath(name);
    const QString text = QStringLiteral(" http://a.test/\r\n\r\nhttp://b.test/ ");

    Outcome byMenu;
    {
        MainWindow window;
        BoxSeen seen;
        if (path.isEmpty()) {
            QGuiApplication::clipboard()->setText(text);
        } else {
            if (gone)
                QVERIFY(writeBytes(path, "http://a.test/\n"));
            answerModal<QFileDialog>(&window, [&window, &seen, path, gone, box](QFileDialog *d) {
                auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                edit->setText(path);
                QTest::keyClick(edit, Qt::Key_Return);
                // Accepted; the command goes on once this returns.
                if (gone)
                    QFile::remove(path);
                if (box)
                    answerMessageBox(&window, &seen);
            });
        }
        window.findChild<QAction *>(action)->trigger();
        byMenu = outcomeOf(window, seen);
    }
    QVERIFY(!QFileInfo::exists(path) || !gone);
    QCOMPARE(byMenu.rows.size(), rows);
    QCOMPARE(byMenu.box.isEmpty(), !box);

    MainWindow window;
    BoxSeen seen;
    if (box)
        answerMessageBox(&window, &seen);
    QMimeData data;
    if (path.isEmpty())
        data.setText(text);
    else
        data.setUrls({QUrl::fromLocalFile(path)});
    QVERIFY(drop(window, &data));
    // The load runs once the drop has returned.
    QCOMPARE(statusText(window), QString());
    QTRY_VERIFY(box ? seen.shown == 1 : !statusText(window).isEmpty());
    const Outcome byDrop = outcomeOf(window, seen);
    QCOMPARE(byDrop.rows, byMenu.rows);
    QCOMPARE(byDrop.status, byMenu.status);
    QCOMPARE(byDrop.box, byMenu.box);
}

// Files dropped together load one after the other, in the order dropped, each with its own
// box; the last one's message stays.
void tst_DropLoad::severalFiles()
{
    MainWindow window;
    BoxCollector boxes;
    QMimeData data;
    data.setUrls(fileUrls({files.filePath("map.xml"), files.filePath("gone.txt"),
                           files.filePath("list.txt")}));
    QVERIFY(drop(window, &data));
    QTRY_COMPARE(tableOf(window)->rowCount(), 4);
    QCOMPARE(columnTexts(tableOf(window), 0),
             QStringList({"http://x.test/1", "http://x.test/2", "http://a.test/",
                          "http://b.test/"}));
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(statusText(window), "Loaded from file " + files.filePath("list.txt") + ", 2 url(s)");
}

// Each dialog opens in the folder it last chose a file in, read back by a new window: not the
// folder another dialog chose since, and not for a dialog that was cancelled.
void tst_DropLoad::lastFolderKept()
{
    QTemporaryDir lists;
    QTemporaryDir sitemaps;
    QTemporaryDir saves;
    QVERIFY(lists.isValid() && sitemaps.isValid() && saves.isValid());
    QVERIFY(writeBytes(lists.filePath("list.txt"), "http://a.test/\n"));
    QVERIFY(writeBytes(sitemaps.filePath("map.xml"), urlsetXml({"http://x.test/"})));
    {
        MainWindow window;
        dialogFolder(window, "actionLoad_From_File", lists.filePath("list.txt"));
        dialogFolder(window, "actionLoad_from_X_ML", sitemaps.filePath("map.xml"));
        dialogFolder(window, "actionSave_To_File", saves.filePath("saved.txt"));
        QCOMPARE(tableOf(window)->rowCount(), 2);
        QCOMPARE(statusText(window), "Saved to file " + saves.filePath("saved.txt"));
        // A dialog cancelled in another folder changes nothing.
        answerModal<QFileDialog>(&window, [&](QFileDialog *dialog) {
            dialog->setDirectory(files.path());
            dialog->reject();
        });
        window.findChild<QAction *>("actionLoad_From_File")->trigger();
    }
    QCOMPARE(LastFolder::folder(LastFolder::kLoadFromFile), QDir(lists.path()).absolutePath());

    MainWindow window;
    QCOMPARE(dialogFolder(window, "actionLoad_From_File", QString()),
             QDir(lists.path()).absolutePath());
    QCOMPARE(dialogFolder(window, "actionLoad_from_X_ML", QString()),
             QDir(sitemaps.path()).absolutePath());
    QCOMPARE(dialogFolder(window, "actionSave_To_File", QString()),
             QDir(saves.path()).absolutePath());
}

// A stored folder that is gone: the dialog opens where it opens with nothing stored.
void tst_DropLoad::lastFolderGone()
{
    const char *actions[] = {"actionLoad_From_File", "actionLoad_from_X_ML",
                             "actionSave_To_File"};
    const char *keys[] = {LastFolder::kLoadFromFile, LastFolder::kLoadFromXmlFile,
                          LastFolder::kSaveToFile};
    for (int i = 0; i < 3; ++i) {
        const QString gone = files.filePath(QStringLiteral("gone%1").arg(i));
        settingsStore()->setValue(QLatin1String(keys[i]), gone);
        QVERIFY(!QFileInfo::exists(gone));
        QCOMPARE(LastFolder::folder(keys[i]), QString());
        MainWindow window;
        settingsStore()->remove(QLatin1String(keys[i]));
        const QString unset = dialogFolder(window, actions[i], QString());
        settingsStore()->setValue(QLatin1String(keys[i]), gone);
        QCOMPARE(dialogFolder(window, actions[i], QString()), unset);
        QVERIFY(unset != gone);
    }
}

QTEST_MAIN(tst_DropLoad)
#include "tst_dropload.moc"
