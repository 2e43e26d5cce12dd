#pragma once

#include "jobs/checkrow.h"
#include "net/siteaccess.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>

#include <deque>

// Checks the rows it is handed: one GET each through the engine, the answer turned into cells
// by the one rule (writeAnswer), and a status-200 HTML page decoded and parsed on the page
// pool for its fields. Every row is reported once, in rowChecked(), as it ends.
//
// With followRedirects, a first answer that redirects (301, 302, 303, 307, 308 with a Location)
// is followed hop by hop, each hop a GET of its own on the row's place, until an answer that is
// no such redirect, no answer, a loop or one hop more than RedirectChain::kMaxHops; the cells
// still describe the first answer, and the row carries the chain beside them.
//
// The places: at most `places` requests on the network at a time, however many callers hand
// rows to the same job. A row handed while every place is taken waits in the job, first in,
// first out. The answered pages waiting for the parser are bounded by their bytes: while they
// hold kParseBacklogBytes or more, no further request goes out, so a run of large pages
// cannot pile up in memory while small ones keep every core busy.
//
// A request the engine holds off the network (its host at its limit or in its gap, or the row
// waiting for another attempt) holds no place: the next row goes out meanwhile. At most
// kMaxHeldOffNetwork such rows are out at a time, so the rows handed over and not reported
// stay bounded however slow one host is.
//
// Lives on its creator's thread; every member function runs there and every signal comes
// from there. Knows nothing of widgets or output formats.
class CheckJob : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        int places = 2;
        bool metadata = true;       // false: pages are not parsed, columns 6 to 11 stay empty
        QByteArray userAgent;       // empty: the engine's own
        // Extra headers and cookies, for the rows whose host is one of access.hosts.
        Net::SiteAccess access;
        bool followRedirects = false;   // false: a redirect is the row's answer, one request
    };

    // The bodies waiting for the parser that hold back the next request.
    static constexpr qint64 kParseBacklogBytes = 32 * 1024 * 1024;
    // The requests the engine holds off the network that hold back the next request.
    static constexpr int kMaxHeldOffNetwork = 256;

    // `engine` outlives the job. Deleting the job ends its requests still out without their
    // answers (the engine drops a requester's requests when it goes); nothing more is reported.
    CheckJob(Net::HttpEngine *engine, const Options &options, QObject *parent = nullptr);

    // Where a row that finds every place taken waits: behind the rows waiting already, or
    // ahead of them (a caller whose own loop runs inside another's wait, such as a walk
    // started inside another walk's wait, goes first).
    enum class Queue { Last, First };

    // Hands one row over; it goes out at once when a place is free (rowSent() is emitted
    // before this returns), else the moment one frees, inside the handling of the answer that
    // frees it.
    void check(CheckRow row, Queue where = Queue::Last);
    // Takes back a row still waiting for a place; it is never sent and never reported. False
    // when it is not waiting (sent already, or unknown).
    bool withdraw(quint64 id);
    bool isWaiting(quint64 id) const;
    // Stops: rows not sent yet and requests in flight end as cancelled rows, reported from the
    // event loop, not inside this call; pages being parsed are finished. finished() follows
    // once nothing is left. Rows handed before then are cancelled too; later ones go out.
    void stop();

    // Ends every request the engine holds off the network, from the event loop: a row waiting
    // for another attempt ends with its last answer (the reason "retry cancelled"), one waiting
    // for its host as a cancelled row. Rows on the network and rows not sent yet go on.
    void endWaits();

    // Takes effect from the next request.
    void setPlaces(int places);
    // Takes effect from the next row sent.
    void setFollowRedirects(bool follow) { options.followRedirects = follow; }
    int places() const { return options.places; }
    // Takes effect from the next request: a face sets the hosts of the rows it hands over.
    void setAccess(const Net::SiteAccess &access) { options.access = access; }

    // A row handed now would go out at once: a place is free and the parser's backlog is
    // under its bound.
    bool hasFreePlace() const;
    // Requests on the network, not answered yet.
    int onNetwork() const { return int(inFlight.size()) - heldOffNetwork; }
    // Requests sent that the engine holds off the network for now (for their host or for
    // another attempt).
    int offNetwork() const { return heldOffNetwork; }
    // Bodies handed to the parser and not back yet, in bytes.
    qint64 parseBacklogBytes() const { return parseBytes; }
    // Rows handed over and not reported yet.
    int unfinished() const { return int(waiting.size()) + int(inFlight.size()) + parsing; }
    bool isIdle() const { return unfinished() == 0; }

signals:
    // The row's request went out.
    void rowSent(quint64 id);
    // The row has ended; `row.cancelled` when it was stopped before its answer.
    void rowChecked(const CheckedRow &row);
    // The last row handed over has been reported (again each time the job falls idle).
    void finished();

private:
    struct InFlight
    {
        Net::RequestId request = 0;
        CheckRow row;
        bool followRedirects = false;   // as the options said when the row went out
        bool offNetwork = false;
    };

    // A row whose first answer redirected, while its hops are followed.
    struct Following
    {
        Net::Response first;
        qint64 elapsedMs = 0;           // the row's time, at the first answer
        RedirectChain chain;
        QSet<QString> asked;            // Redirects::key() of every address asked for
    };

    void sendMore();
    void send(CheckRow row);
    // Every request of a row, its hops' too, is made here.
    Net::Request request(const QString &address) const;
    // Sends the row's next hop and returns true, when `response` is a redirect to follow;
    // false when the row has its last answer (`response`, or a loop or one hop too many).
    bool followRedirect(quint64 id, const Net::Response &response);
    void answered(quint64 id, const Net::Response &response);
    Net::RequestId sendRequest(quint64 id, const QString &address);
    void heldOff(quint64 id, bool off);
    void end(const CheckedRow &row);
    void finishIfIdle();

    Net::HttpEngine *engine;
    Options options;
    std::deque<CheckRow> waiting;
    QHash<quint64, InFlight> inFlight;
    QHash<quint64, Following> following;
    int parsing = 0;
    int heldOffNetwork = 0;
    qint64 parseBytes = 0;
    bool stopping = false;
};
