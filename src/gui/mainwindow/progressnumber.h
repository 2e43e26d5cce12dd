#pragma once

#include <QLabel>

class QProgressBar;
class Throttle;

// The progress bar's value and maximum ("12/40"), drawn on top of the bar and following it
// through a Throttle. The bar's own text would do, but with a number in it every setValue
// repaints the bar there and then, once a row. A child of the bar. GUI thread.
class ProgressNumber : public QLabel
{
public:
    explicit ProgressNumber(QProgressBar *bar);

    // Blanks the number (Clear All) until a run moves the bar past its minimum again; the bar
    // itself keeps its value and range.
    void blankUntilNextRun();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Nothing until a run has set the bar: the bar's own range (0 to 100) means no rows.
    void refresh();

    QProgressBar *bar;
    const int untouchedValue;
    const int untouchedMaximum;
    bool started = false;
    bool blank = false;
    Throttle *throttle;
};
