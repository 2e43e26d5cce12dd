#include "support/listsupport.h"

#include "results/resultstable.h"

#include <QBrush>
#include <QTableWidget>
#include <QTextCodec>

#include <clocale>
#include <langinfo.h>

QByteArray missingLocaleCodeset()
{
    const char *codeset = nl_langinfo(CODESET);
    qInfo("locale %s, codeset %s, Qt's locale codec %s", setlocale(LC_CTYPE, nullptr), codeset,
          QTextCodec::codecForLocale()->name().constData());
    const QByteArray wanted = qgetenv("LISTS_TEST_CODESET");
    return wanted.isEmpty() || wanted == codeset ? QByteArray() : wanted;
}

namespace Sample {

namespace {

QTableWidgetItem *cell(const QString &text, const QColor &colour = QColor())
{
    auto *item = new QTableWidgetItem(text);
    if (colour.isValid())
        item->setForeground(QBrush(colour));
    return item;
}

} // namespace

void fill(QTableWidget *table)
{
    using namespace ResultsTable;
    const QString more = QString::fromLatin1(kMoreThanOne);
    table->setRowCount(6);
    table->setItem(0, UrlColumn, cell("http://example.com/new"));

    table->setItem(1, UrlColumn, cell("http://example.com/"));
    table->setItem(1, TimeColumn, cell("123"));
    table->setItem(1, SizeColumn, cell("5120"));
    table->setItem(1, EncodingColumn, cell("UTF-8"));
    table->setItem(1, CodeColumn, cell("200"));
    table->setItem(1, TitleColumn, cell("Home", blue()));
    table->setItem(1, H1Column, cell("Welcome", black()));
    table->setItem(1, DescriptionColumn, cell("Tea & cakes <fresh> \"daily\"\tand\nmore", black()));
    table->setItem(1, KeywordsColumn, cell("tea, cakes"));
    table->setItem(1, CanonicalColumn, cell("http://example.com/"));
    table->setItem(1, RobotsColumn, cell("index, follow"));

    table->setItem(2, UrlColumn, cell("http://example.com/old"));
    table->setItem(2, TimeColumn, cell("45"));
    table->setItem(2, CodeColumn, cell("301"));
    table->setItem(2, RedirectColumn, cell("/new"));

    table->setItem(3, UrlColumn, cell("http://example.com/home"));
    table->setItem(3, TimeColumn, cell("98"));
    table->setItem(3, SizeColumn, cell("5120"));
    table->setItem(3, EncodingColumn, cell("UTF-8"));
    table->setItem(3, CodeColumn, cell("200"));
    table->setItem(3, TitleColumn, cell("Home", blue()));
    table->setItem(3, H1Column, cell(more, red()));
    table->setItem(3, DescriptionColumn, cell("", black()));
    table->setItem(3, CanonicalColumn, cell(more, red()));

    table->setItem(4, UrlColumn, cell("http://user:secret@unreachable.example/"));
    table->setItem(4, TimeColumn, cell("30011"));
    table->setItem(4, CodeColumn, cell(QString::fromLatin1(kError)));

    table->setItem(5, UrlColumn, cell("http://example.com/?a=1&b=\"2\""));
}

QString text()
{
    return QString::fromUtf8(kHeaderLine)
           + "http://example.com/new\t\t\t\t\t\t\t\t\t\t\t\n"
             "http://example.com/\t123\t5120\tUTF-8\t200\t\tHome\tWelcome\t"
             "Tea & cakes <fresh> \"daily\"\tand\nmore\ttea, cakes\thttp://example.com/\t"
             "index, follow\n"
             "http://example.com/old\t45\t\t\t301\t/new\t\t\t\t\t\t\n"
             "http://example.com/home\t98\t5120\tUTF-8\t200\t\tHome\tMORE THAN ONE!\t\t\t"
             "MORE THAN ONE!\t\n"
             "http://user:secret@unreachable.example/\t30011\t\t\tERROR\t\t\t\t\t\t\t\n"
             "http://example.com/?a=1&b=\"2\"\t\t\t\t\t\t\t\t\t\t\t\n";
}

QString html()
{
    return QString::fromUtf8(kHtmlHead)
           + "<tr><td  style=\"color: #000000\">http://example.com/new</td>"
             "<td></td><td></td><td></td><td></td><td></td><td></td>"
             "<td></td><td></td><td></td><td></td><td></td></tr>"

             "<tr><td  style=\"color: #000000\">http://example.com/</td>"
             "<td style=\"color:#000000;\">123</td>"
             "<td style=\"color:#000000;\">5120</td>"
             "<td style=\"color:#000000;\">UTF-8</td>"
             "<td style=\"color:#000000;\">200</td>"
             "<td></td>"
             "<td style=\"color:#0000ff;\"><b>Home</b></td>"
             "<td style=\"color:#000000;\">Welcome</td>"
             "<td style=\"color:#000000;\">Tea &amp; cakes &lt;fresh&gt; &quot;daily&quot;\tand\n"
             "more</td>"
             "<td style=\"color:#000000;\">tea, cakes</td>"
             "<td style=\"color:#000000;\">http://example.com/</td>"
             "<td style=\"color:#000000;\">index, follow</td></tr>"

             "<tr><td  style=\"color: #000000\">http://example.com/old</td>"
             "<td style=\"color:#000000;\">45</td><td></td><td></td>"
             "<td style=\"color:#000000;\">301</td>"
             "<td style=\"color:#000000;\">/new</td>"
             "<td></td><td></td><td></td><td></td><td></td><td></td></tr>"

             "<tr><td  style=\"color: #000000\">http://example.com/home</td>"
             "<td style=\"color:#000000;\">98</td>"
             "<td style=\"color:#000000;\">5120</td>"
             "<td style=\"color:#000000;\">UTF-8</td>"
             "<td style=\"color:#000000;\">200</td>"
             "<td></td>"
             "<td style=\"color:#0000ff;\"><b>Home</b></td>"
             "<td style=\"color:#ff0000;\"><b>MORE THAN ONE!</b></td>"
             "<td style=\"color:#000000;\"></td>"
             "<td></td>"
             "<td style=\"color:#ff0000;\"><b>MORE THAN ONE!</b></td>"
             "<td></td></tr>"

             "<tr><td  style=\"color: #000000\">http://user:secret@unreachable.example/</td>"
             "<td style=\"color:#000000;\">30011</td><td></td><td></td>"
             "<td style=\"color:#000000;\">ERROR</td>"
             "<td></td><td></td><td></td><td></td><td></td><td></td><td></td></tr>"

             "<tr><td  style=\"color: #000000\">http://example.com/?a=1&amp;b=&quot;2&quot;</td>"
             "<td></td><td></td><td></td><td></td><td></td><td></td>"
             "<td></td><td></td><td></td><td></td><td></td></tr>"
             "</table>";
}

void append(QTableWidget *table, const QStringList &addresses)
{
    for (const QString &address : addresses) {
        table->insertRow(table->rowCount());
        table->setItem(table->rowCount() - 1, 0, new QTableWidgetItem(address));
    }
}

} // namespace Sample
