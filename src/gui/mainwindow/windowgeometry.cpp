/*
 * Works out a first window's width and height separately, with the same two helpers.
 */
#include "mainwindow/windowgeometry.h"

#include <algorithm>

namespace {

// One direction: the length and the offset from the start of the available length.
int grown(int designed, int available, int largest)
{
    const int share = int(qint64(available) * kFirstStartScreenPercent / 100);
    // An available 1920 gives a share of 1536, cut to 1400; 1000 gives 800, so a designed 900
    // stays.
    return std::max(designed, std::min(largest, share));
}

int centred(int length, int available)
{
    // A length beyond the available one would give a negative offset.
    return std::max(0, (available - length) / 2);
}

} // namespace

QRect firstStartGeometry(const QRect &available, const QSize &designed)
{
    const int width = grown(designed.width(), available.width(), kFirstStartMaxSize.width());
    const int height = grown(designed.height(), available.height(), kFirstStartMaxSize.height());
    return QRect(available.x() + centred(width, available.width()),
                 available.y() + centred(height, available.height()), width, height);
}
