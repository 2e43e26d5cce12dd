#pragma once

#include <QListWidget>
#include <QTimer>

class QEvent;

// The Site Grabber's list. While a scan holds it, it lays itself out and paints at most once a
// frame (about 30 times a second), however often entries are appended or selected: the entries
// themselves join the model at once, only the view waits. Laying out the whole list for every
// page that came back, and painting it, would cost time growing with the list.
//
// Declared without Q_OBJECT on purpose: it adds no signal, slot or property, so to the form,
// qobject_cast and the meta-object it stays the QListWidget named "listWidget". GUI thread.
class GrabberList : public QListWidget
{
public:
    explicit GrabberList(QWidget *parent = nullptr);

    // Held: layouts wait for the next frame, and the view's updates are held between frames.
    // Let go: laid out and painted at once, as any list.
    void holdFrames(bool hold);

    void doItemsLayout() override;

protected:
    bool viewportEvent(QEvent *event) override;

private:
    void frame();

    QTimer frameTimer;
    bool held = false;
    bool layoutPending = false;
};
