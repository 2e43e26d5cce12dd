#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVector>

// Where an address led when its redirects were followed, hop by hop: a plain value, made by
// the check and kept beside the row's cells (the twelve columns keep describing the first
// answer). Empty for an address whose first answer was no redirect to follow.
struct RedirectChain
{
    // Redirects followed at most; a further one ends the chain as TooManyHops.
    static const int kMaxHops = 10;

    enum class End {
        Answer,         // the last request got an answer that is no redirect to follow
        NoAnswer,       // the last request got no complete answer (finalError says why)
        Loop,           // the last answer pointed back to an address asked for already
        TooManyHops,    // the last answer was one redirect more than kMaxHops
    };

    struct Hop
    {
        int status = 0;
        QByteArray location;    // the Location value as sent
        QString from;           // the address that answered so, fully encoded
        QString target;         // where it points: resolved against `from`
    };

    QVector<Hop> hops;          // every redirect answered, the first request's included
    QString finalUrl;           // the address the last request went to, fully encoded
    int finalStatus = 0;        // its status; 0 without a complete answer
    QString finalError;         // why it got no complete answer, in words
    End end = End::Answer;

    bool isEmpty() const { return hops.isEmpty(); }
    // Findings: two or more redirects in a row; a loop; an end in 4xx, 5xx or no answer; a
    // hop from an https address to an http one.
    bool isLong() const { return hops.size() >= 2; }
    bool isLoop() const { return end == End::Loop; }
    bool endsInError() const;
    bool leavesHttps() const;
};

Q_DECLARE_METATYPE(RedirectChain)

namespace Redirects {

// An answer whose Location is followed: 301, 302, 303, 307 or 308 with a Location.
bool isFollowed(int status, const QByteArray &location);
// The address `location` names, resolved against `from` (both read tolerantly), fully encoded.
QString target(const QString &from, const QByteArray &location);
// The same address for a loop: fully encoded, the fragment left out.
QString key(const QString &address);

// The chain in words, one line a hop ("301 → http://example.com/b"), then where it ended
// ("Final: http://example.com/c 200", or why it stopped). Passwords are left out. Empty for an
// empty chain.
QString chainText(const RedirectChain &chain);

} // namespace Redirects
