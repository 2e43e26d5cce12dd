#include "check/check.h"

#include "rows/answercells.h"
#include "rows/metadata.h"
#include "html/pagedecode.h"
#include "html/pagepool.h"
#include "net/withoutpassword.h"
#include "results/metadatacells.h"
#include "results/resultstable.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTableWidget>
#include <QThreadPool>
#include <QUrl>

#include <exception>

int checkThreadCount = 0;
int checksOnNetwork = 0;

Check::Check(QObject *parent)
    : QObject(parent)
{
}

// A check deleted with its request still out (the window going, or one never started) takes
// the request back without an answer.
Check::~Check()
{
    if (onNetwork) {
        engine->discard(request);
        --checksOnNetwork;
    }
    --checkThreadCount;
}

void Check::cancel()
{
    if (cancelled)
        return;
    cancelled = true;
    if (onNetwork)
        engine->cancel(request);    // the cancelled answer comes back and ends the check
}

void Check::startCheck()
{
    bool current = false;
    {
        QMutexLocker locker(mutex);
        current = rowIsCurrent();
        if (current) {
            const QTableWidgetItem *item = table->item(row, ResultsTable::UrlColumn);
            address = item ? item->text() : QString();
        }
    }
    if (!current || cancelled) {
        // Nothing sent: the handler only ends and deletes the check, from the event loop.
        QMetaObject::invokeMethod(this, "httpRequestFinished", Qt::QueuedConnection);
        return;
    }

    answer.sent = true;
    onNetwork = true;
    ++checksOnNetwork;
    request = engine->send({address, Net::Method::Get}, this,
                           [this](const Net::Response &response) { answered(response); });
    qDebug() << "Started " << row << " " << QUrl(address, QUrl::TolerantMode) << ", threads "
             << checkThreadCount;
}

// The engine's answer: everything the row needs is taken from it here; a status-200 HTML page
// goes to the page pool to be decoded and parsed.
void Check::answered(const Net::Response &response)
{
    onNetwork = false;
    --checksOnNetwork;
    // A transfer that broke off (closed, reset, timed out, cancelled) is no answer, whatever
    // status line and part of a body had arrived.
    answer.complete = response.complete;
    answer.html = response.complete && isHtml(response.contentType);
    const bool page = writeAnswer(&answer.cells, 0, response);
    if (!page || cancelled) {
        ready();
        return;
    }

    // The check stays alive until the pool hands the fields back: it deletes itself only in
    // ready()'s path, which this posted call leads to.
    parsing = true;
    const QByteArray body = response.body;
    const QString encoding = answer.cells.text(ResultsTable::EncodingColumn);
    pagePool().start([this, body, encoding] {
        PageMetadata metadata;
        bool parsed = false;
        try {
            metadata = extractMetadata(decodePage(body, encoding));
            parsed = true;
        } catch (const std::exception &error) {
            // Only running out of memory gets here: the row is still written, without fields.
            qWarning() << "Page not parsed" << error.what();
        }
        QMetaObject::invokeMethod(
            this,
            [this, metadata, parsed] {
                parsing = false;
                answer.metadata = metadata;
                answer.hasMetadata = parsed;
                ready();
            },
            Qt::QueuedConnection);
    });
}

// The answer is complete: the row goes to the batch, or is written now.
void Check::ready()
{
    if (finishing)
        return;
    finishing = true;
    if (batch && answer.sent && !cancelled) {
        batch->add(this);
        return;
    }
    if (answer.sent && !cancelled) {
        QMutexLocker locker(mutex);
        writeCells();
    }
    httpRequestFinished();
}

// Either `mutex` is held or the caller is about to take it.
bool Check::rowIsCurrent() const
{
    return (!tableGeneration || *tableGeneration == generation) && row >= 0
           && row < table->rowCount();
}

void Check::httpRequestFinished()
{
    const bool done = answer.sent && answer.complete && answer.html;
    if (answer.sent && !done)
        qDebug() << "Done, body skipped "
                 << Net::withoutPassword(QUrl(address, QUrl::TolerantMode).toString())
                 << ", threads " << checkThreadCount;
    if (done)
        qDebug() << "Done " << row << " " << QUrl(address, QUrl::TolerantMode) << ", threads "
                 << checkThreadCount;
    delete this;
}

// `mutex` held. A row that is no longer this check's (Clear All since) is left alone.
void Check::writeCells()
{
    if (cancelled || !rowIsCurrent())
        return;
    const qint64 elapsed = clock.isValid() ? clock.elapsed() : 0;
    if (elapsed != 0)
        table->setItem(row, ResultsTable::TimeColumn,
                       new QTableWidgetItem(QString::number(elapsed)));
    for (int column = ResultsTable::SizeColumn; column <= ResultsTable::RedirectColumn; ++column) {
        if (!answer.cells.has(column))
            continue;
        const RowCells::Cell &cell = answer.cells.cell(column);
        auto *item = new QTableWidgetItem(cell.text);
        if (!cell.toolTip.isEmpty())
            item->setToolTip(cell.toolTip);
        if (column == ResultsTable::CodeColumn && answer.hasMetadata)
            item->setData(ResultsTable::PageRole, true);
        table->setItem(row, column, item);
    }
    if (answer.hasMetadata)
        writeMetadata(table, row, answer.metadata);
}

void CheckBatch::add(Check *check)
{
    waiting << check;
    if (flushQueued)
        return;
    flushQueued = true;
    QMetaObject::invokeMethod(this, &CheckBatch::flush, Qt::QueuedConnection);
}

void CheckBatch::flush()
{
    flushQueued = false;
    if (waiting.isEmpty())
        return;
    const QList<Check *> checks = waiting;
    waiting.clear();

    // The view repaints only the cells that changed, once, when the event loop next paints:
    // switching its updates off and on here would repaint all of it for every batch.
    {
        QMutexLocker locker(checks.first()->mutex);
        for (Check *check : checks)
            check->writeCells();
    }
    for (Check *check : checks)
        check->httpRequestFinished();
}
