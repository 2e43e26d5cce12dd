/*
 * Scans HTML text ahead of the gumbo parser and returns it shortened, where needed, so that its
 * size, nesting depth, node count, stack work and attributes per tag stay within fixed limits.
 * bounded() cuts the byte size, then a Scanner goes through the text once, tag by tag, without
 * building a tree. parseTag() reads a tag, and startTag() and endTag() apply a model of the
 * parser's open-element stack. Costs are added to the Report as the scan goes. The first limit
 * exceeded sets cutAt, which ends the scan and becomes the end of the returned text.
 */
#include "html/htmlbounds.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <gumbo.h>

namespace HtmlBounds {
namespace {

// What the scan needs to know of an HTML element name.
enum : unsigned {
    Void = 1u << 0,          // never has content
    RawText = 1u << 1,       // its content up to its end tag is text
    PlainText = 1u << 2,     // everything after it is text
    Special = 1u << 3,       // stops the parser's walks for li, dd, dt, a and unknown end tags
    Boundary = 1u << 4,      // a scope boundary
    Breakout = 1u << 5,      // a start tag that leaves svg or math content
    ClosesP = 1u << 6,       // closes an open p
    Heading = 1u << 7,
    Ignored = 1u << 8,       // never pushed: html, head, body, colgroup
    TablePart = 1u << 9,     // tbody, thead, tfoot
    TableScope = 1u << 10,   // end tags that look only for table and template
    Integration = 1u << 11,  // svg or math element in which HTML rules apply again
    Formatting = 1u << 12,   // reopened by the parser after it was closed implicitly
    Marker = 1u << 13,       // formatting elements opened inside it are not reopened outside
};

struct KnownName
{
    const char *name;
    unsigned flags;
};

// SB, SP and SPB only shorten the table below. Boundary is not implied by Special: button is
// Special alone, so code that must stop at a button, such as closeP(), tests for it by name.
const unsigned SB = Special | Boundary;
const unsigned SP = Special | ClosesP;
const unsigned SPB = Special | ClosesP | Breakout;

// Names must be lower case, as parseTag() lowers what it reads before the lookup. A name that is
// not listed, such as option or rt, gets no flags and is pushed as an ordinary element. Whether a
// name counts as unknown is asked of gumbo in isUnknown() and does not depend on this table.
const KnownName kKnownNames[] = {
    {"a", Formatting}, {"address", SP}, {"applet", SB | Marker}, {"area", Void | Special},
    {"article", SP}, {"aside", SP}, {"b", Breakout | Formatting}, {"base", Void | Special},
    {"basefont", Void | Special}, {"bgsound", Void | Special}, {"big", Breakout | Formatting},
    {"blockquote", SPB}, {"body", Special | Ignored | Breakout}, {"br", Void | Special | Breakout},
    {"button", Special}, {"caption", SB | Marker}, {"center", SPB}, {"code", Breakout | Formatting},
    {"col", Void | Special}, {"colgroup", Special | Ignored}, {"dd", Special | Breakout},
    {"details", SP}, {"dialog", SP}, {"dir", SP}, {"div", SPB}, {"dl", SPB},
    {"dt", Special | Breakout}, {"em", Breakout | Formatting}, {"embed", Void | Special | Breakout},
    {"fieldset", SP}, {"font", Formatting}, {"figcaption", SP}, {"figure", SP}, {"footer", SP}, {"form", SP},
    {"frame", Void | Special}, {"frameset", Special}, {"h1", SPB | Heading},
    {"h2", SPB | Heading}, {"h3", SPB | Heading}, {"h4", SPB | Heading},
    {"h5", SPB | Heading}, {"h6", SPB | Heading}, {"head", Special | Ignored | Breakout},
    {"header", SP}, {"hgroup", SP}, {"hr", Void | SPB}, {"html", SB | Ignored},
    {"i", Breakout | Formatting}, {"iframe", RawText | Special}, {"image", Void},
    {"img", Void | Special | Breakout}, {"input", Void | Special}, {"isindex", Void | Special},
    {"keygen", Void}, {"li", Special | Breakout}, {"link", Void | Special},
    {"listing", SPB}, {"main", SP}, {"marquee", SB | Marker}, {"menu", SPB},
    {"meta", Void | Special | Breakout}, {"nav", SP}, {"nobr", Breakout | Formatting},
    {"noembed", RawText | Special}, {"noframes", RawText | Special}, {"noscript", Special},
    {"object", SB | Marker}, {"ol", SPB}, {"p", SPB}, {"param", Void | Special},
    {"plaintext", PlainText | SP}, {"pre", SPB}, {"ruby", Breakout}, {"s", Breakout | Formatting},
    {"script", RawText | Special}, {"section", SP}, {"select", Special},
    {"small", Breakout | Formatting}, {"source", Void | Special}, {"span", Breakout},
    {"strike", Breakout | Formatting}, {"strong", Breakout | Formatting}, {"style", RawText | Special},
    {"sub", Breakout}, {"summary", SP}, {"sup", Breakout},
    {"table", SPB | Boundary | TableScope}, {"tbody", Special | TablePart | TableScope},
    {"td", SB | Marker}, {"template", SB | Marker}, {"textarea", RawText | Special},
    {"tfoot", Special | TablePart | TableScope}, {"th", SB | Marker},
    {"thead", Special | TablePart | TableScope}, {"title", RawText | Special},
    {"tr", Special | TableScope}, {"track", Void | Special}, {"tt", Breakout | Formatting},
    {"u", Breakout | Formatting}, {"ul", SPB}, {"var", Breakout}, {"wbr", Void | Special},
    {"xmp", RawText | SP},
};

// gumbo gives every element whose name it does not know the same tag, and an end tag of such a
// name closes the nearest of them, whatever its name.
bool isUnknown(const std::string &name)
{
    return gumbo_tagn_enum(name.data(), unsigned(name.size())) == GUMBO_TAG_UNKNOWN;
}

unsigned flagsOf(const std::string &name)
{
    // Built once, on the first call, and only read afterwards.
    static const std::unordered_map<std::string, unsigned> known = [] {
        std::unordered_map<std::string, unsigned> map;
        for (const KnownName &entry : kKnownNames)
            map.emplace(entry.name, entry.flags);
        return map;
    }();
    const auto it = known.find(name);
    return it == known.end() ? 0 : it->second;
}

// These five are the whitespace of HTML markup. The test takes no account of the locale, and it
// leaves out the vertical tab, which std::isspace would accept.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through unaltered.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// `word` must already be lower case, since only `data` is lowered. `data` needs no terminator,
// because the lengths are compared before any character is read.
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

// What parseTag() read from one tag. When `end` is -1 the other fields may be incomplete, and
// run() ends the scan without using them.
struct Tag
{
    std::string name;           // lower case
    std::string attributeText;  // as written, for formatting elements
    int end = -1;               // index after its '>'; -1 when the text ends inside the tag
    bool selfClosing = false;
    // Counts each attribute read, including those past the limit, so that run() can work out how
    // many were dropped.
    int attributes = 0;
    int dropFrom = -1;          // where the first attribute past the limit begins
    bool fontBreakout = false;  // has color, face or size (a font that leaves svg or math)
    bool htmlEncoding = false;  // encoding is text/html or application/xhtml+xml
};

// One open element in the model of the parser's stack. Foreign entries (svg, math and what is
// inside them) do not carry the flags of kKnownNames, only none or Special, Boundary and
// Integration.
struct Entry
{
    std::string name;
    unsigned flags;
    bool foreign;
    bool math;
    // Stored so that distanceToBoundary() needs no walk. With table, tbody, td and b on the stack,
    // the values are 0, 0, 2 and 2. They are indexes, so an entry cannot simply be erased from the
    // middle of the stack; see removeAt().
    int boundaryBelow;          // index of the nearest Boundary entry at or below, or -1
    // Empty for all other elements, which is how popTo() tells the two apart.
    std::string key;            // formatting elements: name and attributes as written
    // Kept when the element is reopened, so that the copy still matches its place in
    // formattingList.
    quint64 id;
    bool unknown;               // a name the parser has no tag for
};

// Serves for one run() over one text. It keeps references to the text and the report, so both must
// outlive it.
class Scanner
{
public:
    Scanner(const QByteArray &utf8, Report &report)
        : input(utf8), d(utf8.constData()), n(utf8.size()), report(report)
    {
    }

    QByteArray run();

private:
    // What run() does after a start tag: Go continues behind the tag, whether or not an element
    // was pushed; RawContent skips to the matching end tag; TextToEnd ends the scan, as no more
    // tags can follow. Cut ends it too, and when no other limit has set cutAt it means that the
    // stack was full.
    enum Outcome { Go, Cut, RawContent, TextToEnd };

    bool charge(qint64 work, int nodes, int cutPosition);
    bool chargeWalk(qint64 steps, int cutPosition);
    int find(const char *needle, int from) const;
    Tag parseTag(int nameStart, int limit) const;
    int rawTextEnd(const std::string &name, int from) const;
    Outcome startTag(const Tag &tag, int tagStart);
    void endTag(const Tag &tag, int tagStart);
    bool push(const std::string &name, unsigned flags, bool foreign, bool math,
              const std::string &key = std::string(), quint64 reopenedId = 0);
    bool listed(const std::string &key, quint64 id) const;
    void unlist(const std::string &key, quint64 id);
    void popTo(int index, bool reopen = true);
    void removeAt(int index);
    bool reopenPending();
    int count(const std::string &name) const;
    bool foreignContext() const;
    int distanceToBoundary() const;
    void closeP(int tagStart);
    // 0 is a valid cut position, which keeps nothing of the text, so "not stopped" has to be -1.
    bool stopped() const { return cutAt >= 0; }

    const QByteArray &input;
    const char *d;
    const int n;
    Report &report;

    // Outermost element first; back() is the current one.
    std::vector<Entry> stack;
    // How many entries of each name are on the stack, foreign ones included. It lets callers skip
    // a walk that could find nothing.
    std::unordered_map<std::string, int> counts;
    // The parser's list of active formatting elements, by key: the ids of at most three alike.
    std::unordered_map<std::string, std::vector<quint64>> formattingList;
    // Starts at 1 because push() takes 0 to mean a new element.
    quint64 nextId = 1;
    // Outermost first, the order in which they have to be pushed again.
    std::vector<Entry> pending;     // closed implicitly, not yet reopened
    // Open h1 to h6 elements that are not foreign.
    int headings = 0;
    int unknownOpen = 0;
    // Sum over the tags of the pairs their kept attributes form, so 10 attributes add 45. Once it
    // reaches kAttributePairBudget, later tags may keep only kMaxAttributesAfterBudget.
    qint64 attributePairs = 0;
    int cutAt = -1;

    QByteArray out;             // the kept text up to `copied`, once attributes were dropped
    int copied = 0;
};

int Scanner::find(const char *needle, int from) const
{
    const size_t needleLength = std::strlen(needle);
    if (from >= n)
        return -1;
    const void *found = memmem(d + from, size_t(n - from), needle, needleLength);
    return found ? int(static_cast<const char *>(found) - d) : -1;
}

// Adds to the totals first and compares afterwards, so reaching a limit exactly is allowed and a
// reported total may lie above it. Callers pass the start of the tag or text as the cut position,
// so that it is left out whole.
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
    // Returns true for a walk that costs nothing extra even if an earlier charge has already
    // stopped the scan. This is why run() asks stopped() after each tag and does not rely on the
    // result alone.
    const qint64 charged = distanceToBoundary();
    return steps <= charged || charge(steps - charged, 0, cutPosition);
}

int Scanner::count(const std::string &name) const
{
    // Looks the name up with find(), as operator[] would add an entry for every name asked about.
    const auto it = counts.find(name);
    return it == counts.end() ? 0 : it->second;
}

// True when the next tag falls under the svg and math rules. Directly inside an integration
// element such as foreignobject it is false, although that entry is itself foreign.
bool Scanner::foreignContext() const
{
    return !stack.empty() && stack.back().foreign && !(stack.back().flags & Integration);
}

// The base cost of a tag: the number of entries from the top down to the nearest boundary, plus
// one. With table, tbody, td and b it is 4 - 2 = 2; with div and p, where no boundary is open, it
// is 2 - (-1) = 3. It is never less than 1, so even a tag on an empty stack costs something.
int Scanner::distanceToBoundary() const
{
    if (stack.empty())
        return 1;
    return int(stack.size()) - stack.back().boundaryBelow;
}

// Returns false, with nothing changed, when the stack is at kMaxDepth. A nonzero `reopenedId`
// marks an element that was open before: it keeps its id and is not entered in formattingList
// again.
bool Scanner::push(const std::string &name, unsigned flags, bool foreign, bool math,
                   const std::string &key, quint64 reopenedId)
{
    if (int(stack.size()) >= kMaxDepth)
        return false;
    const int index = int(stack.size());
    // Must be worked out before the push_back below, while back() is still the parent.
    const int below = (flags & Boundary) ? index : (index > 0 ? stack.back().boundaryBelow : -1);
    const bool formatting = !foreign && (flags & Formatting);
    const quint64 id = reopenedId ? reopenedId : nextId++;
    const bool unknown = isUnknown(name);
    stack.push_back(Entry{name, flags, foreign, math, below,
                          formatting ? key : std::string(), id, unknown});
    ++counts[name];
    unknownOpen += unknown ? 1 : 0;
    if (formatting && !reopenedId) {
        // The key includes the attributes as written, so <b> and <b class="x"> are counted apart.
        // Of four plain <b> with ids 1 to 4, ids 2 to 4 remain listed; the first stays on the
        // stack but is not reopened once it has been closed implicitly. This limits how many
        // copies can come back.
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
    // An id that is not in the list is no error. Emptied lists are removed, so the map holds only
    // keys that still have a listed element.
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
        unknownOpen -= entry.unknown ? 1 : 0;
        const auto it = counts.find(entry.name);
        // Relies on each stack entry having been counted by push(); the name is therefore always
        // found here.
        if (--it->second == 0)
            counts.erase(it);
        if (!entry.foreign && (entry.flags & Heading))
            --headings;
        // Entries collected so far lay above this one, so they were opened inside it. Taking them
        // off the list as well keeps a later listed() from bringing them back.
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
        // The entry has already been popped, so a size equal to `index` means that this is the
        // entry at `index` itself.
        if (!reopen || int(stack.size()) == index)
            unlist(entry.key, entry.id);
        else if (listed(entry.key, entry.id))
            reopened.push_back(std::move(entry));
    }
    // The loop gathered them innermost first, so they are turned round here. With div, b and i
    // open, </div> collects i, then b, and leaves b, i in `pending`; reopenPending() then nests i
    // inside b as before.
    pending.insert(pending.end(), std::make_move_iterator(reopened.rbegin()),
                   std::make_move_iterator(reopened.rend()));
}

// The parser reopens them (those still on its list) before the next text or start tag.
bool Scanner::reopenPending()
{
    // Returns false when a push meets the depth limit. What was still waiting is then lost, which
    // does no harm because callers end the scan in that case.
    std::vector<Entry> reopening;
    reopening.swap(pending);
    for (const Entry &entry : reopening) {
        if (listed(entry.key, entry.id)
            && !push(entry.name, entry.flags, false, false, entry.key, entry.id))
            return false;
    }
    return true;
}

// Takes out one entry and keeps those above it. They are popped and pushed again because each
// index above the gap shifts down by one, and push() works out boundaryBelow anew. These pushes
// cannot meet the depth limit, as the stack is one entry shorter than before.
void Scanner::removeAt(int index)
{
    std::vector<Entry> above(stack.begin() + index + 1, stack.end());
    popTo(index, false);
    for (const Entry &entry : above) {
        push(entry.name, entry.flags, entry.foreign, entry.math, entry.key, entry.id);
        // popTo() without reopening has unlisted the entry, and push() does not list one that
        // comes with an id, so it is listed again here.
        if (!entry.key.empty())
            formattingList[entry.key].push_back(entry.id);
    }
}

// Closes the nearest open p along with everything inside it, unless a boundary or a button comes
// first. A div inside <p><button> therefore leaves the outer p open. Nothing is returned, so
// callers that go on must ask stopped().
void Scanner::closeP(int tagStart)
{
    if (count("p") == 0)
        return;
    int steps = 0;
    for (int i = int(stack.size()) - 1; i >= 0; --i, ++steps) {
        const Entry &entry = stack[i];
        if (!entry.foreign && entry.name == "p") {
            popTo(i);
            break;
        }
        if ((entry.flags & Boundary) || (!entry.foreign && entry.name == "button"))
            break;
    }
    chargeWalk(steps, tagStart);
}

// The name starts at `nameStart`; the tag's attributes are read by the tokenizer's rules
// (quotes included), so that a '>' inside a quoted value does not end it.
Tag Scanner::parseTag(int nameStart, int limit) const
{
    Tag tag;
    int i = nameStart;
    // Only a space, '/' or '>' ends the name, so <a<b> is a single tag named "a<b".
    while (i < n && !isSpace(d[i]) && d[i] != '/' && d[i] != '>')
        ++i;
    tag.name.reserve(size_t(i - nameStart));
    for (int k = nameStart; k < i; ++k)
        tag.name.push_back(lower(d[k]));
    const bool formatting = (flagsOf(tag.name) & Formatting) != 0;
    const int attributesStart = i;
    auto finish = [&](int end) {
        tag.end = end;
        if (formatting)
            tag.attributeText.assign(d + attributesStart, size_t(end - attributesStart));
        return tag;
    };

    while (true) {
        while (i < n && isSpace(d[i]))
            ++i;
        if (i >= n)
            return tag;
        if (d[i] == '/') {
            ++i;
            // Only '/' directly before '>' closes the tag itself. Any other '/' between attributes
            // is skipped like a space, so <br / > is not self-closing.
            if (i < n && d[i] == '>') {
                tag.selfClosing = true;
                return finish(i + 1);
            }
            continue;
        }
        if (d[i] == '>')
            return finish(i + 1);
        const int attributeStart = i;
        // True once per tag at most. With a limit of 2, <a x y z w> gets dropFrom at the z while
        // `attributes` goes on to 4.
        if (++tag.attributes == limit + 1)
            tag.dropFrom = attributeStart;
        ++i;                                    // the first character, even '=', is the name's
        while (i < n && !isSpace(d[i]) && d[i] != '/' && d[i] != '>' && d[i] != '=')
            ++i;
        const int nameLength = i - attributeStart;
        const char *name = d + attributeStart;
        while (i < n && isSpace(d[i]))
            ++i;
        // An attribute without a value. `i` already stands at the next attribute or at the end of
        // the tag, as spaces are allowed before '='.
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
            // An opening quote without a partner takes in the rest of the text, so the tag has no
            // end.
            const void *close = std::memchr(d + i + 1, d[i], size_t(n - i - 1));
            if (!close)
                return tag;
            valueStart = i + 1;
            valueEnd = int(static_cast<const char *>(close) - d);
            i = valueEnd + 1;
        } else if (d[i] == '>') {
            return finish(i + 1);
        } else {
            // '/' belongs to an unquoted value, so <a href=x/> has the value "x/" and is not
            // self-closing.
            while (i < n && !isSpace(d[i]) && d[i] != '>')
                ++i;
            valueEnd = i;
        }
        if (tag.name == "font" && (equalsLower(name, nameLength, "color")
                                   || equalsLower(name, nameLength, "face")
                                   || equalsLower(name, nameLength, "size")))
            tag.fontBreakout = true;
        if (tag.name == "annotation-xml" && equalsLower(name, nameLength, "encoding")) {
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
        // Index just after the name: for "</script" at 10 it is 10 + 2 + 6 = 18. The character
        // there must end the name, so that </scripts> does not close a script.
        const int after = at + 2 + length;
        if (at + 1 < n && d[at + 1] == '/' && after <= n
            && equalsLower(d + at + 2, length, name.c_str())
            && (after == n || isSpace(d[after]) || d[after] == '/' || d[after] == '>'))
            return at;
        i = at + 1;
    }
    return -1;
}

// Applies a start tag to the stack and tells run() how to go on. The order of the steps matters:
// svg and math rules come first, then waiting formatting elements, then tags that are dropped or
// have no content, and last the elements that this tag closes before its own is pushed.
Scanner::Outcome Scanner::startTag(const Tag &tag, int tagStart)
{
    const std::string &name = tag.name;
    unsigned flags = flagsOf(name);
    if (!charge(distanceToBoundary(), 1, tagStart))
        return Cut;

    if (foreignContext()) {
        const bool breakout = (flags & Breakout) || (name == "font" && tag.fontBreakout);
        if (!breakout) {
            // Only svg and math elements can close themselves with "/>". For HTML elements the '/'
            // is ignored further down, and <div/> is pushed.
            if (tag.selfClosing)
                return Go;
            // Inside svg or math, an element belongs to the same one as its parent unless it
            // starts the other. It matters for the next choice: title is an integration element in
            // svg but not in math.
            const bool math = name == "math" || (name != "svg" && stack.back().math);
            const bool integration = math
                    ? (name == "mi" || name == "mo" || name == "mn" || name == "ms"
                       || name == "mtext" || (name == "annotation-xml" && tag.htmlEncoding))
                    : (name == "foreignobject" || name == "desc" || name == "title");
            // An integration element becomes a boundary too, so walks for HTML elements inside it
            // do not reach out of the svg or math.
            return push(name, integration ? SB | Integration : 0, true, math) ? Go : Cut;
        }
        int steps = 0;
        // In <svg><g><div> this pops g and svg in two steps, and the div is then handled as HTML.
        // The loop also ends at an integration element, which stays open.
        while (foreignContext()) {
            popTo(int(stack.size()) - 1);
            ++steps;
        }
        if (!chargeWalk(steps, tagStart))
            return Cut;
    }

    // Text and most inline start tags make the parser reopen formatting elements first.
    const bool reopens = !(flags & Special) || name == "applet" || name == "marquee"
            || name == "object" || name == "button" || name == "select" || (flags & Void);
    // Block start tags do not reopen. In <p><b></p><div>x the div is pushed first, and b comes
    // back inside it when the text x is reached.
    if (reopens && !pending.empty() && !reopenPending())
        return Cut;
    if (!stack.empty() && stack.back().name == "frameset" && !stack.back().foreign) {
        // In a frameset only frames and framesets count; the parser drops everything else.
        if (name != "frameset")
            return (flags & RawText) ? RawContent : Go;
        return push(name, flags, false, false) ? Go : Cut;
    }
    if (name == "svg" || name == "math") {
        if (tag.selfClosing)
            return Go;
        return push(name, 0, true, name == "math") ? Go : Cut;
    }
    if (flags & Ignored)
        return Go;
    if (name == "form" && count("form") > 0 && count("template") == 0)
        return Go;                              // a form inside a form is dropped
    // Comes before the Void and RawText returns below because hr and xmp have no entry of their
    // own and yet close an open p.
    if (flags & (ClosesP | PlainText))
        closeP(tagStart);
    if (stopped())
        return Cut;
    if (flags & Void)
        return Go;
    if (flags & RawText)
        return RawContent;
    if (flags & PlainText)
        return TextToEnd;

    // Elements that the next of their kind (or a related start tag) closes.
    int steps = 0;
    const int top = int(stack.size()) - 1;
    const bool inTable = count("table") > 0 || count("template") > 0;
    // Goes from the top down to the first HTML entry that matches and closes it with all above it,
    // or gives up at one that stops. Matching is tested first because an li is itself Special and
    // would otherwise stop the walk that looks for it. `steps` is shared by the walks and charged
    // once at the end.
    auto walk = [&](auto matches, auto stops) {
        for (int i = top; i >= 0; --i, ++steps) {
            const Entry &entry = stack[i];
            if (!entry.foreign && matches(entry)) {
                popTo(i);
                return;
            }
            if (stops(entry))
                return;
        }
    };
    auto named = [](const char *word) {
        return [word](const Entry &entry) { return entry.name == word; };
    };
    auto special = [](const Entry &entry) {
        return (entry.flags & Special) != 0;
    };
    // Lets a new li or dd close the previous one through an open div: <li><div><li> closes both
    // the div and the first li. A ul is Special, so an li in a nested list does not close the
    // outer one.
    auto specialExceptBlocks = [](const Entry &entry) {
        return (entry.flags & Special) && entry.name != "address" && entry.name != "div"
                && entry.name != "p";
    };
    auto boundary = [](const Entry &entry) {
        return (entry.flags & Boundary) != 0;
    };
    auto tableContext = [](const Entry &entry) {
        return entry.name == "table" || entry.name == "template";
    };

    if (name == "li") {
        walk(named("li"), specialExceptBlocks);
        // li, like dd and dt, lacks ClosesP, so the general call above has not run for it.
        closeP(tagStart);
    } else if (name == "dd" || name == "dt") {
        walk([](const Entry &entry) { return entry.name == "dd" || entry.name == "dt"; },
             specialExceptBlocks);
        closeP(tagStart);
    } else if (flags & Heading) {
        // Looks at the current element alone: <h1><h2> closes the h1, while <h1><b><h2> nests.
        if (top >= 0 && !stack[top].foreign && (stack[top].flags & Heading))
            popTo(top);
    } else if (name == "option" || name == "optgroup") {
        if (top >= 0 && stack[top].name == "option")
            popTo(top);
    } else if (name == "a" || name == "nobr") {
        if (count(name) > 0)
            walk(named(name.c_str()), special);
    } else if (name == "button") {
        if (count(name) > 0)
            walk(named("button"), boundary);
    } else if (name == "select") {
        if (count("select") > 0) {
            walk(named("select"), boundary);
            // A select start tag while another is open acts like its end tag, so nothing is
            // pushed.
            return chargeWalk(steps, tagStart) ? Go : Cut;
        }
    } else if (name == "td" || name == "th") {
        // Table parts outside any table or template are dropped, and their content goes to the
        // element already open.
        if (!inTable)
            return Go;
        walk([](const Entry &entry) { return entry.name == "td" || entry.name == "th"; },
             [](const Entry &entry) {
                 return entry.name == "tr" || (entry.flags & TablePart) || entry.name == "table"
                         || entry.name == "template";
             });
    } else if (name == "tr") {
        if (!inTable)
            return Go;
        walk(named("tr"), [](const Entry &entry) {
            return (entry.flags & TablePart) || entry.name == "table" || entry.name == "template";
        });
    } else if ((flags & TablePart) || name == "caption") {
        if (!inTable)
            return Go;
        for (int i = top; i >= 0; --i, ++steps) {
            if (tableContext(stack[i])) {
                // Closes all that is above the table or template but leaves that element itself
                // open.
                popTo(i + 1);
                break;
            }
        }
    } else if (name == "table") {
        for (int i = top; i >= 0; --i, ++steps) {
            const Entry &entry = stack[i];
            if (entry.name == "table") {
                popTo(i);                       // a table directly in a table closes it
                break;
            }
            // A table in a cell or caption is properly nested. Only table parts may lie between
            // the two for the outer one to be closed, as in <table><tr><table>.
            if (entry.name == "td" || entry.name == "th" || entry.name == "caption"
                || entry.name == "template" || entry.foreign)
                break;
            if (!(entry.flags & (TablePart | TableScope)))
                break;
        }
    } else if (name == "rb" || name == "rtc" || name == "rt" || name == "rp") {
        if (count("ruby") > 0) {
            const bool keepRtc = name == "rt" || name == "rp";
            while (!stack.empty()) {
                // Refers into the stack and must not be read once popTo() has run.
                const std::string &current = stack.back().name;
                if (current == "rb" || current == "rt" || current == "rp"
                    || (current == "rtc" && !keepRtc))
                    popTo(int(stack.size()) - 1);
                else
                    break;
                ++steps;
            }
        }
    }
    if (!chargeWalk(steps, tagStart))
        return Cut;
    // Needed a second time because the walks above can leave new elements waiting. In <a><b><a>
    // the walk closes b and the first a; b is pushed again here, and the second a goes inside it.
    if (reopens && !pending.empty() && !reopenPending())
        return Cut;
    // attributeText is filled for formatting elements only; for others push() ignores the key.
    return push(name, flags, false, false, name + tag.attributeText) ? Go : Cut;
}

// Applies an end tag to the stack. It returns nothing: a limit reached here shows only through
// stopped().
void Scanner::endTag(const Tag &tag, int tagStart)
{
    const std::string &name = tag.name;
    const unsigned flags = flagsOf(name);
    if (!charge(distanceToBoundary(), 0, tagStart))
        return;
    const bool heading = (flags & Heading) != 0;
    if ((flags & Formatting) && count(name) == 0) {
        // Closing one that waits to be reopened takes it off the parser's list.
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            // The search starts with the one closed last. In <p><b></p></b>x the b is waiting when
            // its end tag comes, so it is removed and x is not placed in a b.
            if (it->name == name) {
                unlist(it->key, it->id);
                // Gives the forward iterator to the same element, as base() of a reverse iterator
                // points one further on.
                pending.erase(std::next(it).base());
                break;
            }
        }
        return;
    }
    const bool unknown = isUnknown(name);
    // Leaves early when nothing that this tag could close is open, which spares the walk down the
    // stack.
    if (unknown ? unknownOpen == 0 : heading ? headings == 0 && count(name) == 0
                                             : count(name) == 0)
        return;
    if (!stack.empty() && stack.back().name == "frameset" && !stack.back().foreign) {
        if (name == "frameset")
            popTo(int(stack.size()) - 1);
        return;
    }

    int i = int(stack.size()) - 1;
    int steps = 0;
    if (name == "form" && !foreignContext()) {
        // The form end tag takes the form alone off the stack; what was opened in it stays.
        for (; i >= 0; --i, ++steps) {
            if (!stack[i].foreign && stack[i].name == "form") {
                removeAt(i);
                break;
            }
            if (stack[i].flags & Boundary)
                break;
        }
        chargeWalk(steps, tagStart);
        return;
    }
    // While the entries from the top are foreign, the name alone decides. At the first HTML entry
    // the search goes on below under the HTML rules, with the same `i` and `steps`.
    for (; i >= 0 && stack[i].foreign; --i, ++steps) {
        if (unknown ? stack[i].unknown : stack[i].name == name) {
            popTo(i);
            chargeWalk(steps, tagStart);
            return;
        }
    }
    // Block elements' end tags look for their element in scope; any other end tag stops at
    // the first special element.
    const bool scoped = ((flags & ClosesP) && name != "xmp" && name != "plaintext")
            || name == "button" || name == "li" || name == "dd" || name == "dt"
            || name == "applet" || name == "marquee" || name == "object" || name == "select"
            || name == "template";
    for (; i >= 0; --i, ++steps) {
        const Entry &entry = stack[i];
        // The end tag of one heading closes the nearest heading of whatever level, so </h2> closes
        // an open h1. The match is tested before the stops, since the element looked for may
        // itself be a boundary or Special.
        const bool matches = heading ? (!entry.foreign && (entry.flags & Heading))
                                     : unknown ? entry.unknown : entry.name == name;
        if (matches) {
            popTo(i);
            break;
        }
        // Cells do not stop these: with table, tr, td and div open, </tr> closes div, td and tr
        // together.
        if (flags & TableScope) {
            if (entry.name == "table" || entry.name == "template")
                break;
        } else if (scoped) {
            // A </li> inside a nested ul leaves the outer li open, and a </p> inside a button does
            // not reach a p around it.
            if ((entry.flags & Boundary) || (name == "li" && (entry.name == "ol" || entry.name == "ul"))
                || (name == "p" && entry.name == "button"))
                break;
        } else if (entry.flags & Special) {
            // In <b><div></b> the div stops the search, so b stays on the stack and goes on
            // counting towards the depth.
            break;
        }
    }
    chargeWalk(steps, tagStart);
}

// Reads the text once from front to back. A break with cutAt still at -1 means that the rest holds
// nothing more to follow, and the text is then kept to its end.
QByteArray Scanner::run()
{
    int pos = 0;
    while (pos < n && !stopped()) {
        const void *lt = std::memchr(d + pos, '<', size_t(n - pos));
        const int at = lt ? int(static_cast<const char *>(lt) - d) : n;
        if (at > pos && !charge(0, 1, pos))
            break;
        if (at > pos && !pending.empty() && !reopenPending()) {
            report.depthCut = true;
            cutAt = pos;
            break;
        }
        // Either no '<' is left, or it is the last character and plain text.
        if (at + 1 >= n)
            break;
        const char next = d[at + 1];
        if (next == '!') {
            if (at + 3 < n && d[at + 2] == '-' && d[at + 3] == '-') {
                if (!charge(0, 1, at))
                    break;
                int end;
                if (at + 4 < n && d[at + 4] == '>') {
                    end = at + 5;                              // <!-->
                } else if (at + 5 < n && d[at + 4] == '-' && d[at + 5] == '>') {
                    end = at + 6;                              // <!--->
                } else {
                    end = -1;
                    // Moves on by one character after each miss, so that in "--->" the second pair
                    // of dashes is tried as well.
                    for (int from = at + 4; (from = find("--", from)) >= 0; ++from) {
                        if (from + 2 < n && d[from + 2] == '>') {
                            end = from + 3;
                            break;
                        }
                        if (from + 3 < n && d[from + 2] == '!' && d[from + 3] == '>') {
                            end = from + 4;
                            break;
                        }
                    }
                }
                // A comment that is never closed takes in the rest, so no tags can follow.
                if (end < 0)
                    break;
                pos = end;
            } else if (foreignContext() && find("<![CDATA[", at) == at) {
                // The 9 is the length of "<![CDATA[". Outside svg and math the same text ends at
                // the next '>', as any other "<!" does.
                const int end = find("]]>", at + 9);
                if (end < 0)
                    break;
                pos = end + 3;
            } else {
                const void *gt = std::memchr(d + at, '>', size_t(n - at));
                if (!gt)
                    break;
                pos = int(static_cast<const char *>(gt) - d) + 1;
            }
            continue;
        }
        // These also run to the next '>'. When "</" is the very end of the text it passes on to
        // parseTag(), which finds no end, and the scan stops there.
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
            // The text after it is charged as a further node, so "1 < 2 < 3" counts as three.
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
        // With 5 attributes and a limit of 3, `kept` is 3, which adds 3 pairs here and 3 nodes
        // below.
        attributePairs += qint64(kept) * (kept - 1) / 2;
        if (!charge(0, kept, at))
            break;
        const Outcome outcome = isEnd ? Go : startTag(tag, at);
        if (isEnd)
            endTag(tag, at);
        // A Cut without a cut position can only come from a push that met kMaxDepth.
        if (outcome == Cut && !stopped()) {
            report.depthCut = true;
            cutAt = at;
        }
        // Must come before the attributes are dropped: otherwise a tag that is to be cut off would
        // already be in `out`, with `copied` beyond cutAt.
        if (stopped())
            break;
        if (tag.dropFrom >= 0) {
            report.droppedAttributes += tag.attributes - kept;
            // For <a x y z w> with a limit of 2 this copies up to the z and closes the tag, giving
            // "<a x y >", and adds 2 to the dropped count. The '/' is written again because the
            // scan did not push a self-closed svg or math element, and the parser has to see it
            // the same way.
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
            // Stands at the '<' of the end tag, which the next round reads.
            pos = end;
        }
    }

    // Nothing was cut or dropped, so the input is returned as it is.
    if (!stopped() && copied == 0)
        return input;
    // cutAt is never less than `copied`, since cut positions lie at or after the end of the last
    // tag handled.
    const int end = stopped() ? cutAt : n;
    out.append(d + copied, end - copied);
    return out;
}

} // namespace

// `report` may be null. Otherwise it is reset first, so nothing from an earlier call remains in
// it.
QByteArray bounded(const QByteArray &utf8, Report *report)
{
    Report local;
    Report &r = report ? *report : local;
    r = Report();
    QByteArray text = utf8;
    if (text.size() > kMaxBytes) {
        int cut = kMaxBytes;
        // text.at(cut) is the first byte to go. If it continues a character, that character began
        // earlier, so the cut moves back to its first byte: a two-byte character lying across the
        // limit is dropped whole.
        while (cut > 0 && (uchar(text.at(cut)) & 0xC0) == 0x80)
            --cut;                                             // not inside a character
        text.truncate(cut);
        r.sizeCut = true;
    }
    // Scans `text`, not `utf8`, so positions refer to the shortened copy, which lives until run()
    // has returned.
    Scanner scanner(text, r);
    return scanner.run();
}

} // namespace HtmlBounds
