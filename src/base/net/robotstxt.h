#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

class QUrl;

// A site's robots.txt read as the Robots Exclusion Protocol (RFC 9309) describes it: groups of
// rules for user agents, and the Sitemap lines the file announces. A plain value, made from
// the file's bytes; nothing here touches the network.
class RobotsTxt
{
public:
    struct Rule
    {
        bool allow = false;
        QByteArray pattern;         // normalised: see normalisePattern()
    };

    // The rules that apply to one crawler: the groups naming its product token, else the
    // groups for "*", else none (everything allowed).
    class Rules
    {
    public:
        Rules() = default;
        explicit Rules(QList<Rule> rules, std::optional<double> crawlDelay = std::nullopt);

        enum class Verdict {
            Allowed,
            Disallowed,
            TooCostly,      // disallowed: matching would look at more octets than a decision
                            // may (tens of thousands of rules each searched through a long
                            // path); fail closed
        };

        // Whether the crawler may fetch `pathAndQuery` (as in a request line, "/" when
        // empty): the longest matching pattern decides, Allow over Disallow at equal length;
        // no matching rule allows. /robots.txt itself is always allowed.
        bool allows(const QByteArray &pathAndQuery) const;
        // The same decision, telling a path disallowed for its cost from one the rules
        // disallow.
        Verdict decide(const QByteArray &pathAndQuery) const;

        // Everything disallowed: what a robots.txt that cannot be fetched (a 5xx, no answer)
        // means for its host.
        static Rules disallowAll();

        // The Crawl-delay the chosen groups ask for, in seconds (a non-negative number,
        // decimals allowed; the first valid one in file order); none when they name none.
        std::optional<double> crawlDelaySeconds() const { return crawlDelay; }

    private:
        QList<Rule> rules;                  // the longest pattern first, Allow first among equals
        std::optional<double> crawlDelay;
    };

    // Reads the first 500 KiB of the file; lines it does not understand are skipped.
    static RobotsTxt parse(const QByteArray &text);

    // The Sitemap lines' values, in file order (field names compared without case).
    const QStringList &sitemaps() const { return sitemapAddresses; }

    Rules rulesFor(const QByteArray &productToken) const;

    // Where a robots.txt applies: "scheme://host:port" of an http or https address with a
    // host (the port spelt out); empty for any other address.
    static QString originOf(const QUrl &url);
    // The path and query as a request line carries them, "/" when the path is empty: what the
    // rules are matched against.
    static QByteArray pathAndQuery(const QUrl &url);

    // The product token of a User-Agent value: its first word, up to "/" or white space.
    static QByteArray productToken(const QByteArray &userAgent);

    // A path as the matching compares it: percent-encoded octets of unreserved characters
    // decoded, other percent-encodings upper-cased, octets outside US-ASCII, controls, spaces,
    // "*" and "$" percent-encoded.
    static QByteArray normalisePath(const QByteArray &path);
    // A rule's pattern alike, except that "*" stays the wildcard and a final "$" the anchor:
    // "%2A" and "%24" in a rule match a literal "*" and "$" of the path.
    static QByteArray normalisePattern(const QByteArray &pattern);

    // Whether `pattern` (normalised; "*" for any run of octets, "$" at its end anchoring it)
    // matches `path` (normalised) from its start. Linear in the sizes of both, whatever they
    // hold: no backtracking.
    static bool matches(const QByteArray &pattern, const QByteArray &path);

private:
    // matches(), charging what it looks at to `work`; none once `work` would run out.
    static std::optional<bool> matchWithin(const QByteArray &pattern, const QByteArray &path,
                                           qint64 *work);

    struct Group
    {
        QList<QByteArray> agents;   // lower-cased product tokens, "*" included
        QList<Rule> rules;
        std::optional<double> crawlDelay;
    };

    QList<Group> groups;
    QStringList sitemapAddresses;
};
