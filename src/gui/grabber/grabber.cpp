#include "grabber/grabber.h"
#include "ui_grabber.h"

#include "grabber/entryindex.h"
#include "grabber/foundontips.h"
#include "grabber/grabberlist.h"
#include "net/withoutpassword.h"
#include "results/displayrate.h"
#include "settings/preferences.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSettings>
#include <QSpinBox>
#include <QThread>
#include <QUrl>

namespace {

const char kObeyRobotsKey[] = "grabber/obeyRobots";
const char kMaxPagesKey[] = "grabber/maxPages";
const char kMaxDepthKey[] = "grabber/maxDepth";
const char kExcludeKey[] = "grabber/exclude";
const char kListExternalKey[] = "grabber/listExternal";
const char kListResourcesKey[] = "grabber/listResources";
const char kFillRowsKey[] = "grabber/fillRows";
const char kCompareSitemapKey[] = "grabber/compareSitemap";
const char kLastStartKey[] = "grabber/lastStart";

// The address of an entry text as the log lines and the selection read it.
QString entryUrl(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode).toString();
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
    places = preferences.crawlWorkers;
    access = preferences.siteAccess();
    followRedirects = preferences.followRedirects;
    checkFragments = preferences.checkFragments;
    if (ownEngine)
        preferences.applyTo(*ownEngine);
    job = new CrawlJob(this->engine, {}, this);
    entries = new EntryIndex(ui->listWidget);
    found = new Batch<CrawlEntry>([this](std::vector<CrawlEntry> &&items) {
        listFound(std::move(items));
    }, this);
    new FoundOnTips(ui->listWidget, job);
    ui->listWidget->setUniformItemSizes(true);

    connect(job, &CrawlJob::entryListed, this, [this](const CrawlEntry &entry) {
        found->add(entry);
    });
    connect(job, &CrawlJob::pageStep, this, &Grabber::logStep);
    connect(job, &CrawlJob::sitemapLoaded, this, [this] { sitemapIn = true; });
    connect(job, &CrawlJob::pageIsHtml, this, &Grabber::pageIsHtml);
    connect(job, &CrawlJob::disallowed, this, &Grabber::markDisallowed);
    connect(job, &CrawlJob::crawlDelayKept, this,
            [](const QString &origin, double askedSeconds, int keptMs) {
                qDebug().noquote() << CrawlJob::crawlDelayWords(origin, askedSeconds, keptMs);
            });
    connect(job, &CrawlJob::headRefused, this, [](const QString &address, int status) {
        qDebug().noquote() << QStringLiteral("HEAD refused with %1, so the GET follows: %2")
                                  .arg(status)
                                  .arg(Net::withoutPassword(address));
    });
    connect(job, &CrawlJob::disallowedForCost, this, [](const QString &address) {
        qDebug() << "robots.txt too costly to match, disallowed: "
                 << Net::withoutPassword(entryUrl(address));
    });
    connect(job, &CrawlJob::robotsRead, this, [](const QString &origin, const QString &verdict) {
        qDebug() << "robots.txt: " << origin << " " << qPrintable(verdict);
    });
    connect(job, &CrawlJob::boundReached, this, [](CrawlJob::Bound bound) {
        qDebug() << "Crawl bound reached: " << (bound == CrawlJob::Bound::Pages ? "pages"
                                                                                : "depth");
    });

    paintTimer.setSingleShot(true);
    connect(&paintTimer, &QTimer::timeout, this, &Grabber::paintProgress);

    loadSettings();
    connect(ui->robotsCheckBox, &QCheckBox::toggled, this, [this] { saveSettings(); });
    connect(ui->maxPagesSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this] { saveSettings(); });
    connect(ui->maxDepthSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this] { saveSettings(); });
    connect(ui->excludeEdit, &QPlainTextEdit::textChanged, this, [this] { saveSettings(); });
    for (QCheckBox *box : {ui->externalCheckBox, ui->resourcesCheckBox, ui->fillRowsCheckBox,
                           ui->sitemapCheckBox})
        connect(box, &QCheckBox::toggled, this, [this] { saveSettings(); });
    // The dialog opens ready to take an address: the field has the focus.
    ui->lineEdit->setFocus();
}

void Grabber::loadSettings()
{
    const std::unique_ptr<QSettings> store = settingsStore();
    ui->robotsCheckBox->setChecked(store->value(kObeyRobotsKey, true).toBool());
    ui->maxPagesSpinBox->setValue(store->value(kMaxPagesKey, 0).toInt());
    ui->maxDepthSpinBox->setValue(store->value(kMaxDepthKey, -1).toInt());
    ui->excludeEdit->setPlainText(store->value(kExcludeKey, QString()).toString());
    ui->externalCheckBox->setChecked(store->value(kListExternalKey, false).toBool());
    ui->resourcesCheckBox->setChecked(store->value(kListResourcesKey, false).toBool());
    ui->fillRowsCheckBox->setChecked(store->value(kFillRowsKey, false).toBool());
    ui->sitemapCheckBox->setChecked(store->value(kCompareSitemapKey, false).toBool());
    // The last address crawled; the form's own address until a first scan.
    if (store->contains(kLastStartKey))
        ui->lineEdit->setText(store->value(kLastStartKey).toString());
}

void Grabber::saveSettings() const
{
    const std::unique_ptr<QSettings> store = settingsStore();
    store->setValue(kObeyRobotsKey, ui->robotsCheckBox->isChecked());
    store->setValue(kMaxPagesKey, ui->maxPagesSpinBox->value());
    store->setValue(kMaxDepthKey, ui->maxDepthSpinBox->value());
    store->setValue(kExcludeKey, ui->excludeEdit->toPlainText());
    store->setValue(kListExternalKey, ui->externalCheckBox->isChecked());
    store->setValue(kListResourcesKey, ui->resourcesCheckBox->isChecked());
    store->setValue(kFillRowsKey, ui->fillRowsCheckBox->isChecked());
    store->setValue(kCompareSitemapKey, ui->sitemapCheckBox->isChecked());
}

// A scan returns only once its pages are done, so none is normally left; any that is goes (its
// requests taken back) with the job, before the index.
Grabber::~Grabber()
{
    delete job;
    delete found;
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
    job->stop();
    // Links that came back but are not listed yet stay out; their pages end now.
    found->clear();
    endListingPages();
    QDialog::done(result);
}

CrawlOptions Grabber::scanOptions(QStringList *patterns) const
{
    CrawlOptions options;
    options.obeyRobots = ui->robotsCheckBox->isChecked();
    options.maxPages = ui->maxPagesSpinBox->value();
    options.maxDepth = ui->maxDepthSpinBox->value();
    QStringList ignored;
    QStringList reasons;
    options.excludes = CrawlOptions::anchoredPatterns(
        ui->excludeEdit->toPlainText().split(QLatin1Char('\n')), &ignored, &reasons);
    for (int i = 0; i < ignored.size(); ++i)
        qDebug() << "Exclude pattern ignored: " << ignored.at(i) << " " << reasons.at(i);
    patterns->clear();
    for (const QString &line : ui->excludeEdit->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty() && !ignored.contains(line))
            *patterns << line;
    }
    options.places = places;
    options.order = CrawlOrder::AsAnswered;
    options.access = access;        // the job adds the start page's host
    options.followRedirects = followRedirects;
    options.listExternal = ui->externalCheckBox->isChecked();
    options.listResources = ui->resourcesCheckBox->isChecked();
    options.compareSitemap = ui->sitemapCheckBox->isChecked();
    options.keepAnswers = ui->fillRowsCheckBox->isChecked();
    options.checkFragments = checkFragments;
    return options;
}

// The scan: the list is at once the queue of pages and the result. Entries are handed out in
// list order, each text once per dialog; the job's pages append the links they find. An entry
// whose host's robots.txt is not in yet waits in the job (holding its place) until the verdict
// comes. The scan ends when every entry has been handed out and no page is left in the job
// (pages that wait for a place belong to a scan further out), when the page bound is reached,
// or soon after the dialog closes.
void Grabber::on_scanButton_clicked()
{
    assertGuiThread();
    const CrawlOptions options = scanOptions(&excludePatterns);
    if (scansRunning == 0)
        job->beginScan(options);
    else
        job->setOptions(options);
    ++scansRunning;
    setProgress(1, progressValue);
    ui->progressBar->setMinimum(0);
    ui->listWidget->setSelectionMode(QAbstractItemView::MultiSelection);
    const QString start = ui->lineEdit->text();
    settingsStore()->setValue(kLastStartKey, start);
    entries->append(start);
    job->addStart(start);
    if (options.compareSitemap)
        job->loadSitemap(start);
    if (scansRunning == 1)
        ui->listWidget->holdFrames(true);

    // Entries never leave the list and are appended only at its end, so every entry before
    // `next` has been examined: a sweep resumes there instead of starting again from the top.
    int next = 0;
    bool quiet = true;              // no page handed out since it was last set
    bool boundReached = false;
    while (!closed && !boundReached) {
        const int count = ui->listWidget->count();
        if (next < count) {
            const QString text = ui->listWidget->item(next)->text();
            if (!visitedUrls.contains(text)) {
                visitedUrls.insert(text, true);
                setProgress(count, next);
                boundReached = !handOut(text);
                quiet = false;
            } else {
                setProgress(count, progressValue);
            }
            QCoreApplication::processEvents();
            ++next;
            continue;
        }
        setProgress(count, progressValue);

        // Nothing to hand out: sleep until an answer (or the user) does something. The pages
        // that wait for a place belong to scans further out, which go on only once this one
        // has ended: waiting for them would never end.
        if (pagesHoldingPlaces() > 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        QCoreApplication::processEvents();
        if (quiet && options.compareSitemap && listSitemapOrphans()) {
            quiet = false;
            continue;
        }
        if (quiet)
            break;
        quiet = true;
    }
    --scansRunning;

    // Closed mid-scan: the requests are cancelled; their answers end the pages shortly.
    while (pagesHoldingPlaces() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    setProgress(ui->listWidget->count(), ui->listWidget->count());
    paintProgress();
    if (scansRunning == 0) {
        ui->listWidget->holdFrames(false);
        logExcluded();
    }
}

// "Excluded links:  3 by ".*/category/guides/.*", 0 by "/category/guides/"": a pattern that
// keeps nothing out (one that matches only a part of the address) shows as 0.
void Grabber::logExcluded() const
{
    if (excludePatterns.isEmpty())
        return;
    const QVector<int> counts = job->excludedCounts();
    QStringList parts;
    for (int i = 0; i < excludePatterns.size(); ++i)
        parts << QStringLiteral("%1 by \"%2\"").arg(QString::number(counts.value(i)),
                                                    excludePatterns.at(i));
    qDebug() << "Excluded links: " << qPrintable(parts.join(QStringLiteral(", ")));
}

// At most `places` pages (two unless the preferences say otherwise) are in the job at
// once. grabThreadCount (and so the log lines) counts the page from here on; the places are
// counted without it and without the pages that scans further out have left waiting here (a
// scan started by pressing Scan during this wait runs to its end before they can go on).
bool Grabber::handOut(const QString &text)
{
    ++pagesWaiting;
    while (pagesHoldingPlaces() >= places && !closed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    --pagesWaiting;
    if (closed)
        return true;
    return job->visit(text) != CrawlJob::Visit::BoundReached;
}

void Grabber::updateurl(const QUrl &url)
{
    handOut(url.toString());
}

int Grabber::pagesHoldingPlaces() const
{
    return job->pagesInFlight() + listingPages.size();
}

void Grabber::logStep(const QString &address, CrawlJob::Step step)
{
    static const char *const texts[] = {"Headed ", "Started ", "Skipped ", "Done "};
    // A page whose links wait to be listed ends when they are.
    if (step == CrawlJob::Step::Done && !found->isEmpty()) {
        listingPages << address;
        return;
    }
    logLine(texts[int(step)], address);
}

// One of a page's step lines ("Headed ", "Started ", "Skipped ", "Done "), with the pages
// handed out at that moment.
void Grabber::logLine(const char *step, const QString &address) const
{
    qDebug() << step << Net::withoutPassword(entryUrl(address)) << ", threads "
             << grabThreadCount();
}

void Grabber::pageIsHtml(const QString &address)
{
    assertGuiThread();
    entries->select(entryUrl(address));
}

// Listed, never fetched: greyed out (not enabled, so neither the crawl nor a click selects it).
void Grabber::markDisallowed(const QString &address)
{
    assertGuiThread();
    QListWidgetItem *item = entries->first(address);
    if (!item)
        return;
    item->setSelected(false);
    item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    item->setToolTip(QStringLiteral("Disallowed by robots.txt"));
}

// One insertion; the list paints what changed when it is next painted.
void Grabber::listFound(std::vector<CrawlEntry> &&items)
{
    assertGuiThread();
    QStringList texts;
    texts.reserve(int(items.size()));
    for (const CrawlEntry &entry : items)
        texts << entry.address;
    entries->appendMissing(texts);
    endListingPages();
}

// Once what the pages link to is crawled: the sitemap's pages that none of them links to join
// the list (when the sitemap has come in), to be crawled like the others. True when any did.
bool Grabber::listSitemapOrphans()
{
    if (job->sitemapCompared())
        return false;
    while (!sitemapIn && !closed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const QVector<CrawlEntry> orphans = job->listOrphans();
    QStringList texts;
    for (const CrawlEntry &entry : orphans)
        texts << entry.address;
    entries->appendMissing(texts);
    return !texts.isEmpty();
}

void Grabber::endListingPages()
{
    while (!listingPages.isEmpty()) {
        logLine("Done ", listingPages.first());
        listingPages.removeFirst();
    }
}

void Grabber::setProgress(int maximum, int value)
{
    progressMaximum = maximum;
    progressValue = value;
    if (!sincePainted.isValid() || sincePainted.elapsed() >= DisplayRate::kFrameMs)
        paintProgress();
    else if (!paintTimer.isActive())
        paintTimer.start(int(DisplayRate::kFrameMs - sincePainted.elapsed()));
}

void Grabber::paintProgress()
{
    paintTimer.stop();
    sincePainted.start();
    ui->progressBar->setMaximum(progressMaximum);
    ui->progressBar->setValue(progressValue);
}

void Grabber::assertGuiThread() const
{
    Q_ASSERT(QThread::currentThread() == thread());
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
    const CrawlEntry entry = job->entry(item->text());
    grabbedUrls << item->text();
    grabbedFoundOn << entry.foundOn;
    handOver.entries << entry;
    handOver.inventory = job->inventory();
    handOver.sitemapCompared = ui->sitemapCheckBox->isChecked();
    handOver.fragmentsChecked = checkFragments;
    if (ui->fillRowsCheckBox->isChecked()) {
        handOver.answers.resize(handOver.entries.size());
        if (job->hasAnswer(item->text()))
            handOver.answers.back() = job->answer(item->text());
    }
}
