/*
 * The pool is built once, on the first call, and gets two threads even on a single-processor
 * machine.
 */
#include "html/pagepool.h"

#include <QThread>
#include <QThreadPool>

QThreadPool &pagePool()
{
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;    // lives as long as the process
        threads->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
        threads->setExpiryTimeout(30 * 1000);
        return threads;
    }();
    return *pool;
}
