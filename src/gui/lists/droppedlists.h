#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QMimeData;
class QUrl;

// What a drop onto the main window loads, in the order it was dropped: each local file as a
// sitemap file (a name ending in .xml or .xml.gz, in any case) or as a list file, and the
// other addresses, or the dropped text, as a list text. Plain data in, plain data out.
namespace DroppedLists {

struct Load
{
    enum Kind { ListFile, SitemapFile, ListText };
    Kind kind;
    QString value;                      // the local path, or the text

    bool operator==(const Load &other) const
    {
        return kind == other.kind && value == other.value;
    }
};

// Whether the file name is a sitemap file's: it ends in .xml or .xml.gz, in any case.
bool isSitemapFileName(const QString &fileName);

// The loads of dropped `urls`, or of `text` when there are none. Local files each load on
// their own; the other addresses between two files (or before the first, after the last) make
// one text, one address a line. Blank text loads nothing.
QList<Load> loads(const QList<QUrl> &urls, const QString &text);

// loads() of what the drag carries: its URLs, or else its text.
QList<Load> loads(const QMimeData *data);

} // namespace DroppedLists
