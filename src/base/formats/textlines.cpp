#include "formats/textlines.h"

#include <QIODevice>
#include <QTextStream>

namespace TextLines {

static bool isAsciiSpace(QChar c)
{
    switch (c.unicode()) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
        return true;
    default:
        return false;
    }
}

QString addressFromLine(const QString &line)
{
    int begin = 0;
    int end = line.size();
    while (begin < end && isAsciiSpace(line.at(begin)))
        ++begin;
    while (end > begin && isAsciiSpace(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin);
}

QStringList addressesFromFile(QIODevice *file)
{
    QStringList addresses;
    QTextStream stream(file);
    // Not the locale's codec: a UTF-8 list must give the same addresses under C, a UTF-8 and a
    // Latin-1 locale. A byte-order mark still switches to UTF-16 or UTF-32.
    stream.setCodec("UTF-8");
    QString line;
    while (stream.readLineInto(&line)) {
        const QString address = addressFromLine(line);
        if (!address.isEmpty())
            addresses << address;
    }
    return addresses;
}

QStringList addressesFromClipboardText(const QString &text)
{
    QStringList addresses;
    const QStringList parts = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        const QString address = part.trimmed();
        if (!address.isEmpty())
            addresses << address;
    }
    return addresses;
}

} // namespace TextLines
