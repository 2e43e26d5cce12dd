/*
 * Lets tests answer modal dialogs, wait for conditions, read lists and tables, measure memory and
 * collect log messages. A modal dialog holds its caller in a nested event loop, so its answer is
 * arranged before it opens and given from a timer that fires inside that loop. Log messages arrive
 * in collectMessage() on whichever thread logs and go to the one active MessageCollector, under a
 * mutex. SecondHost, RequestLimits and MessageCollector change settings in their constructors and
 * undo them in their destructors, so their scope is the time the change lasts.
 */
#include "support/testsupport.h"

#include "lists/sitemaploads.h"
#include "mainwindow/remotesitemapimport.h"
#include "mainwindow/runcontrol.h"
#include "net/httpengine.h"
#include "net/limits.h"
#include "results/resultstable.h"
#include "support/testserver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHostAddress>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

// --- Modal widgets --------------------------------------------------------------------------

namespace {

const int kLookEveryMs = 1;

// Looks once for an active modal widget and books the next look unless `offer` took it or the time
// is up; a negative timeout goes on without end. The clock is passed by value but keeps its start,
// so the timeout covers all the looks together. Destroying `context` stops the chain.
void offerModalsSince(QObject *context, std::function<bool(QWidget *)> offer, int timeoutMs,
                      QElapsedTimer clock)
{
    QTimer::singleShot(kLookEveryMs, context, [=] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (offer(modal))
                return;
        }
        if (timeoutMs < 0 || clock.elapsed() < timeoutMs)
            offerModalsSince(context, offer, timeoutMs, clock);
    });
}

} // namespace

// Returns at once, and the first look comes from the event loop, so call it before opening the
// dialog. The timeout counts from this call.
void offerModals(QObject *context, std::function<bool(QWidget *)> offer, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    offerModalsSince(context, std::move(offer), timeoutMs, clock);
}

void BoxSeen::read(const QMessageBox *box)
{
    ++shown;
    title = box->windowTitle();
    text = box->text();
    detailedText = box->detailedText();
    icon = box->icon();
    buttons = box->standardButtons();
    hasDefaultButton = box->defaultButton() != nullptr;
    parent = box->parentWidget();
}

// The box is read first, then `during` runs while it is still open, then it is closed by Cancel
// or, without such a button, by reject(). `seen` must live until that has happened.
void answerMessageBox(QObject *context, BoxSeen *seen, const std::function<void()> &during)
{
    answerModal<QMessageBox>(context, [seen, during](QMessageBox *box) {
        seen->read(box);
        if (during)
            during();
        if (QAbstractButton *cancel = box->button(QMessageBox::Cancel))
            cancel->click();
        else
            box->reject();
    });
}

void answerFileDialog(QObject *context, const QString &fileName,
                      const std::function<void()> &then)
{
    answerModal<QFileDialog>(context, [fileName, then](QFileDialog *dialog) {
        if (then)
            then();
        // Only a null name cancels the dialog; an empty one that is not null is typed in like any
        // other.
        if (fileName.isNull()) {
            dialog->reject();
            return;
        }
        // This line edit exists in Qt's own file dialog, not in a native one, so the dialog has to
        // be shown without the platform's.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setText(fileName);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

namespace {

const char kCollected[] = "brindlewickBoxCollected";

void pressDefaultButton(QMessageBox *box)
{
    QAbstractButton *button = box->defaultButton();
    if (!button && !box->buttons().isEmpty())
        button = box->buttons().first();
    if (button)
        button->click();
}

} // namespace

BoxCollector::BoxCollector(int holdMs) : holdMs(holdMs)
{
    offerModals(this, [this](QWidget *modal) { return look(modal); }, -1);
}

// Runs at every look, so it meets the same box many times. The count covers all visible message
// boxes, including those beneath the active one, and mostOpen keeps the highest number seen.
bool BoxCollector::look(QWidget *modal)
{
    int open = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox *>(widget) && widget->isVisible())
            ++open;
    }
    mostOpen = qMax(mostOpen, open);

    auto *box = qobject_cast<QMessageBox *>(modal);
    // The mark sits on the box itself, so a box is recorded once, and a later one created at the
    // same address still counts as new.
    if (!box || box->property(kCollected).toBool())
        return false;
    box->setProperty(kCollected, true);
    BoxSeen record;
    record.read(box);
    boxes << record;
    seen << record.title + QStringLiteral(" | ") + record.text;
    // With a hold time the box is the timer's context, so one that is destroyed earlier takes its
    // button press with it.
    if (holdMs <= 0)
        pressDefaultButton(box);
    else
        QTimer::singleShot(holdMs, box, [box] { pressDefaultButton(box); });
    return false;                       // goes on looking for the next box
}

// The answer is arranged before trigger() and fills `seen` by reference, so the dialog has to run
// inside trigger(). A null address accepts the text the dialog proposes, and `seen` holds that
// text as it was before any change.
SitemapUrlDialogSeen loadFromSitemapUrl(QWidget *window, const QString &address)
{
    SitemapUrlDialogSeen seen;
    answerModal<QInputDialog>(window, [&seen, address](QInputDialog *dialog) {
        seen = {dialog->windowTitle(), dialog->labelText(), dialog->textValue()};
        if (!address.isNull())
            dialog->setTextValue(address);
        dialog->accept();
    });
    window->findChild<QAction *>(QStringLiteral("actionLoad_from_Sitemap_URL"))->trigger();
    return seen;
}

// --- Waiting --------------------------------------------------------------------------------

SitemapLoadsEnded::SitemapLoadsEnded(QWidget &window)
    : spy(window.findChild<RemoteSitemapImport *>(), &RemoteSitemapImport::loadsEnded)
{
}

SitemapLoadsEnded::SitemapLoadsEnded(SitemapLoads *loads) : spy(loads, &SitemapLoads::loadsEnded)
{
}

// `count` is the total since this object was made, not a number of further signals: after one has
// come, wait(2) waits for one more. Create the object before starting the loads.
bool SitemapLoadsEnded::wait(int count, int timeoutMs)
{
    return QTest::qWaitFor([this, count] { return spy.count() >= count; }, timeoutMs);
}

namespace {

// `action` runs when the condition holds and also when time runs out, so it must cope with both.
// No context object cancels the chain, so whatever the two functions refer to must outlive it.
void whenTrueSince(std::function<bool()> condition, std::function<void()> action, int giveUpMs,
                   QElapsedTimer clock)
{
    QTimer::singleShot(20, [=] {
        if (condition() || clock.elapsed() > giveUpMs)
            action();
        else
            whenTrueSince(condition, action, giveUpMs, clock);
    });
}

} // namespace

void whenTrue(std::function<bool()> condition, std::function<void()> action, int giveUpMs)
{
    QElapsedTimer clock;
    clock.start();
    whenTrueSince(condition, action, giveUpMs, clock);
}

// Blocks the calling thread without handling its events, so the condition has to come true through
// another thread. It is tested before the clock, so one that already holds succeeds even with a
// timeout of 0.
bool waitWithoutEvents(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// --- Lists and tables -----------------------------------------------------------------------

QStringList listTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QTableWidget *tableOf(QWidget &window)
{
    return window.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
}

QString statusText(QWidget &window)
{
    auto *bar = window.findChild<QStatusBar *>(QStringLiteral("statusbar"));
    return bar ? bar->currentMessage() : QString();
}

bool allRowsHaveCodes(QWidget &window)
{
    const QTableWidget *table = tableOf(window);
    for (int row = 0; row < table->rowCount(); ++row) {
        if (cellText(table, row, ResultsTable::CodeColumn).isEmpty())
            return false;
    }
    return true;
}

RunControl *runControlOf(QWidget &window)
{
    return window.findChild<RunControl *>();
}

int checkThreadCount()
{
    int checks = 0;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (const RunControl *control = runControlOf(*window))
            checks += control->checkThreadCount();
    }
    return checks;
}

bool checksIdle(QWidget &window)
{
    const RunControl *control = runControlOf(window);
    return control->checkThreadCount() == 0 && control->isIdle();
}

// A missing item gives a null string and an item without text an empty one that is not null. The
// two compare equal, so only isNull() tells them apart.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    if (!item)
        return QString();
    const QString text = item->text();
    return text.isNull() ? QStringLiteral("") : text;
}

QStringList rowTexts(const QTableWidget *table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << cellText(table, row, column);
    return texts;
}

QStringList columnTexts(const QTableWidget *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << cellText(table, row, column);
    return texts;
}

// --- Files and the process ------------------------------------------------------------------

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(cannot read " + path.toUtf8() + ")";
    return file.readAll();
}

qint64 peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in kB; -1 when it cannot be read.
qint64 statusKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // For "VmRSS:" and a line that ends in "5120 kB", cutting the field and trimming leaves
        // "5120 kB", whose first word gives 5120.
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

// Writing 5 to clear_refs sets the kernel's peak back to the present size, so a start of 80000 kB
// and a peak of 95000 give 15000. Where that fails, the lifetime peaks are compared, and work that
// stays below an earlier peak shows as 0.
qint64 peakRssGrowthKb(const std::function<void()> &work)
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
    clearRefs.close();
    const qint64 rssBefore = statusKb("VmRSS:");
    const qint64 peakBefore = peakRssKb();
    work();
    const qint64 peakAfter = statusKb("VmHWM:");
    if (reset && rssBefore >= 0 && peakAfter >= 0)
        return peakAfter - rssBefore;
    return peakRssKb() - peakBefore;
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

SecondHost::SecondHost(const TestServer &server)
    : port(server.port())
{
    Net::HttpEngine::setHostAddresses({"localhost:" + QByteArray::number(port) + ":127.0.0.1"});
}

SecondHost::~SecondHost()
{
    Net::HttpEngine::setHostAddresses({});
}

QString SecondHost::url(const QString &path) const
{
    return QStringLiteral("http://localhost:%1%2").arg(port).arg(path);
}

void SecondHost::answerByHost(TestServer *server, int slowMs, int fastMs)
{
    server->setFallback([slowMs, fastMs](const TestServer::Request &request) {
        const bool slow = TestServer::hostName(request) == "localhost";
        return TestServer::answer(TestServer::response(200, "text/plain", "fine"),
                                  slow ? slowMs : fastMs);
    });
}

RequestLimits::RequestLimits(int transferTimeoutMs, int overallTimeoutMs)
{
    Net::setTransferTimeoutMs(transferTimeoutMs);
    Net::setOverallTimeoutMs(overallTimeoutMs);
}

// Sets both limits to 0 and not to their earlier values, so an inner object would also end the
// limits of an outer one.
RequestLimits::~RequestLimits()
{
    Net::setTransferTimeoutMs(0);
    Net::setOverallTimeoutMs(0);
}

// --- Log messages ---------------------------------------------------------------------------

namespace {

QMutex collectorMutex;
MessageCollector *activeCollector = nullptr;   // guarded by collectorMutex

// Each tag is three characters long, as in "W: ", and LogCollector::lines() relies on that when it
// skips them with mid(3).
QString tagged(QtMsgType type, const QString &text)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("D: ") + text;
    case QtInfoMsg: return QStringLiteral("I: ") + text;
    case QtWarningMsg: return QStringLiteral("W: ") + text;
    case QtCriticalMsg: return QStringLiteral("C: ") + text;
    case QtFatalMsg: return QStringLiteral("F: ") + text;
    }
    return text;
}

} // namespace

// The previous handler is called after the lock is released, because a message logged from inside
// it would come back here and deadlock. PassOn forwards every type, including those not kept.
void collectMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    QtMessageHandler passTo = nullptr;
    {
        QMutexLocker locker(&collectorMutex);
        MessageCollector *collector = activeCollector;
        if (!collector)
            return;
        if (collector->kept.contains(type)) {
            const bool withTag = collector->format == MessageCollector::Tagged;
            collector->collected << (withTag ? tagged(type, text) : text);
        }
        if (collector->passing == MessageCollector::PassOn)
            passTo = collector->previous;
    }
    if (passTo)
        passTo(type, context, text);
}

MessageCollector::MessageCollector(std::initializer_list<QtMsgType> types, Passing passing,
                                   Format format)
    : kept(types), passing(passing), format(format)
{
    QMutexLocker locker(&collectorMutex);
    // qFatal() sends its own message through collectMessage(), which takes the same mutex, so the
    // lock must be given up first.
    if (activeCollector) {
        locker.unlock();
        qFatal("MessageCollector: another one is collecting already");
    }
    activeCollector = this;
    previous = qInstallMessageHandler(collectMessage);
}

// Holding the lock means no other thread is still using this collector in collectMessage(); one
// that was waiting there finds no active collector and returns.
MessageCollector::~MessageCollector()
{
    QMutexLocker locker(&collectorMutex);
    qInstallMessageHandler(previous);
    activeCollector = nullptr;
}

QStringList MessageCollector::lines() const
{
    QMutexLocker locker(&collectorMutex);
    return collected;
}

void MessageCollector::clear()
{
    QMutexLocker locker(&collectorMutex);
    collected.clear();
}

QStringList LogCollector::lines() const
{
    QStringList kept;
    for (const QString &line : MessageCollector::lines()) {
        // The offscreen platform's note on every dialog shown.
        if (!line.mid(3).startsWith(QLatin1String("This plugin does not support")))
            kept << line;
    }
    return kept;
}

