#pragma once

#include <QByteArray>
#include <QString>

// The upper-cased charset label of a Content-Type value: what follows its last "charset="
// (case-sensitive), or an empty text when it names none.
QString charsetLabel(const QString &contentType);

// The text of an HTML body. `charsetLabel` is the upper-cased name the answer's Content-Type
// gave; when it names no codec Qt knows (or is empty), the page's byte-order mark or its own
// meta charset decides, and UTF-8 otherwise.
QString decodePage(const QByteArray &body, const QString &charsetLabel);
