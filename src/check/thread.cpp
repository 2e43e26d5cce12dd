#include "check/thread.h"

int checkThreadCount = 0;

Thread::Thread(QObject *parent)
    : QThread(parent)
{
}

Thread::~Thread()
{
    --checkThreadCount;
}

void Thread::run()
{
}

void Thread::httpRequestFinished(QNetworkReply *reply)
{
    Q_UNUSED(reply)
}
