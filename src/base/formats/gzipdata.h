#pragma once

#include <QByteArray>

namespace GzipData {

// Whether the bytes begin with the gzip magic (1f 8b), whatever the file is called.
bool isGzip(const QByteArray &data);

enum class Result { Inflated, TooLarge, Broken };

// Inflates a gzip stream (members one after another, as gzip writes them, included) in
// bounded steps into `out`, stopping as soon as more than `limit` bytes would come out: a
// small bomb never grows past the limit. `out` holds what was inflated only for Inflated.
Result inflate(const QByteArray &data, qint64 limit, QByteArray *out);

} // namespace GzipData
