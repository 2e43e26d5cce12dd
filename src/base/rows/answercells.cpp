#include "rows/answercells.h"

#include "html/pagedecode.h"
#include "rows/resultcolumns.h"

bool isHtml(const QByteArray &contentType)
{
    // Case-sensitive on purpose: "TEXT/HTML" is not recognised.
    return contentType.startsWith("text/html");
}

bool writeAnswer(RowCells *row, qint64 elapsedMs, const Net::Response &response)
{
    using namespace ResultsTable;
    if (elapsedMs != 0)
        row->set(TimeColumn, QString::number(elapsedMs));
    if (!response.complete || response.status == 0) {
        row->set(CodeColumn, QLatin1String(kError), response.error);
        return false;
    }
    if (response.size > 0)
        row->set(SizeColumn, QString::number(response.size));
    row->set(CodeColumn, QString::number(response.status));
    if (response.status >= 300 && response.status <= 309)
        row->set(RedirectColumn, QString::fromUtf8(response.location));
    if (!isHtml(response.contentType))
        return false;
    // Case-sensitive: "Charset=" is not recognised.
    const QString encoding = charsetLabel(QString::fromLatin1(response.contentType));
    if (!encoding.isEmpty())
        row->set(EncodingColumn, encoding);
    return response.status == 200;
}
