#include "check/metadata.h"

PageMetadata extractMetadata(const QString &page)
{
    Q_UNUSED(page)
    return PageMetadata();
}

void writeMetadata(QTableWidget *table, int row, const PageMetadata &metadata)
{
    Q_UNUSED(table)
    Q_UNUSED(row)
    Q_UNUSED(metadata)
}
