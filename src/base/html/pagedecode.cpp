#include "html/pagedecode.h"

#include <QTextCodec>

QString charsetLabel(const QString &contentType)
{
    const QLatin1String marker("charset=");
    if (!contentType.contains(marker))
        return QString();
    return contentType.section(marker, -1, -1).toUpper();
}

QString decodePage(const QByteArray &body, const QString &charsetLabel)
{
    QTextCodec *codec = charsetLabel.isEmpty()
                            ? nullptr
                            : QTextCodec::codecForName(charsetLabel.toLocal8Bit());
    if (!codec)
        codec = QTextCodec::codecForHtml(body, QTextCodec::codecForName("UTF-8"));
    return codec->toUnicode(body);
}
