#include "grabber/grabber.h"
#include "ui_grabber.h"

#include "grabber/crawlpage.h"
#include "grabber/entryindex.h"
#include "net/httpengine.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QMutexLocker>
#include <QProgressBar>
#include <QUrl>

Grabber::Grabber(QWidget *parent, Net::HttpEngine *engine)
    : QDialog(parent), ui(new Ui::Grabber),
      ownEngine(engine ? nullptr : std::make_unique<Net::HttpEngine>()),
      engine(engine ? engine : ownEngine.get())
{
    ui->setupUi(this);
    entries = new EntryIndex(ui->listWidget);
    batch = new CrawlBatch(&listMutex, entries, this);
    ui->listWidget->setUniformItemSizes(true);
}

// A scan returns only once its workers are gone, so none is normally left; any that is goes
// before the index and the engine it uses.
Grabber::~Grabber()
{
    qDeleteAll(findChildren<CrawlPage *>(QString(), Qt::FindDirectChildrenOnly));
    delete batch;
    delete entries;
    delete ui;
}

void Grabber::showEvent(QShowEvent *event)
{
    closed = false;
    QDialog::showEvent(event);
}

void Grabber::done(int result)
{
    closed = true;
    const QList<CrawlPage *> workers =
        findChildren<CrawlPage *>(QString(), Qt::FindDirectChildrenOnly);
    for (CrawlPage *worker : workers)
        worker->stop();
    QDialog::done(result);
}

// The scan: the list is at once the queue of pages and the result. Entries are handed out in
// list order, each text once per dialog; workers append the links they find. The scan ends
// when every entry has been handed out and no worker is running (workers that wait for a place
// belong to a scan further out), or soon after the dialog closes.
void Grabber::on_scanButton_clicked()
{
    {
        QMutexLocker locker(&listMutex);
        ui->progressBar->setMinimum(0);
        ui->progressBar->setMaximum(1);
        ui->listWidget->setSelectionMode(QAbstractItemView::MultiSelection);
        entries->append(ui->lineEdit->text());
    }

    // Entries never leave the list and only workers append, at its end, so every entry before
    // `next` has been examined: a sweep resumes there instead of starting again from the top.
    int next = 0;
    bool quiet = true;              // no worker started since it was last set
    while (!closed) {
        QMutexLocker locker(&listMutex);
        const int count = ui->listWidget->count();
        ui->progressBar->setMaximum(count);
        if (next < count) {
            const QString text = ui->listWidget->item(next)->text();
            if (!visitedUrls.contains(text)) {
                visitedUrls.insert(text, true);
                ui->progressBar->setValue(next);
                locker.unlock();
                updateurl(QUrl(text, QUrl::TolerantMode));
                quiet = false;
            } else {
                locker.unlock();
            }
            QCoreApplication::processEvents();
            ++next;
            continue;
        }
        locker.unlock();

        // Nothing to hand out: sleep until a worker's answer (or the user) does something. The
        // workers that wait for a place belong to scans further out, which go on only once this
        // one has ended: waiting for them would never end.
        if (runningWorkers() > 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        QCoreApplication::processEvents();
        if (quiet)
            break;
        quiet = true;
    }

    // Closed mid-scan: the workers' requests are cancelled; their handlers end them shortly.
    while (runningWorkers() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QMutexLocker locker(&listMutex);
    ui->progressBar->setValue(ui->listWidget->count());
}

int Grabber::runningWorkers() const
{
    return grabThreadCount - waitingWorkers;
}

// Starts one worker once a place is free: at most two run at once. grabThreadCount (and so the
// workers' log lines) includes the new worker from here on; the places are counted without it
// and without the workers that scans further out have left waiting here (a scan started by
// pressing Scan during this wait runs to its end before they can go on).
void Grabber::updateurl(const QUrl &url)
{
    auto *worker = new CrawlPage(this, engine, url, &listMutex, entries, batch);
    ++waitingWorkers;
    while (runningWorkers() >= 2 && !closed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    --waitingWorkers;
    if (closed) {
        delete worker;
        return;
    }
    worker->start();
}

// Add All: every entry, in list order, as it stands.
void Grabber::on_addButton_clicked()
{
    const int count = ui->listWidget->count();
    for (int i = 0; i < count; ++i)
        grabbedUrls << ui->listWidget->item(i)->text();
    close();
}

void Grabber::on_cancelButton_clicked()
{
    close();
}

// Add Selected: after a scan the selected entries are the pages that answered as HTML, changed
// by whatever the user clicked.
void Grabber::on_addSelectdButton_clicked()
{
    const QList<QListWidgetItem *> selected = ui->listWidget->selectedItems();
    for (const QListWidgetItem *item : selected)
        grabbedUrls << item->text();
    close();
}
