/*
 * Turns one HTTP answer into the cells of a result row. writeAnswer() handles a failed answer
 * first and returns early, so size, redirect and encoding are written for complete answers only.
 * Its return value tells the caller whether to go on and fill in the page's own fields.
 */
#include "rows/answercells.h"

#include "html/pagedecode.h"
#include "rows/resultcolumns.h"

#include <QStringList>

bool isHtml(const QByteArray &contentType)
{
    // Case-sensitive on purpose: "TEXT/HTML" is not recognised.
    return contentType.startsWith("text/html");
}

QString retryText(const Net::Response &response)
{
    QStringList parts;
    if (!response.retryNote.isEmpty())
        parts << response.retryNote;
    if (response.attempts > 1)
        parts << QStringLiteral("%1 attempts").arg(response.attempts);
    return parts.join(QLatin1String("; "));
}

bool writeAnswer(RowCells *row, qint64 elapsedMs, const Net::Response &response)
{
    using namespace ResultsTable;
    if (elapsedMs != 0)
        row->set(TimeColumn, QString::number(elapsedMs));
    const QString retries = retryText(response);
    if (!response.complete || response.status == 0) {
        // The separator appears only between two non-empty texts: "timed out" with three attempts
        // gives "timed out; 3 attempts", and either text alone stands without it.
        const QString reason = retries.isEmpty() || response.error.isEmpty()
                                   ? response.error + retries
                                   : response.error + QLatin1String("; ") + retries;
        row->set(CodeColumn, QLatin1String(kError), reason);
        return false;
    }
    if (response.size > 0)
        row->set(SizeColumn, QString::number(response.size));
    row->set(CodeColumn, QString::number(response.status), retries);
    if (response.status >= 300 && response.status <= 309)
        row->set(RedirectColumn, QString::fromUtf8(response.location));
    if (!isHtml(response.contentType))
        return false;
    // Case-sensitive: "Charset=" is not recognised.
    const QString encoding = charsetLabel(QString::fromLatin1(response.contentType));
    if (!encoding.isEmpty())
        row->set(EncodingColumn, encoding);
    // A 404 page in HTML still gets its size, code and encoding cells, but returns false.
    return response.status == 200;
}
