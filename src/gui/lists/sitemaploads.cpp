#include "lists/sitemaploads.h"

#include "net/withoutpassword.h"
#include "settings/preferences.h"

#include <QDebug>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

SitemapLoads::SitemapLoads(Net::HttpEngine *engine, QStatusBar *statusBar, QWidget *boxParent,
                           QObject *parent)
    : QObject(parent), engine(engine), statusBar(statusBar), boxParent(boxParent)
{
    boxParent->installEventFilter(this);
}

SitemapLoads::~SitemapLoads()
{
    stop();
}

void SitemapLoads::load(const QString &address)
{
    auto *job = new SitemapJob(engine, SitemapJob::Order::Replies, this);
    jobs.insert(job);
    connect(job, &SitemapJob::urlsRead, this, &SitemapLoads::sitemapRead);
    connect(job, &SitemapJob::indexRead, this, &SitemapLoads::showIndex);
    connect(job, &SitemapJob::redirected, this, [](const QString &target) {
        qDebug() << "Redirected to: " << Net::withoutPassword(target);
    });
    connect(job, &SitemapJob::problem, this, &SitemapLoads::showProblem);
    connect(job, &SitemapJob::finished, this, [this, job] { ended(job); });
    job->setAccess(Preferences::load().siteAccess());   // the job adds the address's host
    job->start(address);
}

// Deleting a job discards its requests and its parses: nothing of it is reported any more.
void SitemapLoads::stop()
{
    const QSet<SitemapJob *> running = jobs;
    jobs.clear();
    qDeleteAll(running);
    errorBoxes.clear();
}

int SitemapLoads::requestsOut() const
{
    int out = 0;
    for (const SitemapJob *job : jobs)
        out += job->requestsOut();
    return out;
}

// Every command that closes the window ends in this Close event, and the window accepts every
// close.
bool SitemapLoads::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == boxParent && event->type() == QEvent::Close)
        stop();
    return QObject::eventFilter(watched, event);
}

// The listed addresses as written, without a password; the status bar is left showing the
// last of them.
void SitemapLoads::showIndex(const QString &, const QStringList &sitemaps)
{
    qDebug() << "sitemapindex";
    for (const QString &address : sitemaps) {
        const QString shown = Net::withoutPassword(address);
        qDebug() << "Loading from: " << shown;
        statusBar->showMessage(tr("Loading from remote sitemap ") + shown, 3000);
    }
}

// The box's text is the same whatever happened; its details name the address (without a
// password) and the status or the reason.
void SitemapLoads::showProblem(const SitemapProblem &problem)
{
    const QString details = Net::withoutPassword(problem.address) + QLatin1Char('\n')
                            + problem.text();
    switch (problem.kind) {
    case SitemapProblem::NoAnswer:
    case SitemapProblem::Status:
        queueErrorBox(QStringLiteral("Requested URL is not accessible"), details);
        break;
    case SitemapProblem::NoSitemapListed:
        queueErrorBox(QStringLiteral("No sitemap listed in robots.txt"), details);
        break;
    case SitemapProblem::TooLarge:
    case SitemapProblem::NotASitemap:
        break;
    }
}

// From the job's own signal: it goes once the signal has returned.
void SitemapLoads::ended(SitemapJob *job)
{
    jobs.remove(job);
    job->deleteLater();
    endIfSettled();
}

// One box per failed answer, shown one after another from the event loop: a box opened inside
// the answer's handler would let the next failure open its box inside this one's event loop,
// and an index of thousands of dead sitemaps would nest thousands of loops.
void SitemapLoads::queueErrorBox(const QString &text, const QString &details)
{
    errorBoxes.enqueue({text, details});
    if (showingErrorBoxes)
        return;
    showingErrorBoxes = true;
    QTimer::singleShot(0, this, [this] {
        const QPointer<SitemapLoads> alive(this);
        while (!errorBoxes.isEmpty()) {
            const ErrorBox shown = errorBoxes.dequeue();
            // On the heap: a window destroyed while its box is open takes the box with it.
            const QPointer<QMessageBox> box(new QMessageBox(
                QMessageBox::Critical, QStringLiteral("Error"), shown.text, QMessageBox::Ok,
                boxParent));
            box->setDetailedText(shown.details);
            box->exec();
            delete box.data();
            if (!alive)
                return;                 // destroyed with its window while the box was open
        }
        showingErrorBoxes = false;
        endIfSettled();
    });
}

void SitemapLoads::endIfSettled()
{
    if (jobs.isEmpty() && !showingErrorBoxes)
        emit loadsEnded();
}
