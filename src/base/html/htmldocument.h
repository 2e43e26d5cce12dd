#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

#include <gumbo.h>

class HtmlNode;

// One parsed page. Owns the parser's output and the UTF-8 bytes its nodes point into; used as
// a local object by one thread at a time. What is parsed is the page within HtmlBounds' limits
// (its first 16 MiB, nesting and attributes bounded), which every ordinary page is whole.
class HtmlDocument
{
    Q_DISABLE_COPY(HtmlDocument)

public:
    // Throws std::runtime_error("the data can't be parsed") when the parser gives no output.
    static HtmlDocument fromHtml(const QString &html);

    HtmlDocument(HtmlDocument &&other) noexcept;
    ~HtmlDocument();

    // The root html element. Throws std::runtime_error("can't create Node from nullptr").
    HtmlNode root() const;

private:
    HtmlDocument();

    GumboOutput *output = nullptr;
    // The library's defaults, with a bound on the errors recorded (set in the constructor).
    GumboOptions options;
    QByteArray utf8;
};

// A handle to one node of an HtmlDocument, valid while the document lives.
class HtmlNode
{
public:
    // Throws std::runtime_error("can't create Node from nullptr") for a null node.
    explicit HtmlNode(const GumboNode *node);

    // Elements with the tag at and below this node, pre-order; nothing inside a template. Tags
    // are compared whatever the namespace: an svg title is a GUMBO_TAG_TITLE too.
    std::vector<HtmlNode> findAll(GumboTag tag) const;
    // The attribute's value, or a null QString when absent. Throws std::invalid_argument
    // ("attribute name can't be empty string") for an empty name.
    QString attribute(const QString &name) const;
    // Text of the direct text children, unchanged.
    QString ownText() const;
    // Every text below this node in document order, white space included, unchanged (what a
    // browser's textContent gives); nothing inside a template.
    QString wholeText() const;
    std::vector<HtmlNode> childNodes() const;
    int elementChildCount() const;

    const GumboNode *gumboNode() const { return node; }

private:
    const GumboNode *node;
};
