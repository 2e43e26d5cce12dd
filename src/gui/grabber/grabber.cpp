#include "grabber/grabber.h"
#include "ui_grabber.h"

#include "grabber/crawlpage.h"
#include "grabber/entryindex.h"
#include "grabber/foundontips.h"
#include "net/httpengine.h"
#include "net/robotstxt.h"
#include "settings/preferences.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QListWidget>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSettings>
#include <QSpinBox>
#include <QUrl>

// The state of one press of Scan: the entries waiting for their host's robots.txt verdict, and
// the bounds. Lives on the scan's stack, listed in Grabber::scans while it runs.
struct GrabScan
{
    bool obeyRobots = true;
    int maxPages = 0;                               // 0: no bound
    std::shared_ptr<CrawlBounds> bounds;
    QHash<QString, QList<int>> waiting;             // by origin: rows waiting for the verdict
    QList<int> ready;                               // rows whose host's verdict came in
    int handedOut = 0;                              // pages given to workers
    bool boundReached = false;
};

namespace {

const char kObeyRobotsKey[] = "grabber/obeyRobots";
const char kMaxPagesKey[] = "grabber/maxPages";
const char kMaxDepthKey[] = "grabber/maxDepth";
const char kExcludeKey[] = "grabber/exclude";

// One anchored pattern per non-blank line; a line that is no valid regular expression is
// logged and left out.
QList<QRegularExpression> excludePatterns(const QString &text)
{
    QList<QRegularExpression> patterns;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(line));
        if (!pattern.isValid()) {
            qDebug() << "Exclude pattern ignored: " << line << " " << pattern.errorString();
            continue;
        }
        patterns << pattern;
    }
    return patterns;
}

// The verdict of a robots.txt answer as RFC 9309 reads it: a 2xx is parsed (the group of the
// crawl's User-Agent); a 4xx (and a redirect, which is not followed) allows everything; a 5xx,
// any other status or no answer disallows everything.
RobotsTxt::Rules robotsVerdict(const Net::Response &response, const QByteArray &userAgent,
                               QString *words)
{
    const int status = response.status;
    const QString code = QString::number(status);
    if (!response.complete) {
        *words = QStringLiteral("everything disallowed (no answer: ") + response.error
                 + QLatin1Char(')');
        return RobotsTxt::Rules::disallowAll();
    }
    if (status >= 200 && status < 300) {
        *words = QStringLiteral("rules read (") + code + QLatin1Char(')');
        return RobotsTxt::parse(response.body)
            .rulesFor(RobotsTxt::productToken(userAgent));
    }
    if (status >= 300 && status < 500) {
        *words = QStringLiteral("everything allowed (") + code + QLatin1Char(')');
        return RobotsTxt::Rules();
    }
    *words = QStringLiteral("everything disallowed (") + code + QLatin1Char(')');
    return RobotsTxt::Rules::disallowAll();
}

// Listed, never fetched: greyed out (not enabled, so neither the crawl nor a click selects it).
void markDisallowed(QListWidgetItem *item)
{
    item->setSelected(false);
    item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    item->setToolTip(QStringLiteral("Disallowed by robots.txt"));
}

} // namespace

Grabber::Grabber(QWidget *parent, Net::HttpEngine *engine)
    : QDialog(parent), ui(new Ui::Grabber),
      ownEngine(engine ? nullptr : std::make_unique<Net::HttpEngine>()),
      engine(engine ? engine : ownEngine.get())
{
    ui->setupUi(this);
    // A given engine has the window's preferences already; one of its own gets them here.
    const Preferences preferences = Preferences::load();
    workerPlaces = preferences.crawlWorkers;
    if (ownEngine)
        preferences.applyTo(*ownEngine);
    entries = new EntryIndex(ui->listWidget);
    batch = new CrawlBatch(&listMutex, entries, this);
    new FoundOnTips(ui->listWidget, &listMutex, entries);
    ui->listWidget->setUniformItemSizes(true);
    loadSettings();
    connect(ui->robotsCheckBox, &QCheckBox::toggled, this, [this] { saveSettings(); });
    connect(ui->maxPagesSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this] { saveSettings(); });
    connect(ui->maxDepthSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this] { saveSettings(); });
    connect(ui->excludeEdit, &QPlainTextEdit::textChanged, this, [this] { saveSettings(); });
}

void Grabber::loadSettings()
{
    const std::unique_ptr<QSettings> store = settingsStore();
    ui->robotsCheckBox->setChecked(store->value(kObeyRobotsKey, true).toBool());
    ui->maxPagesSpinBox->setValue(store->value(kMaxPagesKey, 0).toInt());
    ui->maxDepthSpinBox->setValue(store->value(kMaxDepthKey, -1).toInt());
    ui->excludeEdit->setPlainText(store->value(kExcludeKey, QString()).toString());
}

void Grabber::saveSettings() const
{
    const std::unique_ptr<QSettings> store = settingsStore();
    store->setValue(kObeyRobotsKey, ui->robotsCheckBox->isChecked());
    store->setValue(kMaxPagesKey, ui->maxPagesSpinBox->value());
    store->setValue(kMaxDepthKey, ui->maxDepthSpinBox->value());
    store->setValue(kExcludeKey, ui->excludeEdit->toPlainText());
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
// list order, each text once per dialog; workers append the links they find. An entry whose
// host's robots.txt is not in yet waits (its request goes out at once) and is handed out when
// the verdict comes, before the entries after it. The scan ends when every entry has been
// handed out, none waits for a robots.txt verdict and no worker is running (workers that wait
// for a place belong to a scan further out), when the page bound is reached, or soon after
// the dialog closes.
void Grabber::on_scanButton_clicked()
{
    GrabScan scan;
    if (scans.isEmpty())
        robotsRules.clear();
    scans << &scan;
    scan.obeyRobots = ui->robotsCheckBox->isChecked();
    scan.maxPages = ui->maxPagesSpinBox->value();
    scan.bounds = std::make_shared<CrawlBounds>();
    scan.bounds->maxDepth = ui->maxDepthSpinBox->value();
    scan.bounds->excludes = excludePatterns(ui->excludeEdit->toPlainText());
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
    while (!closed && !scan.boundReached) {
        if (!scan.ready.isEmpty()) {
            handOut(scan, scan.ready.takeFirst());
            quiet = false;
            QCoreApplication::processEvents();
            continue;
        }
        QMutexLocker locker(&listMutex);
        const int count = ui->listWidget->count();
        ui->progressBar->setMaximum(count);
        if (next < count) {
            const QString text = ui->listWidget->item(next)->text();
            if (!visitedUrls.contains(text)) {
                visitedUrls.insert(text, true);
                ui->progressBar->setValue(next);
                locker.unlock();
                handOut(scan, next);
                quiet = false;
            } else {
                locker.unlock();
            }
            QCoreApplication::processEvents();
            ++next;
            continue;
        }
        locker.unlock();

        // Nothing to hand out: sleep until a worker's answer, a robots.txt answer (or the user)
        // does something. The workers that wait for a place belong to scans further out, which
        // go on only once this one has ended: waiting for them would never end.
        if (runningWorkers() > 0 || !scan.waiting.isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        QCoreApplication::processEvents();
        if (quiet)
            break;
        quiet = true;
    }

    // Entries still waiting for a verdict are not handed out. The outermost scan takes back the
    // robots.txt requests still out, unanswered.
    scans.removeOne(&scan);
    if (scans.isEmpty()) {
        for (const Net::RequestId id : qAsConst(robotsFetching))
            engine->discard(id);
        robotsFetching.clear();
    }

    // Closed mid-scan: the workers' requests are cancelled; their handlers end them shortly.
    while (runningWorkers() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QMutexLocker locker(&listMutex);
    ui->progressBar->setValue(ui->listWidget->count());
}

void Grabber::handOut(GrabScan &scan, int row)
{
    QString text;
    int depth = 0;
    {
        QMutexLocker locker(&listMutex);
        text = ui->listWidget->item(row)->text();
        depth = entries->depth(text);
    }
    const QUrl url(text, QUrl::TolerantMode);
    if (scan.obeyRobots) {
        const QString origin = RobotsTxt::originOf(url);
        if (!origin.isEmpty()) {
            const auto rules = robotsRules.constFind(origin);
            if (rules == robotsRules.constEnd()) {
                scan.waiting[origin] << row;
                if (!robotsFetching.contains(origin))
                    fetchRobots(origin, url);
                return;
            }
            if (!rules->allows(RobotsTxt::pathAndQuery(url))) {
                QMutexLocker locker(&listMutex);
                markDisallowed(ui->listWidget->item(row));
                return;
            }
        }
    }
    if (scan.maxPages > 0 && scan.handedOut >= scan.maxPages) {
        scan.boundReached = true;
        qDebug() << "Crawl bound reached: " << "pages";
        return;
    }
    ++scan.handedOut;
    updateurl(url, depth, scan.bounds, text);
}

// The host's /robots.txt (the page's scheme, credentials, host and port), through the engine
// and its limits.
void Grabber::fetchRobots(const QString &origin, const QUrl &page)
{
    QUrl robots(page);
    robots.setPath(QStringLiteral("/robots.txt"));
    robots.setQuery(QString());
    robots.setFragment(QString());
    robotsFetching.insert(origin, engine->send({robots.toString(QUrl::FullyEncoded),
                                                Net::Method::Get},
                                               this, [this, origin](const Net::Response &r) {
                                                   robotsAnswered(origin, r);
                                               }));
}

// GUI thread: the verdict, logged once, releases the rows of every scan waiting for it.
void Grabber::robotsAnswered(const QString &origin, const Net::Response &response)
{
    robotsFetching.remove(origin);
    QString words;
    robotsRules.insert(origin, robotsVerdict(response, engine->userAgent(), &words));
    for (GrabScan *scan : qAsConst(scans))
        scan->ready += scan->waiting.take(origin);
    qDebug() << "robots.txt: " << origin << " " << qPrintable(words);
}

int Grabber::runningWorkers() const
{
    return grabThreadCount - waitingWorkers;
}

// Starts one worker once a place is free: at most workerPlaces (two unless the preferences
// say otherwise) run at once. grabThreadCount (and so the
// workers' log lines) includes the new worker from here on; the places are counted without it
// and without the workers that scans further out have left waiting here (a scan started by
// pressing Scan during this wait runs to its end before they can go on).
void Grabber::updateurl(const QUrl &url)
{
    updateurl(url, 0, nullptr);
}

void Grabber::updateurl(const QUrl &url, int depth, const std::shared_ptr<CrawlBounds> &bounds,
                        const QString &entry)
{
    auto *worker = new CrawlPage(this, engine, url, &listMutex, entries, batch, depth, bounds);
    if (!entry.isEmpty())
        worker->entry = entry;
    ++waitingWorkers;
    while (runningWorkers() >= workerPlaces && !closed)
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
        grab(ui->listWidget->item(i));
    close();
}

void Grabber::on_cancelButton_clicked()
{
    close();
}

// Add Selected: after a scan the selected entries are the pages that answered as HTML, changed
// by whatever the user clicked; never an entry robots.txt disallowed.
void Grabber::on_addSelectdButton_clicked()
{
    const QList<QListWidgetItem *> selected = ui->listWidget->selectedItems();
    for (const QListWidgetItem *item : selected) {
        if (item->flags() & Qt::ItemIsEnabled)
            grab(item);
    }
    close();
}

void Grabber::grab(const QListWidgetItem *item)
{
    grabbedUrls << item->text();
    grabbedFoundOn << entries->foundOn(item->text());
}
