#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QListWidget;
class QTableWidget;
class QWidget;

// Answers the next modal widget from inside its own event loop: call before the action that
// opens it.
void whenModal(std::function<void(QWidget *)> answer);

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

// Runs `action` from the event loop once `condition` holds, looking every 20 ms; after
// `giveUpMs` it runs it anyway, so that a test fails instead of hanging.
void whenTrue(std::function<bool()> condition, std::function<void()> action, int giveUpMs);

// The texts of a list widget's entries, in order.
QStringList listTexts(const QListWidget *list);

// A cell's text, a null QString where the cell has no item.
QString cellText(const QTableWidget *table, int row, int column);
// cellText() of every row of one column.
QStringList columnTexts(const QTableWidget *table, int column);

// Writes `bytes` to the file at `path`, replacing what was there; false if it could not.
bool writeBytes(const QString &path, const QByteArray &bytes);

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
