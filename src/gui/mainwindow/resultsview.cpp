#include "mainwindow/resultsview.h"

#include "mainwindow/filterbar.h"
#include "mainwindow/progressnumber.h"
#include "mainwindow/throttle.h"
#include "results/resultsrows.h"
#include "results/resultsitemdelegate.h"
#include "results/resultstable.h"
#include "results/resultstablewidget.h"
#include "results/statustintdelegate.h"
#include "results/tablefilter.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The counts' colour while a filter shows no row at all: a table that looks empty is not.
QColor noneShownColour()
{
    return QColor(204, 85, 0);
}

} // namespace

ResultsView::ResultsView(ResultsRows *rows, QVBoxLayout *tableLayout, QProgressBar *progressBar,
                         QMenu *nextMenu, QMainWindow *window)
    : QObject(window)
{
    QTableWidget *table = rows->table();
    auto *filter = new TableFilter(table);

    // The filter is in force while its bar is shown; hidden, the bar keeps its choice and
    // every row shows.
    auto *bar = new FilterBar(table->parentWidget());
    this->bar = bar;
    bar->hide();
    tableLayout->insertWidget(tableLayout->indexOf(table), bar);

    QMenuBar *menuBar = window->menuBar();
    auto *menu = new QMenu(tr("&View"), menuBar);
    menu->setObjectName(QStringLiteral("menuView"));
    menuBar->insertMenu(nextMenu->menuAction(), menu);
    auto *toggle = new QAction(tr("&Filter Bar"), window);
    toggle->setObjectName(QStringLiteral("actionFilter_Bar"));
    toggle->setCheckable(true);
    toggle->setShortcut(QKeySequence(tr("Ctrl+F")));
    menu->addAction(toggle);
    connect(toggle, &QAction::toggled, this, [bar, filter](bool shown) {
        bar->setVisible(shown);
        filter->setFilter(shown ? bar->filter() : RowFilter::Filter());
        if (shown)
            bar->focusText();
    });
    connect(bar, &FilterBar::filterChanged, this, [bar, filter, toggle] {
        if (toggle->isChecked())
            filter->setFilter(bar->filter());
    });

    table->setItemDelegate(new ResultsItemDelegate(table));
    table->setItemDelegateForColumn(ResultsTable::CodeColumn, new StatusTintDelegate(table));
    if (auto *resultsTable = dynamic_cast<ResultsTableWidget *>(table)) {
        QTableView *frozen = resultsTable->frozenColumn();
        frozen->setItemDelegate(new ResultsItemDelegate(frozen));
        frozen->setItemDelegateForColumn(ResultsTable::CodeColumn, new StatusTintDelegate(frozen));
        // The first rows of the session fit the columns to what they hold.
        connect(rows, &ResultsRows::rowsAppended, this,
                [resultsTable] { resultsTable->fitColumnsOnce(); });
    }

    QStatusBar *statusBar = window->statusBar();
    auto *counts = new QLabel(RowFilter::countsText(filter->counts()), statusBar);
    counts->setObjectName(QStringLiteral("statusCounts"));
    statusBar->addPermanentWidget(counts);
    const QPalette plain = counts->palette();
    auto *countsRefresh = new Throttle(counts, [counts, filter, table, plain] {
        QString text = RowFilter::countsText(filter->counts());
        const bool filtering = filter->filtering();
        const int shown = filtering ? filter->shownCount() : 0;
        if (filtering)
            text += RowFilter::shownText(shown, table->rowCount());
        counts->setText(text);
        QPalette palette = plain;
        if (filtering && shown == 0)
            palette.setColor(QPalette::WindowText, noneShownColour());
        if (palette != counts->palette())
            counts->setPalette(palette);
    });
    connect(filter, &TableFilter::countsChanged, countsRefresh, &Throttle::request);

    // The run control sets the value and the maximum; the bar shows both. Clear All blanks
    // the number: the last run's "128/128" over an empty table would say it holds rows.
    auto *number = new ProgressNumber(progressBar);
    connect(rows, &ResultsRows::cleared, number, &ProgressNumber::blankUntilNextRun);
}

void ResultsView::setSlowMs(int ms)
{
    bar->setSlowMs(ms);
}
