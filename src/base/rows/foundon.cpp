#include "rows/foundon.h"

#include "net/withoutpassword.h"

namespace FoundOn {

QString line(const QString &page)
{
    if (page.isEmpty())
        return QString();
    return QStringLiteral("Found on: ") + Net::withoutPassword(page);
}

QString toolTip(const QStringList &lines)
{
    QStringList shown;
    for (const QString &text : lines) {
        if (!text.isEmpty())
            shown << text;
    }
    return shown.join(QLatin1Char('\n'));
}

QStringList lines(const QStringList &pages)
{
    QStringList texts;
    texts.reserve(pages.size());
    for (const QString &page : pages)
        texts << line(page);
    return texts;
}

} // namespace FoundOn
