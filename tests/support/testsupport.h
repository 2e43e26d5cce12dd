#pragma once

// The tests' shared helpers: answering modal widgets, collecting log messages, waiting,
// reading lists and tables, files, and the program's request limits.

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class RunControl;
class SitemapLoads;
class TestServer;

class QListWidget;
class QTableWidget;
class QWidget;

// --- Modal widgets --------------------------------------------------------------------------

// How long answerModal() looks for its widget by default.
const int kModalTimeoutMs = 30000;

// The machinery under answerModal(): every millisecond or so, from the event loop, offers the
// active modal widget to `offer` until `offer` takes it (returns true), `context` is destroyed
// or `timeoutMs` have passed (a negative timeout: no limit). A null context never ends it.
void offerModals(QObject *context, std::function<bool(QWidget *)> offer, int timeoutMs);

// Answers the next modal widget of type T from inside its own event loop; call before the
// action that opens it. Modal widgets of other types are left alone (T = QWidget takes
// whatever modal widget comes first). It stops looking when `context` (the test's window) is
// destroyed, and after `timeoutMs`.
template <class T>
void answerModal(QObject *context, const std::function<void(T *)> &answer,
                 int timeoutMs = kModalTimeoutMs)
{
    offerModals(context, [answer](QWidget *modal) {
        T *typed = qobject_cast<T *>(modal);
        if (!typed)
            return false;
        answer(typed);
        return true;
    }, timeoutMs);
}

// What a message box showed, read from inside its event loop.
struct BoxSeen
{
    int shown = 0;                      // boxes read into this record
    QString title;
    QString text;
    QString detailedText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool hasDefaultButton = false;
    const QWidget *parent = nullptr;

    // Counts `box` and takes its title, text, detailed text, icon, buttons and parent.
    void read(const QMessageBox *box);
};

// Records the next message box into seen and closes it with its Cancel button; `during` runs
// while the box is open.
void answerMessageBox(QObject *context, BoxSeen *seen, const std::function<void()> &during = {});

// Answers the next file dialog with fileName, typed into its name field and confirmed with
// Return; a null fileName cancels it. `then` runs just before the answer is given, from inside
// the dialog's event loop. A file dialog closing does not answer for a box that follows it.
void answerFileDialog(QObject *context, const QString &fileName,
                      const std::function<void()> &then = {});

// Closes every message box that shows while it lives, from inside the box's event loop, with
// its default button (or its first one) once the box has been open for `holdMs`; holding
// boxes open lets further ones arrive meanwhile. Notes each box, in the order they showed,
// and the most boxes open at one time.
class BoxCollector : public QObject
{
public:
    explicit BoxCollector(int holdMs = 0);

    QStringList seen;           // "title | text" per box
    QList<BoxSeen> boxes;       // everything read from each box
    int mostOpen = 0;

private:
    bool look(QWidget *modal);
    int holdMs;
};

// What the input dialog of Load from Sitemap URL showed.
struct SitemapUrlDialogSeen
{
    QString title;
    QString label;
    QString initial;
};

// Runs Load from Sitemap URL of `window` and answers its input dialog with `address`; a null
// address accepts the initial text unchanged.
SitemapUrlDialogSeen loadFromSitemapUrl(QWidget *window, const QString &address);

// --- Waiting --------------------------------------------------------------------------------

// The word that every remote sitemap load has ended and every "Error" box has been shown
// (RemoteSitemapImport::loadsEnded of a window, SitemapLoads::loadsEnded): made before the
// command, waited for after it. Nothing more happens after it until the next load.
class SitemapLoadsEnded
{
public:
    explicit SitemapLoadsEnded(QWidget &window);
    explicit SitemapLoadsEnded(SitemapLoads *loads);

    // The `count`th end has come.
    bool wait(int count = 1, int timeoutMs = 30000);
    int count() const { return int(spy.count()); }

private:
    QSignalSpy spy;
};

// Runs `action` from the event loop once `condition` holds, looking every 20 ms; after
// `giveUpMs` it runs it anyway, so that a test fails instead of hanging.
void whenTrue(std::function<bool()> condition, std::function<void()> action, int giveUpMs);

// Polls `condition` without processing events, so that whatever is queued for this thread
// meanwhile stays queued; false if it does not hold within `timeoutMs`.
bool waitWithoutEvents(const std::function<bool()> &condition, int timeoutMs = 10000);

// --- Lists and tables -----------------------------------------------------------------------

// The texts of a list widget's entries, in order.
QStringList listTexts(const QListWidget *list);

// A cell's text: a null QString only where the cell has no item (an item without text reads
// as an empty string).
QString cellText(const QTableWidget *table, int row, int column);
// cellText() of every column of one row.
QStringList rowTexts(const QTableWidget *table, int row);
// cellText() of every row of one column.
QStringList columnTexts(const QTableWidget *table, int column);

// The main window's results table ("tableWidget").
QTableWidget *tableOf(QWidget &window);
// The temporary message in the window's status bar ("statusbar").
QString statusText(QWidget &window);
// Every row of the window's table has a text in its HTTP Code column: every check has written.
bool allRowsHaveCodes(QWidget &window);
// The window's run control.
RunControl *runControlOf(QWidget &window);
// The checks handed out and not yet written, of every main window alive together.
int checkThreadCount();
// The window's run control has no check left: none handed out, none with its job.
bool checksIdle(QWidget &window);

// --- Files and the process ------------------------------------------------------------------

// Writes `bytes` to the file at `path`, replacing what was there; false if it could not.
bool writeBytes(const QString &path, const QByteArray &bytes);
// The bytes of the file at `path`, or "(cannot read PATH)".
QByteArray readBytes(const QString &path);

// The peak resident size of this process so far, in kB, as getrusage() keeps it.
qint64 peakRssKb();

// How far above the resident size at its start the process's peak went while `work` ran, in
// kB: what the work itself held at most, whatever earlier tests of the process held. The
// kernel's high-water mark is reset first (/proc/self/clear_refs); where it cannot be, the
// growth of the process's peak is all that can be told.
qint64 peakRssGrowthKb(const std::function<void()> &work);

// A port on 127.0.0.1 that nothing listens on: one that was just given up.
quint16 closedPort();

// The tests' second host name: while it lives, "localhost" on the server's port reaches the
// loopback server at 127.0.0.1 without a name lookup (every engine's requests), so it is never
// looked up or tried on any other address. The server sees "localhost" in the Host header.
class SecondHost
{
public:
    explicit SecondHost(const TestServer &server);
    ~SecondHost();
    SecondHost(const SecondHost &) = delete;
    SecondHost &operator=(const SecondHost &) = delete;

    // "http://localhost:PORT" + path.
    QString url(const QString &path) const;

    // Every path of `server` answers 200 text/plain, after `slowMs` when asked through the
    // second host name and after `fastMs` through 127.0.0.1.
    static void answerByHost(TestServer *server, int slowMs, int fastMs);

private:
    quint16 port;
};

// Sets the program's request limits while it lives (0: the program's own); the destructor
// brings the program's own back, whether the test failed or not.
struct RequestLimits
{
    RequestLimits(int transferTimeoutMs, int overallTimeoutMs);
    ~RequestLimits();
    RequestLimits(const RequestLimits &) = delete;
    RequestLimits &operator=(const RequestLimits &) = delete;
};

// --- Log messages ---------------------------------------------------------------------------

// Collects the messages logged from any thread while it lives; one collector at a time.
// `types` are the kinds kept. With PassOn every message also goes on to the handler that was
// installed before (Qt Test's: it prints the message and matches it against ignoreMessage);
// with Swallow none does. Tagged keeps each line as "D: text", "W: text" and so on.
class MessageCollector
{
public:
    enum Passing { Swallow, PassOn };
    enum Format { Plain, Tagged };

    MessageCollector(std::initializer_list<QtMsgType> types, Passing passing,
                     Format format = Plain);
    ~MessageCollector();
    MessageCollector(const MessageCollector &) = delete;
    MessageCollector &operator=(const MessageCollector &) = delete;

    QStringList lines() const;
    void clear();

private:
    friend void collectMessage(QtMsgType, const QMessageLogContext &, const QString &);
    QList<QtMsgType> kept;
    Passing passing;
    Format format;
    QtMessageHandler previous = nullptr;
    QStringList collected;
};

// Debug lines, kept from every thread; nothing passes on.
class DebugLines : public MessageCollector
{
public:
    DebugLines() : MessageCollector({QtDebugMsg}, Swallow) {}
};

// Warning messages (for connectSlotsByName and connect warnings); every message passes on.
class WarningCollector : public MessageCollector
{
public:
    WarningCollector() : MessageCollector({QtWarningMsg}, PassOn) {}
    QStringList warnings() const { return lines(); }
};

// Debug and warning lines as "D: text" and "W: text", but the offscreen platform's note on
// every dialog shown; nothing passes on.
class LogCollector : public MessageCollector
{
public:
    LogCollector() : MessageCollector({QtDebugMsg, QtWarningMsg}, Swallow, Tagged) {}
    QStringList lines() const;
};
