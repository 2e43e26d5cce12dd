#include "grabber/foundontips.h"

#include "jobs/crawljob.h"
#include "rows/foundon.h"

#include <QHelpEvent>
#include <QListWidget>
#include <QToolTip>

FoundOnTips::FoundOnTips(QListWidget *list, const CrawlJob *crawl)
    : QObject(list), list(list), crawl(crawl)
{
    list->viewport()->installEventFilter(this);
}

// Runs before the view's own tooltip handling, which knows only the entry's own tooltip; an
// entry found on no page is left to it.
bool FoundOnTips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || watched != list->viewport())
        return QObject::eventFilter(watched, event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = list->indexAt(help->pos());
    const QListWidgetItem *item = list->item(index.row());
    if (!item)
        return false;
    const QString page = crawl->entry(item->text()).foundOn;
    if (page.isEmpty())
        return false;
    QToolTip::showText(help->globalPos(), FoundOn::toolTip({item->toolTip(), FoundOn::line(page)}),
                       list->viewport(), list->visualRect(index));
    return true;
}
