/*
 * Turns page addresses into "Found on: " texts and joins such texts into one tool tip.
 */
#include "grabber/foundon.h"

#include "net/network.h"

namespace FoundOn {

QString line(const QString &page)
{
    if (page.isEmpty())
        return QString();
    return QStringLiteral("Found on: ") + Network::displayAddress(page);
}

QString toolTip(const QStringList &lines)
{
    QStringList shown;
    for (const QString &text : lines) {
        // Skipping empty texts avoids blank rows: "a", "", "b" gives two rows.
        if (!text.isEmpty())
            shown << text;
    }
    return shown.join(QLatin1Char('\n'));
}

// An empty page keeps its place as an empty text, so result i belongs to pages[i].
QStringList lines(const QStringList &pages)
{
    QStringList texts;
    texts.reserve(pages.size());
    for (const QString &page : pages)
        texts << line(page);
    return texts;
}

} // namespace FoundOn
