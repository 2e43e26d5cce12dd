// MainWindow loader for sitemap XML files: addSitemapUrls and Load from XML File.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "check/resultstable.h"
#include "lists/sitemapxml.h"

#include <QApplication>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMutexLocker>

namespace {

const char kNotUrlset[] = "The file is not a bookindex file";

// The local command's error box: no parent, one Cancel button.
void showFileError(const char *problem)
{
    QMessageBox::critical(nullptr, QApplication::translate("QApplication", "Ошибка!"),
                          QApplication::translate("QApplication", problem)
                              + QApplication::translate("QApplication", "\nНажмите Cancel"),
                          QMessageBox::Cancel, QMessageBox::NoButton);
}

} // namespace

int MainWindow::addSitemapUrls(const QDomDocument &doc)
{
    if (doc.documentElement().tagName() != QLatin1String("urlset")) {
        qWarning() << kNotUrlset;
        qDebug() << kNotUrlset;
        return 0;
    }
    return appendSitemapRows(SitemapXml::urlsetAddresses(doc));
}

int MainWindow::appendSitemapRows(const QStringList &addresses)
{
    // All rows in one insertion: the view then lays out its header once, not once per row.
    QTableWidget *table = ui->tableWidget;
    int row = table->rowCount();
    table->setRowCount(row + addresses.size());
    for (const QString &address : addresses)
        table->setItem(row++, ResultsTable::UrlColumn, new QTableWidgetItem(address));
    return addresses.size();
}

void MainWindow::on_actionLoad_from_X_ML_triggered()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Load From File"), QString(),
                                                          QStringLiteral("XML Files (*.xml)"));
    qDebug() << fileName;
    // Runs with tableMutex held.
    const auto showLoaded = [this, &fileName](int count) {
        ui->statusbar->showMessage(tr("Loaded from XML file ") + fileName + QStringLiteral(", ")
                                       + QString::number(count) + tr(" url(s)"),
                                   3000);
    };
    int count = 0;
    if (!fileName.isEmpty()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            showFileError("\nНевозможно открыть файл.");
        } else {
            QDomDocument doc;
            if (!SitemapXml::parse(&file, &doc)) {
                showFileError("\nНевозможно считать данные из файла.");
                file.close();
                return;
            }
            QMutexLocker locker(&tableMutex);
            count = addSitemapUrls(doc);
            file.close();
            showLoaded(count);
            return;
        }
    }
    QMutexLocker locker(&tableMutex);
    showLoaded(count);
}
