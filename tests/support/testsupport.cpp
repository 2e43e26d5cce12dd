#include "support/testsupport.h"

#include <QApplication>
#include <QMutex>
#include <QMutexLocker>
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

namespace {

QMutex collectedMutex;
QStringList collected;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg) {
        QMutexLocker locker(&collectedMutex);
        collected << text;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

WarningCollector::WarningCollector()
{
    QMutexLocker locker(&collectedMutex);
    collected.clear();
    previousHandler = qInstallMessageHandler(collect);
}

WarningCollector::~WarningCollector()
{
    qInstallMessageHandler(previousHandler);
}

QStringList WarningCollector::warnings() const
{
    QMutexLocker locker(&collectedMutex);
    return collected;
}
