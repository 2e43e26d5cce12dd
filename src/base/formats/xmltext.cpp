/*
 * Walks a copy of the text by UTF-16 code unit, stepping over whole surrogate pairs and replacing
 * what XML cannot hold.
 */
#include "formats/xmltext.h"

QString xmlSafe(const QString &text)
{
    QString safe = text;
    const int size = safe.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = safe.at(i);
        const ushort u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < size && safe.at(i + 1).isLowSurrogate()) {
            ++i;                                    // a whole pair: U+10000 and beyond
            continue;
        }
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD
                             || (u >= 0x20 && !c.isSurrogate() && u != 0xFFFE && u != 0xFFFF);
        // One code unit replaces one, so `size` and `i` stay right.
        if (!allowed)
            safe[i] = QChar::ReplacementCharacter;
    }
    return safe;
}
