#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// Text lists turned into addresses: plain text in, plain text out. The window's list import
// and brindlewick-cli take their addresses from these.
namespace TextLines {

// The address a line of a list file stands for: the line without the ASCII white space at its
// ends (space, tab, line feed, vertical tab, form feed, carriage return). Inner white space and
// other characters, a no-break space included, stay. Empty for a blank line.
QString addressFromLine(const QString &line);

// Every non-blank line of a list file opened for reading in text mode, as addressFromLine
// gives it. The file is read as UTF-8 whatever the locale's encoding is, unless a byte-order
// mark names another Unicode encoding.
QStringList addressesFromFile(QIODevice *file);

// Every non-blank line-feed-separated part of clipboard text, trimmed of all white space that
// QChar::isSpace knows (carriage returns included).
QStringList addressesFromClipboardText(const QString &text);

} // namespace TextLines
