// Fuzz target: text lists in, the results table's renderings out.
#include "targets.h"

#include "results/resultstable.h"
#include "formats/tabseparated.h"
#include "results/tableexport.h"
#include "formats/textlines.h"
#include "resultstables.h"

#include <QBuffer>
#include <QByteArray>
#include <QTableWidget>

#include <cstdlib>

namespace {

// At most this many addresses go into the table, so one long input stays quick.
const int kMaxRows = 200;

bool isAsciiSpace(QChar c)
{
    return c == QLatin1Char(' ') || (c.unicode() >= '\t' && c.unicode() <= '\r');
}

// A loaded address is never blank and never starts or ends with white space.
void checkAddresses(const QStringList &addresses)
{
    for (const QString &address : addresses) {
        if (address.isEmpty() || isAsciiSpace(address.front()) || isAsciiSpace(address.back()))
            std::abort();
    }
}

} // namespace

namespace FuzzTargets {

int listLines(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    const QStringList fromFile = TextLines::addressesFromFile(&file);
    checkAddresses(fromFile);
    for (const QString &address : fromFile) {
        if (TextLines::addressFromLine(address) != address)
            std::abort();
    }
    const QStringList fromClipboard = TextLines::addressesFromClipboardText(
        QString::fromUtf8(bytes));
    checkAddresses(fromClipboard);

    static QTableWidget *const table = newResultsTable();
    table->setRowCount(0);
    const QStringList rows = (fromFile + fromClipboard).mid(0, kMaxRows);
    table->setRowCount(rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        table->setItem(row, ResultsTable::UrlColumn, new QTableWidgetItem(rows.at(row)));
        // The other cells hold the address too, so the renderings escape every column.
        table->setItem(row, ResultsTable::TitleColumn, new QTableWidgetItem(rows.at(row)));
    }
    const QString text = TableExport::tabSeparated(table);
    TableExport::html(table);
    Tsv::fileCodec(text);
    return 0;
}

} // namespace FuzzTargets
