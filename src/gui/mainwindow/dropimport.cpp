#include "mainwindow/dropimport.h"

#include "lists/droppedlists.h"
#include "mainwindow/listimport.h"
#include "mainwindow/sitemapfileimport.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTimer>

DropImport::DropImport(ListImport *lists, SitemapFileImport *sitemaps, QObject *parent)
    : QObject(parent), lists(lists), sitemaps(sitemaps)
{
}

void DropImport::dragEnter(QDragEnterEvent *event) const
{
    if (!DroppedLists::loads(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// The loads run once the drop has returned: an error box opened inside it would hold the drag
// source (often another program) until it is closed.
void DropImport::drop(QDropEvent *event)
{
    const QList<DroppedLists::Load> loads = DroppedLists::loads(event->mimeData());
    if (loads.isEmpty())
        return;
    event->acceptProposedAction();
    QTimer::singleShot(0, this, [this, loads] {
        for (const DroppedLists::Load &load : loads) {
            switch (load.kind) {
            case DroppedLists::Load::ListFile:
                lists->loadFile(load.value);
                break;
            case DroppedLists::Load::SitemapFile:
                sitemaps->loadFile(load.value);
                break;
            case DroppedLists::Load::ListText:
                lists->loadText(load.value);
                break;
            }
        }
    });
}
