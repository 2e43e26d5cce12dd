/*
 * Recognises gzip data by its first two bytes and inflates it through zlib in chunks, with a cap
 * on the output. isGzip() also tells inflate() whether the bytes after one member start another.
 */
#include "formats/gzipdata.h"

#include <zlib.h>

namespace GzipData {

bool isGzip(const QByteArray &data)
{
    return data.size() >= 2 && uchar(data.at(0)) == 0x1f && uchar(data.at(1)) == 0x8b;
}

Result inflate(const QByteArray &data, qint64 limit, QByteArray *out)
{
    out->clear();
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return Result::Broken;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());

    const int kChunk = 256 * 1024;
    Result result = Result::Broken;
    for (;;) {
        // Tested before each step: exactly `limit` bytes pass, and the buffer can run over by at
        // most one chunk before the loop ends.
        if (out->size() > limit) {
            result = Result::TooLarge;
            break;
        }
        const int before = out->size();
        out->resize(before + kChunk);
        stream.next_out = reinterpret_cast<Bytef *>(out->data() + before);
        stream.avail_out = uInt(kChunk);
        const int status = ::inflate(&stream, Z_NO_FLUSH);
        out->resize(out->size() - int(stream.avail_out));
        if (status == Z_STREAM_END) {
            // Another member may follow; anything else after the stream is not gzip.
            if (stream.avail_in == 0) {
                result = out->size() > limit ? Result::TooLarge : Result::Inflated;
                break;
            }
            const QByteArray rest = QByteArray::fromRawData(
                reinterpret_cast<const char *>(stream.next_in), int(stream.avail_in));
            // The reset keeps the input position, so the next member is appended to the same
            // output.
            if (!isGzip(rest) || inflateReset(&stream) != Z_OK)
                break;
            continue;
        }
        if (status != Z_OK && status != Z_BUF_ERROR)
            break;
        // Cut input first ends in Z_OK; the next round has nothing to read and gives Z_BUF_ERROR.
        // With input left, another chunk of room lets it go on.
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;              // the stream ends before its trailer: cut short
    }
    inflateEnd(&stream);
    if (result != Result::Inflated)
        out->clear();
    return result;
}

} // namespace GzipData
