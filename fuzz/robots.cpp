// Fuzz target: robots.txt files and the paths matched against them.
#include "targets.h"

#include "net/robotstxt.h"

#include <QByteArray>
#include <QList>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Matching by the book, for small inputs: a table of which starts of the pattern match which
// starts of the path, pattern size times path size steps.
bool matchesByTable(const QByteArray &pattern, const QByteArray &path)
{
    const bool anchored = pattern.endsWith('$');
    const int patternEnd = anchored ? pattern.size() - 1 : pattern.size();
    // row[j]: the pattern's first i octets match the path's first j octets exactly.
    std::vector<char> row(size_t(path.size()) + 1, 0);
    std::vector<char> next(row.size(), 0);
    row[0] = 1;
    for (int i = 0; i < patternEnd; ++i) {
        next[0] = 0;
        if (pattern.at(i) == '*') {
            char any = 0;
            for (size_t j = 0; j < row.size(); ++j) {
                any |= row[j];
                next[j] = any;
            }
        } else {
            for (int j = 0; j < path.size(); ++j)
                next[size_t(j) + 1] = row[size_t(j)] && path.at(j) == pattern.at(i);
        }
        row.swap(next);
    }
    if (anchored)
        return row.back();
    for (const char matched : row) {
        if (matched)
            return true;
    }
    return false;
}

// Pieces of the input: its lines, at most `count`, the last one taking the rest.
QList<QByteArray> firstLines(const QByteArray &input, int count)
{
    QList<QByteArray> lines;
    int from = 0;
    while (lines.size() < count - 1) {
        const int end = input.indexOf('\n', from);
        if (end < 0)
            break;
        lines << input.mid(from, end - from);
        from = end + 1;
    }
    lines << input.mid(from);
    while (lines.size() < count)
        lines << QByteArray();
    return lines;
}

} // namespace

namespace FuzzTargets {

int robots(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    // The first line is the crawler's User-Agent, the second the path asked for, the rest
    // the file.
    const QList<QByteArray> lines = firstLines(input, 3);
    const QByteArray token = RobotsTxt::productToken(lines.at(0));
    const QByteArray path = lines.at(1);
    const QByteArray &file = lines.at(2);

    const RobotsTxt robots = RobotsTxt::parse(file);
    robots.sitemaps();
    const RobotsTxt::Rules rules = robots.rulesFor(token);
    rules.allows(path);
    robots.rulesFor("*").allows(path);
    if (!rules.allows("/robots.txt"))
        std::abort();                           // never disallowed
    if (const std::optional<double> delay = rules.crawlDelaySeconds()) {
        if (!(*delay >= 0) || std::isinf(*delay))
            std::abort();
    }

    // The file's first lines are decided as paths too, and taken as patterns the matcher
    // agrees with the table on them against the path, normalised and not, where the table is
    // small enough.
    const QByteArray normalisedPath = RobotsTxt::normalisePath(path);
    const QList<QByteArray> fileLines = file.split('\n');
    for (int i = 0; i < fileLines.size() && i < 64; ++i) {
        const QByteArray &line = fileLines.at(i);
        rules.allows(line);
        for (const QByteArray &pattern : {line, RobotsTxt::normalisePattern(line)}) {
            for (const QByteArray &against : {path, normalisedPath}) {
                if (qint64(pattern.size()) * against.size() > 4096)
                    continue;
                if (RobotsTxt::matches(pattern, against) != matchesByTable(pattern, against))
                    std::abort();
            }
        }
    }
    return 0;
}

} // namespace FuzzTargets
