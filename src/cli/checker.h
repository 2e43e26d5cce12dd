#pragma once

#include "cli/resultrow.h"
#include "net/httpengine.h"
#include "results/pagemetadata.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <vector>

namespace Cli {

// Writes the cells a check's answer gives, by the window's rules: the time when it is not 0,
// ERROR with the reason for no complete answer, else the size when above 0, the code, the
// Location for 300 to 309, and for a Content-Type starting with "text/html" (case-sensitive)
// its charset label. True when the page's fields belong in the row: status 200 and HTML.
bool writeAnswer(RowCells *row, qint64 elapsedMs, const Net::Response &response);

// Checks every row of a list: one GET each through the engine, at most `concurrency` on the
// network at once, status-200 HTML pages decoded and parsed on the page pool. Lives on the main
// thread; every member function runs there.
class Checker : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        int concurrency = 2;
        bool metadata = true;
        QByteArray userAgent;
    };

    // `engine` and `rows` outlive the checker; the rows' cells are written as checks end.
    Checker(Net::HttpEngine *engine, std::vector<ResultRow> *rows, const Settings &settings,
            QObject *parent = nullptr);
    // Takes back the requests still out, without their answers.
    ~Checker() override;

    void start();
    // Sends nothing more and cancels the requests in flight; their rows stay unchecked. Pages
    // being parsed are finished. finished() follows once nothing is left.
    void stop();

    int done() const { return doneRows; }
    int total() const { return int(rows->size()); }

signals:
    void finished();

private:
    void sendMore();
    void answered(int row, const Net::Response &response);
    void parsed(int row, const PageMetadata &metadata);
    void finishIfIdle();

    Net::HttpEngine *engine;
    std::vector<ResultRow> *rows;
    Settings settings;
    QHash<int, Net::RequestId> inFlight;
    QHash<int, QElapsedTimer> clocks;
    int next = 0;
    int parsing = 0;
    int doneRows = 0;
    bool stopping = false;
    bool ended = false;
};

} // namespace Cli
