#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QListWidget>
#include <QMutex>
#include <QMutexLocker>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

void whenModal(std::function<void(QWidget *)> answer)
{
    QTimer::singleShot(10, [answer] {
        if (QWidget *modal = QApplication::activeModalWidget())
            answer(modal);
        else
            whenModal(answer);                  // not shown yet: look again
    });
}

SitemapUrlDialogSeen loadFromSitemapUrl(QWidget *window, const QString &address)
{
    SitemapUrlDialogSeen seen;
    whenModal([&seen, address](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        if (!dialog)
            return;
        seen = {dialog->windowTitle(), dialog->labelText(), dialog->textValue()};
        if (!address.isNull())
            dialog->setTextValue(address);
        dialog->accept();
    });
    window->findChild<QAction *>(QStringLiteral("actionLoad_from_Sitemap_URL"))->trigger();
    return seen;
}

namespace {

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

QStringList listTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

QStringList columnTexts(const QTableWidget *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << cellText(table, row, column);
    return texts;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

namespace {

QMutex collectorMutex;
MessageCollector *activeCollector = nullptr;   // guarded by collectorMutex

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
    if (activeCollector) {
        locker.unlock();
        qFatal("MessageCollector: another one is collecting already");
    }
    activeCollector = this;
    previous = qInstallMessageHandler(collectMessage);
}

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
