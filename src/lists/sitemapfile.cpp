// MainWindow loader for sitemap XML files: addSitemapUrls and Load from XML File.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include <QDomDocument>

int MainWindow::addSitemapUrls(const QDomDocument &doc)
{
    Q_UNUSED(doc)
    return 0;
}

void MainWindow::on_actionLoad_from_X_ML_triggered()
{
}
