#pragma once

#include <QCoreApplication>
#include <QObject>

class QDomDocument;
class QStatusBar;
class QWidget;
class ResultsRows;

// File > Load from XML File: one row per url/loc of a local sitemap file (gzip or plain XML)
// and the status bar's count. Made and owned by the window. GUI thread.
class SitemapFileImport : public QObject
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    SitemapFileImport(ResultsRows *rows, QStatusBar *statusBar, QWidget *window);

    // Asks for the file (in the folder last chosen), then loadFile().
    void chooseFile();
    // The load without its dialog, with the same rows, messages and boxes; a drop onto the
    // window calls it too. An empty name (a cancelled dialog) adds nothing and says so.
    void loadFile(const QString &fileName);
    // Appends one row per url/loc of a urlset document and returns how many; any other
    // document is logged and adds nothing. Shows no message.
    int addUrls(const QDomDocument &doc);

private:
    ResultsRows *rows;
    QStatusBar *statusBar;
    QWidget *window;
};
