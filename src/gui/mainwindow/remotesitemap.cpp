// MainWindow loader for remote sitemaps and sitemap indexes: Load from Sitemap URL.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "results/resultsrows.h"

#include "lists/sitemaploads.h"

#include <QInputDialog>
#include <QMutexLocker>

// GUI thread. Made on first use, after the form: the loads write rows through tableMutex and
// report in the window's status bar and boxes. A child of the window as well, so that
// findChild() sees it; the unique_ptr deletes it before the window's children go.
SitemapLoads &MainWindow::sitemapLoadState()
{
    if (!sitemapLoads) {
        sitemapLoads = std::make_unique<SitemapLoads>(
            &engine,
            [this](const QStringList &addresses) {
                QMutexLocker locker(&tableMutex);
                return rows->appendRows(addresses);
            },
            ui->statusbar, this, this);
    }
    return *sitemapLoads;
}

void MainWindow::on_actionLoad_from_Sitemap_URL_triggered()
{
    bool accepted = false;
    const QString address = QInputDialog::getText(this, tr("URL"), tr("Sitemap URL:"),
                                                  QLineEdit::Normal, QStringLiteral("https://"),
                                                  &accepted);
    if (!accepted || address.isEmpty())
        return;
    sitemapLoadState().load(address);
}
