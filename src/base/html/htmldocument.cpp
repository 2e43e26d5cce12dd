#include "html/htmldocument.h"

#include "html/htmlbounds.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

const char kCantParse[] = "the data can't be parsed";
const char kNullNode[] = "can't create Node from nullptr";
const char kEmptyName[] = "attribute name can't be empty string";

// The error list is never read, and unbounded it costs time and memory that grow with the
// square of a broken page's size (each error keeps a copy of the open elements).
const int kMaxErrors = 64;

// Releasing the tree, gumbo recurses once per level. The scan before the parse keeps ordinary
// nesting far below this, but it follows the parser only roughly (formatting elements that the
// parser reopens, for one), so a tree that still comes out deeper is made flat here: every node
// below this depth becomes a child of the node at it, in document order.
const int kMaxTreeDepth = 4 * HtmlBounds::kMaxDepth;

bool isElement(const GumboNode *node)
{
    return node->type == GUMBO_NODE_ELEMENT;
}

GumboVector *childrenOf(GumboNode *node)
{
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return &node->v.element.children;
    if (node->type == GUMBO_NODE_DOCUMENT)
        return &node->v.document.children;
    return nullptr;
}

// Gives `anchor` all its descendants, pre-order, as children. The arrays are the parser's own
// vectors, so they are made and released with the allocator of the options it parsed with.
void adoptDescendants(GumboNode *anchor, const GumboOptions &options)
{
    std::vector<GumboNode *> descendants;
    std::vector<GumboNode *> stack;
    GumboVector *own = childrenOf(anchor);
    for (unsigned i = own->length; i > 0; --i)
        stack.push_back(static_cast<GumboNode *>(own->data[i - 1]));
    while (!stack.empty()) {
        GumboNode *node = stack.back();
        stack.pop_back();
        descendants.push_back(node);
        if (GumboVector *children = childrenOf(node)) {
            for (unsigned i = children->length; i > 0; --i)
                stack.push_back(static_cast<GumboNode *>(children->data[i - 1]));
            children->length = 0;               // the array itself is still released by gumbo
        }
    }
    void **data = static_cast<void **>(
            options.allocator(options.userdata, sizeof(void *) * descendants.size()));
    for (size_t i = 0; i < descendants.size(); ++i) {
        data[i] = descendants[i];
        descendants[i]->parent = anchor;
        descendants[i]->index_within_parent = i;
    }
    options.deallocator(options.userdata, own->data);
    own->data = data;
    own->length = unsigned(descendants.size());
    own->capacity = unsigned(descendants.size());
}

void limitDepth(GumboNode *document, const GumboOptions &options)
{
    std::vector<std::pair<GumboNode *, int>> stack{{document, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        GumboVector *children = childrenOf(node);
        if (!children || children->length == 0)
            continue;
        if (depth == kMaxTreeDepth) {
            adoptDescendants(node, options);
            continue;
        }
        for (unsigned i = 0; i < children->length; ++i)
            stack.emplace_back(static_cast<GumboNode *>(children->data[i]), depth + 1);
    }
}

} // namespace

HtmlDocument::HtmlDocument()
    : options(kGumboDefaultOptions)
{
    options.max_errors = kMaxErrors;
}

HtmlDocument HtmlDocument::fromHtml(const QString &html)
{
    HtmlDocument doc;
    // Every UTF-16 unit takes at least one byte, so this many units hold all that is parsed.
    doc.utf8 = HtmlBounds::bounded(html.leftRef(HtmlBounds::kMaxBytes).toUtf8());
    // The bytes are NUL-terminated (QByteArray owns them), and their length is passed, so a NUL
    // inside the page is parsed like any other character.
    doc.output = gumbo_parse_with_options(&doc.options, doc.utf8.constData(),
                                          size_t(doc.utf8.size()));
    if (!doc.output)
        throw std::runtime_error(kCantParse);
    limitDepth(doc.output->document, doc.options);
    return doc;
}

HtmlDocument::HtmlDocument(HtmlDocument &&other) noexcept
    : output(other.output), options(other.options), utf8(std::move(other.utf8))
{
    other.output = nullptr;
}

HtmlDocument::~HtmlDocument()
{
    if (output)
        gumbo_destroy_output(&options, output);
}

HtmlNode HtmlDocument::root() const
{
    return HtmlNode(output ? output->root : nullptr);
}

HtmlNode::HtmlNode(const GumboNode *node)
    : node(node)
{
    if (!node)
        throw std::runtime_error(kNullNode);
}

std::vector<HtmlNode> HtmlNode::findAll(GumboTag tag) const
{
    std::vector<HtmlNode> found;
    if (!isElement(node))
        return found;
    // Explicit stack instead of recursion: a hostile page may nest very deeply.
    std::vector<const GumboNode *> stack{node};
    while (!stack.empty()) {
        const GumboNode *current = stack.back();
        stack.pop_back();
        if (current->v.element.tag == tag)
            found.emplace_back(current);
        const GumboVector &children = current->v.element.children;
        for (unsigned i = children.length; i > 0; --i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i - 1]);
            if (isElement(child))
                stack.push_back(child);
        }
    }
    return found;
}

QString HtmlNode::attribute(const QString &name) const
{
    if (name.isEmpty())
        throw std::invalid_argument(kEmptyName);
    if (!isElement(node))
        return QString();
    const GumboAttribute *attr = gumbo_get_attribute(&node->v.element.attributes,
                                                     name.toUtf8().constData());
    return attr ? QString::fromUtf8(attr->value) : QString();
}

QString HtmlNode::ownText() const
{
    QString text;
    if (!isElement(node))
        return text;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_TEXT)
            text += QString::fromUtf8(child->v.text.text);
    }
    return text;
}

QString HtmlNode::wholeText() const
{
    QString text;
    if (!isElement(node))
        return text;
    // Explicit stack, as in findAll().
    std::vector<const GumboNode *> stack{node};
    while (!stack.empty()) {
        const GumboNode *current = stack.back();
        stack.pop_back();
        switch (current->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            text += QString::fromUtf8(current->v.text.text);
            break;
        case GUMBO_NODE_ELEMENT: {
            const GumboVector &children = current->v.element.children;
            for (unsigned i = children.length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode *>(children.data[i - 1]));
            break;
        }
        default:
            break;
        }
    }
    return text;
}

std::vector<HtmlNode> HtmlNode::childNodes() const
{
    std::vector<HtmlNode> nodes;
    if (!isElement(node))
        return nodes;
    const GumboVector &children = node->v.element.children;
    nodes.reserve(children.length);
    for (unsigned i = 0; i < children.length; ++i)
        nodes.emplace_back(static_cast<const GumboNode *>(children.data[i]));
    return nodes;
}

int HtmlNode::elementChildCount() const
{
    if (!isElement(node))
        return 0;
    int count = 0;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        count += isElement(static_cast<const GumboNode *>(children.data[i])) ? 1 : 0;
    return count;
}
