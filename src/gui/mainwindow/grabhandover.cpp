// MainWindow side of the Site Grabber: opening the dialog and taking over its addresses.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "results/resultsrows.h"

#include "rows/foundon.h"
#include "grabber/grabber.h"

#include <QMutexLocker>
#include <QScopeGuard>

void MainWindow::on_action_Grab_from_site_triggered()
{
    // Until its addresses are in, the rows keep their places.
    ++handOvers;
    const auto handedOver = qScopeGuard([this] { --handOvers; });
    Grabber grabber(nullptr, &engine);
    grabber.setModal(true);
    grabber.exec();
    const QStringList urls = grabber.grabbedUrls;
    addGrabbedUrls(urls, grabber.grabbedFoundOn);
}

int MainWindow::addGrabbedUrls(const QStringList &urls, const QStringList &foundOn)
{
    {
        QMutexLocker locker(&tableMutex);
        const int first = ui->tableWidget->rowCount();
        rows->appendRows(urls, 0, FoundOn::lines(foundOn));
        if (!urls.isEmpty())
            showFirstColumn(first);
    }
    if (urls.isEmpty())
        ui->statusbar->showMessage(tr("Cancelled"), 3000);
    else
        ui->statusbar->showMessage(tr("Added from grabber ") + QString::number(urls.size())
                                       + tr(" url(s)"), 3000);
    return urls.size();
}
