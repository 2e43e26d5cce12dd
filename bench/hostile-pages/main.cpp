// Hostile-pages benchmark: runs one generated page (named on the command line) through the
// check's steps, decoding and metadata extraction, and prints the time; the script around it
// reads the peak memory. With --ordinary FILE... it instead checks that ordinary pages parse to
// the very tree they give without the parser's bounds.
#include "rows/metadata.h"
#include "html/htmlbounds.h"
#include "html/htmldocument.h"
#include "html/pagedecode.h"
#include "hostilepages.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <vector>

#include <gumbo.h>

namespace {

// The tree as text, walked with an explicit stack.
QByteArray dump(const GumboNode *root)
{
    QByteArray out;
    // Each entry holds a node with its depth, so nesting costs heap space here rather than call
    // frames, and a very deep tree cannot overflow the call stack.
    std::vector<std::pair<const GumboNode *, int>> stack{{root, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        // The depth is what fixes the shape: a parent with one child prints depths 1, 2 and two
        // siblings print 1, 1, though both list their nodes in the same order.
        out += QByteArray::number(depth) + ' ' + QByteArray::number(node->type) + ' ';
        const GumboVector *children = nullptr;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement &element = node->v.element;
            out += QByteArray::number(element.tag) + ' ' + QByteArray::number(element.tag_namespace);
            // Unknown elements all share one tag number, so the tag as written in the source tells
            // them apart. Gumbo keeps it as a pointer into the parsed bytes, which must therefore
            // still exist during the dump.
            if (element.tag == GUMBO_TAG_UNKNOWN)
                out += ' ' + QByteArray(element.original_tag.data, int(element.original_tag.length));
            for (unsigned i = 0; i < element.attributes.length; ++i) {
                const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
                out += QByteArray(" ") + attribute->name + '=' + attribute->value;
            }
            children = &element.children;
        } else if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else {
            out += node->v.text.text;
        }
        out += '\n';
        if (children) {
            // Pushed last to first, so the first child is popped first and the lines come out in
            // document order. The unsigned index stops at 1 and reads i - 1, since a test for i >=
            // 0 would always hold.
            for (unsigned i = children->length; i > 0; --i)
                stack.emplace_back(static_cast<const GumboNode *>(children->data[i - 1]), depth + 1);
        }
    }
    return out;
}

// Parses each page twice from the same decoded text, once with plain Gumbo and once through
// HtmlDocument, and compares the two dumps. A directory is searched recursively for HTML files,
// while a path to a file is taken whatever its extension.
int checkOrdinary(const QStringList &paths)
{
    int pages = 0;
    int changed = 0;
    int differ = 0;
    int maxDepth = 0;
    qint64 maxWork = 0;
    int maxNodes = 0;
    for (const QString &path : paths) {
        QStringList files;
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, {"*.html", "*.htm"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        } else {
            files << path;
        }
        for (const QString &file : files) {
            QFile in(file);
            // A file that cannot be opened is left out of every count.
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QString page = decodePage(in.readAll(), QString());
            const QByteArray utf8 = page.toUtf8();
            HtmlBounds::Report report;
            // Only the report is wanted here, so the returned page is dropped.
            HtmlBounds::bounded(utf8, &report);
            ++pages;
            maxDepth = std::max(maxDepth, report.maxDepth);
            maxWork = std::max(maxWork, report.stackWork);
            maxNodes = std::max(maxNodes, report.nodes);
            if (report.changed()) {
                ++changed;
                std::printf("changed by the bounds: %s\n", qPrintable(file));
            }
            // The reference tree points into utf8, so that array has to stay unchanged until the
            // dumps are compared.
            GumboOutput *plain = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(),
                                                          size_t(utf8.size()));
            const HtmlDocument document = HtmlDocument::fromHtml(page);
            const GumboNode *root = document.root().gumboNode();
            if (dump(plain->root) != dump(root)) {
                ++differ;
                std::printf("tree differs: %s\n", qPrintable(file));
            }
            gumbo_destroy_output(&kGumboDefaultOptions, plain);
        }
    }
    std::printf("ordinary pages: %d, changed by the bounds: %d, trees that differ: %d\n", pages,
                changed, differ);
    std::printf("largest counts seen: depth %d, stack work %lld, nodes %d\n", maxDepth,
                static_cast<long long>(maxWork), maxNodes);
    // A page the bounds altered fails the run even when its two trees came out equal.
    return differ == 0 && changed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--ordinary"))
        return checkOrdinary(args.mid(1));
    if (args.isEmpty()) {
        for (const HostilePages::Page &page : HostilePages::all())
            std::printf("%s\n", page.name);
        return 0;
    }
    for (const HostilePages::Page &page : HostilePages::all()) {
        if (args.first() != QLatin1String(page.name))
            continue;
        // Built before the clock starts, so generating the page is not part of the time.
        const QByteArray body = page.make();
        QElapsedTimer clock;
        clock.start();
        const QString text = decodePage(body, QStringLiteral("UTF-8"));
        const PageMetadata metadata = extractMetadata(text);
        const double seconds = clock.nsecsElapsed() / 1e9;
        HtmlBounds::Report report;
        // Runs after the time is taken, so this second pass is not counted. Every UTF-16 unit
        // becomes at least one UTF-8 byte, so a text of kMaxBytes units or more still yields at
        // least kMaxBytes bytes after the cut.
        HtmlBounds::bounded(text.leftRef(HtmlBounds::kMaxBytes).toUtf8(), &report);
        // value(0) gives an empty string when the page has no title, where plain indexing would be
        // out of range.
        std::printf("%-24s %8.1f KB  %6.3f s  title=%s h1s=%d  cut:%s%s%s%s dropped=%d depth=%d\n",
                    page.name, body.size() / 1024.0, seconds,
                    qPrintable(metadata.titles.value(0)), int(metadata.h1s.size()),
                    report.sizeCut ? " size" : "", report.depthCut ? " depth" : "",
                    report.workCut ? " work" : "", report.nodeCut ? " nodes" : "",
                    report.droppedAttributes, report.maxDepth);
        return 0;
    }
    // Reached only when no page has the given name, because a match returns from inside the loop.
    std::fprintf(stderr, "no such page: %s\n", qPrintable(args.first()));
    return 2;
}
