#include "html/htmlbounds.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <gumbo.h>

namespace HtmlBounds {
namespace {

// ---------------------------------------------------------------------------------------------
// The elements the scan treats apart from an ordinary element, as gumbo's tree builder does.

enum Property : unsigned {
    Void = 1u << 0,           // never has content
    RawText = 1u << 1,        // its content up to its end tag is text
    PlainText = 1u << 2,      // everything after its start tag is text
    Special = 1u << 3,        // stops the parser's walks for li, dd, dt, a and unknown end tags
    Boundary = 1u << 4,       // a scope boundary
    LeavesForeign = 1u << 5,  // its start tag leaves svg or math content
    ClosesP = 1u << 6,        // its start tag closes an open p
    Heading = 1u << 7,        // h1 to h6: the end tag of any closes any
    NotPushed = 1u << 8,      // html, head, body and colgroup never go on the stack
    TableSection = 1u << 9,   // tbody, thead, tfoot
    Formatting = 1u << 10,    // reopened by the parser after it was closed implicitly
    Marker = 1u << 11,        // formatting elements opened inside it are not reopened outside
    Reopens = 1u << 12,       // special, yet its start tag reopens formatting elements first
    StartsForeign = 1u << 13, // svg, math: their content is foreign
    MathHtml = 1u << 14,      // in math, HTML rules apply inside it (annotation-xml only with
                              // an HTML encoding)
    SvgHtml = 1u << 15,       // in svg, HTML rules apply inside it
    Integration = 1u << 16,   // on the stack: a foreign element inside which HTML rules apply
};

const unsigned Block = Special | ClosesP;

// What a start tag closes before its element is pushed.
enum class Start : unsigned char {
    Plain,           // nothing
    ListItem,        // li: an open li, then a p
    DefinitionItem,  // dd, dt: an open dd or dt, then a p
    Heading,         // a heading that is the current element
    Option,          // an option that is the current element
    OneOfKind,       // a, nobr: an open element of the same kind
    Button,          // an open button in scope
    Select,          // select in a select: the open select, and the new one is dropped
    Cell,            // td, th: an open cell of the row; dropped outside a table
    Row,             // tr: an open row of the section; dropped outside a table
    TableSection,    // tbody, thead, tfoot, caption: all inside the table; dropped outside one
    Table,           // a table directly in a table (through its sections and rows)
    RubyBase,        // rb, rtc: open rb, rt, rp and rtc inside ruby
    RubyText,        // rt, rp: open rb, rt and rp inside ruby
};

// Where the walk of an end tag for its element gives up.
enum class Scope : unsigned char {
    FirstSpecial,    // at the first special element
    Element,         // at a scope boundary
    ListItem,        // at a scope boundary, ol or ul
    Button,          // at a scope boundary or button
    Table,           // at table or template
};

struct TagRule
{
    GumboTag tag;
    unsigned properties = 0;
    Start start = Start::Plain;
    Scope endScope = Scope::FirstSpecial;
};

// One row per element with a property, a start rule or an end scope; every other tag has none,
// closes nothing and, as an end tag, stops at the first special element.
const TagRule kTagRules[] = {
    // document
    {GUMBO_TAG_HTML, Special | Boundary | NotPushed},
    {GUMBO_TAG_HEAD, Special | NotPushed | LeavesForeign},
    {GUMBO_TAG_BODY, Special | NotPushed | LeavesForeign},
    {GUMBO_TAG_TEMPLATE, Special | Boundary | Marker, Start::Plain, Scope::Element},
    {GUMBO_TAG_FRAMESET, Special},
    {GUMBO_TAG_NOSCRIPT, Special},

    // blocks that close an open p
    {GUMBO_TAG_ADDRESS, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_ARTICLE, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_ASIDE, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_BLOCKQUOTE, Block | LeavesForeign, Start::Plain, Scope::Element},
    {GUMBO_TAG_CENTER, Block | LeavesForeign, Start::Plain, Scope::Element},
    {GUMBO_TAG_DETAILS, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_DIR, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_DIV, Block | LeavesForeign, Start::Plain, Scope::Element},
    {GUMBO_TAG_DL, Block | LeavesForeign, Start::Plain, Scope::Element},
    {GUMBO_TAG_FIELDSET, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_FIGCAPTION, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_FIGURE, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_FOOTER, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_FORM, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_HEADER, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_HGROUP, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_LISTING, Block | LeavesForeign, Start::Plain, Scope::Element},
    {GUMBO_TAG_MAIN, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_MENU, Block | LeavesForeign, Start::Plain, Scope::Element},
    {GUMBO_TAG_NAV, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_OL, Block | LeavesForeign, Start::Plain, Scope::Element},
    {GUMBO_TAG_P, Block | LeavesForeign, Start::Plain, Scope::Button},
    {GUMBO_TAG_PRE, Block | LeavesForeign, Start::Plain, Scope::Element},
    {GUMBO_TAG_SECTION, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_SUMMARY, Block, Start::Plain, Scope::Element},
    {GUMBO_TAG_UL, Block | LeavesForeign, Start::Plain, Scope::Element},
    {GUMBO_TAG_H1, Block | LeavesForeign | Heading, Start::Heading, Scope::Element},
    {GUMBO_TAG_H2, Block | LeavesForeign | Heading, Start::Heading, Scope::Element},
    {GUMBO_TAG_H3, Block | LeavesForeign | Heading, Start::Heading, Scope::Element},
    {GUMBO_TAG_H4, Block | LeavesForeign | Heading, Start::Heading, Scope::Element},
    {GUMBO_TAG_H5, Block | LeavesForeign | Heading, Start::Heading, Scope::Element},
    {GUMBO_TAG_H6, Block | LeavesForeign | Heading, Start::Heading, Scope::Element},
    {GUMBO_TAG_PLAINTEXT, Block | PlainText},
    {GUMBO_TAG_XMP, Block | RawText},

    // list items
    {GUMBO_TAG_LI, Special | LeavesForeign, Start::ListItem, Scope::ListItem},
    {GUMBO_TAG_DD, Special | LeavesForeign, Start::DefinitionItem, Scope::Element},
    {GUMBO_TAG_DT, Special | LeavesForeign, Start::DefinitionItem, Scope::Element},

    // tables
    {GUMBO_TAG_TABLE, Block | LeavesForeign | Boundary, Start::Table, Scope::Table},
    {GUMBO_TAG_CAPTION, Special | Boundary | Marker, Start::TableSection},
    {GUMBO_TAG_COLGROUP, Special | NotPushed},
    {GUMBO_TAG_TBODY, Special | TableSection, Start::TableSection, Scope::Table},
    {GUMBO_TAG_THEAD, Special | TableSection, Start::TableSection, Scope::Table},
    {GUMBO_TAG_TFOOT, Special | TableSection, Start::TableSection, Scope::Table},
    {GUMBO_TAG_TR, Special, Start::Row, Scope::Table},
    {GUMBO_TAG_TD, Special | Boundary | Marker, Start::Cell},
    {GUMBO_TAG_TH, Special | Boundary | Marker, Start::Cell},

    // forms
    {GUMBO_TAG_BUTTON, Special | Reopens, Start::Button, Scope::Element},
    {GUMBO_TAG_SELECT, Special | Reopens, Start::Select, Scope::Element},
    {GUMBO_TAG_OPTION, 0, Start::Option},
    {GUMBO_TAG_OPTGROUP, 0, Start::Option},

    // objects: markers for formatting elements
    {GUMBO_TAG_APPLET, Special | Boundary | Marker | Reopens, Start::Plain, Scope::Element},
    {GUMBO_TAG_MARQUEE, Special | Boundary | Marker | Reopens, Start::Plain, Scope::Element},
    {GUMBO_TAG_OBJECT, Special | Boundary | Marker | Reopens, Start::Plain, Scope::Element},

    // formatting elements
    {GUMBO_TAG_A, Formatting, Start::OneOfKind},
    {GUMBO_TAG_NOBR, Formatting | LeavesForeign, Start::OneOfKind},
    {GUMBO_TAG_FONT, Formatting},
    {GUMBO_TAG_B, Formatting | LeavesForeign},
    {GUMBO_TAG_BIG, Formatting | LeavesForeign},
    {GUMBO_TAG_CODE, Formatting | LeavesForeign},
    {GUMBO_TAG_EM, Formatting | LeavesForeign},
    {GUMBO_TAG_I, Formatting | LeavesForeign},
    {GUMBO_TAG_S, Formatting | LeavesForeign},
    {GUMBO_TAG_SMALL, Formatting | LeavesForeign},
    {GUMBO_TAG_STRIKE, Formatting | LeavesForeign},
    {GUMBO_TAG_STRONG, Formatting | LeavesForeign},
    {GUMBO_TAG_TT, Formatting | LeavesForeign},
    {GUMBO_TAG_U, Formatting | LeavesForeign},

    // other inline elements that leave svg or math
    {GUMBO_TAG_SPAN, LeavesForeign},
    {GUMBO_TAG_SUB, LeavesForeign},
    {GUMBO_TAG_SUP, LeavesForeign},
    {GUMBO_TAG_VAR, LeavesForeign},
    {GUMBO_TAG_RUBY, LeavesForeign},
    {GUMBO_TAG_RB, 0, Start::RubyBase},
    {GUMBO_TAG_RTC, 0, Start::RubyBase},
    {GUMBO_TAG_RT, 0, Start::RubyText},
    {GUMBO_TAG_RP, 0, Start::RubyText},

    // raw text
    {GUMBO_TAG_IFRAME, Special | RawText},
    {GUMBO_TAG_NOEMBED, Special | RawText},
    {GUMBO_TAG_NOFRAMES, Special | RawText},
    {GUMBO_TAG_SCRIPT, Special | RawText},
    {GUMBO_TAG_STYLE, Special | RawText},
    {GUMBO_TAG_TEXTAREA, Special | RawText},
    {GUMBO_TAG_TITLE, Special | RawText | SvgHtml},

    // void elements
    {GUMBO_TAG_AREA, Special | Void},
    {GUMBO_TAG_BASE, Special | Void},
    {GUMBO_TAG_BASEFONT, Special | Void},
    {GUMBO_TAG_BGSOUND, Special | Void},
    {GUMBO_TAG_BR, Special | Void | LeavesForeign},
    {GUMBO_TAG_COL, Special | Void},
    {GUMBO_TAG_EMBED, Special | Void | LeavesForeign},
    {GUMBO_TAG_FRAME, Special | Void},
    {GUMBO_TAG_HR, Block | Void | LeavesForeign, Start::Plain, Scope::Element},
    {GUMBO_TAG_IMAGE, Void},
    {GUMBO_TAG_IMG, Special | Void | LeavesForeign},
    {GUMBO_TAG_INPUT, Special | Void},
    {GUMBO_TAG_ISINDEX, Special | Void},
    {GUMBO_TAG_KEYGEN, Void},
    {GUMBO_TAG_LINK, Special | Void},
    {GUMBO_TAG_META, Special | Void | LeavesForeign},
    {GUMBO_TAG_PARAM, Special | Void},
    {GUMBO_TAG_SOURCE, Special | Void},
    {GUMBO_TAG_TRACK, Special | Void},
    {GUMBO_TAG_WBR, Special | Void},

    // svg and math
    {GUMBO_TAG_SVG, StartsForeign},
    {GUMBO_TAG_MATH, StartsForeign},
    {GUMBO_TAG_FOREIGNOBJECT, SvgHtml},
    {GUMBO_TAG_DESC, SvgHtml},
    {GUMBO_TAG_MI, MathHtml},
    {GUMBO_TAG_MO, MathHtml},
    {GUMBO_TAG_MN, MathHtml},
    {GUMBO_TAG_MS, MathHtml},
    {GUMBO_TAG_MTEXT, MathHtml},
    {GUMBO_TAG_ANNOTATION_XML, MathHtml},
};

// Names that gumbo has no tag for (it parses them as unknown elements) and that the scan still
// treats as blocks.
struct NamedRule
{
    const char *name;
    TagRule rule;
};

const NamedRule kUnknownNameRules[] = {
    {"dialog", {GUMBO_TAG_UNKNOWN, Block, Start::Plain, Scope::Element}},
};

// The row for a lower-case element name. gumbo gives every element whose name it does not know
// the same tag, and an end tag of such a name closes the nearest of them, whatever its name.
const TagRule &ruleOf(const std::string &name)
{
    static const std::array<TagRule, GUMBO_TAG_LAST> byTag = [] {
        std::array<TagRule, GUMBO_TAG_LAST> rules;
        for (int tag = 0; tag < GUMBO_TAG_LAST; ++tag)
            rules[tag] = TagRule{GumboTag(tag)};
        for (const TagRule &rule : kTagRules)
            rules[rule.tag] = rule;
        return rules;
    }();
    const GumboTag tag = gumbo_tagn_enum(name.data(), unsigned(name.size()));
    if (tag == GUMBO_TAG_UNKNOWN) {
        for (const NamedRule &named : kUnknownNameRules) {
            if (name == named.name)
                return named.rule;
        }
    }
    return byTag[tag];
}

// Text and most start tags make the parser reopen formatting elements first.
bool reopensFormatting(unsigned properties)
{
    return !(properties & Special) || (properties & (Reopens | Void));
}

// ---------------------------------------------------------------------------------------------

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsLower(const char *data, int length, const char *word)
{
    const int wordLength = int(std::strlen(word));
    if (length != wordLength)
        return false;
    for (int i = 0; i < length; ++i) {
        if (lower(data[i]) != word[i])
            return false;
    }
    return true;
}

struct Tag
{
    std::string name;           // lower case
    const TagRule *rule = nullptr;
    std::string formattingKey;  // formatting elements: the name and the attributes as written
    int end = -1;               // index after its '>'; -1 when the text ends inside the tag
    bool selfClosing = false;
    int attributes = 0;
    int dropFrom = -1;          // where the first attribute past the limit begins
    bool fontBreakout = false;  // has color, face or size (a font that leaves svg or math)
    bool htmlEncoding = false;  // encoding is text/html or application/xhtml+xml

    GumboTag id() const { return rule->tag; }
    unsigned properties() const { return rule->properties; }
};

struct Entry
{
    GumboTag tag;
    unsigned flags;             // the row's properties; for foreign elements only Integration
                                // (with Special and Boundary) or none
    bool foreign;
    bool math;
    int boundaryBelow;          // index of the nearest Boundary entry at or below, or -1
    std::string key;            // formatting elements: name and attributes as written
    quint64 id;
};

// What a start tag's rule closed: the steps of its walk, and whether its element is pushed.
struct Closing
{
    int steps = 0;
    bool opens = true;
};

class Scanner
{
public:
    Scanner(const QByteArray &utf8, Report &report)
        : input(utf8), d(utf8.constData()), n(utf8.size()), report(report)
    {
    }

    QByteArray run();

private:
    enum Outcome { Go, Cut, RawContent, TextToEnd };

    // Costs and limits.
    bool charge(qint64 work, int nodes, int cutPosition);
    bool chargeWalk(qint64 steps, int cutPosition);

    // Reading the text.
    int find(std::string_view needle, int from) const;
    bool startsWith(int at, std::string_view prefix) const;
    int markupDeclarationEnd(int at);
    Tag parseTag(int nameStart, int limit) const;
    int rawTextEnd(const std::string &name, int from) const;

    // Start tags.
    Outcome startTag(const Tag &tag, int tagStart);
    bool leavesForeignContent(const Tag &tag) const;
    Outcome startInForeignContent(const Tag &tag);
    bool leaveForeignContent(int tagStart);
    Outcome startInFrameset(const Tag &tag);
    Outcome startForeignContent(const Tag &tag);
    Closing closeImplied(const Tag &tag, int tagStart);
    Closing closeListItem(int tagStart);
    Closing closeDefinitionItem(int tagStart);
    Closing closeHeading();
    Closing closeOption();
    Closing closeOneOfKind(GumboTag tag);
    Closing closeButton();
    Closing closeSelect();
    Closing closeCell();
    Closing closeRow();
    Closing closeToTable();
    Closing closeTable();
    Closing closeRubyText(bool keepRtc);
    void closeP(int tagStart);

    // End tags.
    void endTag(const Tag &tag, int tagStart);
    void forgetPendingFormatting(GumboTag tag);
    void endForm(int tagStart);
    void endElement(const Tag &tag, int tagStart);

    // The stack of open elements and the list of formatting elements.
    bool push(GumboTag tag, unsigned flags, bool foreign, bool math,
              const std::string &key = std::string(), quint64 reopenedId = 0);
    bool listed(const std::string &key, quint64 id) const;
    void unlist(const std::string &key, quint64 id);
    void popTo(int index, bool reopen = true);
    void removeAt(int index);
    bool reopenPending();
    template <typename Matches, typename Stops>
    int closeNearest(Matches matches, Stops stops);
    int count(GumboTag tag) const { return open[tag]; }
    bool inTable() const { return count(GUMBO_TAG_TABLE) > 0 || count(GUMBO_TAG_TEMPLATE) > 0; }
    bool formPointerSet() const
    {
        return count(GUMBO_TAG_FORM) > 0 && count(GUMBO_TAG_TEMPLATE) == 0;
    }
    bool framesetIsCurrent() const;
    bool foreignContext() const;
    int distanceToBoundary() const;
    bool stopped() const { return cutAt >= 0; }

    const QByteArray &input;
    const char *d;
    const int n;
    Report &report;

    std::vector<Entry> stack;
    std::array<int, GUMBO_TAG_LAST> open{};  // entries on the stack by tag, foreign ones too
    // The parser's list of active formatting elements, by key: the ids of at most three alike.
    std::unordered_map<std::string, std::vector<quint64>> formattingList;
    quint64 nextId = 1;
    std::vector<Entry> pending;     // closed implicitly, not yet reopened
    int headings = 0;
    qint64 attributePairs = 0;
    int cutAt = -1;

    QByteArray out;             // the kept text up to `copied`, once attributes were dropped
    int copied = 0;
};

// ---------------------------------------------------------------------------------------------
// Costs and limits

bool Scanner::charge(qint64 work, int nodes, int cutPosition)
{
    report.stackWork += work;
    report.nodes += nodes;
    if (report.stackWork > kMaxStackWork) {
        report.workCut = true;
        cutAt = cutPosition;
    } else if (report.nodes > kMaxNodes) {
        report.nodeCut = true;
        cutAt = cutPosition;
    }
    return !stopped();
}

// Walks longer than the distance already charged for the tag (possible in svg and math) add
// what they went beyond it.
bool Scanner::chargeWalk(qint64 steps, int cutPosition)
{
    const qint64 charged = distanceToBoundary();
    return steps <= charged || charge(steps - charged, 0, cutPosition);
}

// ---------------------------------------------------------------------------------------------
// The stack of open elements

bool Scanner::framesetIsCurrent() const
{
    return !stack.empty() && stack.back().tag == GUMBO_TAG_FRAMESET && !stack.back().foreign;
}

bool Scanner::foreignContext() const
{
    return !stack.empty() && stack.back().foreign && !(stack.back().flags & Integration);
}

int Scanner::distanceToBoundary() const
{
    if (stack.empty())
        return 1;
    return int(stack.size()) - stack.back().boundaryBelow;
}

bool Scanner::push(GumboTag tag, unsigned flags, bool foreign, bool math, const std::string &key,
                   quint64 reopenedId)
{
    if (int(stack.size()) >= kMaxDepth)
        return false;
    const int index = int(stack.size());
    const int below = (flags & Boundary) ? index : (index > 0 ? stack.back().boundaryBelow : -1);
    const bool formatting = !foreign && (flags & Formatting);
    const quint64 id = reopenedId ? reopenedId : nextId++;
    stack.push_back(Entry{tag, flags, foreign, math, below, formatting ? key : std::string(), id});
    ++open[tag];
    if (formatting && !reopenedId) {
        std::vector<quint64> &alike = formattingList[key];
        if (alike.size() >= 3)
            alike.erase(alike.begin());         // the parser keeps the last three alike
        alike.push_back(id);
    }
    if (!foreign && (flags & Heading))
        ++headings;
    report.maxDepth = std::max(report.maxDepth, int(stack.size()));
    return true;
}

bool Scanner::listed(const std::string &key, quint64 id) const
{
    const auto it = formattingList.find(key);
    return it != formattingList.end()
            && std::find(it->second.begin(), it->second.end(), id) != it->second.end();
}

void Scanner::unlist(const std::string &key, quint64 id)
{
    const auto it = formattingList.find(key);
    if (it == formattingList.end())
        return;
    it->second.erase(std::remove(it->second.begin(), it->second.end(), id), it->second.end());
    if (it->second.empty())
        formattingList.erase(it);
}

// Pops the entries from `index` up. Formatting elements popped along with others stay on the
// parser's list of active formatting elements and are reopened at the next text, so they are
// pushed again; not the one at `index` (closed by its own tag), and none opened inside a table
// cell, caption or the like that is popped too.
void Scanner::popTo(int index, bool reopen)
{
    std::vector<Entry> reopened;
    while (int(stack.size()) > index) {
        Entry entry = std::move(stack.back());
        stack.pop_back();
        --open[entry.tag];
        if (!entry.foreign && (entry.flags & Heading))
            --headings;
        if (!entry.foreign && (entry.flags & Marker)) {
            for (const Entry &inside : reopened)
                unlist(inside.key, inside.id);
            reopened.clear();
            for (const Entry &inside : pending)
                unlist(inside.key, inside.id);
            pending.clear();
        }
        if (entry.key.empty())
            continue;
        if (!reopen || int(stack.size()) == index)
            unlist(entry.key, entry.id);
        else if (listed(entry.key, entry.id))
            reopened.push_back(std::move(entry));
    }
    pending.insert(pending.end(), std::make_move_iterator(reopened.rbegin()),
                   std::make_move_iterator(reopened.rend()));
}

// The parser reopens them (those still on its list) before the next text or start tag.
bool Scanner::reopenPending()
{
    std::vector<Entry> reopening;
    reopening.swap(pending);
    for (const Entry &entry : reopening) {
        if (listed(entry.key, entry.id)
            && !push(entry.tag, entry.flags, false, false, entry.key, entry.id))
            return false;
    }
    return true;
}

void Scanner::removeAt(int index)
{
    std::vector<Entry> above(stack.begin() + index + 1, stack.end());
    popTo(index, false);
    for (const Entry &entry : above) {
        push(entry.tag, entry.flags, entry.foreign, entry.math, entry.key, entry.id);
        if (!entry.key.empty())
            formattingList[entry.key].push_back(entry.id);
    }
}

// The parser's walk down the stack for an element to close: the nearest HTML entry that
// `matches` is popped with everything above it, unless an entry that `stops` the walk comes
// first. Returns the steps walked.
template <typename Matches, typename Stops>
int Scanner::closeNearest(Matches matches, Stops stops)
{
    int steps = 0;
    for (int i = int(stack.size()) - 1; i >= 0; --i, ++steps) {
        const Entry &entry = stack[i];
        if (!entry.foreign && matches(entry)) {
            popTo(i);
            break;
        }
        if (stops(entry))
            break;
    }
    return steps;
}

// ---------------------------------------------------------------------------------------------
// Reading the text

int Scanner::find(std::string_view needle, int from) const
{
    if (from >= n)
        return -1;
    const size_t found = std::string_view(d, size_t(n)).find(needle, size_t(from));
    return found == std::string_view::npos ? -1 : int(found);
}

bool Scanner::startsWith(int at, std::string_view prefix) const
{
    return at <= n && size_t(n - at) >= prefix.size()
            && std::string_view(d + at, prefix.size()) == prefix;
}

// After "<!" at `at`: the index after a comment, a CDATA section (in svg or math) or a bogus
// comment, or -1 where the scan stops (the text ends inside it, or the comment's node is past
// the limits).
int Scanner::markupDeclarationEnd(int at)
{
    if (startsWith(at, "<!--")) {
        if (!charge(0, 1, at))
            return -1;
        if (startsWith(at + 4, ">"))
            return at + 5;                                     // <!-->
        if (startsWith(at + 4, "->"))
            return at + 6;                                     // <!--->
        for (int from = at + 4; (from = find("--", from)) >= 0; ++from) {
            if (startsWith(from + 2, ">"))
                return from + 3;
            if (startsWith(from + 2, "!>"))
                return from + 4;
        }
        return -1;
    }
    if (foreignContext() && startsWith(at, "<![CDATA[")) {
        const int end = find("]]>", at + 9);
        return end < 0 ? -1 : end + 3;
    }
    const void *gt = std::memchr(d + at, '>', size_t(n - at));
    return gt ? int(static_cast<const char *>(gt) - d) + 1 : -1;
}

// The name starts at `nameStart`; the tag's attributes are read by the tokenizer's rules
// (quotes included), so that a '>' inside a quoted value does not end it.
Tag Scanner::parseTag(int nameStart, int limit) const
{
    Tag tag;
    int i = nameStart;
    while (i < n && !isSpace(d[i]) && d[i] != '/' && d[i] != '>')
        ++i;
    tag.name.reserve(size_t(i - nameStart));
    for (int k = nameStart; k < i; ++k)
        tag.name.push_back(lower(d[k]));
    tag.rule = &ruleOf(tag.name);
    const bool formatting = (tag.properties() & Formatting) != 0;
    const int attributesStart = i;
    auto finish = [&](int end) {
        tag.end = end;
        if (formatting)
            tag.formattingKey = tag.name
                    + std::string(d + attributesStart, size_t(end - attributesStart));
        return tag;
    };

    while (true) {
        while (i < n && isSpace(d[i]))
            ++i;
        if (i >= n)
            return tag;
        if (d[i] == '/') {
            ++i;
            if (i < n && d[i] == '>') {
                tag.selfClosing = true;
                return finish(i + 1);
            }
            continue;
        }
        if (d[i] == '>')
            return finish(i + 1);
        const int attributeStart = i;
        if (++tag.attributes == limit + 1)
            tag.dropFrom = attributeStart;
        ++i;                                    // the first character, even '=', is the name's
        while (i < n && !isSpace(d[i]) && d[i] != '/' && d[i] != '>' && d[i] != '=')
            ++i;
        const int nameLength = i - attributeStart;
        const char *name = d + attributeStart;
        while (i < n && isSpace(d[i]))
            ++i;
        if (i >= n || d[i] != '=')
            continue;
        ++i;
        while (i < n && isSpace(d[i]))
            ++i;
        if (i >= n)
            return tag;
        int valueStart = i;
        int valueEnd;
        if (d[i] == '"' || d[i] == '\'') {
            const void *close = std::memchr(d + i + 1, d[i], size_t(n - i - 1));
            if (!close)
                return tag;
            valueStart = i + 1;
            valueEnd = int(static_cast<const char *>(close) - d);
            i = valueEnd + 1;
        } else if (d[i] == '>') {
            return finish(i + 1);
        } else {
            while (i < n && !isSpace(d[i]) && d[i] != '>')
                ++i;
            valueEnd = i;
        }
        if (tag.id() == GUMBO_TAG_FONT && (equalsLower(name, nameLength, "color")
                                           || equalsLower(name, nameLength, "face")
                                           || equalsLower(name, nameLength, "size")))
            tag.fontBreakout = true;
        if (tag.id() == GUMBO_TAG_ANNOTATION_XML && equalsLower(name, nameLength, "encoding")) {
            const char *value = d + valueStart;
            const int length = valueEnd - valueStart;
            tag.htmlEncoding = equalsLower(value, length, "text/html")
                    || equalsLower(value, length, "application/xhtml+xml");
        }
    }
}

// Index of the '<' of the end tag that closes raw text of `name`, or -1.
int Scanner::rawTextEnd(const std::string &name, int from) const
{
    const int length = int(name.size());
    for (int i = from; i < n;) {
        const void *lt = std::memchr(d + i, '<', size_t(n - i));
        if (!lt)
            return -1;
        const int at = int(static_cast<const char *>(lt) - d);
        const int after = at + 2 + length;
        if (at + 1 < n && d[at + 1] == '/' && after <= n
            && equalsLower(d + at + 2, length, name.c_str())
            && (after == n || isSpace(d[after]) || d[after] == '/' || d[after] == '>'))
            return at;
        i = at + 1;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Start tags

// A start tag in the order the tree builder takes it: in svg or math, the foreign element or
// the way out; the formatting elements it reopens; in a frameset; svg and math; what is never
// pushed or dropped; the p it closes; void, raw text and plain text elements; then what its
// element closes implicitly, and the element itself.
Scanner::Outcome Scanner::startTag(const Tag &tag, int tagStart)
{
    const unsigned properties = tag.properties();
    if (!charge(distanceToBoundary(), 1, tagStart))
        return Cut;
    if (foreignContext()) {
        if (!leavesForeignContent(tag))
            return startInForeignContent(tag);
        if (!leaveForeignContent(tagStart))
            return Cut;
    }
    const bool reopens = reopensFormatting(properties);
    if (reopens && !reopenPending())
        return Cut;
    if (framesetIsCurrent())
        return startInFrameset(tag);
    if (properties & StartsForeign)
        return startForeignContent(tag);
    if (properties & NotPushed)
        return Go;
    if (tag.id() == GUMBO_TAG_FORM && formPointerSet())
        return Go;                              // a form inside a form is dropped
    if (properties & (ClosesP | PlainText))
        closeP(tagStart);
    if (stopped())
        return Cut;
    if (properties & Void)
        return Go;
    if (properties & RawText)
        return RawContent;
    if (properties & PlainText)
        return TextToEnd;

    const Closing closing = closeImplied(tag, tagStart);
    if (!chargeWalk(closing.steps, tagStart))
        return Cut;
    if (!closing.opens)
        return Go;
    if (reopens && !reopenPending())
        return Cut;
    return push(tag.id(), properties, false, false, tag.formattingKey) ? Go : Cut;
}

// In svg or math, only elements with LeavesForeign (and font with color, face or size) leave
// foreign content; every other start tag opens a foreign element.
bool Scanner::leavesForeignContent(const Tag &tag) const
{
    return (tag.properties() & LeavesForeign) || (tag.id() == GUMBO_TAG_FONT && tag.fontBreakout);
}

// Whether HTML rules apply inside a foreign element of `tag`, in math or in svg.
bool isIntegrationPoint(const Tag &tag, bool math)
{
    if (!math)
        return (tag.properties() & SvgHtml) != 0;
    if (!(tag.properties() & MathHtml))
        return false;
    return tag.id() != GUMBO_TAG_ANNOTATION_XML || tag.htmlEncoding;
}

// A foreign element, in math below math and in svg below svg; a self-closing one is not pushed.
Scanner::Outcome Scanner::startInForeignContent(const Tag &tag)
{
    if (tag.selfClosing)
        return Go;
    const bool math = tag.id() == GUMBO_TAG_MATH
            || (tag.id() != GUMBO_TAG_SVG && stack.back().math);
    const unsigned flags = isIntegrationPoint(tag, math) ? Special | Boundary | Integration : 0;
    return push(tag.id(), flags, true, math) ? Go : Cut;
}

// The parser pops foreign elements until an HTML element or an integration point is current.
bool Scanner::leaveForeignContent(int tagStart)
{
    int steps = 0;
    while (foreignContext()) {
        popTo(int(stack.size()) - 1);
        ++steps;
    }
    return chargeWalk(steps, tagStart);
}

// In a frameset only frames and framesets count; the parser drops everything else.
Scanner::Outcome Scanner::startInFrameset(const Tag &tag)
{
    if (tag.id() != GUMBO_TAG_FRAMESET)
        return (tag.properties() & RawText) ? RawContent : Go;
    return push(tag.id(), tag.properties(), false, false) ? Go : Cut;
}

// svg or math in HTML content: a foreign element; a self-closing one is not pushed.
Scanner::Outcome Scanner::startForeignContent(const Tag &tag)
{
    if (tag.selfClosing)
        return Go;
    return push(tag.id(), 0, true, tag.id() == GUMBO_TAG_MATH) ? Go : Cut;
}

// Elements that the next of their kind (or a related start tag) closes.
Closing Scanner::closeImplied(const Tag &tag, int tagStart)
{
    switch (tag.rule->start) {
    case Start::Plain:
        return {};
    case Start::ListItem:
        return closeListItem(tagStart);
    case Start::DefinitionItem:
        return closeDefinitionItem(tagStart);
    case Start::Heading:
        return closeHeading();
    case Start::Option:
        return closeOption();
    case Start::OneOfKind:
        return closeOneOfKind(tag.id());
    case Start::Button:
        return closeButton();
    case Start::Select:
        return closeSelect();
    case Start::Cell:
        return closeCell();
    case Start::Row:
        return closeRow();
    case Start::TableSection:
        return closeToTable();
    case Start::Table:
        return closeTable();
    case Start::RubyBase:
        return closeRubyText(false);
    case Start::RubyText:
        return closeRubyText(true);
    }
    return {};
}

// What the walks of li, dd and dt give up at.
bool specialExceptBlocks(const Entry &entry)
{
    return (entry.flags & Special) && entry.tag != GUMBO_TAG_ADDRESS
            && entry.tag != GUMBO_TAG_DIV && entry.tag != GUMBO_TAG_P;
}

bool isSpecial(const Entry &entry)
{
    return (entry.flags & Special) != 0;
}

bool isBoundary(const Entry &entry)
{
    return (entry.flags & Boundary) != 0;
}

bool isTableContext(const Entry &entry)
{
    return entry.tag == GUMBO_TAG_TABLE || entry.tag == GUMBO_TAG_TEMPLATE;
}

// li closes an open li down to a special element other than address, div and p, then a p.
Closing Scanner::closeListItem(int tagStart)
{
    const int steps = closeNearest([](const Entry &entry) { return entry.tag == GUMBO_TAG_LI; },
                                   specialExceptBlocks);
    closeP(tagStart);
    return {steps};
}

// dd and dt close an open dd or dt the way li closes li.
Closing Scanner::closeDefinitionItem(int tagStart)
{
    const int steps = closeNearest(
            [](const Entry &entry) {
                return entry.tag == GUMBO_TAG_DD || entry.tag == GUMBO_TAG_DT;
            },
            specialExceptBlocks);
    closeP(tagStart);
    return {steps};
}

// A heading closes a heading that is the current element.
Closing Scanner::closeHeading()
{
    const int top = int(stack.size()) - 1;
    if (top >= 0 && !stack[top].foreign && (stack[top].flags & Heading))
        popTo(top);
    return {};
}

// option and optgroup close an option that is the current element.
Closing Scanner::closeOption()
{
    const int top = int(stack.size()) - 1;
    if (top >= 0 && stack[top].tag == GUMBO_TAG_OPTION)
        popTo(top);
    return {};
}

// a and nobr close an open one of their kind, down to a special element.
Closing Scanner::closeOneOfKind(GumboTag tag)
{
    if (count(tag) == 0)
        return {};
    return {closeNearest([tag](const Entry &entry) { return entry.tag == tag; }, isSpecial)};
}

// A button closes an open button in scope.
Closing Scanner::closeButton()
{
    if (count(GUMBO_TAG_BUTTON) == 0)
        return {};
    return {closeNearest([](const Entry &entry) { return entry.tag == GUMBO_TAG_BUTTON; },
                         isBoundary)};
}

// A select inside a select closes the open one and is dropped.
Closing Scanner::closeSelect()
{
    if (count(GUMBO_TAG_SELECT) == 0)
        return {};
    return {closeNearest([](const Entry &entry) { return entry.tag == GUMBO_TAG_SELECT; },
                         isBoundary),
            false};
}

// td and th close an open cell of the current row; outside a table they are dropped.
Closing Scanner::closeCell()
{
    if (!inTable())
        return {0, false};
    return {closeNearest(
            [](const Entry &entry) {
                return entry.tag == GUMBO_TAG_TD || entry.tag == GUMBO_TAG_TH;
            },
            [](const Entry &entry) {
                return entry.tag == GUMBO_TAG_TR || (entry.flags & TableSection)
                        || isTableContext(entry);
            })};
}

// tr closes an open row of the current section; outside a table it is dropped.
Closing Scanner::closeRow()
{
    if (!inTable())
        return {0, false};
    return {closeNearest([](const Entry &entry) { return entry.tag == GUMBO_TAG_TR; },
                         [](const Entry &entry) {
                             return (entry.flags & TableSection) || isTableContext(entry);
                         })};
}

// tbody, thead, tfoot and caption close everything inside the nearest table or template;
// outside a table they are dropped.
Closing Scanner::closeToTable()
{
    if (!inTable())
        return {0, false};
    int steps = 0;
    for (int i = int(stack.size()) - 1; i >= 0; --i, ++steps) {
        if (isTableContext(stack[i])) {
            popTo(i + 1);
            break;
        }
    }
    return {steps};
}

// A table directly in a table, through its sections and rows only, closes it.
Closing Scanner::closeTable()
{
    int steps = 0;
    for (int i = int(stack.size()) - 1; i >= 0; --i, ++steps) {
        const Entry &entry = stack[i];
        if (entry.tag == GUMBO_TAG_TABLE) {
            popTo(i);
            break;
        }
        if (entry.tag == GUMBO_TAG_TD || entry.tag == GUMBO_TAG_TH
            || entry.tag == GUMBO_TAG_CAPTION || entry.tag == GUMBO_TAG_TEMPLATE || entry.foreign)
            break;
        if (!(entry.flags & TableSection) && entry.tag != GUMBO_TAG_TR)
            break;
    }
    return {steps};
}

// Inside ruby, rb, rtc, rt and rp close the current rb, rt and rp; rb and rtc an rtc too.
Closing Scanner::closeRubyText(bool keepRtc)
{
    int steps = 0;
    if (count(GUMBO_TAG_RUBY) == 0)
        return {};
    while (!stack.empty()) {
        const GumboTag current = stack.back().tag;
        if (current == GUMBO_TAG_RB || current == GUMBO_TAG_RT || current == GUMBO_TAG_RP
            || (current == GUMBO_TAG_RTC && !keepRtc))
            popTo(int(stack.size()) - 1);
        else
            break;
        ++steps;
    }
    return {steps};
}

// Start tags of blocks close an open p in button scope.
void Scanner::closeP(int tagStart)
{
    if (count(GUMBO_TAG_P) == 0)
        return;
    const int steps = closeNearest(
            [](const Entry &entry) { return entry.tag == GUMBO_TAG_P; },
            [](const Entry &entry) {
                return (entry.flags & Boundary)
                        || (!entry.foreign && entry.tag == GUMBO_TAG_BUTTON);
            });
    chargeWalk(steps, tagStart);
}

// ---------------------------------------------------------------------------------------------
// End tags

void Scanner::endTag(const Tag &tag, int tagStart)
{
    const unsigned properties = tag.properties();
    if (!charge(distanceToBoundary(), 0, tagStart))
        return;
    if ((properties & Formatting) && count(tag.id()) == 0) {
        forgetPendingFormatting(tag.id());
        return;
    }
    const bool noneOpen = (properties & Heading) ? headings == 0 && count(tag.id()) == 0
                                                 : count(tag.id()) == 0;
    if (noneOpen)
        return;
    if (framesetIsCurrent()) {
        if (tag.id() == GUMBO_TAG_FRAMESET)
            popTo(int(stack.size()) - 1);
        return;
    }
    if (tag.id() == GUMBO_TAG_FORM && !foreignContext()) {
        endForm(tagStart);
        return;
    }
    endElement(tag, tagStart);
}

// Closing one that waits to be reopened takes it off the parser's list.
void Scanner::forgetPendingFormatting(GumboTag tag)
{
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (it->tag == tag) {
            unlist(it->key, it->id);
            pending.erase(std::next(it).base());
            return;
        }
    }
}

// The form end tag takes the form alone off the stack; what was opened in it stays.
void Scanner::endForm(int tagStart)
{
    int steps = 0;
    for (int i = int(stack.size()) - 1; i >= 0; --i, ++steps) {
        if (!stack[i].foreign && stack[i].tag == GUMBO_TAG_FORM) {
            removeAt(i);
            break;
        }
        if (stack[i].flags & Boundary)
            break;
    }
    chargeWalk(steps, tagStart);
}

// Where the walk of an end tag with scope `scope` gives up.
bool endsWalk(Scope scope, const Entry &entry)
{
    switch (scope) {
    case Scope::FirstSpecial:
        return (entry.flags & Special) != 0;
    case Scope::Element:
        return (entry.flags & Boundary) != 0;
    case Scope::ListItem:
        return (entry.flags & Boundary) || entry.tag == GUMBO_TAG_OL
                || entry.tag == GUMBO_TAG_UL;
    case Scope::Button:
        return (entry.flags & Boundary) || entry.tag == GUMBO_TAG_BUTTON;
    case Scope::Table:
        return isTableContext(entry);
    }
    return true;
}

// The nearest element of the tag (any heading for a heading) is closed with what is above it:
// through the foreign elements on top, then down to the end of the tag's scope.
void Scanner::endElement(const Tag &tag, int tagStart)
{
    const bool heading = (tag.properties() & Heading) != 0;
    int i = int(stack.size()) - 1;
    int steps = 0;
    for (; i >= 0 && stack[i].foreign; --i, ++steps) {
        if (stack[i].tag == tag.id()) {
            popTo(i);
            chargeWalk(steps, tagStart);
            return;
        }
    }
    for (; i >= 0; --i, ++steps) {
        const Entry &entry = stack[i];
        const bool matches = heading ? (!entry.foreign && (entry.flags & Heading))
                                     : entry.tag == tag.id();
        if (matches) {
            popTo(i);
            break;
        }
        if (endsWalk(tag.rule->endScope, entry))
            break;
    }
    chargeWalk(steps, tagStart);
}

// ---------------------------------------------------------------------------------------------

QByteArray Scanner::run()
{
    int pos = 0;
    while (pos < n && !stopped()) {
        const void *lt = std::memchr(d + pos, '<', size_t(n - pos));
        const int at = lt ? int(static_cast<const char *>(lt) - d) : n;
        if (at > pos && !charge(0, 1, pos))
            break;
        if (at > pos && !reopenPending()) {
            report.depthCut = true;
            cutAt = pos;
            break;
        }
        if (at + 1 >= n)
            break;
        const char next = d[at + 1];
        if (next == '!') {
            const int end = markupDeclarationEnd(at);
            if (end < 0)
                break;
            pos = end;
            continue;
        }
        if (next == '?' || (next == '/' && at + 2 < n && !isAlpha(d[at + 2]))) {
            if (next == '/' && d[at + 2] == '>') {
                pos = at + 3;                                  // "</>" is dropped
                continue;
            }
            const void *gt = std::memchr(d + at, '>', size_t(n - at));
            if (!gt)
                break;
            pos = int(static_cast<const char *>(gt) - d) + 1;
            continue;
        }
        if (!isAlpha(next) && next != '/') {
            pos = at + 1;                                      // a '<' of the text
            continue;
        }

        const bool isEnd = next == '/';
        const int limit = attributePairs >= kAttributePairBudget ? kMaxAttributesAfterBudget
                                                                 : kMaxAttributes;
        const Tag tag = parseTag(at + (isEnd ? 2 : 1), limit);
        if (tag.end < 0)
            break;                                             // the parser drops it too
        const int kept = std::min(tag.attributes, limit);
        attributePairs += qint64(kept) * (kept - 1) / 2;
        if (!charge(0, kept, at))
            break;
        const Outcome outcome = isEnd ? Go : startTag(tag, at);
        if (isEnd)
            endTag(tag, at);
        if (outcome == Cut && !stopped()) {
            report.depthCut = true;
            cutAt = at;
        }
        if (stopped())
            break;
        if (tag.dropFrom >= 0) {
            report.droppedAttributes += tag.attributes - kept;
            out.append(d + copied, tag.dropFrom - copied);
            out.append(tag.selfClosing ? "/>" : ">");
            copied = tag.end;
        }
        pos = tag.end;
        if (outcome == TextToEnd)
            break;
        if (outcome == RawContent) {
            const int end = rawTextEnd(tag.name, pos);
            if (end < 0)
                break;
            if (end > pos && !charge(0, 1, pos))
                break;
            pos = end;
        }
    }

    if (!stopped() && copied == 0)
        return input;
    const int end = stopped() ? cutAt : n;
    out.append(d + copied, end - copied);
    return out;
}

} // namespace

QByteArray bounded(const QByteArray &utf8, Report *report)
{
    Report local;
    Report &r = report ? *report : local;
    r = Report();
    QByteArray text = utf8;
    if (text.size() > kMaxBytes) {
        int cut = kMaxBytes;
        while (cut > 0 && (uchar(text.at(cut)) & 0xC0) == 0x80)
            --cut;                                             // not inside a character
        text.truncate(cut);
        r.sizeCut = true;
    }
    Scanner scanner(text, r);
    return scanner.run();
}

} // namespace HtmlBounds
