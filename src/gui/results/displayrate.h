#pragma once

// How often a widget that a run or a scan changes for every row or entry (the Site Grabber's
// list, its progress bar, the window's progress bar and status message) is painted at most:
// about the display's 30 frames a second. GUI thread.
namespace DisplayRate {

constexpr int kFrameMs = 33;

} // namespace DisplayRate
