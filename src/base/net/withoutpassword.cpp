#include "net/withoutpassword.h"

#include <QUrl>

namespace Net {

QString withoutPassword(const QString &address)
{
    // Decided on the trimmed text: the tolerant parse refuses leading white space, which a
    // sitemap's loc may well hold around an address with a password.
    const QString trimmed = address.trimmed();
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (url.password().isEmpty())
        return address;
    if (url.isValid())
        return url.toDisplayString(QUrl::RemovePassword);

    // A password in an address the parse refuses for another reason (a port out of range, a
    // broken host), which has no display form: the text with the password cut out of the
    // authority, from the first colon of the user info to the last "@" before the path.
    const int authority = trimmed.indexOf(QLatin1String("//")) + 2;
    int end = authority;
    while (end < trimmed.size() && !QStringLiteral("/?#").contains(trimmed.at(end)))
        ++end;
    const int at = trimmed.lastIndexOf(QLatin1Char('@'), end - 1);
    const int colon = trimmed.indexOf(QLatin1Char(':'), authority);
    if (authority >= 2 && at >= authority && colon >= 0 && colon < at) {
        const QString cut = QString(trimmed).remove(colon, at - colon);
        if (QUrl(cut, QUrl::TolerantMode).password().isEmpty())
            return cut;
    }
    return QString();       // nothing shown rather than the password
}

} // namespace Net
