#pragma once

#include "rows/answercells.h"
#include "cli/requests.h"
#include "cli/resultrow.h"
#include "rows/pagemetadata.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <vector>

namespace Cli {

// The rule for the answer's cells is the window's own.
using ::writeAnswer;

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

    Requests<int> inFlight;             // by row
    std::vector<ResultRow> *rows;
    Settings settings;
    QHash<int, QElapsedTimer> clocks;
    int next = 0;
    int parsing = 0;
    int doneRows = 0;
    bool stopping = false;
    bool ended = false;
};

} // namespace Cli
