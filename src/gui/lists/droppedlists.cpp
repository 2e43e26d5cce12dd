/*
 * Boils a drop down to an ordered list of loads in one pass over its URLs, gathering addresses
 * until a local file interrupts them. Text counts only when the URL list is empty, so a list
 * holding nothing but empty URLs loads nothing.
 */
#include "lists/droppedlists.h"

#include <QMimeData>
#include <QUrl>

namespace DroppedLists {

bool isSitemapFileName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
           || fileName.endsWith(QLatin1String(".xml.gz"), Qt::CaseInsensitive);
}

QList<Load> loads(const QList<QUrl> &urls, const QString &text)
{
    QList<Load> list;
    if (urls.isEmpty()) {
        if (!text.trimmed().isEmpty())
            list.append({Load::ListText, text});
        return list;
    }
    QStringList addresses;
    const auto addressesDone = [&list, &addresses] {
        if (!addresses.isEmpty())
            list.append({Load::ListText, addresses.join(QLatin1Char('\n'))});
        addresses.clear();
    };
    for (const QUrl &url : urls) {
        if (url.isEmpty())
            continue;
        if (!url.isLocalFile()) {
            addresses << url.toString();
            continue;
        }
        // Flushing before the file keeps the dropped order: addresses a and b, x.xml, then c give
        // the text "a\nb", the sitemap file, then the text "c".
        addressesDone();
        const QString path = url.toLocalFile();
        list.append({isSitemapFileName(path) ? Load::SitemapFile : Load::ListFile, path});
    }
    addressesDone();
    return list;
}

QList<Load> loads(const QMimeData *data)
{
    return loads(data->hasUrls() ? data->urls() : QList<QUrl>(),
                 data->hasText() ? data->text() : QString());
}

} // namespace DroppedLists
