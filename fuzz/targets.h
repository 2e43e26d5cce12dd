#pragma once

#include <cstddef>
#include <cstdint>

// The fuzz targets' bodies, one function per target. libFuzzer calls them through entry.cpp;
// the normal test suite (tst_fuzzregressions) replays the seed corpora and every input that
// once crashed through the very same functions. Each returns 0; a fault shows as a crash, a
// sanitizer report or an escaping exception.
namespace FuzzTargets {

// Bytes as an HTML body (the first byte picks the charset label of the answer): decoding, the
// document layer, the metadata extraction and its writes with duplicate marking into a small
// results table. Needs a QApplication.
int html(const uint8_t *data, size_t size);

} // namespace FuzzTargets
