#pragma once

// The hostile answers every consumer of the network meets in the hostile-server suites: the
// check (tst_hostilecheck), the remote sitemaps (tst_hostilesitemap) and the crawl
// (tst_hostilecrawl). Each suite decides what its row, list or box must show.

#include "support/testserver.h"

#include <QByteArray>
#include <QList>

namespace Hostile {

// Limits the suites run with, instead of 30 s and 10 minutes.
const int kTransferTimeoutMs = 1500;
const int kShortOverallMs = 3000;       // for answers that make progress for ever
const int kLongOverallMs = 240 * 1000;  // for big bodies that do end

const qint64 kGiB = qint64(1) << 30;

// A gzip member of about 1 MB that inflates to 1 GiB of zeros, made once.
const QByteArray &gzipBomb();

// Bytes no HTTP parser can read as a status line, the same on every run.
QByteArray garbage(int size);

struct Case
{
    QByteArray name;
    TestServer::Reply reply;
    int overallMs = kLongOverallMs;
    // The answer is a complete HTTP answer carrying `body` (so a parser sees it) with this
    // status code; 0 when the conversation breaks, times out or never forms an answer.
    int status = 0;
    qint64 size = -1;           // body bytes of a complete answer
};

// A status line and header lines, each ended by CRLF; no Content-Type when it is empty.
QByteArray head(const QByteArray &statusLine, const QByteArray &contentType,
                const QList<QByteArray> &extra = {});

// Every hostile case, answering `body` where the answer is readable (a page, a sitemap).
QList<Case> cases(const QByteArray &contentType, const QByteArray &body);

} // namespace Hostile
