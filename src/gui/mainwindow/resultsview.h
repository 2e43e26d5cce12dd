#pragma once

#include <QCoreApplication>
#include <QObject>

class FilterBar;
class QMainWindow;
class QMenu;
class QProgressBar;
class QVBoxLayout;
class ResultsRows;

// How the results are seen: View > Filter Bar and its bar above the table, the tinted HTTP
// Code cells, the counts at the status bar's right (and, while a filter is in force, how many
// rows it shows) and the number on the progress bar. Made and owned by the window. GUI thread.
class ResultsView : public QObject
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // The View menu goes before `nextMenu` in the window's menu bar, the filter bar above the
    // table in `tableLayout`.
    ResultsView(ResultsRows *rows, QVBoxLayout *tableLayout, QProgressBar *progressBar,
                QMenu *nextMenu, QMainWindow *window);

    // The "Slow page" threshold of the filter bar's Slow finding.
    void setSlowMs(int ms);

private:
    FilterBar *bar;
};
