/*
 * Turns text lines into whole-match regular expressions, setting aside those that do not compile.
 */
#include "jobs/crawloptions.h"

QList<QRegularExpression> CrawlOptions::anchoredPatterns(const QStringList &lines,
                                                         QStringList *ignored,
                                                         QStringList *reasons)
{
    QList<QRegularExpression> patterns;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        // The line goes in untrimmed, so blanks around a pattern count; "a|b" is grouped first and
        // matches only "a" or "b".
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(line));
        if (!pattern.isValid()) {
            if (ignored)
                *ignored << line;
            if (reasons)
                *reasons << pattern.errorString();
            continue;
        }
        patterns << pattern;
    }
    return patterns;
}
