#pragma once

#include <QObject>

#include <functional>
#include <utility>
#include <vector>

// Collects what arrives while the event loop is busy and hands it on in one call when the loop
// next turns, on the batch's thread: one table insertion or one list append per turn instead of
// one per row or entry. A batch destroyed with items waiting drops them, and its queued turn
// with it.
template <class Item>
class Batch : public QObject
{
public:
    using Flush = std::function<void(std::vector<Item> &&items)>;

    Batch(Flush flush, QObject *parent = nullptr) : QObject(parent), flush(std::move(flush)) {}

    void add(Item item)
    {
        items.push_back(std::move(item));
        if (queued)
            return;
        queued = true;
        QMetaObject::invokeMethod(this, [this] { flushNow(); }, Qt::QueuedConnection);
    }

    // Hands on what is waiting now, as the loop's turn would.
    void flushNow()
    {
        queued = false;
        if (items.empty())
            return;
        std::vector<Item> taken;
        taken.swap(items);
        flush(std::move(taken));
    }

    // Drops what is waiting.
    void clear() { items.clear(); }
    bool isEmpty() const { return items.empty(); }

private:
    Flush flush;
    std::vector<Item> items;
    bool queued = false;
};
