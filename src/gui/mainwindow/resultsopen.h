#pragma once

#include "rows/resultrow.h"

#include <QCoreApplication>
#include <QObject>

#include <vector>

class QStatusBar;
class QWidget;
class ResultsRows;

// File > Open Results (a results file or a jsonl run appended as rows with their answers) and
// File > Compare With Saved Results (each row marked new, fixed, changed or same against such
// a file). Made and owned by the window. GUI thread.
class ResultsOpen : public QObject
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    ResultsOpen(ResultsRows *rows, QStatusBar *statusBar, QWidget *window);

    // Ask for the file (in the folder last chosen for either), then openFile() / compareWith().
    void chooseAndOpen();
    void chooseAndCompare();

    // The commands without their dialog. An empty name (a cancelled dialog) does nothing.
    void openFile(const QString &fileName);
    void compareWith(const QString &fileName);

private:
    // The file's rows; false after the box that says why there are none.
    bool readRows(const QString &fileName, std::vector<ResultRow> *rows);
    QString chooseFile(const QString &caption);

    ResultsRows *rows;
    QStatusBar *statusBar;
    QWidget *window;
};
