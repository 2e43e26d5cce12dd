/*
 * Draws a one-line progress display on standard error and rewrites it from a timer. begin() stores
 * the phase's label and counting function, then draws at once; draw() asks that function for fresh
 * numbers each time, and end() stops the timer and wipes the line.
 */
#include "cli/progress.h"

#include <cstdio>

namespace Cli {

namespace {

const int kRedrawMs = 250;
const char kClearLine[] = "\r\033[K";

QString minutesAndSeconds(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

Progress::Progress(bool enabled, QObject *parent)
    : QObject(parent), enabled(enabled)
{
    timer.setInterval(kRedrawMs);
    connect(&timer, &QTimer::timeout, this, &Progress::draw);
}

Progress::~Progress()
{
    end();
}

void Progress::begin(const QString &phase, Counts phaseCounts)
{
    // Leaving before the timer starts means a disabled object never calls the counting function.
    if (!enabled)
        return;
    label = phase;
    counts = std::move(phaseCounts);
    clock.start();
    timer.start();
    draw();
}

void Progress::end()
{
    timer.stop();
    if (shown)
        std::fputs(kClearLine, stderr);
    shown = false;
}

QString Progress::line(const QString &label, int done, int total, qint64 elapsedMs)
{
    QString text = QStringLiteral("%1 %2/%3").arg(label).arg(done).arg(total);
    if (elapsedMs <= 0 || done <= 0)
        return text;
    // 50 of 200 done after 10000 ms is 5.0/s, and the remaining 150 give "ETA 0:30"; the 0.5
    // rounds to the nearest second.
    const double rate = done * 1000.0 / elapsedMs;
    text += QStringLiteral(", %1/s").arg(QString::number(rate, 'f', rate < 10 ? 1 : 0));
    if (total > done)
        text += QStringLiteral(", ETA ") + minutesAndSeconds(qint64((total - done) / rate + 0.5));
    return text;
}

void Progress::draw()
{
    int done = 0;
    int total = 0;
    counts(&done, &total);
    std::fputs(kClearLine, stderr);
    std::fputs(line(label, done, total, clock.elapsed()).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    shown = true;
}

} // namespace Cli
