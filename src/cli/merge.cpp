#include "cli/merge.h"

#include <algorithm>

namespace Cli {

namespace {

struct Place
{
    qint64 index = 0;
    int part = 0;
    size_t position = 0;            // in the parts' rows one after another
};

// Puts the row at `order[i]` at i, in place: a row is a few hundred bytes even moved from, so
// a second vector of a million of them would cost as much as the texts.
void permute(std::vector<ResultRow> *rows, const std::vector<size_t> &order)
{
    std::vector<bool> placed(rows->size(), false);
    for (size_t i = 0; i < rows->size(); ++i) {
        if (placed[i])
            continue;
        ResultRow held = std::move((*rows)[i]);
        size_t j = i;
        for (;;) {
            placed[j] = true;
            const size_t from = order[j];
            if (from == i) {
                (*rows)[j] = std::move(held);
                break;
            }
            (*rows)[j] = std::move((*rows)[from]);
            j = from;
        }
    }
}

} // namespace

bool mergeParts(std::vector<MergePart> *parts, std::vector<ResultRow> *merged, QString *problem)
{
    std::vector<Place> indexed;
    std::vector<size_t> unindexed;
    size_t position = 0;
    for (int p = 0; p < int(parts->size()); ++p) {
        for (const ResultRow &row : (*parts)[size_t(p)].rows) {
            if (row.index >= 0)
                indexed.push_back({row.index, p, position});
            else
                unindexed.push_back(position);
            ++position;
        }
    }
    // Stable: of two rows with one index the first found is named first.
    std::stable_sort(indexed.begin(), indexed.end(),
                     [](const Place &a, const Place &b) { return a.index < b.index; });
    for (size_t i = 1; i < indexed.size(); ++i) {
        const Place &first = indexed[i - 1];
        const Place &second = indexed[i];
        if (first.index != second.index)
            continue;
        const QString &a = (*parts)[size_t(first.part)].name;
        const QString &b = (*parts)[size_t(second.part)].name;
        *problem = QStringLiteral("index %1 appears in two parts: ").arg(second.index)
                   + (first.part == second.part ? a + QStringLiteral(" twice")
                                                : a + QStringLiteral(" and ") + b);
        return false;
    }

    merged->clear();
    merged->reserve(position);
    for (MergePart &part : *parts) {
        std::move(part.rows.begin(), part.rows.end(), std::back_inserter(*merged));
        std::vector<ResultRow>().swap(part.rows);
    }
    parts->clear();
    std::vector<size_t> order;
    order.reserve(position);
    for (const Place &place : indexed)
        order.push_back(place.position);
    order.insert(order.end(), unindexed.begin(), unindexed.end());
    permute(merged, order);
    for (ResultRow &row : *merged)
        row.index = -1;
    return true;
}

} // namespace Cli
