// MainWindow: how the results are seen -- the View menu and its filter bar, the tinted HTTP
// Code cells, the counts in the status bar and the number on the progress bar.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "mainwindow/filterbar.h"
#include "results/resultstable.h"
#include "results/statustintdelegate.h"
#include "results/tablefilter.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>

#include <functional>

namespace {

// While a run writes rows, the counts and the progress number follow at most this often; a
// change after a quiet spell shows at once.
const int kRefreshIntervalMs = 250;

// Runs `action` for a change, at once when the last run was long enough ago, else once at the
// end of the interval (for every change made meanwhile). Each new text of a label repaints it,
// and the counts' label lays the status bar out again: once a batch or once a row would cost
// a run more than its checks.
class Throttle : public QObject
{
public:
    Throttle(QObject *parent, std::function<void()> action)
        : QObject(parent), action(std::move(action))
    {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, &Throttle::run);
    }

    void request()
    {
        if (timer.isActive())
            return;
        const qint64 since = lastRun.isValid() ? lastRun.elapsed() : kRefreshIntervalMs;
        if (since >= kRefreshIntervalMs)
            run();
        else
            timer.start(int(kRefreshIntervalMs - since));
    }

private:
    void run()
    {
        action();
        lastRun.start();
    }

    std::function<void()> action;
    QTimer timer;
    QElapsedTimer lastRun;
};

// The progress bar's value and maximum, drawn on top of the bar. The bar's own text would do,
// but with a number in it every setValue repaints the bar there and then, once a row.
class ProgressNumber : public QLabel
{
public:
    explicit ProgressNumber(QProgressBar *bar)
        : QLabel(bar), bar(bar), throttle(new Throttle(this, [this] { refresh(); }))
    {
        setObjectName(QStringLiteral("progressText"));
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        bar->installEventFilter(this);
        connect(bar, &QProgressBar::valueChanged, throttle, &Throttle::request);
        refresh();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A fixed size: a new text then asks nobody to lay anything out again. A new range
        // repaints the bar, so a paint may bring a new maximum.
        if (watched == bar && event->type() == QEvent::Resize)
            setFixedSize(bar->size());
        else if (watched == bar && event->type() == QEvent::Paint)
            throttle->request();
        return QLabel::eventFilter(watched, event);
    }

private:
    // Nothing until a run has set the bar: the bar's own range (0 to 100) means no rows.
    void refresh()
    {
        const int value = bar->value();
        const int maximum = bar->maximum();
        started = started || value != untouchedValue || maximum != untouchedMaximum;
        const QString text = started ? QStringLiteral("%1/%2").arg(value).arg(maximum) : QString();
        if (text != this->text())
            setText(text);
    }

    QProgressBar *bar;
    const int untouchedValue = bar->value();
    const int untouchedMaximum = bar->maximum();
    bool started = false;
    Throttle *throttle;
};

} // namespace

void MainWindow::setUpResultsView()
{
    QTableWidget *table = ui->tableWidget;
    auto *rows = new TableFilter(table);

    // The filter is in force while its bar is shown; hidden, the bar keeps its choice and
    // every row shows.
    auto *bar = new FilterBar(ui->frame);
    bar->hide();
    ui->verticalLayout->insertWidget(ui->verticalLayout->indexOf(table), bar);

    auto *menu = new QMenu(tr("&View"), ui->menubar);
    menu->setObjectName(QStringLiteral("menuView"));
    ui->menubar->insertMenu(ui->menuHelp->menuAction(), menu);
    auto *toggle = new QAction(tr("&Filter Bar"), this);
    toggle->setObjectName(QStringLiteral("actionFilter_Bar"));
    toggle->setCheckable(true);
    toggle->setShortcut(QKeySequence(tr("Ctrl+F")));
    menu->addAction(toggle);
    connect(toggle, &QAction::toggled, this, [bar, rows](bool shown) {
        bar->setVisible(shown);
        rows->setFilter(shown ? bar->filter() : RowFilter::Filter());
        if (shown)
            bar->focusText();
    });
    connect(bar, &FilterBar::filterChanged, this, [bar, rows, toggle] {
        if (toggle->isChecked())
            rows->setFilter(bar->filter());
    });

    table->setItemDelegateForColumn(ResultsTable::CodeColumn, new StatusTintDelegate(table));

    auto *counts = new QLabel(RowFilter::countsText(rows->counts()), ui->statusbar);
    counts->setObjectName(QStringLiteral("statusCounts"));
    ui->statusbar->addPermanentWidget(counts);
    auto *countsRefresh = new Throttle(counts, [counts, rows] {
        counts->setText(RowFilter::countsText(rows->counts()));
    });
    connect(rows, &TableFilter::countsChanged, countsRefresh, &Throttle::request);

    // The run control sets the value and the maximum; the bar shows both.
    new ProgressNumber(ui->progressBar);
}
