#include "lists/sitemaploads.h"

#include "net/withoutpassword.h"
#include "net/robotstxt.h"

#include <QDebug>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <utility>

// GUI thread.
SitemapLoads::SitemapLoads(Net::HttpEngine *engine, RowAppender appendRows,
                           QStatusBar *statusBar, QWidget *boxParent, QObject *parent)
    : QObject(parent), engine(engine), appendRows(std::move(appendRows)),
      statusBar(statusBar), boxParent(boxParent)
{
    parser.setMaxThreadCount(1);        // one at a time, in the order of the answers
    boxParent->installEventFilter(this);
}

// GUI thread. After the discards the engine hands nothing more to this object; a parse still
// running posts its result, which goes with this object.
SitemapLoads::~SitemapLoads()
{
    stop();
    parser.waitForDone();
}

// GUI thread.
void SitemapLoads::load(const QString &address)
{
    loads.insert(++lastLoad, Load());
    const bool robots =
        QUrl(address, QUrl::TolerantMode).path() == QLatin1String("/robots.txt");
    request(lastLoad, address, robots);
    send(lastLoad);
}

// GUI thread. A discard on the context's thread also drops an answer already queued.
void SitemapLoads::stop()
{
    for (const Sent &request : qAsConst(sent))
        engine->discard(request.id);
    sent.clear();
    loads.clear();
    parser.clear();
    errorBoxes.clear();
}

// GUI thread. Every command that closes the window ends in this Close event, and the window
// accepts every close.
bool SitemapLoads::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == boxParent && event->type() == QEvent::Close)
        stop();
    return QObject::eventFilter(watched, event);
}

// GUI thread: queues a request for `address` unless this load has asked for it already.
void SitemapLoads::request(quint64 load, const QString &address, bool robots)
{
    const auto found = loads.find(load);
    if (found == loads.end())
        return;
    Load &state = found.value();
    const QString key = SitemapXml::requestKey(address);
    if (!state.requested.contains(key)) {
        state.requested.insert(key);
        state.waiting.enqueue({address, robots, 0});
    }
}

// GUI thread: hands queued requests to the engine while the load has room, then forgets a
// load that has nothing left to do.
void SitemapLoads::send(quint64 load)
{
    const auto found = loads.find(load);
    if (found == loads.end())
        return;
    Load &state = found.value();
    while (state.inFlight < kMaxInFlight && !state.waiting.isEmpty()) {
        ++state.inFlight;
        sendOne(load, state.waiting.dequeue());
    }
    if (state.inFlight == 0)
        loads.erase(found);
}

// GUI thread: hands one request to the engine, on a place the load has taken for it.
void SitemapLoads::sendOne(quint64 load, const Wanted &wanted)
{
    const quint64 number = ++lastRequest;
    const Net::RequestId id = engine->send(
        {wanted.address, Net::Method::Get}, this,
        [this, number](const Net::Response &response) { gotXML(number, response); });
    sent.insert(number, {load, id, wanted});
}

// GUI thread, queued from the engine: one sitemap answer.
void SitemapLoads::gotXML(quint64 number, const Net::Response &response)
{
    const auto found = sent.find(number);
    if (found == sent.end())
        return;
    const quint64 load = found.value().load;
    const Wanted wanted = found.value().wanted;
    sent.erase(found);
    if (response.complete && redirect(load, wanted, response)) {
        return;                         // the next hop holds the place
    } else if (!response.complete || response.status != 200) {
        queueErrorBox();
        release(load);
    } else if (wanted.robots) {
        gotRobots(load, response);
        release(load);
    } else if (response.truncated()) {
        // Cut short at the kept limit: no document, like any other body that is not XML.
        release(load);
    } else {
        parse(load, response.url, response.body);
    }
}

// GUI thread. For a redirect with a Location that may be followed: requests its target on
// the same place and returns true. False for any other answer, and for a redirect that may
// not be followed (more than kMaxHops, or to an address the load has asked for already),
// which is then a failure like any answer but 200.
bool SitemapLoads::redirect(quint64 load, const Wanted &wanted, const Net::Response &response)
{
    static const QSet<int> kRedirects{301, 302, 303, 307, 308};
    if (!kRedirects.contains(response.status) || response.location.isEmpty()
        || wanted.hops >= kMaxHops) {
        return false;
    }
    const auto found = loads.find(load);
    if (found == loads.end())
        return false;
    const QUrl base(wanted.address, QUrl::TolerantMode);
    const QString target =
        base.resolved(QUrl(QString::fromUtf8(response.location), QUrl::TolerantMode))
            .toString(QUrl::FullyEncoded);
    const QString key = SitemapXml::requestKey(target);
    if (found.value().requested.contains(key))
        return false;
    found.value().requested.insert(key);
    qDebug() << "Redirected to: " << Net::withoutPassword(target);
    sendOne(load, {target, wanted.robots, wanted.hops + 1});
    return true;
}

// GUI thread: a status-200 robots.txt. Its Sitemap lines become requests of the load, in
// file order; none is a failure with a box of its own.
void SitemapLoads::gotRobots(quint64 load, const Net::Response &response)
{
    const QStringList sitemaps = RobotsTxt::parse(response.body).sitemaps();
    if (sitemaps.isEmpty())
        queueErrorBox(QStringLiteral("No sitemap listed in robots.txt"));
    for (const QString &address : sitemaps)
        request(load, address);
}

// GUI thread: gives a request's place back to its load, whose next request may then go out.
void SitemapLoads::release(quint64 load)
{
    const auto found = loads.find(load);
    if (found != loads.end())
        --found.value().inFlight;
    send(load);
}

// GUI thread: reads a status-200 body on the parser thread, then handles what it holds back
// on the GUI thread.
void SitemapLoads::parse(quint64 load, const QString &url, const QByteArray &body)
{
    parser.start([this, load, url, body] {
        const SitemapXml::Sitemap sitemap = SitemapXml::readSitemap(body);
        QMetaObject::invokeMethod(
            this, [this, load, url, sitemap] { parsed(load, url, sitemap); },
            Qt::QueuedConnection);
    });
}

// GUI thread: the rows of a urlset, or the requests of an index, log lines and status texts
// in document order. Nothing for a load that stop() has ended.
void SitemapLoads::parsed(quint64 load, const QString &url, const SitemapXml::Sitemap &sitemap)
{
    if (!loads.contains(load))
        return;
    if (sitemap.kind == SitemapXml::Sitemap::Urlset) {
        const QString shown = QUrl(url).toDisplayString();
        const int count = appendRows(sitemap.addresses);
        qDebug() << "Loaded " << shown << count << " pcs";
        statusBar->showMessage(tr("Loaded from remote sitemap ") + shown + QLatin1Char(' ')
                                   + QString::number(count) + tr(" url(s)"),
                               3000);
    } else if (sitemap.kind == SitemapXml::Sitemap::Index) {
        qDebug() << "sitemapindex";
        for (const QString &address : sitemap.addresses) {
            const QString shown = Net::withoutPassword(address);
            qDebug() << "Loading from: " << shown;
            statusBar->showMessage(tr("Loading from remote sitemap ") + shown, 3000);
            request(load, address);
        }
    }
    release(load);
}

// GUI thread. One box per failed answer, shown one after another from the event loop: a box
// opened inside the answer's handler would let the next failure open its box inside this
// one's event loop, and an index of thousands of dead sitemaps would nest thousands of loops.
void SitemapLoads::queueErrorBox(const QString &text)
{
    errorBoxes.enqueue(text);
    if (showingErrorBoxes)
        return;
    showingErrorBoxes = true;
    QTimer::singleShot(0, this, [this] {
        const QPointer<SitemapLoads> alive(this);
        while (!errorBoxes.isEmpty()) {
            const QString shown = errorBoxes.dequeue();
            QMessageBox::critical(boxParent, QStringLiteral("Error"), shown,
                                  QMessageBox::Ok, QMessageBox::NoButton);
            if (!alive)
                return;                 // destroyed with its window while the box was open
        }
        showingErrorBoxes = false;
    });
}
