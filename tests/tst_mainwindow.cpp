#include "app/pluginpaths.h"
#include "results/resultstable.h"
#include "mainwindow/mainwindow.h"
#include "support/testsupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void noMisspeltSlots();
    void objects_data();
    void objects();
    void actions_data();
    void actions();
    void menus();
    void formSettings();
    void columns();
    void icons();
    void clearAll_data();
    void clearAll();
    void aboutBox();
    void shortcuts_data();
    void shortcuts();
    void actionsPressButtons_data();
    void actionsPressButtons();
    void pluginPathsAreAbsolute();
    void exitClosesWindow();
};

void tst_MainWindow::noMisspeltSlots()
{
    WarningCollector collector;
    { MainWindow window; }
    QCOMPARE(collector.warnings().filter("connectSlotsByName"), QStringList());
    QCOMPARE(collector.warnings().filter("QObject::connect"), QStringList());
}

void tst_MainWindow::objects_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::newRow("centralwidget") << "centralwidget" << "QWidget" << QString();
    QTest::newRow("verticalLayout_2") << "verticalLayout_2" << "QVBoxLayout" << QString();
    QTest::newRow("frame") << "frame" << "QFrame" << QString();
    QTest::newRow("verticalLayout") << "verticalLayout" << "QVBoxLayout" << QString();
    QTest::newRow("tableWidget") << "tableWidget" << "QTableWidget" << QString();
    QTest::newRow("horizontalLayout") << "horizontalLayout" << "QHBoxLayout" << QString();
    QTest::newRow("progressBar") << "progressBar" << "QProgressBar" << QString();
    QTest::newRow("startButton") << "startButton" << "QPushButton" << "START";
    QTest::newRow("pauseButton") << "pauseButton" << "QPushButton" << "PAUSE";
    QTest::newRow("stopButton") << "stopButton" << "QPushButton" << "STOP";
    QTest::newRow("menubar") << "menubar" << "QMenuBar" << QString();
    QTest::newRow("menuPush_me_too") << "menuPush_me_too" << "QMenu" << "&File";
    QTest::newRow("menuHelp") << "menuHelp" << "QMenu" << "&Help";
    QTest::newRow("menuAction") << "menuAction" << "QMenu" << "Action";
    QTest::newRow("statusbar") << "statusbar" << "QStatusBar" << QString();
}

void tst_MainWindow::objects()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    MainWindow window;
    QObject *object = window.findChild<QObject *>(name);
    QVERIFY2(object, qPrintable(name));
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    if (auto *button = qobject_cast<QPushButton *>(object))
        QCOMPARE(button->text(), text);
    if (auto *menu = qobject_cast<QMenu *>(object))
        QCOMPARE(menu->title(), text);
}

void tst_MainWindow::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::newRow("load file") << "actionLoad_From_File" << "&Load From File..." << "Ctrl+L";
    QTest::newRow("save") << "actionSave_To_File" << "&Save To File..." << "Ctrl+S";
    QTest::newRow("export report") << "actionExport_Report" << "&Export Report..." << "";
    QTest::newRow("open results") << "actionOpen_Results" << "&Open Results..." << "Ctrl+O";
    QTest::newRow("compare") << "actionCompare_With_Saved_Results"
                             << "Com&pare With Saved Results..." << "";
    QTest::newRow("about") << "actionAbout" << "&About..." << "Ctrl+A";
    QTest::newRow("load clipboard") << "actionLoad_From_Clipboard" << "Load &From Clipboard!"
                                    << "Ctrl+V";
    QTest::newRow("copy") << "actionCopy_To_Clipboard" << "&Copy To Clipboard!" << "Ctrl+C";
    QTest::newRow("clear") << "actionClea_r_All" << "Clea&r All" << "Ctrl+R";
    QTest::newRow("exit") << "actionE_xit" << "E&xit!" << "Alt+X";
    QTest::newRow("xml") << "actionLoad_from_X_ML" << "Load from X&ML File..." << "Ctrl+X";
    QTest::newRow("sitemap url") << "actionLoad_from_Sitemap_URL" << "Load from Sitemap &URL..."
                                 << "Ctrl+U";
    QTest::newRow("start") << "actionStart" << "&Start" << "Ctrl+G";
    QTest::newRow("pause") << "actionPause" << "&Pause" << "Ctrl+P";
    QTest::newRow("stop") << "actionStop" << "S&top" << "Ctrl+T";
    QTest::newRow("grab") << "action_Grab_from_site" << "Gra&b from site" << "Ctrl+B";
}

void tst_MainWindow::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    MainWindow window;
    auto *action = window.findChild<QAction *>(name);
    QVERIFY2(action, qPrintable(name));
    QCOMPARE(action->parent(), &window);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
}

static QStringList actionNames(const QWidget *menu)
{
    QStringList names;
    for (const QAction *action : menu->actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

void tst_MainWindow::menus()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Brindlewick"));
    auto *bar = window.findChild<QMenuBar *>("menubar");
    QCOMPARE(window.menuBar(), bar);
    QStringList titles;
    for (const QAction *action : bar->actions())
        titles << action->text();
    QCOMPARE(titles, QStringList({"&File", "Action", "&View", "&Settings", "&Help"}));
    QCOMPARE(actionNames(window.findChild<QMenu *>("menuPush_me_too")),
             QStringList({"actionClea_r_All", "-", "actionLoad_From_File",
                          "actionOpen_Results", "actionCompare_With_Saved_Results",
                          "actionLoad_from_X_ML", "actionLoad_from_Sitemap_URL",
                          "action_Grab_from_site", "actionSave_To_File", "actionExport_Report", "-",
                          "actionLoad_From_Clipboard", "actionCopy_To_Clipboard", "-",
                          "actionE_xit"}));
    const QStringList runActions = actionNames(window.findChild<QMenu *>("menuAction"));
    QCOMPARE(runActions.mid(0, 3), QStringList({"actionStart", "actionPause", "actionStop"}));
    QCOMPARE(runActions.mid(3), QStringList({"actionRemove_Duplicate_Addresses"}));
    QCOMPARE(actionNames(window.findChild<QMenu *>("menuHelp")), QStringList({"actionAbout"}));
}

void tst_MainWindow::formSettings()
{
    MainWindow window;
    QCOMPARE(window.statusBar(), window.findChild<QStatusBar *>("statusbar"));
    // Rows keep their places: the checks write into rows by index.
    QVERIFY(!window.findChild<QTableWidget *>("tableWidget")->isSortingEnabled());
    QCOMPARE(window.findChild<QProgressBar *>("progressBar")->value(), 0);
}

void tst_MainWindow::columns()
{
    MainWindow window;
    auto *table = window.findChild<QTableWidget *>("tableWidget");
    const QStringList labels = {"URL", "Resp. Time, ms.", "Size", "Encoding", "HTTP Code",
                                "Redirect Target", "<title>", "<h1>", "meta description",
                                "meta keywords", "rel canonical", "meta robots"};
    const QList<int> widths = {500, 150, 150, 150, 100, 500, 500, 500, 500, 500, 500, 250};
    QCOMPARE(table->columnCount(), 12);
    QCOMPARE(table->rowCount(), 0);
    for (int column = 0; column < 12; ++column) {
        QTableWidgetItem *header = table->horizontalHeaderItem(column);
        QVERIFY(header);
        QCOMPARE(header->text(), labels.at(column));
        QCOMPARE(header->type(), int(QTableWidgetItem::Type));
        QCOMPARE(table->columnWidth(column), widths.at(column));
    }
}

void tst_MainWindow::icons()
{
    MainWindow window;
    for (const char *name : {"actionStart", "actionPause", "actionStop"})
        QVERIFY2(!window.findChild<QAction *>(name)->icon().isNull(), name);
    for (const char *name : {"startButton", "pauseButton", "stopButton"})
        QVERIFY2(!window.findChild<QPushButton *>(name)->icon().isNull(), name);
    for (const char *path : {":/play.ico", ":/pause.ico", ":/stop.ico"}) {
        const QImage image(QString::fromLatin1(path));
        QVERIFY2(!image.isNull(), path);
        QCOMPARE(image.size(), QSize(128, 128));
        QVERIFY(image.hasAlphaChannel());

        // Qt reads the bitmap's own header; other readers trust the directory entry, whose
        // width and height bytes must say 128 (0 would mean 256) and whose depth must be 32.
        QFile file(QString::fromLatin1(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(22);
        QCOMPARE(head.left(6), QByteArray("\0\0\1\0\1\0", 6));          // one icon image
        QCOMPARE(quint8(head.at(6)), quint8(128));
        QCOMPARE(quint8(head.at(7)), quint8(128));
        QCOMPARE(quint8(head.at(12)) | quint8(head.at(13)) << 8, 32);
    }
}

void tst_MainWindow::clearAll_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("empty table") << 0;
    QTest::newRow("filled table") << 5;
}

void tst_MainWindow::clearAll()
{
    QFETCH(int, rows);
    MainWindow window;
    auto *table = window.findChild<QTableWidget *>("tableWidget");
    table->setColumnWidth(3, 222);                     // the user's own width stays too
    for (int row = 0; row < rows; ++row) {
        table->insertRow(row);
        for (int column = 0; column < 12; ++column)
            table->setItem(row, column, new QTableWidgetItem(QString::number(column)));
    }
    QElapsedTimer clock;
    clock.start();
    window.findChild<QAction *>("actionClea_r_All")->trigger();
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(table->columnCount(), 12);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("URL"));
    QCOMPARE(table->horizontalHeaderItem(11)->text(), QStringLiteral("meta robots"));
    QCOMPARE(table->columnWidth(0), 500);
    QCOMPARE(table->columnWidth(3), 222);
    auto *status = window.statusBar();
    QCOMPARE(status->currentMessage(), QStringLiteral("List cleared..."));
    QTRY_VERIFY_WITH_TIMEOUT(status->currentMessage().isEmpty(), 6000);
    // The status bar's timer is a coarse one, which may fire up to 5% early.
    QVERIFY2(clock.elapsed() >= 2850, "the message stays for 3000 ms");
}

void tst_MainWindow::aboutBox()
{
    MainWindow window;
    window.show();
    QString title, text;
    bool modal = false;
    QWidget *parent = nullptr;
    answerModal<QWidget>(&window, [&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        modal = box->isModal();
        parent = box->parentWidget();
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->icon(), QMessageBox::Information);
        box->button(QMessageBox::Ok)->click();
    });
    window.findChild<QAction *>("actionAbout")->trigger();
    QCOMPARE(title, QStringLiteral("About box"));
    QVERIFY(modal);
    QCOMPARE(parent, &window);
    const QString expected = QStringLiteral("Brindlewick v0.47a\nCompiled with QT " QT_VERSION_STR
                                            ", rinning on ")
                             + QSysInfo::productType() + ' ' + QSysInfo::productVersion() + '/'
                             + QSysInfo::currentCpuArchitecture();
    QCOMPARE(text, expected);
}

void tst_MainWindow::shortcuts_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Ctrl+L") << "actionLoad_From_File" << QKeySequence("Ctrl+L");
    QTest::newRow("Ctrl+S") << "actionSave_To_File" << QKeySequence("Ctrl+S");
    QTest::newRow("Ctrl+A") << "actionAbout" << QKeySequence("Ctrl+A");
    QTest::newRow("Ctrl+V") << "actionLoad_From_Clipboard" << QKeySequence("Ctrl+V");
    QTest::newRow("Ctrl+C") << "actionCopy_To_Clipboard" << QKeySequence("Ctrl+C");
    QTest::newRow("Ctrl+R") << "actionClea_r_All" << QKeySequence("Ctrl+R");
    QTest::newRow("Alt+X") << "actionE_xit" << QKeySequence("Alt+X");
    QTest::newRow("Ctrl+X") << "actionLoad_from_X_ML" << QKeySequence("Ctrl+X");
    QTest::newRow("Ctrl+U") << "actionLoad_from_Sitemap_URL" << QKeySequence("Ctrl+U");
    QTest::newRow("Ctrl+G") << "actionStart" << QKeySequence("Ctrl+G");
    QTest::newRow("Ctrl+P") << "actionPause" << QKeySequence("Ctrl+P");
    QTest::newRow("Ctrl+T") << "actionStop" << QKeySequence("Ctrl+T");
    QTest::newRow("Ctrl+B") << "action_Grab_from_site" << QKeySequence("Ctrl+B");
}

// The key goes to the table, as when the user works in it: the window's actions must win over
// the table's own copy, paste and select-all keys.
void tst_MainWindow::shortcuts()
{
    QFETCH(QString, action);
    QFETCH(QKeySequence, keys);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *target = window.findChild<QAction *>(action);
    // Disconnect the slots so a dialog or a close does not get in the way; the binding of key to
    // action is what is tested here, the slots are tested by their units.
    target->disconnect(&window);
    QSignalSpy triggered(target, &QAction::triggered);
    auto *table = window.findChild<QTableWidget *>("tableWidget");
    table->setFocus();
    QTest::keySequence(table, keys);
    QCOMPARE(triggered.count(), 1);
}

void tst_MainWindow::actionsPressButtons_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("button");
    QTest::newRow("start") << "actionStart" << "startButton";
    QTest::newRow("pause") << "actionPause" << "pauseButton";
    QTest::newRow("stop") << "actionStop" << "stopButton";
}

void tst_MainWindow::actionsPressButtons()
{
    QFETCH(QString, action);
    QFETCH(QString, button);
    MainWindow window;
    auto *pushButton = window.findChild<QPushButton *>(button);
    pushButton->disconnect(&window);
    QSignalSpy clicked(pushButton, &QPushButton::clicked);
    window.findChild<QAction *>(action)->trigger();
    QCOMPARE(clicked.count(), 1);
}

void tst_MainWindow::pluginPathsAreAbsolute()
{
    const QStringList paths = pluginSearchPaths({"/usr/lib/qt5/plugins"}, "/opt/bw/bin");
    QCOMPARE(paths, QStringList({"/usr/lib/qt5/plugins", "/opt/bw/bin", "/opt/bw/bin/platforms"}));
    // A relative starting point still gives absolute entries.
    for (const QString &path : pluginSearchPaths({}, "."))
        QVERIFY2(QDir::isAbsolutePath(path), qPrintable(path));

    const QString dir = executableDirectory(nullptr);
    QCOMPARE(dir, QCoreApplication::applicationDirPath());
    installPluginSearchPaths(nullptr);
    for (const QString &path : QCoreApplication::libraryPaths())
        QVERIFY2(QDir::isAbsolutePath(path), qPrintable(path));
    QVERIFY(QCoreApplication::libraryPaths().contains(dir + "/platforms"));
}

void tst_MainWindow::exitClosesWindow()
{
    MainWindow window;
    window.show();
    QVERIFY(window.isVisible());
    window.findChild<QAction *>("actionE_xit")->trigger();
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
