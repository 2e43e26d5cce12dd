#include "mainwindow/grabberlauncher.h"

#include "grabber/grabber.h"
#include "results/resultsrows.h"
#include "rows/foundon.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QStatusBar>

GrabberLauncher::GrabberLauncher(Net::HttpEngine *engine, ResultsRows *rows,
                                 QStatusBar *statusBar, QObject *parent)
    : QObject(parent), engine(engine), rows(rows), statusBar(statusBar)
{
}

void GrabberLauncher::open()
{
    // Until its addresses are in, the rows keep their places.
    ++handOvers;
    const auto handedOver = qScopeGuard([this] { --handOvers; });
    Grabber grabber(nullptr, engine);
    grabber.setModal(true);
    grabber.exec();
    const QStringList urls = grabber.grabbedUrls;
    addGrabbedUrls(urls, grabber.grabbedFoundOn);
}

int GrabberLauncher::addGrabbedUrls(const QStringList &urls, const QStringList &foundOn)
{
    const int first = rows->rowCount();
    rows->appendRows(urls, 0, FoundOn::lines(foundOn));
    if (urls.isEmpty()) {
        statusBar->showMessage(QCoreApplication::translate("MainWindow", "Cancelled"), 3000);
    } else {
        emit rowsHandedOver(first);
        statusBar->showMessage(QCoreApplication::translate("MainWindow", "Added from grabber ")
                                   + QString::number(urls.size())
                                   + QCoreApplication::translate("MainWindow", " url(s)"),
                               3000);
    }
    return urls.size();
}
