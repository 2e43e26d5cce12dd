#include "grabber/foundontips.h"

#include "grabber/entryindex.h"
#include "rows/foundon.h"

#include <QHelpEvent>
#include <QListWidget>
#include <QMutexLocker>
#include <QToolTip>

FoundOnTips::FoundOnTips(QListWidget *list, QMutex *listMutex, const EntryIndex *entries)
    : QObject(list), list(list), listMutex(listMutex), entries(entries)
{
    list->viewport()->installEventFilter(this);
}

QString FoundOnTips::toolTip(int row) const
{
    QString own;
    QString page;
    entryAt(row, &own, &page);
    return joined(own, page);
}

void FoundOnTips::entryAt(int row, QString *own, QString *page) const
{
    QMutexLocker locker(listMutex);
    if (const QListWidgetItem *item = list->item(row)) {
        *own = item->toolTip();
        *page = entries->foundOn(item->text());
    }
}

// Runs before the view's own tooltip handling, which knows only the entry's own tooltip; an
// entry found on no page is left to it.
bool FoundOnTips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || watched != list->viewport())
        return QObject::eventFilter(watched, event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = list->indexAt(help->pos());
    QString own;
    QString page;
    entryAt(index.row(), &own, &page);
    if (page.isEmpty())
        return false;
    QToolTip::showText(help->globalPos(), joined(own, page), list->viewport(),
                       list->visualRect(index));
    return true;
}

QString FoundOnTips::joined(const QString &own, const QString &page)
{
    return FoundOn::toolTip({own, FoundOn::line(page)});
}
