#include "grabber/crawlpage.h"

#include "grabber/entryindex.h"
#include "formats/links.h"
#include "html/htmldocument.h"
#include "html/pagedecode.h"
#include "html/pagepool.h"
#include "net/withoutpassword.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>

#include <exception>

int grabThreadCount = 0;

bool CrawlBounds::excluded(const QString &address) const
{
    for (const QRegularExpression &pattern : excludes) {
        if (pattern.match(address).hasMatch())
            return true;
    }
    return false;
}

CrawlPage::CrawlPage(QObject *parent, Net::HttpEngine *engine, const QUrl &url,
                     QMutex *listMutex, EntryIndex *entries, CrawlBatch *batch, int depth,
                     std::shared_ptr<CrawlBounds> bounds)
    : QObject(parent), url(url), depth(depth), entry(url.toString()), engine(engine),
      listMutex(listMutex),
      entries(entries), batch(batch), address(url.toString(QUrl::FullyEncoded)),
      bounds(std::move(bounds))
{
    ++grabThreadCount;
}

CrawlPage::~CrawlPage()
{
    if (onNetwork)
        engine->discard(request);
    --grabThreadCount;
}

void CrawlPage::start()
{
    onNetwork = true;
    request = engine->send({address, Net::Method::Head}, this,
                           [this](const Net::Response &response) { headAnswered(response); });
    qDebug() << "Headed " << Net::withoutPassword(url.toString()) << ", threads "
             << grabThreadCount;
}

void CrawlPage::stop()
{
    if (stopRequested)
        return;
    stopRequested = true;
    if (onNetwork)
        engine->cancel(request);
}

// The HEAD's answer: only a complete one whose type begins with "text/html" (case-sensitive)
// gets the entry selected and the GET sent. A broken transfer (timed out, reset, cancelled) is
// no answer at all.
void CrawlPage::headAnswered(const Net::Response &response)
{
    onNetwork = false;
    const bool html = response.complete
        && QString::fromLatin1(response.contentType).startsWith(QLatin1String("text/html"));
    if (!html || stopRequested) {
        finish("Skipped ");
        return;
    }
    {
        QMutexLocker locker(listMutex);
        entries->select(url.toString());
    }
    onNetwork = true;
    request = engine->send({address, Net::Method::Get}, this,
                           [this](const Net::Response &response) { getAnswered(response); });
    qDebug() << "Started " << Net::withoutPassword(url.toString()) << ", threads "
             << grabThreadCount;
}

// The GET's answer: a complete status-200 page goes to the page pool to be decoded and have
// its links collected; anything else has no links.
void CrawlPage::getAnswered(const Net::Response &response)
{
    onNetwork = false;
    if (!response.complete || response.status != 200 || stopRequested) {
        finish("Done ");
        return;
    }

    const QByteArray body = response.body;
    const QString charset = charsetLabel(QString::fromLatin1(response.contentType));
    // The address the answer came from: the request's, as redirects are not followed.
    const QUrl page(address, QUrl::TolerantMode);
    // The hand-back checks that the page is still there: a page deleted with its dialog while
    // the pool works on it gets nothing.
    const QPointer<CrawlPage> self(this);
    pagePool().start([self, body, charset, page] {
        // Page pool thread.
        QStringList links;
        try {
            links = collectLinks(HtmlDocument::fromHtml(decodePage(body, charset)), page);
        } catch (const std::exception &) {
            // A fault of the HTML layer costs this page's links, nothing more.
            links.clear();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, links] {
                if (self)
                    self->linksFound(links);
            },
            Qt::QueuedConnection);
    });
}

// Queued from the page pool.
void CrawlPage::linksFound(const QStringList &links)
{
    if (stopRequested || links.isEmpty()) {
        finish("Done ");
        return;
    }
    foundLinks = links;
    batch->add(this);
}

// The deferred delete would never run inside the scan loop's nested event processing, so
// grabThreadCount would never fall: the page deletes itself at once.
void CrawlPage::finish(const char *line)
{
    qDebug() << line << Net::withoutPassword(url.toString()) << ", threads "
             << grabThreadCount;
    delete this;
}

CrawlBatch::CrawlBatch(QMutex *listMutex, EntryIndex *entries, QObject *parent)
    : QObject(parent), listMutex(listMutex), entries(entries)
{
}

void CrawlBatch::add(CrawlPage *page)
{
    waiting << page;
    if (flushQueued)
        return;
    flushQueued = true;
    QMetaObject::invokeMethod(this, &CrawlBatch::flush, Qt::QueuedConnection);
}

// The duplicate rule holds across the batch: an entry text is listed once, where it is first
// found (document order within a page, pages in the order they came back), at the depth of
// that page plus one, as found on that page's entry. Links of a page at the depth bound and
// excluded addresses are left out.
void CrawlBatch::flush()
{
    flushQueued = false;
    if (waiting.isEmpty())
        return;
    const QList<CrawlPage *> pages = waiting;
    waiting.clear();

    {
        QMutexLocker locker(listMutex);
        QStringList found;
        QList<int> depths;
        QStringList foundOn;
        for (const CrawlPage *page : pages) {
            if (page->stopRequested)
                continue;
            CrawlBounds *bounds = page->bounds.get();
            const bool atDepthBound = bounds && bounds->maxDepth >= 0
                                      && page->depth >= bounds->maxDepth;
            for (const QString &link : page->foundLinks) {
                if (bounds && bounds->excluded(link))
                    continue;
                if (atDepthBound) {
                    if (!bounds->depthReached && !entries->contains(link)) {
                        bounds->depthReached = true;
                        qDebug() << "Crawl bound reached: " << "depth";
                    }
                    continue;
                }
                found << link;
                depths << page->depth + 1;
                foundOn << page->entry;
            }
        }
        // One insertion; the list paints what changed once, when the event loop next paints.
        entries->appendMissing(found, depths, foundOn);
    }
    for (CrawlPage *page : pages)
        page->finish("Done ");
}
