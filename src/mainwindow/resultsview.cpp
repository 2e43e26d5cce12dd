// MainWindow: how the results are seen -- the View menu and its filter bar, the tinted HTTP
// Code cells, the counts in the status bar and the number on the progress bar.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "mainwindow/filterbar.h"
#include "results/resultstable.h"
#include "results/statustintdelegate.h"
#include "results/tablefilter.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

void MainWindow::setUpResultsView()
{
    QTableWidget *table = ui->tableWidget;
    auto *rows = new TableFilter(table);

    // The filter is in force while its bar is shown; hidden, the bar keeps its choice and
    // every row shows.
    auto *bar = new FilterBar(ui->frame);
    bar->hide();
    ui->verticalLayout->insertWidget(ui->verticalLayout->indexOf(table), bar);

    auto *menu = new QMenu(tr("&View"), ui->menubar);
    menu->setObjectName(QStringLiteral("menuView"));
    ui->menubar->insertMenu(ui->menuHelp->menuAction(), menu);
    auto *toggle = new QAction(tr("&Filter Bar"), this);
    toggle->setObjectName(QStringLiteral("actionFilter_Bar"));
    toggle->setCheckable(true);
    toggle->setShortcut(QKeySequence(tr("Ctrl+F")));
    menu->addAction(toggle);
    connect(toggle, &QAction::toggled, this, [bar, rows](bool shown) {
        bar->setVisible(shown);
        rows->setFilter(shown ? bar->filter() : RowFilter::Filter());
        if (shown)
            bar->focusText();
    });
    connect(bar, &FilterBar::filterChanged, this, [bar, rows, toggle] {
        if (toggle->isChecked())
            rows->setFilter(bar->filter());
    });

    table->setItemDelegateForColumn(ResultsTable::CodeColumn, new StatusTintDelegate(table));

    auto *counts = new QLabel(RowFilter::countsText(rows->counts()), ui->statusbar);
    counts->setObjectName(QStringLiteral("statusCounts"));
    ui->statusbar->addPermanentWidget(counts);
    connect(rows, &TableFilter::countsChanged, counts,
            [counts, rows] { counts->setText(RowFilter::countsText(rows->counts())); });

    // The run control sets the value and the maximum; the bar shows both.
    ui->progressBar->setFormat(QStringLiteral("%v/%m"));
    ui->progressBar->setTextVisible(true);
}
