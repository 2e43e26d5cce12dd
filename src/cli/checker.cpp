#include "cli/checker.h"

#include "rows/metadata.h"
#include "html/pagedecode.h"
#include "html/pagepool.h"
#include "rows/resultcolumns.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <exception>

namespace Cli {

Checker::Checker(Net::HttpEngine *engine, std::vector<ResultRow> *rows,
                 const Settings &settings, QObject *parent)
    : QObject(parent), inFlight(engine), rows(rows), settings(settings)
{
}

Checker::~Checker() = default;

// From the event loop, so that finished() never comes before the caller waits for it.
void Checker::start()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            sendMore();
            finishIfIdle();
        },
        Qt::QueuedConnection);
}

void Checker::stop()
{
    if (stopping)
        return;
    stopping = true;
    inFlight.stop();                // the cancelled answers come back and end their rows
    finishIfIdle();
}

// At most `concurrency` requests out, and no more answered pages waiting for the parser than
// it has threads besides: each of them holds a body of up to 64 MiB.
void Checker::sendMore()
{
    const int parseBacklog = settings.concurrency + pagePool().maxThreadCount();
    while (!stopping && next < total() && inFlight.size() < settings.concurrency
           && parsing < parseBacklog) {
        const int row = next++;
        const QString &address = (*rows)[size_t(row)].cells.text(ResultsTable::UrlColumn);
        clocks[row].start();
        inFlight.send(row, address, Net::Method::Get, settings.userAgent, this,
                      [this, row](const Net::Response &response) { answered(row, response); });
    }
}

void Checker::answered(int row, const Net::Response &response)
{
    inFlight.done(row);
    const qint64 elapsed = clocks.take(row).elapsed();
    ResultRow &result = (*rows)[size_t(row)];
    if (response.cancelled) {
        finishIfIdle();             // stopped: the row stays as it was loaded
        return;
    }
    result.checked = true;
    result.timings = response.timings;
    const bool page = writeAnswer(&result.cells, elapsed, response);
    if (!page || !settings.metadata) {
        ++doneRows;
        sendMore();
        finishIfIdle();
        return;
    }

    ++parsing;
    const QByteArray body = response.body;
    const QString encoding = result.cells.text(ResultsTable::EncodingColumn);
    const QPointer<Checker> self(this);
    pagePool().start([self, row, body, encoding] {
        // Page pool thread.
        PageMetadata metadata;
        try {
            metadata = extractMetadata(decodePage(body, encoding));
        } catch (const std::exception &) {
            metadata = PageMetadata();      // a page the decoder fails on has no fields
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, row, metadata] {
                if (self)
                    self->parsed(row, metadata);
            },
            Qt::QueuedConnection);
    });
}

void Checker::parsed(int row, const PageMetadata &metadata)
{
    --parsing;
    (*rows)[size_t(row)].cells.setMetadata(metadata);
    ++doneRows;
    sendMore();
    finishIfIdle();
}

void Checker::finishIfIdle()
{
    if (ended || !inFlight.isEmpty() || parsing > 0 || (!stopping && next < total()))
        return;
    ended = true;
    emit finished();
}

} // namespace Cli
