#pragma once

#include <QCoreApplication>
#include <QObject>

class QStatusBar;
class QWidget;
class ResultsRows;

// File > Load From File and Load From Clipboard: one row per non-blank line of a list file or
// of a text, and the status bar's count. Made and owned by the window. GUI thread.
class ListImport : public QObject
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    ListImport(ResultsRows *rows, QStatusBar *statusBar, QWidget *window);

    // Load From File: asks for the file (in the folder last chosen), then loadFile().
    void chooseFile();
    // Load From Clipboard: loadText() of the clipboard's text.
    void loadClipboard();

    // The loads without their dialog or clipboard, with the same rows, messages and boxes; a
    // drop onto the window calls them too. An empty name (a cancelled dialog) adds nothing and
    // says so.
    void loadFile(const QString &fileName);
    void loadText(const QString &text);

private:
    ResultsRows *rows;
    QStatusBar *statusBar;
    QWidget *window;
};
