#include "html/pagedecode.h"

#include <QTextCodec>

#include <cstring>

namespace {

// How far into a page its meta charset is looked for.
const int kPrescanBytes = 1024;

// The labels that name windows-1252 in the encoding rules browsers follow, lower case.
const char *const kWindows1252Labels[] = {
    "ansi_x3.4-1968", "ascii",      "cp1252",    "cp819",    "csisolatin1", "ibm819",
    "iso-8859-1",     "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1",  "iso_8859-1:1987",
    "l1",             "latin1",     "us-ascii",  "windows-1252", "x-cp1252",
};

// Elements whose content is text to the parser, so a "<meta" inside is no element.
const char *const kTextElements[] = {
    "script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes",
};

bool isSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The prescan over the first bytes of a page: a cursor and the steps that move it.
class Prescan
{
public:
    explicit Prescan(const QByteArray &body)
        : data(body.constData()), end(body.constData() + qMin(body.size(), kPrescanBytes))
    {
    }

    QString run();

private:
    struct Attribute
    {
        QByteArray name;
        QByteArray value;
    };

    bool startsWith(const char *text, bool caseless = false) const;
    bool nextAttribute(Attribute *attribute);
    QString metaElement();
    void skipTag();
    void skipToAfter(const char *text);
    void skipElementText(const QByteArray &tag);

    const char *data;
    const char *end;
};

bool Prescan::startsWith(const char *text, bool caseless) const
{
    const size_t length = std::strlen(text);
    if (size_t(end - data) < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if ((caseless ? lower(data[i]) : data[i]) != text[i])
            return false;
    }
    return true;
}

// The next attribute of the tag the cursor is in; false at the tag's end (or the bytes').
bool Prescan::nextAttribute(Attribute *attribute)
{
    attribute->name.clear();
    attribute->value.clear();
    while (data < end && (isSpace(*data) || *data == '/'))
        ++data;
    if (data >= end || *data == '>')
        return false;
    // The name: up to "=" (unless it would be empty), white space, "/" or ">".
    do {
        attribute->name += lower(*data);
        ++data;
    } while (data < end && *data != '=' && !isSpace(*data) && *data != '/' && *data != '>');
    while (data < end && isSpace(*data))
        ++data;
    if (data >= end || *data != '=')
        return data < end;
    ++data;
    while (data < end && isSpace(*data))
        ++data;
    if (data >= end)
        return false;
    if (*data == '"' || *data == '\'') {
        const char quote = *data++;
        while (data < end && *data != quote)
            attribute->value += lower(*data++);
        if (data >= end)
            return false;
        ++data;
        return true;
    }
    while (data < end && !isSpace(*data) && *data != '>')
        attribute->value += lower(*data++);
    return data < end;
}

// The charset named in a meta content value ("text/html; charset=koi8-r"); empty for none.
QByteArray charsetInContent(const QByteArray &content)
{
    int at = 0;
    for (;;) {
        at = content.indexOf("charset", at);
        if (at < 0)
            return QByteArray();
        at += 7;
        while (at < content.size() && isSpace(content.at(at)))
            ++at;
        if (at < content.size() && content.at(at) == '=')
            break;
    }
    ++at;
    while (at < content.size() && isSpace(content.at(at)))
        ++at;
    if (at >= content.size())
        return QByteArray();
    const char first = content.at(at);
    if (first == '"' || first == '\'') {
        const int close = content.indexOf(first, at + 1);
        return close < 0 ? QByteArray() : content.mid(at + 1, close - at - 1);
    }
    int stop = at;
    while (stop < content.size() && !isSpace(content.at(stop)) && content.at(stop) != ';')
        ++stop;
    return content.mid(at, stop - at);
}

// The attributes of a meta element, the cursor after "<meta": its charset label, or a null
// QString when this meta names none that counts.
QString Prescan::metaElement()
{
    QList<QByteArray> seen;
    bool gotPragma = false;
    enum { Unknown, NotNeeded, Needed } needPragma = Unknown;
    QByteArray charset;
    Attribute attribute;
    while (nextAttribute(&attribute)) {
        if (seen.contains(attribute.name))
            continue;
        seen << attribute.name;
        if (attribute.name == "http-equiv") {
            gotPragma = gotPragma || attribute.value == "content-type";
        } else if (attribute.name == "content" && charset.isNull()) {
            const QByteArray named = charsetInContent(attribute.value);
            if (!named.isEmpty()) {
                charset = named;
                needPragma = Needed;
            }
        } else if (attribute.name == "charset") {
            charset = attribute.value;
            needPragma = NotNeeded;
        }
    }
    if (needPragma == Unknown || (needPragma == Needed && !gotPragma))
        return QString();
    QTextCodec *codec = codecForLabel(QString::fromLatin1(charset));
    if (!codec)
        return QString();
    const QByteArray name = codec->name().toLower();
    if (name.startsWith("utf-16"))
        return QStringLiteral("UTF-8");
    if (name == "x-user-defined")
        return QStringLiteral("windows-1252");
    return QString::fromLatin1(charset.trimmed());
}

// The cursor after "<" and a letter (or "</" and a letter): past the tag's name and attributes.
void Prescan::skipTag()
{
    while (data < end && !isSpace(*data) && *data != '>')
        ++data;
    Attribute attribute;
    while (nextAttribute(&attribute)) {
    }
}

void Prescan::skipToAfter(const char *text)
{
    const size_t length = std::strlen(text);
    while (data < end && !startsWith(text))
        ++data;
    data = qMin(end, data + length);
}

// Past the text of an element that holds text only, to its end tag (any letter case).
void Prescan::skipElementText(const QByteArray &tag)
{
    const QByteArray close = "</" + tag;
    while (data < end && !startsWith(close.constData(), true))
        ++data;
}

QString Prescan::run()
{
    while (data < end) {
        if (startsWith("<!--")) {
            // "<!-->" ends itself: the "-->" may share the dashes that opened it.
            data += 2;
            skipToAfter("-->");
        } else if (startsWith("<meta", true) && end - data > 5
                   && (isSpace(data[5]) || data[5] == '/')) {
            data += 5;
            const QString charset = metaElement();
            if (!charset.isNull())
                return charset;
        } else if (end - data > 1 && data[0] == '<'
                   && (isLetter(data[1])
                       || (data[1] == '/' && end - data > 2 && isLetter(data[2])))) {
            const bool endTag = data[1] == '/';
            ++data;
            if (endTag)
                ++data;
            const char *name = data;
            skipTag();
            QByteArray tag;
            for (const char *c = name; c < data && *c != '/'; ++c)
                tag += lower(*c);
            if (!endTag) {
                for (const char *text : kTextElements) {
                    if (tag == text)
                        skipElementText(tag);
                }
            }
        } else if (startsWith("<!") || startsWith("</") || startsWith("<?")) {
            skipToAfter(">");
        } else {
            ++data;
        }
    }
    return QString();
}

} // namespace

QString charsetLabel(const QString &contentType)
{
    const QLatin1String marker("charset=");
    if (!contentType.contains(marker))
        return QString();
    return contentType.section(marker, -1, -1).toUpper();
}

QTextCodec *codecForLabel(const QString &label)
{
    const QByteArray name = label.trimmed().toLower().toLatin1();
    if (name.isEmpty())
        return nullptr;
    for (const char *windows1252 : kWindows1252Labels) {
        if (name == windows1252)
            return QTextCodec::codecForName("windows-1252");
    }
    return QTextCodec::codecForName(name);
}

QString metaCharset(const QByteArray &body)
{
    return Prescan(body).run();
}

QString decodePage(const QByteArray &body, const QString &charsetLabel)
{
    QTextCodec *codec = codecForLabel(charsetLabel);
    if (!codec)
        codec = QTextCodec::codecForUtfText(body, nullptr);
    if (!codec)
        codec = codecForLabel(metaCharset(body));
    if (!codec)
        codec = QTextCodec::codecForName("UTF-8");
    return codec->toUnicode(body);
}
