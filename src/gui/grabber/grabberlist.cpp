#include "grabber/grabberlist.h"

#include "results/displayrate.h"

#include <QEvent>

GrabberList::GrabberList(QWidget *parent)
    : QListWidget(parent)
{
    frameTimer.setInterval(DisplayRate::kFrameMs);
    QObject::connect(&frameTimer, &QTimer::timeout, this, [this] { frame(); });
}

void GrabberList::holdFrames(bool hold)
{
    if (hold == held)
        return;
    held = hold;
    if (hold) {
        setUpdatesEnabled(false);
        frameTimer.start();
        return;
    }
    frameTimer.stop();
    frame();
}

// While a frame's paint is due (updates let through), a layout asked for runs at once, so the
// paint never meets a list whose layout was cleared by an insertion.
void GrabberList::doItemsLayout()
{
    if (held && !updatesEnabled()) {
        layoutPending = true;
        return;
    }
    layoutPending = false;
    QListWidget::doItemsLayout();
}

void GrabberList::frame()
{
    if (layoutPending) {
        layoutPending = false;
        QListWidget::doItemsLayout();
    }
    setUpdatesEnabled(true);
}

// Once the frame is painted (the scroll bars with it, in the same pass), updates are held
// again until the next one.
bool GrabberList::viewportEvent(QEvent *event)
{
    const bool handled = QListWidget::viewportEvent(event);
    if (event->type() == QEvent::Paint && held) {
        QMetaObject::invokeMethod(this, [this] {
            if (held)
                setUpdatesEnabled(false);
        }, Qt::QueuedConnection);
    }
    return handled;
}
