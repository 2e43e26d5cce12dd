// Fuzz target: sitemap documents from the network and from files.
#include "targets.h"

#include "net/withoutpassword.h"
#include "results/resultstable.h"
#include "formats/sitemapxml.h"
#include "resultstables.h"

#include <QBuffer>
#include <QByteArray>
#include <QDomDocument>
#include <QTableWidget>

#include <cstdlib>

namespace FuzzTargets {

int sitemap(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));

    // A remote reply: read off the GUI thread into a plain value.
    const SitemapXml::Sitemap read = SitemapXml::readSitemap(body);
    for (const QString &address : read.addresses) {
        SitemapXml::requestKey(address);
        Net::withoutPassword(address);
    }

    // A local file: the device form of the check and the parse, then the urlset's rows.
    QBuffer file;
    file.setData(body);
    file.open(QIODevice::ReadOnly);
    const bool acceptable = SitemapXml::isAcceptable(&file);
    file.seek(0);
    QDomDocument doc;
    const bool parsed = SitemapXml::parse(&file, &doc);
    if (parsed && !acceptable)                  // nothing refused may reach QDom
        std::abort();
    if (parsed != (SitemapXml::isAcceptable(body) && SitemapXml::parse(body, &doc)))
        std::abort();                           // bytes and device must agree

    const QStringList addresses = SitemapXml::urlsetAddresses(doc);
    SitemapXml::indexAddresses(doc);
    // Rows appended as the loader does.
    static QTableWidget *const table = newResultsTable();
    table->setRowCount(0);
    table->setRowCount(addresses.size());
    for (int row = 0; row < addresses.size(); ++row)
        table->setItem(row, ResultsTable::UrlColumn, new QTableWidgetItem(addresses.at(row)));
    return 0;
}

} // namespace FuzzTargets
