#pragma once

#include "results/resultsitemdelegate.h"
#include "rows/rowfilter.h"

#include <QColor>

// Paints the HTTP Code cell on a tinted background for 4xx, 5xx and ERROR, its text flush
// right like the other numbers. The view does it, not the items: they keep no background, so
// what the exports read stays as it is.
class StatusTintDelegate : public ResultsItemDelegate
{
    Q_OBJECT

public:
    using ResultsItemDelegate::ResultsItemDelegate;

    // The tint of a status class; an invalid colour for the classes drawn plain.
    static QColor tintOf(RowFilter::StatusClass statusClass);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
