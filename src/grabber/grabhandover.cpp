// MainWindow side of the Site Grabber: opening the dialog and taking over its addresses.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::on_action_Grab_from_site_triggered()
{
}

int MainWindow::addGrabbedUrls(const QStringList &urls)
{
    Q_UNUSED(urls)
    return 0;
}
