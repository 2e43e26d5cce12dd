// MainWindow loader for sitemap XML files: addSitemapUrls and Load from XML File.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "lists/fileerror.h"
#include "lists/sitemapxml.h"

#include <QApplication>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QMutexLocker>

namespace {

const char kNotUrlset[] = "The file is not a bookindex file";

void showProblem(const char *problem)
{
    showFileError(QApplication::translate("QApplication", problem));
}

} // namespace

int MainWindow::addSitemapUrls(const QDomDocument &doc)
{
    if (doc.documentElement().tagName() != QLatin1String("urlset")) {
        qWarning() << kNotUrlset;
        qDebug() << kNotUrlset;
        return 0;
    }
    return appendRows(SitemapXml::urlsetAddresses(doc));
}

void MainWindow::on_actionLoad_from_X_ML_triggered()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Load From File"), QString(),
                                                          QStringLiteral("XML Files (*.xml)"));
    qDebug() << fileName;
    QDomDocument doc;
    if (!fileName.isEmpty()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            showProblem("\nНевозможно открыть файл.");
        } else if (!SitemapXml::parse(&file, &doc)) {
            showProblem("\nНевозможно считать данные из файла.");   // the file still open
            return;
        }
    }
    // No file, or one that could not be opened: nothing added, and the message says so.
    QMutexLocker locker(&tableMutex);
    const int count = doc.isNull() ? 0 : addSitemapUrls(doc);
    ui->statusbar->showMessage(tr("Loaded from XML file ") + fileName + QStringLiteral(", ")
                                   + QString::number(count) + tr(" url(s)"),
                               3000);
}
