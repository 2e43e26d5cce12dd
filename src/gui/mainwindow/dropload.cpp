// MainWindow: lists dropped onto the window, loaded as the loaders of the Load menu load them.
#include "mainwindow/mainwindow.h"

#include "lists/droppedlists.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTimer>

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedLists::loads(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// The loads run once the drop has returned: an error box opened inside it would hold the drag
// source (often another program) until it is closed.
void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<DroppedLists::Load> loads = DroppedLists::loads(event->mimeData());
    if (loads.isEmpty())
        return;
    event->acceptProposedAction();
    QTimer::singleShot(0, this, [this, loads] {
        for (const DroppedLists::Load &load : loads) {
            switch (load.kind) {
            case DroppedLists::Load::ListFile:
                loadListFile(load.value);
                break;
            case DroppedLists::Load::SitemapFile:
                loadSitemapFile(load.value);
                break;
            case DroppedLists::Load::ListText:
                loadListText(load.value);
                break;
            }
        }
    });
}
