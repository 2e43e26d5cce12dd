// MainWindow loader for remote sitemaps and sitemap indexes.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include <QNetworkReply>

void MainWindow::on_actionLoad_from_Sitemap_URL_triggered()
{
}

void MainWindow::gotXML(QNetworkReply *reply)
{
    Q_UNUSED(reply)
}
