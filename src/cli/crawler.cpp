#include "cli/crawler.h"

#include "cli/requests.h"
#include "grabber/links.h"
#include "html/htmldocument.h"
#include "html/pagedecode.h"
#include "html/pagepool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <exception>

namespace Cli {

namespace {

// What is sent for an entry, as the Site Grabber sends it.
QString requestAddress(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
}

} // namespace

Crawler::Crawler(Net::HttpEngine *engine, const Settings &settings, QObject *parent)
    : QObject(parent), engine(engine), settings(settings)
{
}

Crawler::~Crawler()
{
    for (const Net::RequestId id : qAsConst(inFlight))
        engine->discard(id);
}

// From the event loop, so that finished() never comes before the caller waits for it.
void Crawler::start(const QString &address)
{
    entries.push_back({address, QString(), false, {}});
    listed.insert(address);
    QMetaObject::invokeMethod(this, &Crawler::visitMore, Qt::QueuedConnection);
}

void Crawler::stop()
{
    if (stopping)
        return;
    stopping = true;
    for (const Net::RequestId id : qAsConst(inFlight))
        engine->cancel(id);
    finishIfIdle();
}

std::vector<Crawler::Page> Crawler::pages() const
{
    std::vector<Page> list;
    list.reserve(entries.size());
    for (const Entry &entry : entries)
        list.push_back({entry.text, entry.foundOn});
    return list;
}

void Crawler::visitMore()
{
    while (!stopping && visiting < settings.concurrency && next < found())
        visit(next++);
    finishIfIdle();
}

void Crawler::visit(int index)
{
    ++visiting;
    const QString address = requestAddress(entries[size_t(index)].text);
    inFlight.insert(index, engine->send(makeRequest(address, Net::Method::Head,
                                                    settings.userAgent),
                                        this, [this, index](const Net::Response &response) {
                                            headAnswered(index, response);
                                        }));
}

void Crawler::headAnswered(int index, const Net::Response &response)
{
    inFlight.remove(index);
    const bool html = response.complete
        && QString::fromLatin1(response.contentType).startsWith(QLatin1String("text/html"));
    if (!html || stopping) {
        visitEnded(index, {});
        return;
    }
    const QString address = requestAddress(entries[size_t(index)].text);
    inFlight.insert(index, engine->send(makeRequest(address, Net::Method::Get,
                                                    settings.userAgent),
                                        this, [this, index](const Net::Response &response) {
                                            getAnswered(index, response);
                                        }));
}

void Crawler::getAnswered(int index, const Net::Response &response)
{
    inFlight.remove(index);
    if (!response.complete || response.status != 200 || stopping) {
        visitEnded(index, {});
        return;
    }
    const QByteArray body = response.body;
    const QString charset = charsetLabel(QString::fromLatin1(response.contentType));
    // The address the answer came from: the request's, as redirects are not followed.
    const QUrl page(requestAddress(entries[size_t(index)].text), QUrl::TolerantMode);
    const QPointer<Crawler> self(this);
    pagePool().start([self, index, body, charset, page] {
        // Page pool thread.
        QStringList links;
        try {
            links = collectLinks(HtmlDocument::fromHtml(decodePage(body, charset)), page);
        } catch (const std::exception &) {
            links.clear();          // a fault of the HTML layer costs this page's links
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, index, links] {
                if (self)
                    self->visitEnded(index, links);
            },
            Qt::QueuedConnection);
    });
}

void Crawler::visitEnded(int index, const QStringList &links)
{
    Entry &entry = entries[size_t(index)];
    entry.ended = true;
    entry.links = links;
    --visiting;
    ++endedVisits;
    if (!stopping)
        listLinks();
    visitMore();
}

// Lists the links of every ended entry whose predecessors have all been listed, in entry
// order, up to the page bound.
void Crawler::listLinks()
{
    while (listedUpTo < found() && entries[size_t(listedUpTo)].ended) {
        const QStringList links = entries[size_t(listedUpTo)].links;
        const QString foundOn = entries[size_t(listedUpTo)].text;
        entries[size_t(listedUpTo)].links.clear();
        for (const QString &link : links) {
            if (settings.maxPages > 0 && found() >= settings.maxPages)
                break;
            if (listed.contains(link))
                continue;
            listed.insert(link);
            entries.push_back({link, foundOn, false, {}});
        }
        ++listedUpTo;
    }
}

void Crawler::finishIfIdle()
{
    if (ended || visiting > 0 || (!stopping && next < found()))
        return;
    ended = true;
    emit finished();
}

} // namespace Cli
