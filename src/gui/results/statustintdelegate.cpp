/*
 * Colours a status cell when it is drawn: the displayed text is turned into a status class, the
 * class into a tint, and the tint into the option's background brush.
 */
#include "results/statustintdelegate.h"

#include "results/resultstable.h"

#include <QBrush>

QColor StatusTintDelegate::tintOf(RowFilter::StatusClass statusClass)
{
    switch (statusClass) {
    case RowFilter::StatusClass::ClientError:
        return ResultsTable::clientErrorTint();
    case RowFilter::StatusClass::ServerError:
        return ResultsTable::serverErrorTint();
    case RowFilter::StatusClass::Error:
        return ResultsTable::errorTint();
    // An invalid colour tells initStyleOption to leave the background alone.
    default:
        return QColor();
    }
}

void StatusTintDelegate::initStyleOption(QStyleOptionViewItem *option,
                                         const QModelIndex &index) const
{
    // The base class fills the option first, so the tint set below is not overwritten.
    ResultsItemDelegate::initStyleOption(option, index);
    const QColor tint = tintOf(RowFilter::statusClassOf(index.data(Qt::DisplayRole).toString()));
    if (tint.isValid())
        option->backgroundBrush = QBrush(tint);
}
