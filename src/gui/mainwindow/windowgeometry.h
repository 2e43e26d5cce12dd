#pragma once

#include <QRect>
#include <QSize>

// The largest size a first start grows the window to, and the share of the screen it may take.
const QSize kFirstStartMaxSize(1400, 800);
const int kFirstStartScreenPercent = 80;

// Where the window opens when no geometry is stored: `designed` grown, where `available` (the
// screen less its panels) has room, up to kFirstStartMaxSize and to 80% of `available` in each
// direction, whichever is smaller, never below `designed`; centred on `available`, or at its
// top left corner in a direction where it does not fit.
QRect firstStartGeometry(const QRect &available, const QSize &designed);
