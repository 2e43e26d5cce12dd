/*
 * Decodes page bytes to text; a recognised label outranks the page's own declaration.
 */
#include "html/pagedecode.h"

#include <QTextCodec>

QString decodePage(const QByteArray &body, const QString &charsetLabel)
{
    QTextCodec *codec = charsetLabel.isEmpty()
                            ? nullptr
                            : QTextCodec::codecForName(charsetLabel.toLocal8Bit());
    // Unknown labels land here too; UTF-8 comes last.
    if (!codec)
        codec = QTextCodec::codecForHtml(body, QTextCodec::codecForName("UTF-8"));
    return codec->toUnicode(body);
}
