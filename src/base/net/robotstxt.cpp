#include "net/robotstxt.h"

#include <QString>
#include <QUrl>

namespace {

// Crawlers must read at least this much of a robots.txt; what follows is ignored.
const int kMaxParsedBytes = 500 * 1024;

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
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(path.size());
    for (int i = 0; i < path.size(); ++i) {
        const char c = path.at(i);
        if (c == '%' && i + 2 < path.size() && hexValue(path.at(i + 1)) >= 0
            && hexValue(path.at(i + 2)) >= 0) {
            const char decoded = char(hexValue(path.at(i + 1)) * 16 + hexValue(path.at(i + 2)));
            if (isUnreserved(decoded)) {
                out += decoded;
            } else {
                out += '%';
                out += char(QChar::fromLatin1(path.at(i + 1)).toUpper().toLatin1());
                out += char(QChar::fromLatin1(path.at(i + 2)).toUpper().toLatin1());
            }
            i += 2;
        } else if (uchar(c) >= 0x80 || uchar(c) <= 0x20) {
            out += '%';
            out += kHex[uchar(c) >> 4];
            out += kHex[uchar(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

bool RobotsTxt::matches(const QByteArray &pattern, const QByteArray &path)
{
    // A "$" at the end anchors the pattern at the end of the path; elsewhere it is a plain
    // octet. Without it, the pattern only has to match a start of the path.
    const bool anchored = pattern.endsWith('$');
    const int patternEnd = anchored ? pattern.size() - 1 : pattern.size();

    // Glob matching with backtracking to the last "*": linear in practice, never more than
    // pattern length times path length.
    int p = 0;
    int s = 0;
    int starAt = -1;
    int starPath = 0;
    while (true) {
        if (p == patternEnd && (!anchored || s == path.size()))
            return true;
        if (p < patternEnd && pattern.at(p) == '*') {
            starAt = p++;
            starPath = s;
            continue;
        }
        if (p < patternEnd && s < path.size() && pattern.at(p) == path.at(s)) {
            ++p;
            ++s;
            continue;
        }
        if (starAt >= 0 && starPath < path.size()) {
            p = starAt + 1;
            s = ++starPath;
            continue;
        }
        return false;
    }
}

RobotsTxt RobotsTxt::parse(const QByteArray &text)
{
    RobotsTxt robots;
    Group *current = nullptr;
    bool lastWasAgent = false;
    const QList<QByteArray> lines = text.left(kMaxParsedBytes).split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        QByteArray field;
        QByteArray value;
        if (!splitLine(line, &field, &value))
            continue;
        if (field == "user-agent") {
            // Consecutive user-agent lines name one group; one after rules starts the next.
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
            current->rules.append({field == "allow", normalisePath(value)});
        } else if (field == "sitemap") {
            if (!value.isEmpty())
                robots.sitemapAddresses << QString::fromUtf8(value);
        } else if (field == "crawl-delay") {
            // Not a group member: it belongs to the group it sits in and, like any other
            // record, does not end a run of user-agent lines.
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
    const QByteArray path = normalisePath(pathAndQuery.isEmpty() ? QByteArray("/")
                                                                 : pathAndQuery);
    if (path == "/robots.txt")
        return true;
    int bestLength = -1;
    bool allowed = true;
    for (const Rule &rule : rules) {
        if (!matches(rule.pattern, path))
            continue;
        const int length = rule.pattern.size();
        if (length > bestLength || (length == bestLength && rule.allow)) {
            bestLength = length;
            allowed = rule.allow;
        }
    }
    return allowed;
}

RobotsTxt::Rules RobotsTxt::Rules::disallowAll()
{
    return Rules({Rule{false, QByteArray("/")}});
}
