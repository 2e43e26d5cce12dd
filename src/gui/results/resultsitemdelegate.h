#pragma once

#include <QStyledItemDelegate>

// Draws the results table's cells: the numbers of the time, size and HTTP Code columns flush
// right, everything else as Qt does. The view does it, not the items: they keep their text and
// colour alone, so what the exports read stays as it is. GUI thread.
class ResultsItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The option the cell at `index` is drawn with, for those that read it back.
    QStyleOptionViewItem styleOption(const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
