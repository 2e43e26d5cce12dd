// The link inventory's memory and speed on a generated site: PAGES pages of 50 links each (10
// navigation links every page shares, 35 links to pseudo-random pages with their own anchor
// text, one in ten with a fragment, 5 images, scripts and stylesheets the pages share), recorded
// as a crawl records them.
//   bench_inventory PAGES...
// Prints per size: the edges, the heap the recording took (malloc's own count, before and
// after) and the inventory's own estimate, both per edge; the seconds to record; and the time
// of inlinks() and linkedFrom() for the most linked page and for an ordinary one.

#include "jobs/linkinventory.h"
#include "lib/benchprocess.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <malloc.h>

namespace {

const char kSite[] = "https://www.example.com";

QString pageAddress(int n)
{
    return n == 0 ? QString::fromLatin1(kSite) + QLatin1Char('/')
                  : QStringLiteral("%1/p/%2.html").arg(QLatin1String(kSite)).arg(n);
}

PageLink makeLink(const QString &target, LinkKind kind, const QString &text,
                  const QString &fragment = QString())
{
    PageLink link;
    link.target = target;
    link.kind = kind;
    link.text = text;
    link.fragment = fragment;
    link.onSite = true;
    return link;
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;        // small chunks, and the mmapped large ones
}

double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

void measure(int pages)
{
    QVector<PageLink> shared;
    const char *const nav[] = {"Home", "About", "Blog", "Docs", "Pricing", "Contact", "Jobs",
                               "Privacy", "Terms", "Sitemap"};
    for (int i = 0; i < 10; ++i)
        shared << makeLink(QStringLiteral("%1/nav/%2").arg(QLatin1String(kSite)).arg(i),
                           LinkKind::Anchor, QString::fromLatin1(nav[i]));
    shared << makeLink(QStringLiteral("%1/style.css").arg(QLatin1String(kSite)),
                       LinkKind::Stylesheet, QString())
           << makeLink(QStringLiteral("%1/app.js").arg(QLatin1String(kSite)), LinkKind::Script,
                       QString())
           << makeLink(QStringLiteral("%1/logo.png").arg(QLatin1String(kSite)), LinkKind::Image,
                       QStringLiteral("Logo"))
           << makeLink(QStringLiteral("%1/icon.svg").arg(QLatin1String(kSite)), LinkKind::Image,
                       QStringLiteral("Menu"))
           << makeLink(QStringLiteral("%1/analytics.js").arg(QLatin1String(kSite)),
                       LinkKind::Script, QString());

    malloc_trim(0);
    const size_t before = heapInUse();
    auto *inventory = new LinkInventory;
    quint64 seed = 12345;
    double recordMs = 0;
    QVector<PageLink> links;
    for (int n = 0; n < pages; ++n) {
        // Made outside the clock: a crawl has its links from the parse.
        links = shared;
        for (int k = 0; k < 35; ++k) {
            seed = (seed * 1103515245 + 12345) % 2147483648ULL;
            const int to = k < 2 ? qMin(pages - 1, 2 * n + 1 + k) : int(seed / 65536) % pages;
            links << makeLink(pageAddress(to), LinkKind::Anchor, QStringLiteral("Page %1").arg(to),
                              k % 10 == 3 ? QStringLiteral("part") : QString());
        }
        const QString source = pageAddress(n);
        recordMs += millisecondsOf([&] { inventory->addPage(source, links); });
    }
    links.clear();
    shared.clear();
    const size_t after = heapInUse();
    const double edges = inventory->edgeCount();
    const double heapPerEdge = (double(after) - double(before)) / edges;
    const double estimatePerEdge = double(inventory->bytesUsed()) / edges;

    const QString popular = QStringLiteral("%1/nav/0").arg(QLatin1String(kSite));
    const QString ordinary = pageAddress(pages / 2);
    int count = 0;
    const double popularInMs = millisecondsOf([&] { count = inventory->inlinks(popular).size(); });
    const double popularFromMs =
            millisecondsOf([&] { count += inventory->linkedFrom(popular).size(); });
    const double ordinaryInMs =
            millisecondsOf([&] { count += inventory->inlinks(ordinary).size(); });
    const double outMs = millisecondsOf([&] { count += inventory->outlinks(ordinary).size(); });

    std::printf("pages %d edges %.0f addresses %d heap_bytes_per_edge %.1f "
                "estimate_bytes_per_edge %.1f record_s %.2f inlinks_popular_ms %.1f "
                "(%d) linked_from_popular_ms %.1f inlinks_ordinary_ms %.3f outlinks_ms %.3f "
                "peak_rss_kb %ld\n",
                pages, edges, inventory->addressCount(), heapPerEdge, estimatePerEdge,
                recordMs / 1000, popularInMs, inventory->inlinkCount(popular), popularFromMs,
                ordinaryInMs, outMs, BenchProcess::peakRssKb());
    std::fflush(stdout);
    delete inventory;
    (void)count;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_inventory PAGES...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i)
        measure(std::atoi(argv[i]));
    return 0;
}
