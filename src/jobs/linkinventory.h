#pragma once

#include "formats/links.h"
#include "rows/missingfragment.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// Every link occurrence a crawl has read: which page holds it, where it points (the entry text
// the crawl lists for it, its fragment kept apart), its kind, rel=nofollow and its text. Kept
// compact for sites of 100,000 pages and more: each address is held once and named by a
// number, an edge is a few numbers, and the texts and fragments are held once each however
// many links carry them.
//
// A plain value with no thread of its own: the crawl job writes it on its thread, and whoever
// reads it does so on that thread (or after the job has ended).
class LinkInventory
{
public:
    struct Link
    {
        QString source;         // the page the link is on (its entry text)
        QString target;         // the entry text the link resolves to, without fragment
        QString fragment;       // null: no '#' in the link; empty: a bare '#'
        LinkKind kind = LinkKind::Anchor;
        bool nofollow = false;
        bool sameDocument = false;  // a fragment alone: it names a part of `source` itself
        QString text;           // anchor text (or the alt of its image); an img's alt
    };

    // A link whose fragment the page it names does not define.
    using MissingFragment = ::MissingFragment;

    // Records the links of one page, in document order. A page is recorded once: a second
    // call for the same source (a page crawled again) changes nothing.
    void addPage(const QString &source, const QVector<PageLink> &links);
    bool hasPage(const QString &source) const;
    // The fragment names a page read as HTML defines (its ids and a names).
    void setAnchors(const QString &page, const QStringList &anchors);
    bool hasAnchors(const QString &page) const;

    // The occurrences whose target is `address`, in the order they were recorded.
    QVector<Link> inlinks(const QString &address) const;
    // The occurrences on the page `address`, in document order.
    QVector<Link> outlinks(const QString &address) const;
    int inlinkCount(const QString &address) const;
    // The distinct pages that link to `address`, in the order they were first found.
    QStringList linkedFrom(const QString &address) const;

    // The links of page `source` whose fragment is worth checking and that the page they
    // name (for a fragment alone, `source` itself), read as HTML with its fragment names
    // recorded, does not define; each target and fragment once, in document order.
    QVector<MissingFragment> missingFragments(const QString &source) const;
    // Fragments that are not the name of a part of a page and are never reported: empty,
    // "top", those scripts read ("!..." and "/...").
    static bool isCheckedFragment(const QString &fragment);
    // The fragment, percent-decoded, is one of the names.
    static bool fragmentFound(const QString &fragment, const QSet<QString> &names);

    int edgeCount() const { return edges.size(); }
    int addressCount() const { return addresses.size(); }
    // An estimate of the heap the inventory holds: its arrays at their capacity, its strings
    // and its hash tables (nodes and buckets).
    qint64 bytesUsed() const;

private:
    static constexpr quint32 kNone = 0xffffffffu;

    struct Edge
    {
        quint32 source;
        quint32 target;
        quint32 fragment;       // index into `words`, kNone for none
        quint32 text;           // index into `words`, kNone for an empty text
        quint32 nextIn;         // the next edge with the same target, kNone at the end
        quint8 kind;
        quint8 flags;
    };
    enum Flag : quint8 { Nofollow = 1, SameDocument = 2 };

    struct Node
    {
        quint32 firstOut = kNone;
        quint32 outCount = 0;
        quint32 firstIn = kNone;
        quint32 lastIn = kNone;
        quint32 inCount = 0;
        quint32 anchors = kNone;    // index into `anchorSets`
    };

    quint32 addressId(const QString &address);
    quint32 wordId(const QString &word);
    quint32 findAddress(const QString &address) const;
    Link linkOf(const Edge &edge) const;

    QVector<QString> addresses;
    QHash<QString, quint32> addressIds;
    QVector<Node> nodes;                // by address id
    QVector<QString> words;             // link texts and fragments
    QHash<QString, quint32> wordIds;
    QVector<Edge> edges;
    QVector<QSet<QString>> anchorSets;
};
