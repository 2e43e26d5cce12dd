#include "formats/links.h"

#include "net/withoutpassword.h"
#include "html/htmldocument.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <vector>

namespace {

// mailto:, tel:, javascript: and the like: a scheme, then no "//" authority part. Such links
// never name a page of the site.
bool isSchemeWithoutAuthority(const QUrl &link, const QString &href)
{
    const QString scheme = link.scheme();
    return !scheme.isEmpty() && !href.midRef(scheme.size() + 1).startsWith(QLatin1String("//"));
}

bool isRelative(const QUrl &link)
{
    const QString text = link.toString();
    return !text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://"))
           && !text.startsWith(QLatin1String("mailto:")) && !text.startsWith(QLatin1String("tel:"));
}

} // namespace

namespace {

// resolveLink() without the site rule: the entry text and the address it reads as, or a null
// text when the href names no web address.
QString resolveAnyHost(const QString &hrefAttribute, const QString &baseText, const QUrl &page,
                       QUrl *resolved)
{
    const QString href = hrefAttribute.simplified();
    QUrl link(href, QUrl::TolerantMode);
    if (isSchemeWithoutAuthority(link, href))
        return QString();

    // Base and href are joined as plain strings: a base without a closing slash runs into the
    // href.
    QString joined = href;
    if (isRelative(link) && !link.toString().startsWith(QLatin1Char('/'))) {
        joined = baseText + href;
        link = QUrl(joined, QUrl::TolerantMode);
    }
    link = QUrl(link.toString(QUrl::RemoveFragment), QUrl::TolerantMode);

    // Gaps are filled from the page: host (with its port, or every link of a site on another
    // port would point elsewhere), then scheme, then the path "/". This sends "?p=2" and "#top"
    // to the site root.
    if (link.host().isEmpty()) {
        link.setHost(page.host());
        link.setPort(page.port());
    }
    if (link.scheme().isEmpty())
        link.setScheme(page.scheme());
    if (link.path().isEmpty())
        link.setPath(QStringLiteral("/"));

    // A relative path ("page2.html", "../up") gets a host in front of a path without a leading
    // slash above, which is no address at all; resolve it against the page as a browser does.
    if ((!link.isValid() || link.toString().isEmpty()) && QUrl(joined).scheme().isEmpty()
        && !joined.startsWith(QLatin1Char('/'))) {
        link = page.resolved(QUrl(joined, QUrl::TolerantMode));
        link.setUserInfo(QString());
        link.setFragment(QString());
    }

    const QString entry = link.toString();
    if (!link.isValid() || entry.isEmpty())
        return QString();
    *resolved = link;
    return entry;
}

} // namespace

QString resolveLink(const QString &hrefAttribute, const QString &baseText, const QUrl &page)
{
    QUrl link;
    const QString entry = resolveAnyHost(hrefAttribute, baseText, page, &link);
    if (entry.isNull() || !onSameSite(link, page))
        return QString();
    return entry;
}

bool onSameSite(const QUrl &link, const QUrl &page)
{
    const QString linkHost = link.host();
    const QString pageHost = page.host();
    return linkHost.endsWith(pageHost) || pageHost.endsWith(linkHost);
}

QStringList collectLinks(const HtmlDocument &document, const QUrl &page)
{
    return onSiteAnchorTargets(readPageLinks(document, page));
}

QString linkKindName(LinkKind kind)
{
    switch (kind) {
    case LinkKind::Anchor:
        return QStringLiteral("a");
    case LinkKind::Image:
        return QStringLiteral("img");
    case LinkKind::Script:
        return QStringLiteral("script");
    case LinkKind::Stylesheet:
        return QStringLiteral("stylesheet");
    case LinkKind::Frame:
        return QStringLiteral("frame");
    case LinkKind::Media:
        return QStringLiteral("media");
    case LinkKind::Icon:
        return QStringLiteral("icon");
    }
    return QString();
}

namespace {

// A link as the walk meets it, before the page's last base element is known.
struct RawLink
{
    QString attribute;      // null: an a element without href
    LinkKind kind;
    bool nofollow;
    QString text;
};

const char *attributeOf(const GumboElement &element, const char *name)
{
    const GumboAttribute *attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute ? attribute->value : nullptr;
}

QString textOf(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// The whitespace-separated tokens of a rel attribute, lower-cased.
QStringList relTokens(const GumboElement &element)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));   // matched from any thread
    return textOf(attributeOf(element, "rel")).toLower().split(spaces, Qt::SkipEmptyParts);
}

// An anchor's text is read from at most this many nodes below it, and this much of it: a
// hostile page nests links (svg a elements nest) so that each would walk the rest of the page.
const int kMaxAnchorNodes = 1000;
const int kMaxAnchorText = 1000;

// The text of every text node below `node`, in document order, simplified; without any, the
// alt of the first img below it. Within the bounds above.
QString anchorText(const GumboNode *node)
{
    QString text;
    QString alt;
    std::vector<const GumboNode *> stack{node};
    for (int visited = 0; !stack.empty() && visited < kMaxAnchorNodes
                          && text.size() < kMaxAnchorText;
         ++visited) {
        const GumboNode *current = stack.back();
        stack.pop_back();
        if (current->type == GUMBO_NODE_TEXT || current->type == GUMBO_NODE_WHITESPACE
            || current->type == GUMBO_NODE_CDATA) {
            text += QString::fromUtf8(current->v.text.text);
            continue;
        }
        if (current->type != GUMBO_NODE_ELEMENT)
            continue;
        if (alt.isNull() && current->v.element.tag == GUMBO_TAG_IMG)
            alt = textOf(attributeOf(current->v.element, "alt"));
        const GumboVector &children = current->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode *>(children.data[i - 1]));
    }
    text = text.left(kMaxAnchorText).simplified();
    return text.isEmpty() ? alt.simplified() : text;
}

// The link one element makes, if any.
bool rawLinkOf(const GumboNode *node, RawLink *link)
{
    const GumboElement &element = node->v.element;
    const char *name = nullptr;
    switch (element.tag) {
    case GUMBO_TAG_A:
        link->attribute = textOf(attributeOf(element, "href"));
        link->kind = LinkKind::Anchor;
        link->nofollow = relTokens(element).contains(QLatin1String("nofollow"));
        link->text = anchorText(node);
        return true;
    case GUMBO_TAG_IMG:
        link->kind = LinkKind::Image;
        link->text = textOf(attributeOf(element, "alt")).simplified();
        name = "src";
        break;
    case GUMBO_TAG_SCRIPT:
        link->kind = LinkKind::Script;
        name = "src";
        break;
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
        link->kind = LinkKind::Frame;
        name = "src";
        break;
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
        link->kind = LinkKind::Media;
        name = "src";
        break;
    case GUMBO_TAG_LINK: {
        const QStringList rel = relTokens(element);
        if (rel.contains(QLatin1String("stylesheet")))
            link->kind = LinkKind::Stylesheet;
        else if (rel.contains(QLatin1String("icon"))
                 || rel.contains(QLatin1String("apple-touch-icon")))
            link->kind = LinkKind::Icon;
        else
            return false;
        link->nofollow = rel.contains(QLatin1String("nofollow"));
        name = "href";
        break;
    }
    default:
        return false;
    }
    link->attribute = textOf(attributeOf(element, name));
    return !link->attribute.trimmed().isEmpty();
}

} // namespace

PageLinks readPageLinks(const HtmlDocument &document, const QUrl &page)
{
    // The last base element wins; one without href sets the base back to none. So the links
    // are resolved after the walk, which keeps them and the base elements it meets.
    QString baseText;
    std::vector<RawLink> raw;
    PageLinks read;
    QSet<QString> anchors;
    auto addAnchor = [&read, &anchors](const char *value) {
        if (!value || !*value)
            return;
        const QString name = QString::fromUtf8(value);
        if (!anchors.contains(name)) {
            anchors.insert(name);
            read.anchors << name;
        }
    };

    // Explicit stack instead of recursion: a hostile page may nest very deeply. Nothing inside
    // a template, as HtmlNode::findAll() has it.
    std::vector<const GumboNode *> stack{document.root().gumboNode()};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        const GumboElement &element = node->v.element;
        addAnchor(attributeOf(element, "id"));
        if (element.tag == GUMBO_TAG_A)
            addAnchor(attributeOf(element, "name"));
        if (element.tag == GUMBO_TAG_BASE) {
            const QString href = textOf(attributeOf(element, "href"));
            qDebug() << "BASE: " << Net::withoutPassword(href);
            baseText = href.simplified();
        }
        RawLink link{QString(), LinkKind::Anchor, false, QString()};
        if (rawLinkOf(node, &link))
            raw.push_back(std::move(link));
        const GumboVector &children = element.children;
        for (unsigned i = children.length; i > 0; --i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i - 1]);
            if (child->type == GUMBO_NODE_ELEMENT)
                stack.push_back(child);
        }
    }

    read.links.reserve(int(raw.size()));
    for (RawLink &link : raw) {
        QUrl address;
        PageLink resolved;
        resolved.target = resolveAnyHost(link.attribute, baseText, page, &address);
        if (resolved.target.isNull())
            continue;
        const QString href = link.attribute.simplified();
        const int hash = href.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            resolved.fragment = href.mid(hash + 1);
        resolved.sameDocument = hash == 0;
        resolved.kind = link.kind;
        resolved.nofollow = link.nofollow;
        resolved.onSite = onSameSite(address, page);
        resolved.text = std::move(link.text);
        read.links.append(std::move(resolved));
    }
    return read;
}

QStringList onSiteAnchorTargets(const PageLinks &links)
{
    QStringList targets;
    QSet<QString> seen;
    for (const PageLink &link : links.links) {
        if (link.kind != LinkKind::Anchor || !link.onSite || seen.contains(link.target))
            continue;
        seen.insert(link.target);
        targets << link.target;
    }
    return targets;
}
