// MainWindow loader for remote sitemaps and sitemap indexes: Load from Sitemap URL and gotXML.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "net/network.h"
#include "lists/sitemapxml.h"

#include <QDebug>
#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QQueue>
#include <QSet>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>

// The remote loads in progress, the replies they wait for and the error boxes still to show.
// Lives on the GUI thread as a child of the window; only readSitemap() runs on its parser
// thread.
//
// A load is one use of Load from Sitemap URL with everything it leads to. It requests each
// address once, so indexes that list themselves or each other end, and it keeps at most
// kMaxInFlight requests going at a time: the manager queues requests beyond its own six per
// host, and a request's transfer timeout runs while it waits there, so a long index on one
// host would otherwise fail by timeout. A request's place is given back only once its body
// has been parsed, which also bounds the bodies waiting for the parser.
//
// Parsing a 50,000-url sitemap takes about half a second, so it runs on one thread of its own;
// results come back in the order the replies arrived, and only the rows and the requests an
// index lists are dealt with on the GUI thread.
class MainWindow::SitemapLoads : public QObject
{
public:
    static constexpr int kMaxInFlight = 6;

    explicit SitemapLoads(MainWindow *window) : QObject(window), window(window)
    {
        parser.setMaxThreadCount(1);        // one at a time, in the order of the replies
    }

    ~SitemapLoads() override
    {
        parser.clear();
        parser.waitForDone();
    }

    quint64 startLoad()
    {
        loads.insert(++lastLoad, Load());
        return lastLoad;
    }

    // Queues a request for `address` unless this load has requested it already.
    void request(quint64 load, const QString &address)
    {
        Load &state = loads[load];
        if (!state.requested.contains(SitemapXml::requestKey(address))) {
            state.requested.insert(SitemapXml::requestKey(address));
            state.waiting.enqueue(address);
        }
    }

    // Hands queued requests to the manager while the load has room, then forgets a load
    // that has nothing left to do.
    void send(quint64 load)
    {
        const auto found = loads.find(load);
        if (found == loads.end())
            return;
        Load &state = found.value();
        while (state.inFlight < kMaxInFlight && !state.waiting.isEmpty()) {
            QNetworkReply *reply = window->networkManager.get(
                Network::makeRequest(state.waiting.dequeue()));
            Network::armOverallTimeout(reply);
            sent.insert(reply, {load, new BodyCollector(reply)});
            ++state.inFlight;
        }
        if (state.inFlight == 0)
            loads.erase(found);
    }

    // Takes a finished reply out of the waiting list. Null when the reply is none of ours.
    BodyCollector *take(QNetworkReply *reply, quint64 *load)
    {
        const Sent request = sent.take(reply);
        *load = request.load;
        return request.body;
    }

    // Gives a request's place back to its load, whose next request may then go out.
    void release(quint64 load)
    {
        const auto found = loads.find(load);
        if (found != loads.end())
            --found.value().inFlight;
        send(load);
    }

    // Reads a status-200 body on the parser thread, then handles what it holds.
    void parse(quint64 load, const QUrl &url, const QByteArray &body)
    {
        parser.start([this, load, url, body] {
            const SitemapXml::Sitemap sitemap = SitemapXml::readSitemap(body);
            QMetaObject::invokeMethod(
                this, [this, load, url, sitemap] { parsed(load, url, sitemap); },
                Qt::QueuedConnection);
        });
    }

    // One box per failed reply, shown one after another from the event loop: a box opened
    // inside the reply handler would let the next failure open its box inside this one's
    // event loop, and an index of thousands of dead sitemaps would nest thousands of loops.
    void queueErrorBox()
    {
        ++errorBoxes;
        if (showingErrorBoxes)
            return;
        showingErrorBoxes = true;
        QTimer::singleShot(0, this, [this] {
            while (errorBoxes > 0) {
                --errorBoxes;
                QMessageBox::critical(window, QStringLiteral("Error"),
                                      QStringLiteral("Requested URL is not accessible"),
                                      QMessageBox::Ok, QMessageBox::NoButton);
            }
            showingErrorBoxes = false;
        });
    }

private:
    struct Load
    {
        QSet<QString> requested;        // SitemapXml::requestKey of every address asked for
        QQueue<QString> waiting;        // not yet handed to the manager
        int inFlight = 0;               // sent, and not yet answered and parsed
    };
    struct Sent
    {
        quint64 load = 0;
        BodyCollector *body = nullptr;  // a child of the reply
    };

    // GUI thread: the rows of a urlset, or the requests of an index, log lines and status
    // texts in document order.
    void parsed(quint64 load, const QUrl &url, const SitemapXml::Sitemap &sitemap)
    {
        QStatusBar *statusBar = window->ui->statusbar;
        if (sitemap.kind == SitemapXml::Sitemap::Urlset) {
            const QString shown = url.toDisplayString();
            QMutexLocker locker(&window->tableMutex);
            const int count = window->appendRows(sitemap.addresses);
            qDebug() << "Loaded " << shown << count << " pcs";
            statusBar->showMessage(MainWindow::tr("Loaded from remote sitemap ") + shown
                                       + QLatin1Char(' ') + QString::number(count)
                                       + MainWindow::tr(" url(s)"),
                                   3000);
        } else if (sitemap.kind == SitemapXml::Sitemap::Index) {
            qDebug() << "sitemapindex";
            for (const QString &address : sitemap.addresses) {
                const QString shown = Network::displayAddress(address);
                qDebug() << "Loading from: " << shown;
                {
                    QMutexLocker locker(&window->tableMutex);
                    statusBar->showMessage(MainWindow::tr("Loading from remote sitemap ") + shown,
                                           3000);
                }
                request(load, address);
            }
        }
        release(load);
    }

    MainWindow *window;
    QHash<quint64, Load> loads;
    QHash<QNetworkReply *, Sent> sent;
    quint64 lastLoad = 0;
    int errorBoxes = 0;
    bool showingErrorBoxes = false;
    QThreadPool parser;
};

MainWindow::SitemapLoads &MainWindow::sitemapLoadState()
{
    if (!sitemapLoads)
        sitemapLoads = new SitemapLoads(this);
    return *sitemapLoads;
}

void MainWindow::on_actionLoad_from_Sitemap_URL_triggered()
{
    bool accepted = false;
    const QString address = QInputDialog::getText(this, tr("URL"), tr("Sitemap URL:"),
                                                  QLineEdit::Normal, QStringLiteral("https://"),
                                                  &accepted);
    if (!accepted || address.isEmpty())
        return;
    SitemapLoads &state = sitemapLoadState();
    const quint64 load = state.startLoad();
    state.request(load, address);
    state.send(load);
}

void MainWindow::gotXML(QNetworkReply *reply)
{
    reply->deleteLater();
    SitemapLoads &state = sitemapLoadState();
    quint64 load = 0;
    BodyCollector *body = state.take(reply, &load);
    if (!body)
        return;
    body->drain();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!Network::gotCompleteAnswer(reply) || status != 200) {
        state.queueErrorBox();
        state.release(load);
    } else if (body->truncated()) {
        // Cut short at the kept limit: no document, like any other body that is not XML.
        state.release(load);
    } else {
        state.parse(load, reply->url(), body->body());
    }
}
