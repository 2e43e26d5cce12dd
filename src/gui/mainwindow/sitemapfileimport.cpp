#include "mainwindow/sitemapfileimport.h"

#include "formats/gzipdata.h"
#include "formats/sitemapxml.h"
#include "lists/fileerror.h"
#include "results/resultsrows.h"
#include "settings/lastfolder.h"

#include <QApplication>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QStatusBar>

namespace {

const char kNotUrlset[] = "The file is not a bookindex file";

void showProblem(const char *problem)
{
    showFileError(QApplication::translate("QApplication", problem));
}

// Parses an open file into `doc`: gzip bytes (by their magic, whatever the file is called)
// inflated to at most SitemapXml::kMaxXml first, anything else read as XML from the file. A
// valid gzip file of that much XML is barely larger than the XML, so a file of more than twice
// as many bytes is refused unread, like one that inflates past the bound.
bool parseFile(QFile *file, QDomDocument *doc)
{
    if (!GzipData::isGzip(file->peek(2)))
        return SitemapXml::parse(file, doc);
    const qint64 kMaxPacked = 2 * SitemapXml::kMaxXml;
    if (file->size() > kMaxPacked)
        return false;
    const QByteArray packed = file->read(kMaxPacked + 1);
    if (packed.size() > kMaxPacked)
        return false;
    QByteArray xml;
    return SitemapXml::unpack(packed, &xml) == SitemapXml::Unpacked::Inflated
           && SitemapXml::parse(xml, doc);
}

} // namespace

SitemapFileImport::SitemapFileImport(ResultsRows *rows, QStatusBar *statusBar, QWidget *window)
    : QObject(window), rows(rows), statusBar(statusBar), window(window)
{
}

int SitemapFileImport::addUrls(const QDomDocument &doc)
{
    if (doc.documentElement().tagName() != QLatin1String("urlset")) {
        qWarning() << kNotUrlset;
        qDebug() << kNotUrlset;
        return 0;
    }
    return rows->appendRows(SitemapXml::urlsetAddresses(doc));
}

void SitemapFileImport::chooseFile()
{
    // Compressed sitemaps load as well as plain ones: the filter that shows both is chosen.
    const QString sitemaps = QStringLiteral("Sitemaps (*.xml *.xml.gz)");
    loadFile(LastFolder::openFileName(window, tr("Load From File"), LastFolder::kLoadFromXmlFile,
                                      QStringLiteral("XML Files (*.xml);;") + sitemaps,
                                      sitemaps));
}

void SitemapFileImport::loadFile(const QString &fileName)
{
    qDebug() << fileName;
    QDomDocument doc;
    if (!fileName.isEmpty()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            showProblem("\nНевозможно открыть файл.");
        } else if (!parseFile(&file, &doc)) {
            showProblem("\nНевозможно считать данные из файла.");   // the file still open
            return;
        }
    }
    // No file, or one that could not be opened: nothing added, and the message says so.
    const int count = doc.isNull() ? 0 : addUrls(doc);
    statusBar->showMessage(tr("Loaded from XML file ") + fileName + QStringLiteral(", ")
                               + QString::number(count) + tr(" url(s)"),
                           3000);
}
