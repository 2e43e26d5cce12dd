#pragma once

#include <QCoreApplication>
#include <QObject>

class QStatusBar;
class QWidget;
class ResultsRows;

// File > Save To File, Export Report and Copy To Clipboard: every row of the table, hidden ones
// too, as the results file, as a report, or as the clipboard's HTML table and text. Made and owned by the window. GUI
// thread.
class ResultsExport : public QObject
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    ResultsExport(ResultsRows *rows, QStatusBar *statusBar, QWidget *window);

    // Asks for the file (in the folder last chosen) and replaces it only once the new one is
    // complete; a file that cannot be written gets the error box and keeps what it held.
    void saveToFile();
    void copyToClipboard();
    // File > Export Report: the table as it stands, hidden rows too, as one HTML report to read
    // in a browser (formats/htmlreport.h); the same file rules and error box as Save To File.
    // `slowMs`: the "Slow page" threshold the report's time figures use.
    void exportReport(int slowMs);

private:
    ResultsRows *rows;
    QStatusBar *statusBar;
    QWidget *window;
};
