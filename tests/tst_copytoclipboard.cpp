#include "results/tableexport.h"
#include "mainwindow/mainwindow.h"
#include "support/listsupport.h"
#include "support/testsupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

// Copy To Clipboard: both renderings of the table, compared whole, and read back from the
// real clipboard as one item.
class tst_CopyToClipboard : public QObject
{
    Q_OBJECT

private slots:
    void copiesBothForms_data();
    void copiesBothForms();
    void laterCopyReplacesBoth();
};

void tst_CopyToClipboard::copiesBothForms_data()
{
    QTest::addColumn<QStringList>("loaded");        // rows holding only an address
    QTest::addColumn<bool>("sample");                // or the filled sample table
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    const QString head = QString::fromUtf8(Sample::kHtmlHead);
    const QString header = QString::fromUtf8(Sample::kHeaderLine);
    QTest::newRow("empty table") << QStringList() << false << head + "</table>" << header;
    QTest::newRow("not yet checked")
        << QStringList({"http://a.example/", "https://b.example/x?y=1&z=<2>"}) << false
        << head + "<tr><td  style=\"color: #000000\">http://a.example/</td>"
                  "<td></td><td></td><td></td><td></td><td></td><td></td>"
                  "<td></td><td></td><td></td><td></td><td></td></tr>"
                  "<tr><td  style=\"color: #000000\">https://b.example/x?y=1&amp;z=&lt;2&gt;</td>"
                  "<td></td><td></td><td></td><td></td><td></td><td></td>"
                  "<td></td><td></td><td></td><td></td><td></td></tr></table>"
        << header + "http://a.example/\t\t\t\t\t\t\t\t\t\t\t\n"
                    "https://b.example/x?y=1&z=<2>\t\t\t\t\t\t\t\t\t\t\t\n";
    QTest::newRow("checked, duplicates, more than one, escapes")
        << QStringList() << true << Sample::html() << Sample::text();
}

void tst_CopyToClipboard::copiesBothForms()
{
    QFETCH(QStringList, loaded);
    QFETCH(bool, sample);
    QFETCH(QString, html);
    QFETCH(QString, text);

    MainWindow window;
    auto *table = tableOf(window);
    if (sample)
        Sample::fill(table);
    Sample::append(table, loaded);

    QCOMPARE(TableExport::html(table), html);
    QCOMPARE(TableExport::tabSeparated(table), text);

    QGuiApplication::clipboard()->setText("before");
    window.findChild<QAction *>("actionCopy_To_Clipboard")->trigger();

    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QVERIFY(data);
    QVERIFY(data->hasHtml());
    QVERIFY(data->hasText());
    QCOMPARE(data->html(), html);
    QCOMPARE(data->text(), text);
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    QCOMPARE(window.findChild<QStatusBar *>("statusbar")->currentMessage(),
             QString("Saved to clipboard"));
    // The copy leaves the table as it was.
    QCOMPARE(TableExport::html(table), html);
}

void tst_CopyToClipboard::laterCopyReplacesBoth()
{
    MainWindow window;
    Sample::fill(tableOf(window));
    window.findChild<QAction *>("actionCopy_To_Clipboard")->trigger();
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());

    QGuiApplication::clipboard()->setText("copied elsewhere");
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(!data->hasHtml());
    QCOMPARE(data->text(), QString("copied elsewhere"));
}

QTEST_MAIN(tst_CopyToClipboard)
#include "tst_copytoclipboard.moc"
