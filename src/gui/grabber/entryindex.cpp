#include "grabber/entryindex.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Selections made one entry at a time since the ranges were last joined.
const int kCompactEvery = 64;

} // namespace

EntryIndex::EntryIndex(QListWidget *listWidget)
    : listWidget(listWidget)
{
}

void EntryIndex::append(const QString &text)
{
    auto *item = new QListWidgetItem(text);
    listWidget->addItem(item);
    items.insert(text, item);
}

void EntryIndex::appendMissing(const QStringList &texts)
{
    QStringList fresh;
    QSet<QString> seen;
    for (const QString &text : texts) {
        if (!items.contains(text) && !seen.contains(text)) {
            seen.insert(text);
            fresh << text;
        }
    }
    if (fresh.isEmpty())
        return;
    // One insertion: the view lays out and the model signals once for all the new rows.
    const int first = listWidget->count();
    listWidget->addItems(fresh);
    items.reserve(items.size() + fresh.size());
    for (int i = 0; i < fresh.size(); ++i)
        items.insert(fresh.at(i), listWidget->item(first + i));
}

bool EntryIndex::contains(const QString &text) const
{
    return items.contains(text);
}

// QMultiHash gives the values of a key most recent first.
QListWidgetItem *EntryIndex::first(const QString &text) const
{
    const QList<QListWidgetItem *> listed = items.values(text);
    return listed.isEmpty() ? nullptr : listed.last();
}

void EntryIndex::select(const QString &text)
{
    for (auto it = items.constFind(text); it != items.constEnd() && it.key() == text; ++it)
        it.value()->setSelected(true);
    if (++selectsSinceCompact >= kCompactEvery)
        compactSelection();
}

// The selection model keeps one range per selected entry and copies all of them on every
// change, so selecting the pages of a large site one by one would cost time growing with the
// list. Neighbouring ranges are joined now and then; what is selected stays the same.
void EntryIndex::compactSelection()
{
    selectsSinceCompact = 0;
    QItemSelectionModel *selectionModel = listWidget->selectionModel();
    const QItemSelection selection = selectionModel->selection();
    std::vector<std::pair<int, int>> spans;
    spans.reserve(size_t(selection.size()));
    for (const QItemSelectionRange &range : selection)
        spans.emplace_back(range.top(), range.bottom());
    std::sort(spans.begin(), spans.end());

    std::vector<std::pair<int, int>> joined;
    for (const auto &span : spans) {
        if (!joined.empty() && span.first <= joined.back().second + 1)
            joined.back().second = std::max(joined.back().second, span.second);
        else
            joined.push_back(span);
    }
    if (joined.size() == spans.size())
        return;

    const QAbstractItemModel *model = listWidget->model();
    QItemSelection compact;
    for (const auto &span : joined)
        compact.select(model->index(span.first, 0), model->index(span.second, 0));
    selectionModel->select(compact, QItemSelectionModel::ClearAndSelect);
}
