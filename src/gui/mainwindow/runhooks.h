#pragma once

#include <vector>

// What the window's features ask of the runs (START's walk, the checks, the Site Grabber's
// hand-over) without knowing who drives them: the window answers today. GUI thread.
class RunHooks
{
public:
    // A walk, a check or a hand-over is running: rows must keep their places.
    virtual bool tableBusy() const = 0;
    // START's walk over all rows (null `chosen`), or over the chosen rows in their order.
    virtual void walkRows(const std::vector<int> *chosen) = 0;

protected:
    ~RunHooks() = default;
};
