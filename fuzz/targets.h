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

// The crawl's link resolution. The input's first two lines are the page address and the
// base element's href, the rest is one href per line (resolveLink and the site rule), and the
// whole input is also parsed as a page whose links are collected.
int links(const uint8_t *data, size_t size);

// A sitemap body through the safety check, the parse and the urlset and index readings, from
// bytes (remote sitemaps) and from a device (local files), the rows appended to a results
// table, each address as a request key and in its display form.
int sitemap(const uint8_t *data, size_t size);

// A list file and clipboard text turned into addresses, and the addresses exported again as
// the tab-separated text and the HTML table.
int listLines(const uint8_t *data, size_t size);

// A robots.txt file (the input's first line a User-Agent, the second a path, the rest the
// file): the parse, the rules for that agent and the decision for the path, each line of the
// file decided too; the matcher checked against matching by a table on small inputs.
// scripts/fuzz gives it a time bound of its own per input.
int robots(const uint8_t *data, size_t size);

} // namespace FuzzTargets
