#include "net/robotstxt.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Crawlers must read at least this much of a robots.txt; what follows is ignored.
const int kMaxParsedBytes = 500 * 1024;
// The most octets one decision may look at (some 40 ms of matching): every rule of a 500 KiB
// file of ordinary rules against any path, and the rules of "*aaaa...ab" built to be slow
// against 10,000-character paths, stay far below it; a file of tens of thousands of short
// rules, each searched through a long path, would take over half a second a decision.
const qint64 kMaxDecisionWork = 25 * 1000 * 1000;
// UTF-8's byte order mark, which some editors put at the start of a file.
const char kByteOrderMark[] = "\xEF\xBB\xBF";

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
           || c == '-' || c == '.' || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "Field: value # comment" split into its lower-cased field name and its trimmed value; false
// for a line that is no such pair.
bool splitLine(const QByteArray &line, QByteArray *field, QByteArray *value)
{
    QByteArray text = line;
    const int comment = text.indexOf('#');
    if (comment >= 0)
        text.truncate(comment);
    const int colon = text.indexOf(':');
    if (colon <= 0)
        return false;
    *field = text.left(colon).trimmed().toLower();
    *value = text.mid(colon + 1).trimmed();
    return !field->isEmpty();
}

// A Crawl-delay value: digits with an optional fraction ("10", "0.5", ".5"); nothing else
// (no sign, exponent or words) is a delay.
std::optional<double> delayValue(const QByteArray &value)
{
    int digits = 0;
    int points = 0;
    for (const char c : value) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && ++points == 1)
            continue;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!ok || !(seconds >= 0))
        return std::nullopt;
    return seconds;
}

// The shared part of normalisePath() and normalisePattern(): `literal(c)` says whether the
// octet c stands for itself (true) or keeps a meaning of its own in the text (false).
template <class Literal>
QByteArray normalised(const QByteArray &text, Literal literal)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '%' && i + 2 < text.size() && hexValue(text.at(i + 1)) >= 0
            && hexValue(text.at(i + 2)) >= 0) {
            const char decoded = char(hexValue(text.at(i + 1)) * 16 + hexValue(text.at(i + 2)));
            if (isUnreserved(decoded)) {
                out += decoded;
            } else {
                out += '%';
                out += kHex[uchar(decoded) >> 4];
                out += kHex[uchar(decoded) & 0xF];
            }
            i += 2;
        } else if (uchar(c) >= 0x80 || uchar(c) <= 0x20 || ((c == '*' || c == '$') && literal(i))) {
            out += '%';
            out += kHex[uchar(c) >> 4];
            out += kHex[uchar(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// Knuth-Morris-Pratt: the first index at or after `from` where `needle` (not empty) occurs in
// `haystack`, or -1; at most 2 * (haystack size - from) + 2 * needle size comparisons, and one
// pass of memchr() when the needle's last octet does not occur where the needle could end.
// `next` is scratch space for the needle's failure function, in the form that never falls
// back to a place holding the octet that just failed. What the search looked at is taken from
// `work`, memchr()'s octets at a 64th (it takes many at a time).
int findFrom(const char *needle, int needleSize, const QByteArray &haystack, int from,
             std::vector<int> &next, qint64 *work)
{
    const char *text = haystack.constData();
    const int size = haystack.size();
    const int lastFrom = from + needleSize - 1;
    if (lastFrom >= size)
        return -1;
    const void *last = memchr(text + lastFrom, needle[needleSize - 1], size_t(size - lastFrom));
    *work -= ((last ? static_cast<const char *>(last) - text : size) - lastFrom) / 64 + 1;
    if (!last)
        return -1;
    *work -= needleSize;
    next.resize(size_t(needleSize));
    next[0] = -1;
    for (int i = 0, k = -1; i + 1 < needleSize;) {
        while (k >= 0 && needle[i] != needle[k])
            k = next[size_t(k)];
        ++i;
        ++k;
        next[size_t(i)] = needle[i] == needle[k] ? next[size_t(k)] : k;
    }
    for (int i = from, k = 0; i < size; ++i) {
        while (k >= 0 && text[i] != needle[k])
            k = next[size_t(k)];
        if (++k == needleSize) {
            *work -= i - from + 1;
            return i - needleSize + 1;
        }
    }
    *work -= size - from;
    return -1;
}

} // namespace

QString RobotsTxt::originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return QString();
    return scheme + QLatin1String("://") + url.host(QUrl::FullyEncoded) + QLatin1Char(':')
           + QString::number(url.port(scheme == QLatin1String("https") ? 443 : 80));
}

QByteArray RobotsTxt::pathAndQuery(const QUrl &url)
{
    QByteArray path = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority
                                    | QUrl::RemoveFragment);
    if (!path.startsWith('/'))
        path.prepend('/');
    return path;
}

QByteArray RobotsTxt::productToken(const QByteArray &userAgent)
{
    QByteArray token = userAgent.trimmed();
    for (int i = 0; i < token.size(); ++i) {
        const char c = token.at(i);
        if (c == '/' || c == ' ' || c == '\t') {
            token.truncate(i);
            break;
        }
    }
    return token.toLower();
}

QByteArray RobotsTxt::normalisePath(const QByteArray &path)
{
    // In a path "*" and "$" are octets like any other: spelt "%2A" and "%24", as a pattern
    // spells the octets it means literally.
    return normalised(path, [](int) { return true; });
}

QByteArray RobotsTxt::normalisePattern(const QByteArray &pattern)
{
    // "*" stays the wildcard and a final "$" the anchor; a "$" anywhere else is an octet.
    const int last = pattern.size() - 1;
    return normalised(pattern, [&pattern, last](int i) {
        return pattern.at(i) == '$' && i != last;
    });
}

bool RobotsTxt::matches(const QByteArray &pattern, const QByteArray &path)
{
    qint64 unbounded = std::numeric_limits<qint64>::max();
    return *matchWithin(pattern, path, &unbounded);
}

std::optional<bool> RobotsTxt::matchWithin(const QByteArray &pattern, const QByteArray &path,
                                           qint64 *work)
{
    // A "$" at the end anchors the pattern at the end of the path; elsewhere it is a plain
    // octet. Without it, the pattern only has to match a start of the path.
    const bool anchored = pattern.endsWith('$');
    const int patternEnd = anchored ? pattern.size() - 1 : pattern.size();
    const char *p = pattern.constData();

    // The pieces between the stars: the first must start the path, each later one is taken
    // where it first occurs after the one before (the leftmost place leaves the most room for
    // the rest, so no other place need be tried), and with the anchor the last one must end
    // the path. Each octet of the path is looked at a bounded number of times: no
    // backtracking, linear in the pattern and the path.
    int firstStar = pattern.indexOf('*');
    if (firstStar < 0 || firstStar >= patternEnd)
        firstStar = patternEnd;
    *work -= firstStar / 64 + 1;
    if (path.size() < firstStar || memcmp(p, path.constData(), size_t(firstStar)) != 0)
        return false;
    if (firstStar == patternEnd)
        return !anchored || path.size() == patternEnd;

    int lastStar = patternEnd - 1;
    while (p[lastStar] != '*')
        --lastStar;
    const int tail = patternEnd - lastStar - 1;     // the piece after the last star
    int at = firstStar;
    std::vector<int> next;
    for (int start = firstStar + 1; start <= lastStar;) {
        int end = start;
        while (p[end] != '*')
            ++end;
        const int size = end - start;
        if (size > 0) {
            const int found = findFrom(p + start, size, path, at, next, work);
            if (*work < 0)
                return std::nullopt;
            if (found < 0)
                return false;
            at = found + size;
        }
        start = end + 1;
    }
    if (tail == 0)
        return true;
    if (!anchored) {
        const bool found = findFrom(p + lastStar + 1, tail, path, at, next, work) >= 0;
        if (*work < 0)
            return std::nullopt;
        return found;
    }
    return path.size() - at >= tail
           && memcmp(p + lastStar + 1, path.constData() + path.size() - tail, size_t(tail)) == 0;
}

RobotsTxt RobotsTxt::parse(const QByteArray &text)
{
    RobotsTxt robots;
    Group *current = nullptr;
    bool lastWasAgent = false;
    QByteArray body = text.left(kMaxParsedBytes);
    if (body.startsWith(kByteOrderMark))
        body.remove(0, int(sizeof(kByteOrderMark)) - 1);
    // CR, LF and CR LF each end a line (the empty line CR LF leaves between them means
    // nothing).
    for (const QByteArray &line : body.replace('\r', '\n').split('\n')) {
        QByteArray field;
        QByteArray value;
        if (!splitLine(line, &field, &value))
            continue;
        if (field == "user-agent") {
            // Consecutive user-agent lines name one group; one after rules starts the next.
            // Records that are not rules (Crawl-delay, Sitemap, fields of other protocols)
            // neither end nor split such a run.
            if (!current || !lastWasAgent) {
                robots.groups.append(Group());
                current = &robots.groups.last();
            }
            current->agents << productToken(value);
            lastWasAgent = true;
        } else if (field == "allow" || field == "disallow") {
            lastWasAgent = false;
            if (!current || value.isEmpty())
                continue;           // a rule outside any group, or an empty one, means nothing
            current->rules.append({field == "allow", normalisePattern(value)});
        } else if (field == "sitemap") {
            if (!value.isEmpty())
                robots.sitemapAddresses << QString::fromUtf8(value);
        } else if (field == "crawl-delay") {
            // It belongs to the group it sits in.
            if (current && !current->crawlDelay)
                current->crawlDelay = delayValue(value);
        }
    }
    return robots;
}

RobotsTxt::Rules RobotsTxt::rulesFor(const QByteArray &productToken) const
{
    const QByteArray token = productToken.toLower();
    QList<Rule> named;
    QList<Rule> anyAgent;
    std::optional<double> namedDelay;
    std::optional<double> anyAgentDelay;
    bool namedFound = false;
    for (const Group &group : groups) {
        if (!token.isEmpty() && group.agents.contains(token)) {
            named += group.rules;
            namedFound = true;
            if (!namedDelay)
                namedDelay = group.crawlDelay;
        } else if (group.agents.contains("*")) {
            anyAgent += group.rules;
            if (!anyAgentDelay)
                anyAgentDelay = group.crawlDelay;
        }
    }
    return namedFound ? Rules(named, namedDelay) : Rules(anyAgent, anyAgentDelay);
}

bool RobotsTxt::Rules::allows(const QByteArray &pathAndQuery) const
{
    return decide(pathAndQuery) == Verdict::Allowed;
}

RobotsTxt::Rules::Verdict RobotsTxt::Rules::decide(const QByteArray &pathAndQuery) const
{
    const QByteArray path = normalisePath(pathAndQuery.isEmpty() ? QByteArray("/")
                                                                 : pathAndQuery);
    if (path == "/robots.txt")
        return Verdict::Allowed;
    // The rules are held longest first, Allow before Disallow at equal length: the first that
    // matches decides.
    qint64 work = kMaxDecisionWork;
    for (const Rule &rule : rules) {
        const std::optional<bool> matched = matchWithin(rule.pattern, path, &work);
        if (!matched)
            return Verdict::TooCostly;
        if (*matched)
            return rule.allow ? Verdict::Allowed : Verdict::Disallowed;
    }
    return Verdict::Allowed;
}

RobotsTxt::Rules::Rules(QList<Rule> rules, std::optional<double> crawlDelay)
    : rules(std::move(rules)), crawlDelay(crawlDelay)
{
    std::stable_sort(this->rules.begin(), this->rules.end(), [](const Rule &a, const Rule &b) {
        if (a.pattern.size() != b.pattern.size())
            return a.pattern.size() > b.pattern.size();
        return a.allow && !b.allow;
    });
}

RobotsTxt::Rules RobotsTxt::Rules::disallowAll()
{
    return Rules({Rule{false, QByteArray("/")}});
}
