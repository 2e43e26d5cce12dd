#include "rows/wordcount.h"

#include "html/htmldocument.h"

#include <vector>

#include <gumbo.h>

namespace {

bool hidden(GumboTag tag)
{
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE
           || tag == GUMBO_TAG_NOSCRIPT || tag == GUMBO_TAG_HEAD;
}

// Words in UTF-8 text; a no-break space (C2 A0) separates words as a space does.
int wordsIn(const char *text, bool *inWord)
{
    int words = 0;
    for (const char *p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        if (c == 0xC2 && static_cast<unsigned char>(p[1]) == 0xA0) {
            space = true;
            ++p;
        }
        if (space) {
            *inWord = false;
        } else if (!*inWord) {
            *inWord = true;
            ++words;
        }
    }
    return words;
}

} // namespace

int countWords(const HtmlDocument &document)
{
    // Iterative, as the tree can be as deep as the parser's bound allows.
    std::vector<const GumboNode *> stack{document.root().gumboNode()};
    int words = 0;
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
            // Each text node on its own: a word an inline element splits ("wo<b>rd</b>")
            // counts twice, which ordinary text hardly ever does.
            bool inWord = false;
            words += wordsIn(node->v.text.text, &inWord);
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT || hidden(node->v.element.tag))
            continue;
        const GumboVector &children = node->v.element.children;
        for (unsigned int i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode *>(children.data[i - 1]));
    }
    return words;
}
