#include "support/hostilereplies.h"

#include <zlib.h>

namespace Hostile {

namespace {

// A gzip member of about 1 MB that inflates to 1 GiB of zeros. Made without holding the GiB:
// after a full flush deflate starts afresh, so every 1 MiB of zeros compresses to the same
// bytes, which are repeated; the trailer's CRC is computed over the zeros chunk by chunk.
QByteArray makeGzipBomb()
{
    const QByteArray zeros(1 << 20, '\0');
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    auto deflateChunk = [&stream](const QByteArray &in, int flush) {
        QByteArray out(int(deflateBound(&stream, uLong(in.size()))) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        stream.avail_in = uInt(in.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        out.truncate(out.size() - int(stream.avail_out));
        return out;
    };
    const QByteArray chunk = deflateChunk(zeros, Z_FULL_FLUSH);
    const QByteArray end = deflateChunk(QByteArray(), Z_FINISH);
    deflateEnd(&stream);

    const int chunks = int(kGiB / zeros.size());
    uLong crc = crc32(0, nullptr, 0);
    for (int i = 0; i < chunks; ++i)
        crc = crc32(crc, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));
    QByteArray bomb("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
    bomb.reserve(10 + chunks * chunk.size() + end.size() + 8);
    for (int i = 0; i < chunks; ++i)
        bomb += chunk;
    bomb += end;
    const quint32 size = quint32(kGiB & 0xffffffff);
    for (quint32 value : {quint32(crc), size}) {
        for (int shift = 0; shift < 32; shift += 8)
            bomb += char((value >> shift) & 0xff);
    }
    return bomb;
}

} // namespace

const QByteArray &gzipBomb()
{
    static const QByteArray bomb = makeGzipBomb();
    return bomb;
}

QByteArray garbage(int size)
{
    QByteArray bytes(size, '\0');
    quint32 state = 2463534242u;
    for (char &byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state & 0xff);
    }
    return bytes;
}

QByteArray head(const QByteArray &statusLine, const QByteArray &contentType,
                const QList<QByteArray> &extra)
{
    QByteArray raw = statusLine + "\r\n";
    if (!contentType.isEmpty())
        raw += "Content-Type: " + contentType + "\r\n";
    for (const QByteArray &line : extra)
        raw += line + "\r\n";
    return raw;
}

QList<Case> cases(const QByteArray &contentType, const QByteArray &body)
{
    QList<Case> all;
    const QByteArray length = "Content-Length: " + QByteArray::number(body.size());

    Case never{"never answers", {}};
    never.reply.behaviour = TestServer::Reply::NeverAnswer;
    all << never;

    // Headers at once, then one byte a second: the transfer timeout never trips.
    Case trickle{"headers then a byte a second", {}, kShortOverallMs};
    trickle.reply.behaviour = TestServer::Reply::Trickle;
    trickle.reply.raw = head("HTTP/1.1 200 OK", contentType, {length}) + "\r\n" + body;
    trickle.reply.bytes = trickle.reply.raw.size() - body.size();
    trickle.reply.intervalMs = 1000;
    all << trickle;

    Case endless{"endless stream", {}, kShortOverallMs};
    endless.reply.behaviour = TestServer::Reply::Endless;
    endless.reply.raw = head("HTTP/1.1 200 OK", contentType, {"Connection: close"}) + "\r\n";
    all << endless;

    // A 1 GiB body that does end: filler after the headers, stopped by the client once it has
    // read the whole Content-Length.
    Case big{"1 GiB body", {}, kLongOverallMs, 200, kGiB};
    big.reply.behaviour = TestServer::Reply::Endless;
    big.reply.raw = head("HTTP/1.1 200 OK", contentType,
                         {"Content-Length: " + QByteArray::number(kGiB)}) + "\r\n";
    all << big;

    // Asked for identity, sent gzip anyway: 1 MB on the wire, 1 GiB if anyone inflated it.
    const QByteArray &bomb = gzipBomb();
    Case gzip{"gzip bomb", {}, kLongOverallMs, 200, bomb.size()};
    gzip.reply = TestServer::answer(
        head("HTTP/1.1 200 OK", contentType,
             {"Content-Encoding: gzip", "Content-Length: " + QByteArray::number(bomb.size())})
        + "\r\n" + bomb);
    all << gzip;

    Case reset{"reset mid-body", {}};
    reset.reply.behaviour = TestServer::Reply::Reset;
    reset.reply.raw = head("HTTP/1.1 200 OK", contentType, {"Content-Length: 100000"}) + "\r\n"
                      + body + QByteArray(100000 - body.size(), ' ');
    reset.reply.bytes = reset.reply.raw.size() / 2;
    all << reset;

    all << Case{"no reason phrase",
                TestServer::answer(head("HTTP/1.1 200", contentType, {length}) + "\r\n" + body),
                kLongOverallMs, 200, body.size()};
    // A status code of more than three digits and a header line past 100 KB are beyond what
    // the HTTP client accepts: no answer.
    all << Case{"9-digit status",
                TestServer::answer(head("HTTP/1.1 200000000 OK", contentType, {length}) + "\r\n"
                                   + body)};
    all << Case{"100 KB header",
                TestServer::answer(head("HTTP/1.1 200 OK", contentType,
                                        {"X-Filler: " + QByteArray(100 * 1024, 'h'), length})
                                   + "\r\n" + body)};
    all << Case{"binary garbage", TestServer::answer(garbage(4096))};
    all << Case{"garbage after the status line",
                TestServer::answer("HTTP/1.1 200 OK\r\n" + garbage(4096))};
    return all;
}

} // namespace Hostile
