#include "results/resultstablewidget.h"

#include "results/resultstable.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

// The frozen view covers at most this share of the table's width, so that a narrow window
// still shows the other columns scrolling beside it.
const int kFrozenShareNumerator = 3;
const int kFrozenShareDenominator = 4;

// The columns are fitted to the cells of this many rows at most, the first ones: the rows in
// view when they come in. Reading every row of a large list would keep the window waiting.
const int kFitRows = 200;

// More rows changed than this are taken over by the frozen view all at once.
const int kRowsFollowedOneByOne = 64;

// Room above and below a line of text in a row.
const int kRowTextMargin = 6;

} // namespace

FrozenColumnView::FrozenColumnView(QTableWidget *table)
    : QTableView(table)
{
    setObjectName(QStringLiteral("frozenColumn"));
    setModel(table->model());
    QItemSelectionModel *own = selectionModel();
    setSelectionModel(table->selectionModel());
    delete own;

    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(table->verticalScrollMode());
    setSelectionBehavior(table->selectionBehavior());
    setSelectionMode(table->selectionMode());
    setEditTriggers(table->editTriggers());
    setWordWrap(table->wordWrap());
    setCornerButtonEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalHeader()->setSectionsMovable(false);
    QHeaderView *columns = horizontalHeader();
    connect(columns, &QWidget::customContextMenuRequested, this,
            [this, columns](const QPoint &pos) {
                const int column = columns->logicalIndexAt(pos);
                if (column >= 0)
                    emit headerMenuRequested(column, columns->mapToGlobal(pos));
            });
}

ResultsTableWidget::ResultsTableWidget(QWidget *parent)
    : QTableWidget(parent)
{
    // Whole columns scroll under the frozen one pixel by pixel: scrolled a column at a time,
    // the columns next to it would pass under it unseen.
    setHorizontalScrollMode(ScrollPerPixel);

    QHeaderView *columns = horizontalHeader();
    columns->setSectionsMovable(true);
    // The first column stays where it is: the frozen view shows it.
    columns->setFirstSectionMovable(false);
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    columns->viewport()->installEventFilter(this);

    frozen = new FrozenColumnView(this);
    viewport()->stackUnder(frozen);
    viewport()->installEventFilter(this);
    QHeaderView *frozenColumns = frozen->horizontalHeader();
    frozenColumns->setSortIndicator(-1, Qt::AscendingOrder);
    frozenColumns->viewport()->installEventFilter(this);

    connect(model(), &QAbstractItemModel::columnsInserted, this,
            &ResultsTableWidget::followFirstColumn);
    connect(model(), &QAbstractItemModel::columnsRemoved, this,
            &ResultsTableWidget::followFirstColumn);
    connect(columns, &QHeaderView::sectionMoved, this, &ResultsTableWidget::followFirstColumn);
    connect(columns, &QHeaderView::sectionResized, this,
            [this](int column, int, int size) { followColumnWidth(column, size); });
    connect(frozenColumns, &QHeaderView::sectionResized, this,
            [this](int column, int, int size) { takeFrozenWidth(column, size); });
    connect(columns, &QHeaderView::sectionHandleDoubleClicked, this,
            [this] { sizedByUser = true; });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int) { noteRow(row); });
    connect(columns, &QHeaderView::sortIndicatorChanged, this, &ResultsTableWidget::markSort);
    connect(frozenColumns, &QHeaderView::sortIndicatorChanged, this,
            &ResultsTableWidget::markSort);

    // Up and down the two views go together. The frozen view follows the table; the table
    // takes the frozen view's moves (a wheel or a drag over it) only while both have the
    // same range, so that a range not yet updated never pulls the table back.
    QScrollBar *ownBar = verticalScrollBar();
    QScrollBar *frozenBar = frozen->verticalScrollBar();
    connect(ownBar, &QAbstractSlider::valueChanged, frozenBar, &QAbstractSlider::setValue);
    connect(frozenBar, &QAbstractSlider::valueChanged, this, [ownBar, frozenBar](int value) {
        if (frozenBar->maximum() == ownBar->maximum())
            ownBar->setValue(value);
    });
    connect(frozenBar, &QAbstractSlider::rangeChanged, this,
            [ownBar, frozenBar] { frozenBar->setValue(ownBar->value()); });

    // A click in the frozen view puts the keys on the table, which moves the current cell.
    connect(frozen, &QAbstractItemView::pressed, this,
            [this] { setFocus(Qt::MouseFocusReason); });
    connect(frozen, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        emit customContextMenuRequested(
                viewport()->mapFromGlobal(frozen->viewport()->mapToGlobal(pos)));
    });

    followFirstColumn();
}

void ResultsTableWidget::followFirstColumn()
{
    const QHeaderView *columns = horizontalHeader();
    shownColumn = columns->count() > 0 ? columns->logicalIndex(0) : -1;
    const int count = columnCount();
    {
        // A column shown again there comes back at the width it had there: not the user's.
        const QScopedValueRollback<bool> quiet(settingFrozen, true);
        for (int column = 0; column < count; ++column)
            frozen->setColumnHidden(column, column != shownColumn);
        if (shownColumn >= 0)
            frozen->setColumnWidth(shownColumn, columnWidth(shownColumn));
    }
    frozen->setVisible(shownColumn >= 0);
    markSort();
    placeFrozenView();
}

void ResultsTableWidget::placeFrozenView()
{
    if (shownColumn < 0)
        return;
    const QRect area = viewport()->geometry();
    const QHeaderView *columns = horizontalHeader();
    const int headerHeight = columns->isHidden() ? 0 : columns->height();
    frozen->horizontalHeader()->setFixedHeight(headerHeight);
    const int width = std::min(columnWidth(shownColumn),
                               area.width() * kFrozenShareNumerator / kFrozenShareDenominator);
    frozen->setGeometry(area.x(), area.y() - headerHeight, width, area.height() + headerHeight);
}

// Rows change one at a time (a height) or by the thousand (a filter hides or shows them all):
// noted here, and taken over when the event loop next turns, one by one or, for many, the
// whole header at once. QHeaderView finds a section's place anew for each one resized, so
// following thousands one by one would cost as much again as the table's own header.
void ResultsTableWidget::noteRow(int row)
{
    pendingRows.push_back(row);
    if (pendingRows.size() > 1)
        return;
    QMetaObject::invokeMethod(this, [this] { followRows(); }, Qt::QueuedConnection);
}

void ResultsTableWidget::followRows()
{
    std::vector<int> rows;
    rows.swap(pendingRows);
    QHeaderView *frozenRows = frozen->verticalHeader();
    const QHeaderView *ownRows = verticalHeader();
    if (int(rows.size()) > kRowsFollowedOneByOne && frozenRows->count() == ownRows->count()
        && frozenRows->restoreState(ownRows->saveState())) {
        frozen->layOutRows();
        return;
    }
    for (const int row : rows) {
        if (row < rowCount())
            followRow(row);
    }
}

// Hiding a row resizes it to 0 before it counts as hidden, and showing it gives it its height
// back once it no longer does: a row of height 0 is a hidden one.
void ResultsTableWidget::followRow(int row)
{
    QHeaderView *frozenRows = frozen->verticalHeader();
    const int height = rowHeight(row);
    const bool hidden = height == 0 || isRowHidden(row);
    if (frozenRows->isSectionHidden(row) != hidden)
        frozenRows->setSectionHidden(row, hidden);
    if (!hidden && frozenRows->sectionSize(row) != height)
        frozenRows->resizeSection(row, height);
}

void ResultsTableWidget::followColumnWidth(int column, int size)
{
    if (userOnHeader)
        sizedByUser = true;
    if (column != shownColumn)
        return;
    if (frozen->columnWidth(column) != size) {
        const QScopedValueRollback<bool> quiet(settingFrozen, true);
        frozen->setColumnWidth(column, size);
    }
    placeFrozenView();
}

// Apart from what this table sets there, the frozen view's header changes only when the user
// resizes the column on it.
void ResultsTableWidget::takeFrozenWidth(int column, int size)
{
    if (settingFrozen || column != shownColumn || columnWidth(column) == size)
        return;
    sizedByUser = true;
    setColumnWidth(column, size);
}

void ResultsTableWidget::markSort()
{
    if (markingSort)
        return;
    markingSort = true;
    QHeaderView *columns = horizontalHeader();
    columns->setSortIndicatorShown(sorted >= 0);
    columns->setSortIndicator(sorted, sortOrder);
    QHeaderView *frozenColumns = frozen->horizontalHeader();
    const bool frozenSorted = sorted >= 0 && sorted == shownColumn;
    frozenColumns->setSortIndicatorShown(frozenSorted);
    frozenColumns->setSortIndicator(frozenSorted ? sorted : -1, sortOrder);
    markingSort = false;
}

void ResultsTableWidget::showSorted(int column, Qt::SortOrder order)
{
    sorted = column;
    sortOrder = order;
    markSort();
    scrollToTop();
}

void ResultsTableWidget::clearSorted()
{
    sorted = -1;
    markSort();
}

bool ResultsTableWidget::restoreHeaderState(const QByteArray &state)
{
    QHeaderView *columns = horizontalHeader();
    if (!columns->restoreState(state))
        return false;
    columns->setSectionsMovable(true);
    columns->setFirstSectionMovable(false);
    followFirstColumn();
    return true;
}

bool ResultsTableWidget::hasDesignedWidths() const
{
    const int count = std::min(columnCount(), int(ResultsTable::ColumnCount));
    for (int column = 0; column < count; ++column) {
        if (columnWidth(column) != ResultsTable::columnWidths[column])
            return false;
    }
    return true;
}

void ResultsTableWidget::fitColumnsOnce()
{
    if (fitted)
        return;
    fitted = true;
    fitColumns(false);
}

void ResultsTableWidget::fitColumnsToAnswersOnce()
{
    if (answersFitted)
        return;
    answersFitted = true;
    fitColumns(true);
}

// A column none of whose first rows holds text keeps its width, unless `emptyToo`.
void ResultsTableWidget::fitColumns(bool emptyToo)
{
    if (sizedByUser)
        return;
    const QHeaderView *columns = horizontalHeader();
    const QStyleOptionViewItem option = viewOptions();
    const int count = std::min(columnCount(), int(ResultsTable::ColumnCount));
    const int rows = std::min(rowCount(), kFitRows);
    const int grid = showGrid() ? 1 : 0;
    for (int column = 0; column < count; ++column) {
        int fit = columns->sectionSizeHint(column);
        bool text = false;
        for (int row = 0; row < rows; ++row) {
            const QTableWidgetItem *cell = item(row, column);
            if (!cell || isRowHidden(row))
                continue;
            text = text || !cell->text().isEmpty();
            const QModelIndex index = model()->index(row, column);
            fit = std::max(fit, itemDelegate(index)->sizeHint(option, index).width() + grid);
        }
        if (text || emptyToo)
            setColumnWidth(column, std::min(fit, ResultsTable::columnWidths[column]));
    }
}

void ResultsTableWidget::setTableFont(const QFont &font)
{
    setFont(font);
    QHeaderView *rows = verticalHeader();
    const int styleHeight =
            style()->pixelMetric(QStyle::PM_HeaderDefaultSectionSizeVertical, nullptr, rows);
    const int height = std::max(styleHeight, QFontMetrics(font).height() + kRowTextMargin);
    if (rows->defaultSectionSize() != height) {
        rows->setDefaultSectionSize(height);
        frozen->verticalHeader()->setDefaultSectionSize(height);
    }
}

void ResultsTableWidget::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QScrollBar *bar = horizontalScrollBar();
    if (!index.isValid() || shownColumn < 0) {
        QTableWidget::scrollTo(index, hint);
        return;
    }
    if (index.column() == shownColumn) {
        const int across = bar->value();
        QTableWidget::scrollTo(index, hint);
        bar->setValue(across);
        return;
    }
    QTableWidget::scrollTo(index, hint);
    const int covered = frozen->width() - visualRect(index).left();
    if (covered > 0)
        bar->setValue(bar->value() - covered);
}

bool ResultsTableWidget::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (index.isValid() && index.column() == shownColumn && frozen->isVisible())
        return frozen->editHere(index, trigger, event);
    return QTableWidget::edit(index, trigger, event);
}

void ResultsTableWidget::updateGeometries()
{
    QTableWidget::updateGeometries();
    placeFrozenView();
}

bool ResultsTableWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport()) {
        if (event->type() == QEvent::CursorChange)
            frozen->viewport()->setCursor(viewport()->cursor());
    } else {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            userOnHeader = true;
            break;
        case QEvent::MouseButtonRelease:
            userOnHeader = false;
            break;
        default:
            break;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}
