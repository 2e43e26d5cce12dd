/*
 * Adjusts how a cell is drawn without touching its item, by changing the style option Qt prepares.
 */
#include "results/resultsitemdelegate.h"

#include "results/resultstable.h"

QStyleOptionViewItem ResultsItemDelegate::styleOption(const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option;
}

void ResultsItemDelegate::initStyleOption(QStyleOptionViewItem *option,
                                          const QModelIndex &index) const
{
    // The base class fills in displayAlignment too, so the override has to come after it.
    QStyledItemDelegate::initStyleOption(option, index);
    if (ResultsTable::isNumberColumn(index.column()))
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}
