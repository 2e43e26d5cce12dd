/*
 * Shows the links and details of the table's current row in three tabs under the results table.
 * The constructor moves the table into a splitter and connects to its signals; addCrawl() takes in
 * the link inventories. A new current cell, moved or removed rows and a new crawl lead to
 * showRow(), which empties the views and fills them from the inventories, with rowsOf() finding
 * the rows of the linked addresses. Codes written later take a shorter way: codesWritten() finds
 * the affected lines through outlinkLines, which showRow() must rebuild together with the view.
 */
#include "mainwindow/linkpane.h"

#include "net/withoutpassword.h"
#include "results/resultsrows.h"
#include "results/resultstable.h"
#include "settings/settingsstore.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QSet>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// saveLayout() writes both keys; the constructor reads the first and makeTabs() the second.
const char kShownKey[] = "window/linkPaneShown";
const char kStateKey[] = "window/linkPaneSplitter";

// The row a line of the inlinks or outlinks view goes to on a double-click.
const int kRowRole = Qt::UserRole;
// Lines a links view shows at most; a last line says how many more there are. A page every
// page links to has as many inlinks as the site has pages.
const int kMaxLines = 1000;

QString paneText(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// A flat list with the table's font, its first column wide enough for an address (or a
// detail's name) and the others for a word or two.
QTreeWidget *linkView(const char *name, const QStringList &headers, int firstWidth,
                      const QTableWidget *table, QWidget *parent)
{
    auto *view = new QTreeWidget(parent);
    view->setObjectName(QLatin1String(name));
    view->setFont(table->font());
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setHeaderLabels(headers);
    view->header()->setStretchLastSection(true);
    view->header()->resizeSection(0, firstWidth);
    // The last column stretches, so the loop stops short of it: five headers size columns 1 to 3,
    // the two of the details view none. Both sides of the comparison are translated, so it matches
    // in other languages too.
    for (int column = 1; column < headers.size() - 1; ++column)
        view->header()->resizeSection(column,
                                      headers.at(column) == paneText("Anchor text") ? 200 : 90);
    return view;
}

// Null and empty differ: a null fragment gives an empty cell, an empty one a bare "#". For "top"
// the result is "#top" or, if broken and untranslated, "#top (Broken #fragment)".
QString fragmentText(const QString &fragment, bool broken)
{
    if (fragment.isNull())
        return QString();
    const QString text = QLatin1Char('#') + fragment;
    return broken ? text + QLatin1Char(' ') + paneText("(Broken #fragment)") : text;
}

QString yesOrEmpty(bool yes)
{
    return yes ? paneText("nofollow") : QString();
}

// Row -1 marks a line that leads nowhere: goToRow() drops it.
QTreeWidgetItem *moreLine(int more)
{
    auto *item = new QTreeWidgetItem({LinkPaneContents::moreText(more)});
    item->setData(0, kRowRole, -1);
    return item;
}

} // namespace

LinkPane::LinkPane(ResultsRows *rows, QVBoxLayout *tableLayout, QObject *parent)
    : QObject(parent), rows(rows), table(rows->table())
{
    QWidget *holder = table->parentWidget();
    split = new QSplitter(Qt::Vertical, holder);
    split->setObjectName(QStringLiteral("resultsSplitter"));
    split->setChildrenCollapsible(true);
    // The index is taken while the table is still in the layout, so the splitter lands in its
    // place; adding the table to the splitter first would leave indexOf() nothing to find.
    tableLayout->insertWidget(tableLayout->indexOf(table), split);
    split->addWidget(table);

    // The pane's widgets are made when it is first shown: a window that never hands a crawl
    // over has none.
    if (settingsStore()->value(kShownKey, false).toBool())
        makeTabs();

    connect(split, &QSplitter::splitterMoved, this, [this] { saveLayout(); });
    connect(table, &QTableWidget::currentCellChanged, this,
            [this](int row) { showRow(row); });
    // Codes written while the row is shown appear in its outlinks; rows that move or go make
    // the pane read its row afresh.
    QAbstractItemModel *model = table->model();
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // A change may span several columns, so the test is whether the code column lies
                // within the span.
                if (topLeft.column() <= ResultsTable::CodeColumn
                    && bottomRight.column() >= ResultsTable::CodeColumn)
                    codesWritten(topLeft.row(), bottomRight.row());
            });
    // The row numbers in outlinkLines and in the lines' data are stale once rows have moved, so
    // the whole pane is filled again.
    connect(model, &QAbstractItemModel::layoutChanged, this,
            [this] { showRow(table->currentRow()); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this] { showRow(table->currentRow()); });
    connect(rows, &ResultsRows::cleared, this, [this] {
        inventories.clear();
        showRow(-1);
    });
}

// Runs at most once, while tabs is null. The table must already be in the splitter: index 0 below
// is the table, 1 the pane.
void LinkPane::makeTabs()
{
    tabs = new QTabWidget(split);
    tabs->setObjectName(QStringLiteral("linkPane"));
    inlinksView = linkView("inlinksView",
                           {paneText("Linked from"), paneText("Kind"), paneText("Anchor text"),
                            paneText("nofollow"), paneText("Fragment")},
                           400, table, tabs);
    outlinksView = linkView("outlinksView",
                            {paneText("Link to"), paneText("Status"), paneText("Kind"),
                             paneText("Anchor text"), paneText("nofollow"),
                             paneText("Fragment")},
                            400, table, tabs);
    detailsView = linkView("detailsView", {paneText("Detail"), paneText("Value")}, 180, table,
                           tabs);
    tabs->addTab(inlinksView, paneText("Inlinks"));
    tabs->addTab(outlinksView, paneText("Outlinks"));
    tabs->addTab(detailsView, paneText("Details"));
    split->addWidget(tabs);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    // The stored sizes are for two widgets, so they are restored only once both are in. With
    // nothing stored, the empty array changes nothing.
    split->restoreState(settingsStore()->value(kStateKey).toByteArray());
    // The details view is left out: its lines carry no row, and toInt() of the missing value would
    // give 0, the first row.
    connect(inlinksView, &QTreeWidget::itemDoubleClicked, this, &LinkPane::goToRow);
    connect(outlinksView, &QTreeWidget::itemDoubleClicked, this, &LinkPane::goToRow);
}

void LinkPane::addCrawl(QSharedPointer<const LinkInventory> inventory)
{
    if (!inventory)
        return;
    inventories << inventory;
    if (!tabs) {
        makeTabs();
        saveLayout();
    }
    // The current cell has not changed, so no signal would bring the new links into view.
    showRow(table->currentRow());
}

void LinkPane::saveLayout() const
{
    if (!tabs)
        return;                 // never shown: nothing of it to remember
    const std::unique_ptr<QSettings> store = settingsStore();
    // isHidden() concerns the pane itself: a window that is not on screen does not make it true.
    store->setValue(kShownKey, !tabs->isHidden());
    store->setValue(kStateKey, split->saveState());
}

QHash<QString, LinkPaneContents::TargetRow>
LinkPane::rowsOf(const QStringList &addresses) const
{
    QHash<QString, LinkPaneContents::TargetRow> found;
    if (addresses.isEmpty())
        return found;
    // The set drops duplicates, which lets the walk end early: for a, b, a it stops once two
    // addresses are found. An address on several rows gets the first of them; one without a row is
    // absent from the result.
    const QSet<QString> wanted(addresses.begin(), addresses.end());
    const int count = table->rowCount();
    for (int row = 0; row < count && found.size() < wanted.size(); ++row) {
        const QTableWidgetItem *url = table->item(row, ResultsTable::UrlColumn);
        if (!url)
            continue;
        const QString address = url->text();
        if (!wanted.contains(address) || found.contains(address))
            continue;
        const QTableWidgetItem *code = table->item(row, ResultsTable::CodeColumn);
        found.insert(address, {row, code ? code->text() : QString()});
    }
    return found;
}

void LinkPane::codesWritten(int first, int last)
{
    if (outlinkLines.isEmpty())
        return;
    // Column 1 is Status, by the order of the headers in makeTabs().
    const auto write = [this](int row, QTreeWidgetItem *line) {
        const QTableWidgetItem *code = table->item(row, ResultsTable::CodeColumn);
        line->setText(1, code ? code->text() : QString());
    };
    // A check writes one row at a time: look it up rather than walk every line.
    if (first == last) {
        // A page may link to one address several times, so a row can have several lines. Equal
        // keys lie next to each other in a QMultiHash, so the loop can end at the first other key.
        for (auto line = outlinkLines.constFind(first);
             line != outlinkLines.cend() && line.key() == first; ++line)
            write(first, line.value());
        return;
    }
    for (auto line = outlinkLines.cbegin(); line != outlinkLines.cend(); ++line) {
        if (line.key() >= first && line.key() <= last)
            write(line.key(), line.value());
    }
}

void LinkPane::showRow(int row)
{
    // Goes first: its pointers are to items that outlinksView->clear() deletes, and codesWritten()
    // would write to them.
    outlinkLines.clear();
    if (!tabs)
        return;
    inlinksView->clear();
    outlinksView->clear();
    detailsView->clear();
    if (row < 0 || row >= table->rowCount())
        return;
    const QString address = rows->address(row);

    const QVector<LinkPaneContents::Inlink> in =
        LinkPaneContents::inlinks(inventories, address, kMaxLines);
    // One walk over the table serves all the source pages. The look-up uses the addresses as the
    // inventories give them; the password is taken out of the shown text only.
    const QHash<QString, LinkPaneContents::TargetRow> sources = [&] {
        QStringList pages;
        for (const auto &link : in)
            pages << link.source;
        return rowsOf(pages);
    }();
    QList<QTreeWidgetItem *> items;
    for (const auto &link : in) {
        auto *item = new QTreeWidgetItem(
            {Net::withoutPassword(link.source), link.kind, link.text, yesOrEmpty(link.nofollow),
             fragmentText(link.fragment, link.brokenFragment)});
        item->setData(0, kRowRole, sources.value(link.source).row);
        items << item;
    }
    // The count is not cut at kMaxLines: with 1500 inlinks, 1000 lines are followed by one for the
    // other 500.
    const int inCount = LinkPaneContents::inlinkCount(inventories, address);
    if (inCount > in.size())
        items << moreLine(inCount - in.size());
    inlinksView->addTopLevelItems(items);

    const QVector<LinkPaneContents::Outlink> out = LinkPaneContents::outlinks(
        inventories, address, rowsOf(LinkPaneContents::outlinkTargets(inventories, address)),
        kMaxLines);
    items.clear();
    for (const auto &link : out) {
        auto *item = new QTreeWidgetItem(
            {Net::withoutPassword(link.target), link.status, link.kind, link.text,
             yesOrEmpty(link.nofollow), fragmentText(link.fragment, link.brokenFragment)});
        item->setData(0, kRowRole, link.row);
        // A target without a row gets no entry, as no code can be written for it. The view owns
        // the items; the hash only points to them.
        if (link.row >= 0)
            outlinkLines.insert(link.row, item);
        items << item;
    }
    const int outCount = LinkPaneContents::outlinkCount(inventories, address);
    if (outCount > out.size())
        items << moreLine(outCount - out.size());
    outlinksView->addTopLevelItems(items);

    LinkPaneContents::RowState state;
    state.crawled = RowFacts::hasCrawlFacts(table, row);
    state.crawl = RowFacts::crawlFacts(table, row);
    state.inlinkCount = LinkPaneContents::inlinkCount(inventories, address);
    state.checked = RowFacts::hasCheckFacts(table, row);
    state.check = RowFacts::checkFacts(table, row);
    items.clear();
    for (const auto &line : LinkPaneContents::details(state))
        items << new QTreeWidgetItem({line.first, line.second});
    detailsView->addTopLevelItems(items);
}

// From the event loop: the new row fills the views again, which deletes the item that was
// double-clicked while its view is still handling the click.
void LinkPane::goToRow(QTreeWidgetItem *item)
{
    const int row = item->data(0, kRowRole).toInt();
    // The generation read at the click is compared when the queued call runs. If it differs, the
    // row number may mean another row and the jump is dropped.
    const quint64 generation = rows->generation();
    QMetaObject::invokeMethod(
        this,
        [this, row, generation] {
            if (generation != rows->generation() || row < 0 || row >= table->rowCount()
                || table->isRowHidden(row))
                return;
            // This emits currentCellChanged, which fills the pane for the new row.
            table->setCurrentCell(row, ResultsTable::UrlColumn);
            table->scrollToItem(table->item(row, ResultsTable::UrlColumn));
        },
        Qt::QueuedConnection);
}
