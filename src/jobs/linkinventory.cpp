/*
 * Keeps a crawl's links as a graph in flat arrays. Addresses and words are turned into numbers
 * that index `addresses` and `words`; `nodes` grows in step with `addresses`, so one number serves
 * both. A page's outgoing edges are one unbroken run in `edges`, while the edges into an address
 * form a chain through `nextIn`, in recording order. addPage() and setAnchors() write; the queries
 * look an address up without adding it and rebuild full links from the numbers.
 */
#include "jobs/linkinventory.h"

#include <QUrl>

namespace {

// The heap a QString's text takes: its header and its characters at capacity, plus what the
// allocator adds.
qint64 stringBytes(const QString &text)
{
    // A text of capacity 10 counts 24 + 22 + 16 = 62 bytes; the + 1 is the terminating character.
    return text.isNull() ? 0 : qint64(24 + 2 * (text.capacity() + 1) + 16);
}

// A QHash<QString, quint32>: one node per key (next, hash, key, value and the allocator's
// share) and the bucket array.
qint64 hashBytes(const QHash<QString, quint32> &hash)
{
    return qint64(hash.size()) * (8 + 4 + 8 + 4 + 16) + qint64(hash.capacity()) * 8;
}

} // namespace

void LinkInventory::addPage(const QString &source, const QVector<PageLink> &links)
{
    const quint32 page = addressId(source);
    // firstOut doubles as the mark that a page was recorded; a page without links gets it too,
    // with outCount 0.
    if (nodes.at(int(page)).firstOut != kNone)
        return;
    // The targets' nodes are appended below, so the page's is not held by reference.
    nodes[int(page)].firstOut = quint32(edges.size());
    nodes[int(page)].outCount = quint32(links.size());
    for (const PageLink &link : links) {
        Edge edge;
        edge.source = page;
        edge.target = addressId(link.target);
        // A bare '#' gets a word of its own, so it stays apart from a link without any '#'; for
        // texts, null and empty are one.
        edge.fragment = link.fragment.isNull() ? kNone : wordId(link.fragment);
        edge.text = link.text.isEmpty() ? kNone : wordId(link.text);
        edge.nextIn = kNone;
        edge.kind = quint8(link.kind);
        edge.flags = quint8((link.nofollow ? Nofollow : 0)
                            | (link.sameDocument ? SameDocument : 0));
        const quint32 index = quint32(edges.size());
        edges.append(edge);
        Node &target = nodes[int(edge.target)];
        // Appends to the target's chain in constant time: if edges 3 and 7 point to it and 9
        // arrives, edge 7's nextIn and the node's lastIn become 9, and firstIn stays 3.
        if (target.lastIn == kNone)
            target.firstIn = index;
        else
            edges[int(target.lastIn)].nextIn = index;
        target.lastIn = index;
        ++target.inCount;
    }
}

bool LinkInventory::hasPage(const QString &source) const
{
    const quint32 id = findAddress(source);
    // False for an address known only as a link's target: it has a node but no run of edges.
    return id != kNone && nodes.at(int(id)).firstOut != kNone;
}

void LinkInventory::setAnchors(const QString &page, const QStringList &anchors)
{
    const quint32 id = addressId(page);
    Node &node = nodes[int(id)];
    // The set is made even for an empty list: having one says that the page's names are known, so
    // missingFragments() can then report links to it. A later call replaces the names in the same
    // set.
    if (node.anchors == kNone) {
        node.anchors = quint32(anchorSets.size());
        anchorSets.append(QSet<QString>());
    }
    QSet<QString> &names = anchorSets[int(node.anchors)];
    names.clear();
    names.reserve(anchors.size());
    for (const QString &name : anchors)
        names.insert(name);
}

bool LinkInventory::hasAnchors(const QString &page) const
{
    const quint32 id = findAddress(page);
    return id != kNone && nodes.at(int(id)).anchors != kNone;
}

QVector<LinkInventory::Link> LinkInventory::inlinks(const QString &address) const
{
    QVector<Link> links;
    const quint32 id = findAddress(address);
    if (id == kNone)
        return links;
    const Node &node = nodes.at(int(id));
    links.reserve(int(node.inCount));
    for (quint32 edge = node.firstIn; edge != kNone; edge = edges.at(int(edge)).nextIn)
        links.append(linkOf(edges.at(int(edge))));
    return links;
}

QVector<LinkInventory::Link> LinkInventory::outlinks(const QString &address) const
{
    QVector<Link> links;
    const quint32 id = findAddress(address);
    if (id == kNone || nodes.at(int(id)).firstOut == kNone)
        return links;
    const Node &node = nodes.at(int(id));
    links.reserve(int(node.outCount));
    // With firstOut 40 and outCount 3 the page's edges are 40, 41 and 42, since addPage() appends
    // a page's edges without a break.
    for (quint32 i = 0; i < node.outCount; ++i)
        links.append(linkOf(edges.at(int(node.firstOut + i))));
    return links;
}

int LinkInventory::inlinkCount(const QString &address) const
{
    const quint32 id = findAddress(address);
    // Counts occurrences, not pages: two links on one page count as two, where linkedFrom() lists
    // that page once.
    return id == kNone ? 0 : int(nodes.at(int(id)).inCount);
}

QStringList LinkInventory::linkedFrom(const QString &address) const
{
    QStringList pages;
    const quint32 id = findAddress(address);
    if (id == kNone)
        return pages;
    QSet<quint32> seen;
    for (quint32 edge = nodes.at(int(id)).firstIn; edge != kNone;
         edge = edges.at(int(edge)).nextIn) {
        const quint32 source = edges.at(int(edge)).source;
        if (seen.contains(source))
            continue;
        seen.insert(source);
        pages << addresses.at(int(source));
    }
    return pages;
}

QVector<LinkInventory::MissingFragment> LinkInventory::missingFragments(
        const QString &source) const
{
    QVector<MissingFragment> missing;
    const quint32 id = findAddress(source);
    if (id == kNone || nodes.at(int(id)).firstOut == kNone)
        return missing;
    const Node &node = nodes.at(int(id));
    for (quint32 i = 0; i < node.outCount; ++i) {
        const Edge &edge = edges.at(int(node.firstOut + i));
        if (edge.fragment == kNone)
            continue;
        const QString &fragment = words.at(int(edge.fragment));
        if (!isCheckedFragment(fragment))
            continue;
        // A fragment alone names a part of the page it stands on, whatever target was recorded
        // with it.
        const quint32 named = (edge.flags & SameDocument) ? edge.source : edge.target;
        const quint32 anchors = nodes.at(int(named)).anchors;
        // Where no names were recorded for the page, nothing can be said of the fragment, so it is
        // not reported.
        if (anchors == kNone || fragmentFound(fragment, anchorSets.at(int(anchors))))
            continue;
        const MissingFragment entry{addresses.at(int(named)), fragment};
        if (!missing.contains(entry))
            missing.append(entry);
    }
    return missing;
}

bool LinkInventory::isCheckedFragment(const QString &fragment)
{
    return !fragment.isEmpty() && fragment != QLatin1String("top")
           && !fragment.startsWith(QLatin1Char('!')) && !fragment.startsWith(QLatin1Char('/'));
}

bool LinkInventory::fragmentFound(const QString &fragment, const QSet<QString> &names)
{
    if (names.contains(fragment))
        return true;
    // The literal spelling was tried first, so a name that itself holds "%20" is found as well as
    // one that needs decoding, such as "a b" for "a%20b".
    return names.contains(QUrl::fromPercentEncoding(fragment.toUtf8()));
}

qint64 LinkInventory::bytesUsed() const
{
    // The hash keys share their characters with `addresses` and `words`, so the text is counted
    // once, in the loops below.
    qint64 bytes = qint64(edges.capacity()) * qint64(sizeof(Edge))
                   + qint64(nodes.capacity()) * qint64(sizeof(Node))
                   + qint64(addresses.capacity() + words.capacity()) * qint64(sizeof(QString))
                   + hashBytes(addressIds) + hashBytes(wordIds);
    for (const QString &address : addresses)
        bytes += stringBytes(address);
    for (const QString &word : words)
        bytes += stringBytes(word);
    for (const QSet<QString> &names : anchorSets) {
        bytes += qint64(names.size()) * (8 + 4 + 8 + 16) + qint64(names.capacity()) * 8;
        for (const QString &name : names)
            bytes += stringBytes(name);
    }
    return bytes;
}

quint32 LinkInventory::addressId(const QString &address)
{
    const auto found = addressIds.constFind(address);
    if (found != addressIds.constEnd())
        return *found;
    // The id is the index of both the address and its node, so the two arrays must always be
    // appended to together.
    const quint32 id = quint32(addresses.size());
    addresses.append(address);
    addressIds.insert(address, id);
    nodes.append(Node());
    return id;
}

quint32 LinkInventory::wordId(const QString &word)
{
    const auto found = wordIds.constFind(word);
    if (found != wordIds.constEnd())
        return *found;
    const quint32 id = quint32(words.size());
    // An empty fragment ("#") is kept as an empty, not a null, text.
    words.append(word.isNull() ? QStringLiteral("") : word);
    wordIds.insert(word, id);
    return id;
}

quint32 LinkInventory::findAddress(const QString &address) const
{
    // kNone for an unknown address, which lets the const queries answer without creating a node.
    return addressIds.value(address, kNone);
}

LinkInventory::Link LinkInventory::linkOf(const Edge &edge) const
{
    Link link;
    link.source = addresses.at(int(edge.source));
    link.target = addresses.at(int(edge.target));
    // Left null when the link had no '#', so the reader can tell it from an empty fragment.
    if (edge.fragment != kNone)
        link.fragment = words.at(int(edge.fragment));
    link.kind = LinkKind(edge.kind);
    link.nofollow = edge.flags & Nofollow;
    link.sameDocument = edge.flags & SameDocument;
    if (edge.text != kNone)
        link.text = words.at(int(edge.text));
    return link;
}
