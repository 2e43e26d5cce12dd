#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// The upper-cased charset label of a Content-Type value: what follows its last "charset="
// (case-sensitive), or an empty text when it names none.
QString charsetLabel(const QString &contentType);

// The text of an HTML body. `charsetLabel` is the upper-cased name the answer's Content-Type
// gave; when it names no codec (or is empty), the page's byte-order mark or the charset its
// own meta element names (metaCharset) decides, and UTF-8 otherwise.
QString decodePage(const QByteArray &body, const QString &charsetLabel);

// The codec a charset label stands for, as browsers read labels: surrounding white space and
// letter case do not matter, and every label that means windows-1252 to a browser (iso-8859-1,
// latin1, us-ascii, ascii, l1, ...) gives windows-1252, whose curly quotes and euro sign strict
// Latin-1 lacks. Other labels are looked up by name; null for a label no codec answers to.
QTextCodec *codecForLabel(const QString &label);

// The charset label a page names in a meta element within its first 1,024 bytes, found the way
// browsers prescan a page before they parse it: only meta elements count (one inside a comment,
// a script, a style or any other element's text does not), `charset` before the content of a
// `http-equiv="Content-Type"`, UTF-16 read as UTF-8. A null QString when none is found.
QString metaCharset(const QByteArray &body);
