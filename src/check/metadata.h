#pragma once

#include <QString>
#include <QStringList>

class QTableWidget;

// The six search-engine fields of one page, as found in document order, each text already
// whitespace-simplified. A plain value: made on the worker thread, written on the GUI thread.
struct PageMetadata
{
    QStringList titles;
    QStringList h1s;
    QStringList descriptions;
    QStringList keywords;
    QStringList robots;
    QStringList canonicals;
};

// Worker thread: parses the page and collects its fields. Never throws for page content.
PageMetadata extractMetadata(const QString &page);

// GUI thread, with tableMutex held: writes columns 6 to 11 of the row, with the duplicate
// marking and the "MORE THAN ONE!" markers.
void writeMetadata(QTableWidget *table, int row, const PageMetadata &metadata);
