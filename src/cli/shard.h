#pragma once

#include <QString>

namespace Cli {

// Which of N shards an address falls in: the first 8 bytes of the SHA-1 of its UTF-8, read as
// a big-endian number, modulo N, plus 1. The same on every machine, Qt build and run (unlike
// qHash, which is seeded), so that N runs given the same list and K = 1 to N check each
// address exactly once, every occurrence of an address in the same run.
int shardOf(const QString &address, int n);
inline bool inShard(const QString &address, int k, int n)
{
    return shardOf(address, n) == k;
}

// "K/N" with 1 <= K <= N; false for anything else.
bool readShard(const QString &text, int *k, int *n);

} // namespace Cli
