/*
 * Turns the comparison of a run with a saved one into a mark on each checked row, then into counts
 * that feed both the summary line and the exit status.
 */
#include "cli/baselinerun.h"

#include "rows/baseline.h"

namespace Cli {

BaselineCounts applyBaseline(std::vector<ResultRow> *rows, const std::vector<ResultRow> &saved,
                             const QSet<QString> &failOn)
{
    const std::vector<Baseline::Comparison> comparisons =
        Baseline::compare(*rows, saved, failOn);
    BaselineCounts counts;
    for (size_t i = 0; i < rows->size(); ++i) {
        ResultRow &row = (*rows)[i];
        if (!row.checked)
            continue;
        // Comparisons are matched to rows by position, unchecked ones included, so `rows` must
        // keep its order and size after the compare call.
        const Baseline::Comparison &comparison = comparisons[i];
        row.baseline = Baseline::markName(comparison.mark);
        switch (comparison.mark) {
        case Baseline::Mark::New: ++counts.added; break;
        case Baseline::Mark::Fixed: ++counts.fixed; break;
        case Baseline::Mark::Changed: ++counts.changed; break;
        case Baseline::Mark::Same: ++counts.same; break;
        }
        // Counted on top of the mark's own count, so `worse` overlaps the other four.
        if (Baseline::gotWorse(row, comparison, saved, failOn))
            ++counts.worse;
    }
    return counts;
}

QString baselineLine(const BaselineCounts &counts)
{
    return QStringLiteral("baseline: new %1, fixed %2, changed %3, same %4")
        .arg(counts.added)
        .arg(counts.fixed)
        .arg(counts.changed)
        .arg(counts.same);
}

int exitStatusOnNew(const BaselineCounts &counts, int signal)
{
    // A signal outranks the counts: SIGINT (2) gives 130 even when rows got worse.
    if (signal != 0)
        return 128 + signal;
    return counts.worse > 0 ? 1 : 0;
}

} // namespace Cli
