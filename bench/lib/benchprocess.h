#pragma once

// Figures of this process for the benchmarks' reports.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <sys/resource.h>

namespace BenchProcess {

// User and system CPU seconds used so far.
inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec / 1e6;
}

// The peak resident size so far, in kB, as getrusage() keeps it.
inline long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A kB field of /proc/self/status, such as VmRSS (resident now) or VmHWM (its peak, which
// writing 5 to /proc/self/clear_refs brings down to the present size); -1 when unreadable.
inline qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace BenchProcess
