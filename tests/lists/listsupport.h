#pragma once

// Shared by the tests of the text lists, Save To File and Copy To Clipboard: answering the
// program's file dialogs and message boxes, and one results table with every kind of cell.

#include "results/resultstable.h"

#include <QApplication>
#include <QBrush>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextCodec>
#include <QTimer>

#include <clocale>
#include <langinfo.h>

#include <functional>

// Answers the next modal widget of type T from inside its own event loop; call before the
// action that opens it. Unlike whenModal it waits for that type (a file dialog closing does
// not answer for the box that follows it), stops looking when `context` (the test's window) is
// destroyed, and gives up after about 30 s.
template <class T>
void answerModal(QObject *context, const std::function<void(T *)> &answer, int triesLeft = 3000)
{
    QTimer::singleShot(10, context, [context, answer, triesLeft] {
        if (auto *modal = qobject_cast<T *>(QApplication::activeModalWidget()))
            answer(modal);
        else if (triesLeft > 0)
            answerModal<T>(context, answer, triesLeft - 1);
    });
}

// Answers the next file dialog with fileName, typed into its name field and confirmed with
// Return; a null fileName cancels it. `then` runs just before the answer is given, from inside
// the dialog's event loop.
inline void answerFileDialog(QObject *context, const QString &fileName,
                             const std::function<void()> &then = {})
{
    answerModal<QFileDialog>(context, [fileName, then](QFileDialog *dialog) {
        if (then)
            then();
        if (fileName.isNull()) {
            dialog->reject();
            return;
        }
        auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
        edit->setText(fileName);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// What a message box showed, recorded from inside its event loop.
struct BoxSeen
{
    int shown = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool hasDefaultButton = false;
    bool hasParent = false;
};

// Records the next message box into seen and closes it with its Cancel button; `during` runs
// while the box is open.
inline void answerMessageBox(QObject *context, BoxSeen *seen,
                             const std::function<void()> &during = {})
{
    answerModal<QMessageBox>(context, [seen, during](QMessageBox *box) {
        ++seen->shown;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        seen->hasDefaultButton = box->defaultButton() != nullptr;
        seen->hasParent = box->parentWidget() != nullptr;
        if (during)
            during();
        if (QAbstractButton *cancel = box->button(QMessageBox::Cancel))
            cancel->click();
        else
            box->reject();
    });
}

// The locale runs set LISTS_TEST_CODESET to the codeset they ask for; a machine that could not
// provide that locale would run the tests under another one, testing nothing new. Returns the
// codeset asked for and not in force, or nothing; logs the locale either way.
inline QByteArray missingLocaleCodeset()
{
    const char *codeset = nl_langinfo(CODESET);
    qInfo("locale %s, codeset %s, Qt's locale codec %s", setlocale(LC_CTYPE, nullptr), codeset,
          QTextCodec::codecForLocale()->name().constData());
    const QByteArray wanted = qgetenv("LISTS_TEST_CODESET");
    return wanted.isEmpty() || wanted == codeset ? QByteArray() : wanted;
}

namespace Sample {

inline QTableWidgetItem *cell(const QString &text, const QColor &colour = QColor())
{
    auto *item = new QTableWidgetItem(text);
    if (colour.isValid())
        item->setForeground(QBrush(colour));
    return item;
}

// Six rows, as loaders and check workers leave them: one not yet checked; a checked page whose
// title is a (blue) duplicate and whose description holds <, &, ", a tab and a line feed; a
// redirect; the duplicate page with red "MORE THAN ONE!" cells; a failed check of an address
// with a password; an address with & and ".
inline void fill(QTableWidget *table)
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

const char kHeaderLine[] = "URL\tResp. Time, ms.\tSize\tEncoding\tHTTP Code\tRedirect Target\t"
                           "<title>\t<h1>\tmeta description\tmeta keywords\tcanonical\trobots\n";

// The tab-separated rendering of fill(): the results file and the clipboard's text.
inline QString text()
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

const char kHtmlHead[] =
    "<html><style>br{mso-data-placement:same-cell;}</style>           <table><tr>"
    "<td><b>URL</b></td><td><b>Resp. Time, ms.</b></td><td><b>Size</b></td>"
    "<td><b>Encoding</b></td><td><b>HTTP Code</b></td><td><b>Redirect Target</b></td>"
    "<td><b>&lt;title&gt;</b></td><td><b>&lt;h1&gt;</b></td><td><b>meta description</b></td>"
    "<td><b>meta keywords</b></td><td><b>canonical</b></td><td><b>robots</b></td></tr>";

// The HTML rendering of fill().
inline QString html()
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

// Appends one row per address, column 0 only, as a loader leaves them.
inline void append(QTableWidget *table, const QStringList &addresses)
{
    for (const QString &address : addresses) {
        table->insertRow(table->rowCount());
        table->setItem(table->rowCount() - 1, 0, new QTableWidgetItem(address));
    }
}

} // namespace Sample
