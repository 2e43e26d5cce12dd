/*
 * Works out row orders as lists of row numbers; nothing here moves a row. Each cell is parsed once
 * into a SortKey, and compareKeys is the one place that ranks two keys, so a single comparison and
 * a whole sort agree. The sorts rely on distinct load serials to give one fixed order. For
 * removals, the ascending list from repeatedAddressRows has the form that keptRowsFirst expects.
 */
#include "rows/rowordering.h"

#include "rows/resultcolumns.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// A cell's text read once for all its comparisons.
struct SortKey
{
    // The order of the kinds is the ranking: compareKeys subtracts them, so Number comes before
    // Text in an ascending sort.
    enum Kind { Number, Text, Empty };
    Kind kind = Empty;
    double number = 0;
    QString folded;             // Text: the case-folded text
};

bool numericColumn(int column)
{
    return column == ResultsTable::TimeColumn || column == ResultsTable::SizeColumn
           || column == ResultsTable::CodeColumn;
}

SortKey sortKey(int column, const QString &text)
{
    SortKey key;
    if (text.trimmed().isEmpty())
        return key;
    if (numericColumn(column)) {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok && std::isfinite(number)) {
            key.kind = SortKey::Number;
            key.number = number;
            return key;
        }
    }
    key.kind = SortKey::Text;
    key.folded = text.toCaseFolded();
    return key;
}

int compareKeys(const SortKey &a, const SortKey &b, Qt::SortOrder order)
{
    const bool aEmpty = a.kind == SortKey::Empty;
    const bool bEmpty = b.kind == SortKey::Empty;
    // Decided before the direction is applied, so a descending sort leaves empty cells last.
    if (aEmpty || bEmpty)
        return int(aEmpty) - int(bEmpty);
    int ascending = int(a.kind) - int(b.kind);
    if (ascending == 0 && a.kind == SortKey::Number)
        ascending = a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    else if (ascending == 0)
        ascending = a.folded.compare(b.folded);
    return order == Qt::AscendingOrder ? ascending : -ascending;
}

std::vector<int> allRows(size_t count)
{
    std::vector<int> rows(count);
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

} // namespace

namespace RowOrdering {

int compareCells(int column, const QString &a, const QString &b, Qt::SortOrder order)
{
    return compareKeys(sortKey(column, a), sortKey(column, b), order);
}

std::vector<int> sortedRows(int column, const QStringList &texts,
                            const std::vector<quint32> &serials, Qt::SortOrder order)
{
    std::vector<SortKey> keys;
    keys.reserve(size_t(texts.size()));
    for (const QString &text : texts)
        keys.push_back(sortKey(column, text));
    std::vector<int> rows = allRows(keys.size());
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        const int byKey = compareKeys(keys[size_t(a)], keys[size_t(b)], order);
        // std::sort is not stable, so equal keys fall back to the serials, ascending even in a
        // descending sort.
        return byKey != 0 ? byKey < 0 : serials[size_t(a)] < serials[size_t(b)];
    });
    return rows;
}

std::vector<int> loadOrderRows(const std::vector<quint32> &serials)
{
    std::vector<int> rows = allRows(serials.size());
    std::sort(rows.begin(), rows.end(),
              [&](int a, int b) { return serials[size_t(a)] < serials[size_t(b)]; });
    return rows;
}

std::vector<int> repeatedAddressRows(const QStringList &addresses)
{
    std::vector<int> repeated;
    QSet<QString> seen;
    seen.reserve(addresses.size());
    for (int row = 0; row < addresses.size(); ++row) {
        const QString address = addresses.at(row).trimmed();
        if (seen.contains(address))
            repeated.push_back(row);
        else
            seen.insert(address);
    }
    return repeated;
}

std::vector<int> keptRowsFirst(int rowCount, const std::vector<int> &removed)
{
    std::vector<int> rows;
    rows.reserve(size_t(rowCount));
    auto next = removed.begin();
    for (int row = 0; row < rowCount; ++row) {
        // One pass works only while removed is ascending and free of repeats: 5 rows with {1, 3}
        // removed give {0, 2, 4, 1, 3}.
        if (next != removed.end() && *next == row)
            ++next;
        else
            rows.push_back(row);
    }
    rows.insert(rows.end(), removed.begin(), removed.end());
    return rows;
}

} // namespace RowOrdering
