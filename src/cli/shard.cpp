/*
 * Assigns addresses to numbered shards by hash and reads the "K/N" text that selects one.
 */
#include "cli/shard.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace Cli {

int shardOf(const QString &address, int n)
{
    const QByteArray digest =
        QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1);
    // The quint8 cast keeps bytes above 127 from sign-extending over those already shifted in; n
    // must not be 0.
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(digest.at(i));
    return int(value % quint64(n)) + 1;
}

bool readShard(const QString &text, int *k, int *n)
{
    // Nine digits at most always fit an int.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    *k = match.captured(1).toInt();
    *n = match.captured(2).toInt();
    return *n >= 1 && *k >= 1 && *k <= *n;
}

} // namespace Cli
