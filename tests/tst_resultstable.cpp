// How the window shows its results table: numbers flush right, the frozen first column, the
// movable sections, the sort indicator, the columns fitted to a session's first rows. Every
// test runs on the window's own table under the offscreen platform and reads geometry and
// item data back, never pixels.
#include "mainwindow/mainwindow.h"
#include "results/resultsitemdelegate.h"
#include "results/resultstable.h"
#include "results/resultstablewidget.h"
#include "results/tableexport.h"
#include "settings/settingsstore.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace ResultsTable;

namespace {

ResultsTableWidget *resultsTableOf(MainWindow &window)
{
    return dynamic_cast<ResultsTableWidget *>(tableOf(window));
}

// A window on screen, wide enough for the frozen column to have its full width.
std::unique_ptr<MainWindow> shownWindow(const QSize &size = QSize(1200, 600))
{
    auto window = std::make_unique<MainWindow>();
    window->resize(size);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

QStringList addresses(int count, const QString &stem = QStringLiteral("http://127.0.0.1:1/p"))
{
    QStringList urls;
    for (int i = 0; i < count; ++i)
        urls << stem + QString::number(i);
    return urls;
}

// Asks for the menu of a header, as a right click at `pos` does.
QMenu *headerMenuAt(MainWindow &window, QHeaderView *header, const QPoint &pos)
{
    emit header->customContextMenuRequested(pos);
    return window.findChild<QMenu *>("headerMenu");
}

QMenu *headerMenu(MainWindow &window, int column)
{
    QHeaderView *header = tableOf(window)->horizontalHeader();
    return headerMenuAt(window, header, QPoint(header->sectionViewportPosition(column) + 5, 5));
}

void choose(QMenu *menu, const char *name)
{
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QLatin1String(name)) {
            menu->hide();
            action->trigger();
            return;
        }
    }
    QFAIL(name);
}

// A press, a move with the button held and a release on `widget`, as a drag by the mouse.
void drag(QWidget *widget, const QPoint &from, const QPoint &to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    const int steps = 8;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// The middle of the column header's section `column`, in its viewport.
QPoint sectionMiddle(const QHeaderView *header, int column)
{
    return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
}

QStringList visualOrder(const QHeaderView *header)
{
    QStringList order;
    for (int visual = 0; visual < header->count(); ++visual)
        order << QString::number(header->logicalIndex(visual));
    return order;
}

} // namespace

class tst_ResultsTable : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void numbersFlushRight_data();
    void numbersFlushRight();
    void frozenColumnFollowsFirstColumn();
    void frozenColumnFollowsFirstColumnWhenMoved();
    void frozenColumnFollowsRows();
    void frozenColumnSharesSelection();
    void keysBringCellsOutFromUnderFrozenColumn();
    void frozenCellsEditedOnTop();
    void menusFromFrozenColumn();
    void sectionsMovableFirstStays();
    void movedSectionsRestored();
    void sortIndicator_data();
    void sortIndicator();
    void headerClickSelectsColumn();
    void topAfterSort();
    void fitsColumnsOnFirstRows();
    void opensScrolledToTheLeft();
    void fitsColumnsToFirstAnswers();
    void fitKeepsUserWidths_data();
    void fitKeepsUserWidths();
    void exportsUnchangedByView();
};

void tst_ResultsTable::init()
{
    settingsStore()->clear();
}

void tst_ResultsTable::numbersFlushRight_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("right");
    QTest::newRow("url") << int(UrlColumn) << "http://127.0.0.1:1/" << false;
    QTest::newRow("time") << int(TimeColumn) << "3087" << true;
    QTest::newRow("size") << int(SizeColumn) << "12345" << true;
    QTest::newRow("encoding") << int(EncodingColumn) << "UTF-8" << false;
    QTest::newRow("code") << int(CodeColumn) << "200" << true;
    QTest::newRow("code error") << int(CodeColumn) << "ERROR" << true;
    QTest::newRow("redirect") << int(RedirectColumn) << "/next" << false;
    QTest::newRow("title") << int(TitleColumn) << "A title" << false;
    QTest::newRow("robots") << int(RobotsColumn) << "noindex" << false;
}

// The view aligns them; the items keep no alignment of their own.
void tst_ResultsTable::numbersFlushRight()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, right);
    MainWindow window;
    QTableWidget *table = tableOf(window);
    window.addGrabbedUrls({QStringLiteral("http://127.0.0.1:1/")});
    table->setItem(0, column, new QTableWidgetItem(text));
    const QModelIndex index = table->model()->index(0, column);
    QVERIFY(!index.data(Qt::TextAlignmentRole).isValid());

    auto *delegate = qobject_cast<ResultsItemDelegate *>(table->itemDelegate(index));
    QVERIFY(delegate);
    const QStyleOptionViewItem option = delegate->styleOption(index);
    QCOMPARE(option.text, text);
    QCOMPARE(option.displayAlignment & Qt::AlignHorizontal_Mask,
             right ? Qt::AlignRight : Qt::AlignLeft);
}

// The frozen view lies over the first column, at its width, and stays there while the table
// scrolls right; the table's own first column passes under it.
void tst_ResultsTable::frozenColumnFollowsFirstColumn()
{
    const auto window = shownWindow(QSize(700, 500));
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    QVERIFY(table);
    window->addGrabbedUrls(addresses(5));
    table->horizontalHeader()->resizeSection(UrlColumn, 300);
    QTableView *frozen = table->frozenColumn();
    QVERIFY(frozen->isVisible());
    QCOMPARE(frozen->model(), table->model());
    QCOMPARE(frozen->selectionModel(), table->selectionModel());
    for (int column = 0; column < ColumnCount; ++column)
        QCOMPARE(frozen->isColumnHidden(column), column != UrlColumn);

    const auto checkPlace = [&] {
        const QRect area = table->viewport()->geometry();
        const int headerHeight = table->horizontalHeader()->height();
        QCOMPARE(frozen->geometry(), QRect(area.x(), area.y() - headerHeight,
                                           table->columnWidth(UrlColumn),
                                           area.height() + headerHeight));
        QCOMPARE(frozen->columnWidth(UrlColumn), table->columnWidth(UrlColumn));
        QCOMPARE(frozen->horizontalHeader()->height(), headerHeight);
        QCOMPARE(frozen->visualRect(frozen->model()->index(2, UrlColumn)).left(), 0);
        QCOMPARE(frozen->rowViewportPosition(2), table->rowViewportPosition(2));
    };
    checkPlace();
    QCOMPARE(frozen->model()->index(2, UrlColumn).data().toString(), addresses(5).at(2));

    QScrollBar *across = table->horizontalScrollBar();
    QVERIFY(across->maximum() > 0);
    across->setValue(across->maximum());
    QVERIFY(table->columnViewportPosition(UrlColumn) < 0);
    checkPlace();

    // A width set later, and one the view has no room for: at most three quarters of it.
    table->horizontalHeader()->resizeSection(UrlColumn, 420);
    checkPlace();
    table->horizontalHeader()->resizeSection(UrlColumn, 5000);
    QCOMPARE(frozen->width(), table->viewport()->width() * 3 / 4);
    QCOMPARE(frozen->columnWidth(UrlColumn), 5000);

    // A width dragged on the frozen view's own header is the table's.
    frozen->horizontalHeader()->resizeSection(UrlColumn, 350);
    QCOMPARE(table->columnWidth(UrlColumn), 350);
    QVERIFY(table->columnsSizedByUser());
}

// Whatever column stands first (a stored layout may put another there) is the frozen one.
void tst_ResultsTable::frozenColumnFollowsFirstColumnWhenMoved()
{
    const auto window = shownWindow();
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    QHeaderView *header = table->horizontalHeader();
    header->moveSection(header->visualIndex(CodeColumn), 0);
    QTableView *frozen = table->frozenColumn();
    QCOMPARE(table->frozenColumnIndex(), int(CodeColumn));
    for (int column = 0; column < ColumnCount; ++column)
        QCOMPARE(frozen->isColumnHidden(column), column != CodeColumn);
    QCOMPARE(frozen->width(), table->columnWidth(CodeColumn));
    header->moveSection(header->visualIndex(TitleColumn), 0);
    QCOMPARE(table->frozenColumnIndex(), int(TitleColumn));
    QCOMPARE(table->columnWidth(TitleColumn), columnWidths[TitleColumn]);
    QCOMPARE(frozen->width(), columnWidths[TitleColumn]);
    header->moveSection(header->visualIndex(UrlColumn), 0);
    QCOMPARE(table->frozenColumnIndex(), int(UrlColumn));
    QCOMPARE(frozen->width(), table->columnWidth(UrlColumn));
    QVERIFY(table->hasDesignedWidths());
    QVERIFY(!table->columnsSizedByUser());
}

// Row heights, rows the filter hides, the vertical scroll: both views show the same rows at
// the same places (the frozen view once the event loop has turned).
void tst_ResultsTable::frozenColumnFollowsRows()
{
    const auto window = shownWindow(QSize(1200, 400));
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    QTableView *frozen = table->frozenColumn();
    // Enough rows that the filter hides more at once than the frozen view takes one by one.
    QStringList urls = addresses(150, QStringLiteral("http://127.0.0.1:1/keep"));
    urls << addresses(150, QStringLiteral("http://127.0.0.1:1/drop"));
    QGuiApplication::clipboard()->setText(urls.join(QLatin1Char('\n')));
    window->findChild<QAction *>("actionLoad_From_Clipboard")->trigger();
    QCOMPARE(table->rowCount(), 300);
    table->setRowHeight(3, 41);
    const auto sameRows = [&] {
        for (int row = 0; row < table->rowCount(); ++row) {
            if (frozen->isRowHidden(row) != table->isRowHidden(row)
                || (!table->isRowHidden(row) && frozen->rowHeight(row) != table->rowHeight(row)))
                return false;
        }
        return true;
    };
    QTRY_VERIFY(sameRows());
    QCOMPARE(frozen->rowHeight(3), 41);

    window->findChild<QAction *>("actionFilter_Bar")->trigger();
    window->findChild<QLineEdit *>("filterText")->setText(QStringLiteral("drop"));
    QTRY_VERIFY(table->isRowHidden(0) && !table->isRowHidden(150));
    QTRY_VERIFY(frozen->isRowHidden(0));
    QTRY_VERIFY(sameRows());

    QScrollBar *down = table->verticalScrollBar();
    QTRY_VERIFY(down->maximum() > 0);
    down->setValue(down->maximum() / 2);
    QCOMPARE(frozen->verticalScrollBar()->value(), down->value());
    QCOMPARE(frozen->rowViewportPosition(225), table->rowViewportPosition(225));
    // A wheel over the frozen view scrolls its bar, and the table goes along.
    frozen->verticalScrollBar()->setValue(3);
    QCOMPARE(down->value(), 3);

    window->findChild<QAction *>("actionFilter_Bar")->trigger();
    QTRY_VERIFY(!table->isRowHidden(0));
    QTRY_VERIFY(sameRows());
    // Rows moved by a sort take their heights along in both views.
    choose(headerMenu(*window, UrlColumn), "actionSort_Descending");
    QCOMPARE(cellText(table, 0, UrlColumn), QStringLiteral("http://127.0.0.1:1/keep99"));
    QTRY_VERIFY(sameRows());
}

// A click in the frozen view chooses the cell in the table's selection, keeps the table
// scrolled where it was and gives the table the keys.
void tst_ResultsTable::frozenColumnSharesSelection()
{
    const auto window = shownWindow(QSize(700, 500));
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    window->addGrabbedUrls(addresses(5));
    QTableView *frozen = table->frozenColumn();
    QScrollBar *across = table->horizontalScrollBar();
    across->setValue(across->maximum());
    const int scrolled = across->value();
    QVERIFY(scrolled > 0);

    const QModelIndex cell = table->model()->index(2, UrlColumn);
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, frozen->visualRect(cell).center());
    QCOMPARE(table->currentIndex(), cell);
    QVERIFY(table->selectionModel()->isSelected(cell));
    QCOMPARE(table->selectedItems(), QList<QTableWidgetItem *>({table->item(2, UrlColumn)}));
    QCOMPARE(across->value(), scrolled);
    QVERIFY(table->hasFocus());

    // The keys move on from there, and the cell beside comes out from under the frozen view.
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentIndex(), table->model()->index(3, UrlColumn));
    QCOMPARE(across->value(), scrolled);
    QTest::keyClick(table, Qt::Key_Right);
    QCOMPARE(table->currentIndex(), table->model()->index(3, TimeColumn));
    QVERIFY(table->visualRect(table->currentIndex()).left() >= frozen->width());
}

void tst_ResultsTable::keysBringCellsOutFromUnderFrozenColumn()
{
    const auto window = shownWindow(QSize(600, 400));
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    window->addGrabbedUrls(addresses(3));
    table->setFocus();
    table->setCurrentCell(1, RobotsColumn);
    QScrollBar *across = table->horizontalScrollBar();
    QVERIFY(across->maximum() > 0);
    QCOMPARE(across->value(), across->maximum());
    const int frozenWidth = table->frozenColumn()->width();
    for (int column = RobotsColumn - 1; column >= TimeColumn; --column) {
        QTest::keyClick(table, Qt::Key_Left);
        QCOMPARE(table->currentColumn(), column);
        const QRect cell = table->visualRect(table->currentIndex());
        QVERIFY2(cell.left() >= frozenWidth, qPrintable(QString::number(column)));
        QVERIFY(cell.left() < table->viewport()->width());
    }
    QTest::keyClick(table, Qt::Key_Left);
    QCOMPARE(table->currentColumn(), int(UrlColumn));
    QCOMPARE(table->currentRow(), 1);
}

// F2 on a cell of the frozen column opens its editor in the frozen view, where it is seen, and
// what is typed there is the cell's; the pointer over it is the table's.
void tst_ResultsTable::frozenCellsEditedOnTop()
{
    const auto window = shownWindow(QSize(700, 400));
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    window->addGrabbedUrls(addresses(3));
    QTableView *frozen = table->frozenColumn();
    QCOMPARE(frozen->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(frozen->viewport()->cursor().shape(), table->viewport()->cursor().shape());

    table->setFocus();
    table->setCurrentCell(1, UrlColumn);
    QTest::keyClick(table, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->parentWidget(), frozen->viewport());
    editor->setText(QStringLiteral("http://127.0.0.1:1/edited"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(cellText(table, 1, UrlColumn), QStringLiteral("http://127.0.0.1:1/edited"));

    // Other cells are edited in the table itself, as before.
    table->setFocus();
    table->setCurrentCell(1, TitleColumn);
    QTest::keyClick(table, Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->parentWidget(), table->viewport());
}

// The frozen view's header has the header's menu, its cells the table's menu.
void tst_ResultsTable::menusFromFrozenColumn()
{
    const auto window = shownWindow();
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    const QStringList urls = {"http://127.0.0.1:1/b", "http://127.0.0.1:1/c",
                              "http://127.0.0.1:1/a"};
    window->addGrabbedUrls(urls);
    QTableView *frozen = table->frozenColumn();
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());

    QMenu *menu = headerMenuAt(*window, frozen->horizontalHeader(), QPoint(5, 5));
    QTRY_VERIFY(menu->isVisible());
    choose(menu, "actionSort_Ascending");
    QCOMPARE(columnTexts(table, UrlColumn),
             QStringList({urls.at(2), urls.at(0), urls.at(1)}));

    table->selectRow(1);
    emit frozen->customContextMenuRequested(frozen->visualRect(table->model()->index(1, 0))
                                                    .center());
    QMenu *tableMenu = window->findChild<QMenu *>("tableMenu");
    QTRY_VERIFY(tableMenu->isVisible());
    choose(tableMenu, "actionCopy_Addresses");
    QCOMPARE(QGuiApplication::clipboard()->text(), urls.at(0));
}

// A section dragged by the mouse goes where it is dropped; the first one stays first, even
// when another is dropped before it.
void tst_ResultsTable::sectionsMovableFirstStays()
{
    const auto window = shownWindow(QSize(1600, 600));
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    QHeaderView *header = table->horizontalHeader();
    QVERIFY(header->sectionsMovable());
    QVERIFY(!header->isFirstSectionMovable());

    drag(header->viewport(), sectionMiddle(header, CodeColumn),
         sectionMiddle(header, TimeColumn) - QPoint(header->sectionSize(TimeColumn) / 4, 0));
    QCOMPARE(header->visualIndex(CodeColumn), 1);
    QCOMPARE(header->visualIndex(TimeColumn), 2);
    QCOMPARE(header->visualIndex(UrlColumn), 0);

    // Dropped at the far left, over the first column: it goes after it.
    drag(header->viewport(), sectionMiddle(header, SizeColumn), QPoint(2, header->height() / 2));
    QCOMPARE(header->visualIndex(UrlColumn), 0);
    QCOMPARE(table->frozenColumnIndex(), int(UrlColumn));
    // The items stay where they are: the model's columns do not move.
    QCOMPARE(table->horizontalHeaderItem(CodeColumn)->text(), QStringLiteral("HTTP Code"));
}

// The order dragged into one window is the next window's, and the frozen view there shows
// the first column at its stored width.
void tst_ResultsTable::movedSectionsRestored()
{
    QStringList order;
    {
        const auto window = shownWindow(QSize(1600, 600));
        QVERIFY(window);
        QHeaderView *header = tableOf(*window)->horizontalHeader();
        // A sort at closing time is no order of the next window's rows.
        window->addGrabbedUrls(addresses(2));
        choose(headerMenu(*window, TitleColumn), "actionSort_Ascending");
        QVERIFY(header->isSortIndicatorShown());
        drag(header->viewport(), sectionMiddle(header, EncodingColumn),
             sectionMiddle(header, TimeColumn) - QPoint(header->sectionSize(TimeColumn) / 4, 0));
        QCOMPARE(header->visualIndex(EncodingColumn), 1);
        header->resizeSection(UrlColumn, 333);
        order = visualOrder(header);
        window->close();
    }
    const auto window = shownWindow(QSize(1600, 600));
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    QHeaderView *header = table->horizontalHeader();
    QCOMPARE(visualOrder(header), order);
    QVERIFY(header->sectionsMovable());
    QVERIFY(!header->isFirstSectionMovable());
    QCOMPARE(table->frozenColumnIndex(), int(UrlColumn));
    QCOMPARE(table->frozenColumn()->width(), 333);
    QVERIFY(!header->isSortIndicatorShown());
    QCOMPARE(table->sortedColumn(), -1);
}

void tst_ResultsTable::sortIndicator_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("url, the frozen column") << int(UrlColumn);
    QTest::newRow("time") << int(TimeColumn);
    QTest::newRow("title") << int(TitleColumn);
}

// The last sort marks its column, in its direction, on the table's header (and on the frozen
// view's when it is the frozen column); Load Order and Clear All take the mark away. Sorting
// stays the menu's: the table never sorts by itself.
void tst_ResultsTable::sortIndicator()
{
    QFETCH(int, column);
    const auto window = shownWindow();
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    QHeaderView *header = table->horizontalHeader();
    QHeaderView *frozenHeader = table->frozenColumn()->horizontalHeader();
    window->addGrabbedUrls(addresses(4));
    QVERIFY(!header->isSortIndicatorShown());
    QVERIFY(!frozenHeader->isSortIndicatorShown());

    const auto marked = [&](Qt::SortOrder order) {
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), column);
        QCOMPARE(header->sortIndicatorOrder(), order);
        QCOMPARE(frozenHeader->isSortIndicatorShown(), column == UrlColumn);
        if (column == UrlColumn) {
            QCOMPARE(frozenHeader->sortIndicatorSection(), column);
            QCOMPARE(frozenHeader->sortIndicatorOrder(), order);
        }
        QCOMPARE(table->sortedColumn(), column);
    };
    choose(headerMenu(*window, column), "actionSort_Ascending");
    marked(Qt::AscendingOrder);
    choose(headerMenu(*window, column), "actionSort_Descending");
    marked(Qt::DescendingOrder);
    QVERIFY(!table->isSortingEnabled());

    choose(headerMenu(*window, column), "actionLoad_Order");
    QVERIFY(!header->isSortIndicatorShown());
    QVERIFY(!frozenHeader->isSortIndicatorShown());
    QCOMPARE(table->sortedColumn(), -1);

    choose(headerMenu(*window, column), "actionSort_Descending");
    marked(Qt::DescendingOrder);
    window->findChild<QAction *>("actionClea_r_All")->trigger();
    QVERIFY(!header->isSortIndicatorShown());
    QVERIFY(!frozenHeader->isSortIndicatorShown());
}

// A click on a header selects its column, as it always has, and moves no sort mark.
void tst_ResultsTable::headerClickSelectsColumn()
{
    const auto window = shownWindow();
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    QHeaderView *header = table->horizontalHeader();
    const QStringList urls = {"http://127.0.0.1:1/b", "http://127.0.0.1:1/a"};
    window->addGrabbedUrls(urls);
    choose(headerMenu(*window, UrlColumn), "actionSort_Ascending");

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionMiddle(header, SizeColumn));
    QVERIFY(table->selectionModel()->isColumnSelected(SizeColumn, QModelIndex()));
    QCOMPARE(header->sortIndicatorSection(), int(UrlColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(columnTexts(table, UrlColumn), QStringList({urls.at(1), urls.at(0)}));

    QHeaderView *frozenHeader = table->frozenColumn()->horizontalHeader();
    QTest::mouseClick(frozenHeader->viewport(), Qt::LeftButton, {},
                      QPoint(10, frozenHeader->height() / 2));
    QVERIFY(table->selectionModel()->isColumnSelected(UrlColumn, QModelIndex()));
    QCOMPARE(header->sortIndicatorSection(), int(UrlColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(frozenHeader->sortIndicatorSection(), int(UrlColumn));
    QCOMPARE(frozenHeader->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(columnTexts(table, UrlColumn), QStringList({urls.at(1), urls.at(0)}));
}

// After a sort the view shows the first rows, not the current cell's new place mid-list; the
// current cell goes with its row.
void tst_ResultsTable::topAfterSort()
{
    const auto window = shownWindow(QSize(1200, 400));
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    QStringList urls;
    for (int i = 0; i < 300; ++i)
        urls << QStringLiteral("http://127.0.0.1:1/%1").arg(i, 3, 10, QLatin1Char('0'));
    window->addGrabbedUrls(urls);
    table->setCurrentCell(200, UrlColumn);
    QScrollBar *down = table->verticalScrollBar();
    QVERIFY(down->value() > 0);

    choose(headerMenu(*window, UrlColumn), "actionSort_Descending");
    QCOMPARE(down->value(), 0);
    QCOMPARE(table->frozenColumn()->verticalScrollBar()->value(), 0);
    QCOMPARE(table->currentRow(), 99);
    QCOMPARE(cellText(table, 99, UrlColumn), urls.at(200));
    QCOMPARE(cellText(table, 0, UrlColumn), urls.last());
}

// The first rows of a session fit the columns that hold text to it: at least the label, at
// most the designed width. Later rows change no width.
void tst_ResultsTable::fitsColumnsOnFirstRows()
{
    const auto window = shownWindow();
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    QHeaderView *header = table->horizontalHeader();
    QVERIFY(table->hasDesignedWidths());
    const QString url = QStringLiteral("http://127.0.0.1:1/a-page-of-the-site");
    window->addGrabbedUrls({url});

    const QFontMetrics metrics(table->font());
    const int urlWidth = table->columnWidth(UrlColumn);
    QVERIFY(urlWidth >= metrics.horizontalAdvance(url));
    QVERIFY(urlWidth >= header->sectionSizeHint(UrlColumn));
    QVERIFY(urlWidth < columnWidths[UrlColumn]);
    // The page fields are still to come: their columns keep their designed widths.
    for (int column = TimeColumn; column < ColumnCount; ++column)
        QCOMPARE(table->columnWidth(column), columnWidths[column]);
    QCOMPARE(table->frozenColumn()->width(), urlWidth);
    QVERIFY(!table->columnsSizedByUser());

    QList<int> widths;
    for (int column = 0; column < ColumnCount; ++column)
        widths << table->columnWidth(column);
    window->findChild<QAction *>("actionClea_r_All")->trigger();
    window->addGrabbedUrls({url + QString(200, QLatin1Char('x'))});
    for (int column = 0; column < ColumnCount; ++column)
        QCOMPARE(table->columnWidth(column), widths.at(column));
}

// A new window shows its columns from the first on, rows or not.
void tst_ResultsTable::opensScrolledToTheLeft()
{
    const auto window = shownWindow(QSize(1280, 700));
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    QCoreApplication::processEvents();
    QCOMPARE(table->horizontalScrollBar()->value(), 0);
    QCOMPARE(table->horizontalHeader()->offset(), 0);
    window->addGrabbedUrls(addresses(3));
    QCoreApplication::processEvents();
    QCOMPARE(table->horizontalScrollBar()->value(), 0);
    QCOMPARE(table->horizontalHeader()->sectionViewportPosition(TimeColumn),
             table->columnWidth(UrlColumn));
}

// When the session's first run has written its rows, every column fits what it holds: an
// empty one (Redirect Target) its label, the page fields their text, at most the designed width.
void tst_ResultsTable::fitsColumnsToFirstAnswers()
{
    TestServer server;
    server.route("/", TestServer::response(200, "text/html; charset=utf-8",
                                           "<title>Tea</title><h1>Cakes</h1>"));
    const auto window = shownWindow(QSize(1600, 600));
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    QHeaderView *header = table->horizontalHeader();
    window->addGrabbedUrls({server.url("/")});
    QCOMPARE(table->columnWidth(TitleColumn), columnWidths[TitleColumn]);
    window->findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(checksIdle(*window) && allRowsHaveCodes(*window), 20000);
    QTRY_COMPARE(table->columnWidth(RedirectColumn),
                 std::min(header->sectionSizeHint(RedirectColumn), columnWidths[RedirectColumn]));
    QVERIFY(table->columnWidth(TitleColumn) < columnWidths[TitleColumn]);
    QVERIFY(table->columnWidth(TitleColumn) >= header->sectionSizeHint(TitleColumn));

    // Once: a second run changes no width.
    QList<int> widths;
    for (int column = 0; column < ColumnCount; ++column)
        widths << table->columnWidth(column);
    window->findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(checksIdle(*window) && allRowsHaveCodes(*window), 20000);
    for (int column = 0; column < ColumnCount; ++column)
        QCOMPARE(table->columnWidth(column), widths.at(column));
}

void tst_ResultsTable::fitKeepsUserWidths_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("edge dragged") << "drag";
    QTest::newRow("edge double-clicked") << "double-click";
    QTest::newRow("frozen edge dragged") << "frozen drag";
    QTest::newRow("sized in an earlier session") << "stored";
    QTest::newRow("sized by an earlier version") << "stored without flag";
}

// Widths the user has set are never fitted over.
void tst_ResultsTable::fitKeepsUserWidths()
{
    QFETCH(QString, how);
    if (how.startsWith(QLatin1String("stored"))) {
        const auto earlier = shownWindow(QSize(1600, 600));
        QVERIFY(earlier);
        ResultsTableWidget *table = resultsTableOf(*earlier);
        table->horizontalHeader()->resizeSection(TitleColumn, 234);
        table->setColumnsSizedByUser(true);
        earlier->close();
        if (how == QLatin1String("stored without flag"))
            settingsStore()->remove(QStringLiteral("window/tableColumnsSizedByUser"));
    }
    const auto window = shownWindow(QSize(1600, 600));
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    QHeaderView *header = table->horizontalHeader();
    const int edge = header->sectionViewportPosition(TitleColumn)
                     + header->sectionSize(TitleColumn) - 1;
    const int middle = header->height() / 2;
    if (how == QLatin1String("drag")) {
        drag(header->viewport(), QPoint(edge, middle), QPoint(edge - 100, middle));
    } else if (how == QLatin1String("double-click")) {
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(edge, middle));
    } else if (how == QLatin1String("frozen drag")) {
        QHeaderView *frozenHeader = table->frozenColumn()->horizontalHeader();
        const int frozenEdge = frozenHeader->sectionSize(UrlColumn) - 1;
        drag(frozenHeader->viewport(), QPoint(frozenEdge, middle),
             QPoint(frozenEdge - 100, middle));
        QCOMPARE(table->columnWidth(UrlColumn), columnWidths[UrlColumn] - 100);
    }
    QVERIFY(table->columnsSizedByUser());
    QList<int> widths;
    for (int column = 0; column < ColumnCount; ++column)
        widths << table->columnWidth(column);
    QVERIFY(widths != QList<int>(columnWidths, columnWidths + ColumnCount));

    window->addGrabbedUrls({QStringLiteral("http://127.0.0.1:1/")});
    for (int column = 0; column < ColumnCount; ++column)
        QCOMPARE(table->columnWidth(column), widths.at(column));
}

// What the results file and the clipboard get comes from the items alone: the view's
// alignment, moved sections, the sort mark, another font and fitted widths change none of it.
void tst_ResultsTable::exportsUnchangedByView()
{
    const auto window = shownWindow();
    QVERIFY(window);
    ResultsTableWidget *table = resultsTableOf(*window);
    window->addGrabbedUrls({"http://127.0.0.1:1/a", "http://127.0.0.1:1/b"});
    const QStringList first = {"", "87", "1024", "UTF-8", "200", "", "Same", "H", "D", "K",
                               "http://127.0.0.1:1/a", "noindex"};
    for (int column = TimeColumn; column < ColumnCount; ++column) {
        if (!first.at(column).isEmpty())
            table->setItem(0, column, new QTableWidgetItem(first.at(column)));
    }
    table->setItem(1, CodeColumn, new QTableWidgetItem(QStringLiteral("404")));
    auto *blue = new QTableWidgetItem(QStringLiteral("Same"));
    blue->setForeground(blueBrush());
    table->setItem(1, TitleColumn, blue);

    const auto exports = [&] {
        window->findChild<QAction *>("actionCopy_To_Clipboard")->trigger();
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return QStringList({TableExport::tabSeparated(table), TableExport::html(table),
                            data->text(), data->html()});
    };
    const QStringList before = exports();
    QCOMPARE(before.at(0), QStringLiteral(
            "URL\tResp. Time, ms.\tSize\tEncoding\tHTTP Code\tRedirect Target\t<title>\t<h1>\t"
            "meta description\tmeta keywords\tcanonical\trobots\n"
            "http://127.0.0.1:1/a\t87\t1024\tUTF-8\t200\t\tSame\tH\tD\tK\thttp://127.0.0.1:1/a\t"
            "noindex\n"
            "http://127.0.0.1:1/b\t\t\t\t404\t\tSame\t\t\t\t\t\n"));
    QCOMPARE(before.at(2), before.at(0));

    QHeaderView *header = table->horizontalHeader();
    header->moveSection(header->visualIndex(RobotsColumn), 1);
    header->moveSection(header->visualIndex(UrlColumn), 3);
    table->showSorted(TitleColumn, Qt::DescendingOrder);
    QFont font = table->font();
    font.setPointSize(14);
    table->setTableFont(font);
    QCOMPARE(exports(), before);
}

QTEST_MAIN(tst_ResultsTable)
#include "tst_resultstable.moc"
