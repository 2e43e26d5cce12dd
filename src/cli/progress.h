#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace Cli {

// The progress line on standard error: "LABEL done/total, N/s, ETA m:ss", redrawn in place
// four times a second. Shown only when standard error is a terminal and the run is not quiet.
class Progress : public QObject
{
    Q_OBJECT

public:
    using Counts = std::function<void(int *done, int *total)>;

    explicit Progress(bool enabled, QObject *parent = nullptr);
    ~Progress() override;

    // A new phase: its label and how to read its counts; the rate starts again.
    void begin(const QString &label, Counts counts);
    // Clears the line (before other text goes to standard error, and at the end).
    void end();

    // The line for the counts after `elapsedMs`.
    static QString line(const QString &label, int done, int total, qint64 elapsedMs);

private:
    void draw();

    bool enabled;
    bool shown = false;
    QString label;
    Counts counts;
    QElapsedTimer clock;
    QTimer timer;
};

} // namespace Cli
