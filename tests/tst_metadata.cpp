/*
 * Checks how the metadata of an HTML page (titles, h1s, description, keywords, canonical, robots)
 * is extracted and written into the results table, with the colours that mark duplicates and
 * repeated elements. Most tests pass a page through extractMetadata and writeMetadata, then turn
 * the field cells into short strings and compare them with a literal list. A randomised test
 * drives a second table with a plain full-table scan and demands equal tables after every step.
 * The remaining tests feed in hostile pages, run a real check of a main window against a loopback
 * server, and compare the two h1 lists of the extraction.
 */
#include "rows/metadata.h"
#include "results/metadatacells.h"
#include "results/resultstable.h"
#include "html/pagedecode.h"
#include "mainwindow/mainwindow.h"
#include "support/hostilepages.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QBrush>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

namespace {

// The colours as the program must show them, written out here rather than taken from
// ResultsTable, so that a wrong constant there shows up.
const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// The expected strings below name columns by number: 6 title, 7 h1, 8 description, 9 keywords, 10
// canonical, 11 robots. Moving a column in ResultsTable therefore means rewriting those strings as
// well.
const int kFirstField = ResultsTable::TitleColumn;
const int kLastField = ResultsTable::RobotsColumn;

// "none" where the item has no foreground at all; the colour's name where it is a solid,
// opaque brush of one of the three colours; anything else spelled out.
QString colourOf(const QTableWidgetItem *item)
{
    const QVariant foreground = item->data(Qt::ForegroundRole);
    if (!foreground.isValid())
        return QStringLiteral("none");
    // Brushes are compared whole, style included, so a patterned black brush is not reported as
    // "black". A foreground stored as some other type, such as a bare QColor, falls through to the
    // last return and shows its type name.
    if (foreground.userType() == QMetaType::QBrush) {
        const QBrush brush = foreground.value<QBrush>();
        if (brush == QBrush(kBlack))
            return QStringLiteral("black");
        if (brush == QBrush(kBlue))
            return QStringLiteral("blue");
        if (brush == QBrush(kRed))
            return QStringLiteral("red");
        // HexArgb keeps the alpha in the name, so a half-transparent blue can be told from the
        // solid one in a failure message.
        return QStringLiteral("brush(%1, style %2)").arg(brush.color().name(QColor::HexArgb))
                .arg(int(brush.style()));
    }
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(foreground.typeName()),
                                        foreground.toString());
}

// The present cells of columns 6 to 11, each as "row.column colour text", in row order.
QStringList fieldCells(const QTableWidget &table)
{
    QStringList cells;
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = kFirstField; column <= kLastField; ++column) {
            // A cell without an item adds nothing to the list, while an item with empty text adds
            // an entry ending in a space, such as "0.6 black ". The tests rely on that difference
            // between an untouched cell and one written empty.
            if (const QTableWidgetItem *item = table.item(row, column))
                cells << QStringLiteral("%1.%2 %3 %4").arg(row).arg(column)
                                 .arg(colourOf(item), item->text());
        }
    }
    return cells;
}

// Cells as fieldCells gives them, in row and then column order.
QStringList sorted(QStringList list)
{
    // The place is read as two numbers, because as plain text "0.10" would sort before "0.6". The
    // cell "1.10 red MORE THAN ONE!" gives the pair (1, 10).
    const auto place = [](const QString &cell) {
        const QString where = cell.section(QLatin1Char(' '), 0, 0);
        return qMakePair(where.section(QLatin1Char('.'), 0, 0).toInt(),
                         where.section(QLatin1Char('.'), 1, 1).toInt());
    };
    std::stable_sort(list.begin(), list.end(), [&](const QString &a, const QString &b) {
        return place(a) < place(b);
    });
    return list;
}

// A results table as the window sets it up, with `rows` rows holding an address each.
void setUpTable(QTableWidget *table, int rows)
{
    // The columns must exist before items are set, as QTableWidget has no cell to put an item in
    // otherwise. Only the address column is filled, so any other item found later was put there by
    // the test or by the code under test.
    ResultsTable::setUpColumns(table);
    for (int row = 0; row < rows; ++row) {
        table->insertRow(row);
        table->setItem(row, ResultsTable::UrlColumn,
                       new QTableWidgetItem(QStringLiteral("http://127.0.0.1/%1").arg(row)));
    }
}

// One whole check of a page without the network: extract the fields, then write them to the row.
// Fields the page lacks leave their cells as they were.
void check(QTableWidget *table, int row, const QString &page)
{
    writeMetadata(table, row, extractMetadata(page));
}

// ---- The plain full scan the index stands in for: every cell of the table is searched for
// each value written. Only used as the reference of the comparison below.

void scanWrite(QTableWidget *table, int row, int column, const QString &text)
{
    // The new item stays out of the table until the search is over, so it cannot find itself. The
    // item it will replace is still in its cell, and so the same text written twice to one cell
    // counts as a duplicate and ends blue.
    auto *item = new QTableWidgetItem(text);
    item->setForeground(QBrush(kBlack));
    bool duplicate = false;
    // findItems searches all columns and compares the display data exactly, case included. The
    // column test below then drops equal texts of other fields: an h1 "Same" does not colour a
    // title "Same".
    const QList<QTableWidgetItem *> found = table->findItems(text, Qt::MatchExactly);
    for (QTableWidgetItem *equal : found) {
        if (equal && equal->tableWidget() == table && table->column(equal) == column) {
            equal->setForeground(QBrush(kBlue));
            duplicate = true;
        }
    }
    if (duplicate)
        item->setForeground(QBrush(kBlue));
    // setItem hands the item to the table and deletes the one that was in the cell, even if that
    // one has just been turned blue.
    table->setItem(row, column, item);
}

// The marker is placed without a search, so two markers in one column do not turn each other blue.
// It is still an ordinary text in the cell, and a later title of the same words will match it.
void scanMarker(QTableWidget *table, int row, int column)
{
    auto *item = new QTableWidgetItem(QStringLiteral("MORE THAN ONE!"));
    item->setForeground(QBrush(kRed));
    table->setItem(row, column, item);
}

void scanWriteMetadata(QTableWidget *table, int row, const PageMetadata &metadata)
{
    // Valid rows run from 0 to rowCount() - 1. The test comes before any search, because a search
    // for a missing row would still recolour matching cells in the rows that exist.
    if (row < 0 || row >= table->rowCount())
        return;
    // Each title goes into the same cell in turn, and each is searched for. With titles A and B,
    // rows already holding A or B turn blue, although this row ends up showing only the marker.
    for (const QString &title : metadata.titles)
        scanWrite(table, row, ResultsTable::TitleColumn, title);
    if (metadata.titles.size() >= 2)
        scanMarker(table, row, ResultsTable::TitleColumn);
    for (const QString &h1 : metadata.h1s)
        scanWrite(table, row, ResultsTable::H1Column, h1);
    if (metadata.h1s.size() >= 2)
        scanMarker(table, row, ResultsTable::H1Column);
    // Several descriptions get no marker: the last one stands, in the colour its own search gave
    // it. An earlier one may still have turned another row blue.
    for (const QString &description : metadata.descriptions)
        scanWrite(table, row, ResultsTable::DescriptionColumn, description);
    // Keywords are neither searched for nor coloured, and the last one replaces those before it.
    for (const QString &keywords : metadata.keywords)
        table->setItem(row, ResultsTable::KeywordsColumn, new QTableWidgetItem(keywords));
    // The first value is written as plain text and each further one puts the marker in its place.
    // Starting over with the first value also clears away a marker left by an earlier check of the
    // row.
    for (int i = 0; i < metadata.robots.size(); ++i) {
        if (i == 0)
            table->setItem(row, ResultsTable::RobotsColumn, new QTableWidgetItem(metadata.robots[i]));
        else
            scanMarker(table, row, ResultsTable::RobotsColumn);
    }
    for (int i = 0; i < metadata.canonicals.size(); ++i) {
        if (i == 0)
            table->setItem(row, ResultsTable::CanonicalColumn,
                           new QTableWidgetItem(metadata.canonicals[i]));
        else
            scanMarker(table, row, ResultsTable::CanonicalColumn);
    }
}

// The first cell where the two tables differ in presence, display data or foreground, or an
// empty string.
QString firstDifference(const QTableWidget &indexed, const QTableWidget &scanned)
{
    if (indexed.rowCount() != scanned.rowCount())
        return QStringLiteral("rows %1 against %2").arg(indexed.rowCount()).arg(scanned.rowCount());
    for (int row = 0; row < indexed.rowCount(); ++row) {
        for (int column = 0; column < indexed.columnCount(); ++column) {
            const QTableWidgetItem *a = indexed.item(row, column);
            const QTableWidgetItem *b = scanned.item(row, column);
            const QString where = QStringLiteral("cell %1.%2: ").arg(row).arg(column);
            // The negations turn both pointers into truth values, so this compares presence and
            // not addresses. After it the two items are either both there or both missing.
            if (!a != !b)
                return where + (a ? "present against absent" : "absent against present");
            if (!a)
                continue;
            const QVariant displayA = a->data(Qt::DisplayRole);
            const QVariant displayB = b->data(Qt::DisplayRole);
            // Validity is compared apart from the value, so an item without display data is
            // reported as different from one holding an empty text, even if both print as ''.
            if (displayA.isValid() != displayB.isValid() || displayA != displayB)
                return where + QStringLiteral("text '%1' against '%2'")
                                       .arg(displayA.toString(), displayB.toString());
            if (a->data(Qt::ForegroundRole) != b->data(Qt::ForegroundRole))
                return where + QStringLiteral("'%1' %2 against %3")
                                       .arg(a->text(), colourOf(a), colourOf(b));
        }
    }
    return QString();
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, with initTestCase before the
// others. A slot ending in _data is not a test itself: it fills the table of rows for the slot of
// the same name, which then runs once for each row.
class tst_Metadata : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writes_data();
    void writes();
    void missingRowUntouched();
    void indexMatchesFullScan_data();
    void indexMatchesFullScan();
    void hostilePages_data();
    void hostilePages();
    void checkWritesFields();
    void h1WholeText_data();
    void h1WholeText();
};

void tst_Metadata::initTestCase()
{
    // By default Qt quits the application when its last visible window closes. A window that goes
    // away in one test must not end the event loop that later waits depend on.
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_Metadata::writes_data()
{
    // `steps`, applied in order to a three-row table: "R page" checks row R with the page;
    // "edit R C text" types the text into a cell as the user does; "nodisplay R C" takes the
    // display data off the cell's item, which leaves an item with no text to match.
    // `cells`: every present cell of columns 6 to 11 afterwards, as "row.column colour text",
    // colour "none" for a cell without any foreground.
    QTest::addColumn<QStringList>("steps");
    // The comparison sorts both sides, so the cells may be listed in any order. The list must be
    // complete, though, as a present cell that is not listed fails the row too.
    QTest::addColumn<QStringList>("cells");

    const QString more = QStringLiteral("MORE THAN ONE!");

    // Title
    QTest::newRow("no title: fresh row stays empty")
        << QStringList{"0 <html><body><p>text</p></body></html>"} << QStringList{};
    // The second page has an h1 but no title, so nothing is written to column 6 and "Old" stays. A
    // check does not clear the row first.
    QTest::newRow("no title: re-checked row keeps its title")
        << QStringList{"0 <title>Old</title>", "0 <h1>New</h1>"}
        << QStringList{"0.6 black Old", "0.7 black New"};
    QTest::newRow("title simplified")
        << QStringList{"0 <title>\n  Shoes \t and\n\n socks </title>"}
        << QStringList{"0.6 black Shoes and socks"};
    // A title element with nothing but white space still counts as a title and writes an empty
    // text, unlike the page without any title in the first row of this data.
    QTest::newRow("whitespace-only title is empty")
        << QStringList{"0 <title> \n\t </title>"} << QStringList{"0.6 black "};
    QTest::newRow("empty title matches an empty title cell")
        << QStringList{"0 <title> \n\t </title>", "1 <title></title>"}
        << QStringList{"0.6 blue ", "1.6 blue "};
    QTest::newRow("same title in two rows")
        << QStringList{"0 <title>Shop</title>", "1 <title>Other</title>",
                       "2 <title> Shop </title>"}
        << QStringList{"0.6 blue Shop", "1.6 black Other", "2.6 blue Shop"};
    QTest::newRow("titles differing in case")
        << QStringList{"0 <title>Shop</title>", "1 <title>shop</title>", "2 <title>SHOP</title>"}
        << QStringList{"0.6 black Shop", "1.6 black shop", "2.6 black SHOP"};
    // Row 2 first looks up "Page", which turns row 0 blue, then "Icon", which turns row 1 blue.
    // The marker then takes the cell, so row 2 is red while both its partners are blue.
    QTest::newRow("title in the head and in an inline svg")
        << QStringList{"0 <title>Page</title>", "1 <title>Icon</title>",
                       "2 <html><head><title>Page</title></head><body>"
                       "<svg><title>Icon</title></svg></body></html>"}
        << QStringList{"0.6 blue Page", "1.6 blue Icon", "2.6 red " + more};
    QTest::newRow("three titles")
        << QStringList{"0 <title>a</title><svg><title>b</title><title>c</title></svg>"}
        << QStringList{"0.6 red " + more};
    QTest::newRow("title in a template does not count")
        << QStringList{"0 <head><template><title>T</title></template></head>"} << QStringList{};
    QTest::newRow("entity in the title")
        << QStringList{"0 <title>Fish &amp; Chips &lt;3</title>"}
        << QStringList{"0.6 black Fish & Chips <3"};
    // HTML reads the content of a title as text up to the closing title tag. The b tag is
    // therefore part of the title, and the h1 after it is found as usual.
    QTest::newRow("markup inside a title is its text")
        << QStringList{"0 <title>Unclosed <b>bold</title><h1>x</h1>"}
        << QStringList{"0.6 black Unclosed <b>bold", "0.7 black x"};
    QTest::newRow("equal texts in other columns are no duplicates")
        << QStringList{"0 <h1>Same</h1><meta name=description content=Same>",
                       "1 <title>Same</title>"}
        << QStringList{"0.7 black Same", "0.8 black Same", "1.6 black Same"};
    // Row 0 ends with red markers in columns 6 and 7. The title of row 1 matches the one in column
    // 6, which turns blue, while the h1 marker in column 7 keeps its red because it belongs to
    // another field.
    QTest::newRow("marker matches a title of that text")
        << QStringList{"0 <title>a</title><svg><title>b</title></svg><h1>x</h1><h1>y</h1>",
                       "1 <title>MORE THAN ONE!</title>"}
        << QStringList{"0.6 blue " + more, "0.7 red " + more, "1.6 blue " + more};

    // Re-checks and hand edits
    QTest::newRow("re-check duplicates the row's own earlier title")
        << QStringList{"0 <title>Same</title>", "0 <title>Same</title>"}
        << QStringList{"0.6 blue Same"};
    // Row 0 turned blue when row 1 held the same title, and it stays blue after row 1 changes to
    // B. Colours are given at the moment of writing and are not taken back when the partner goes.
    QTest::newRow("re-check with a new title leaves the old partner blue")
        << QStringList{"0 <title>A</title>", "1 <title>A</title>", "1 <title>B</title>"}
        << QStringList{"0.6 blue A", "1.6 black B"};
    QTest::newRow("hand-edited cell is a duplicate")
        << QStringList{"0 <title>Old</title>", "edit 0 6 New", "1 <title>New</title>"}
        << QStringList{"0.6 blue New", "1.6 blue New"};
    // After the edit no cell holds A any more, so the title written to row 1 is new. A look-up
    // that still remembered the old text of the cell would turn both blue.
    QTest::newRow("hand-edited cell no longer matches")
        << QStringList{"0 <title>A</title>", "edit 0 6 Z", "1 <title>A</title>"}
        << QStringList{"0.6 black Z", "1.6 black A"};
    // Typing into an empty cell makes an item without a foreground. It must be found like a
    // written one, and the match gives it its first colour.
    QTest::newRow("text typed into an empty cell")
        << QStringList{"edit 2 8 Typed", "0 <meta name=description content=Typed>"}
        << QStringList{"0.8 blue Typed", "2.8 blue Typed"};
    QTest::newRow("cell emptied by hand matches an empty title")
        << QStringList{"0 <title>A</title>", "edit 0 6 ", "1 <title></title>"}
        << QStringList{"0.6 blue ", "1.6 blue "};
    // Both edits leave an empty item in column 6, and then the one in row 0 loses its display
    // data. The blank title of row 2 simplifies to an empty text and matches row 1 alone. Row 0
    // still prints as an empty text, but uncoloured.
    QTest::newRow("item without display data does not match an empty title")
        << QStringList{"2 <h1>x</h1>", "edit 0 6 ", "edit 1 6 ", "nodisplay 0 6",
                       "2 <title> </title>"}
        << QStringList{"0.6 none ", "1.6 blue ", "2.6 blue ", "2.7 black x"};

    // Description
    QTest::newRow("description named in capitals")
        << QStringList{"0 <meta name=Description content=' Shoes  and\n socks '>"}
        << QStringList{"0.8 black Shoes and socks"};
    // The name has to be "description" as a whole, apart from case. A prefix, a leading space, a
    // second word or the property attribute in place of name all keep the element from counting.
    QTest::newRow("og:description, property and spaced names do not count")
        << QStringList{"0 <meta name=og:description content=x><meta property=description "
                       "content=y><meta name=' description' content=z>"
                       "<meta name='description keywords' content=w>"}
        << QStringList{};
    // In row 1 "one" is written first and turns row 0 blue. "two" then replaces it and has no
    // match, so it is black and row 0 stays blue with no partner left.
    QTest::newRow("two descriptions: the second stands")
        << QStringList{"0 <meta name=description content=one>",
                       "1 <meta name=description content=one><meta name=description content=two>"}
        << QStringList{"0.8 blue one", "1.8 black two"};
    QTest::newRow("two descriptions: the second is a duplicate")
        << QStringList{"0 <meta name=description content=two>",
                       "1 <meta name=description content=one><meta name=description content=two>"}
        << QStringList{"0.8 blue two", "1.8 blue two"};
    // A missing content attribute is taken as an empty description. The cell is written, which the
    // next row uses to match it with content=''.
    QTest::newRow("description without content")
        << QStringList{"0 <meta name=description>"} << QStringList{"0.8 black "};
    QTest::newRow("description without content matches an empty one")
        << QStringList{"0 <meta name=description content=''>", "1 <meta name=description>"}
        << QStringList{"0.8 blue ", "1.8 blue "};

    // Keywords
    QTest::newRow("two keywords: the second stands, no colour")
        << QStringList{"0 <meta name=keywords content='a, b'><meta name=KEYWORDS content=' c  d '>",
                       "1 <meta name=keywords content='c d'>"}
        << QStringList{"0.9 none c d", "1.9 none c d"};

    // Robots
    QTest::newRow("one robots")
        << QStringList{"0 <meta name=ROBOTS content=' noindex,  nofollow '>"}
        << QStringList{"0.11 none noindex, nofollow"};
    QTest::newRow("two robots")
        << QStringList{"0 <meta name=robots content=a><meta name=robots content=b>"}
        << QStringList{"0.11 red " + more};
    QTest::newRow("three robots")
        << QStringList{"0 <meta name=robots content=a><meta name=robots content=b>"
                       "<meta name=robots content=c>"}
        << QStringList{"0.11 red " + more};
    // The first page leaves the red marker. The second has a single robots element, so its text
    // replaces the marker and the new item has no foreground.
    QTest::newRow("robots re-checked: no marker from the earlier page")
        << QStringList{"0 <meta name=robots content=a><meta name=robots content=b>",
                       "0 <meta name=robots content=c>"}
        << QStringList{"0.11 none c"};

    // Canonical
    QTest::newRow("relative canonical as written")
        << QStringList{"0 <link rel=canonical href=' ../page?a=1#top '>"}
        << QStringList{"0.10 none ../page?a=1#top"};
    QTest::newRow("rel in capitals")
        << QStringList{"0 <link rel=CANONICAL href=/x>"} << QStringList{"0.10 none /x"};
    // The rel value is compared as a whole, case aside, so a list of words or a leading space does
    // not count. A link without rel does not count either.
    QTest::newRow("rel with another word does not count")
        << QStringList{"0 <link rel='canonical other' href=/x><link rel=' canonical' href=/y>"
                       "<link href=/z>"}
        << QStringList{};
    // Repetition is judged by the number of elements and not by their addresses, so two equal
    // canonicals give the marker too.
    QTest::newRow("two canonicals")
        << QStringList{"0 <link rel=canonical href=/a><link rel=canonical href=/a>"}
        << QStringList{"0.10 red " + more};
    QTest::newRow("canonical without href")
        << QStringList{"0 <link rel=canonical>"} << QStringList{"0.10 none "};
    QTest::newRow("canonicals of two rows are not compared")
        << QStringList{"0 <link rel=canonical href=/a>", "1 <link rel=canonical href=/a>"}
        << QStringList{"0.10 none /a", "1.10 none /a"};

    // h1
    QTest::newRow("one h1")
        << QStringList{"0 <h1> Welcome\n home </h1>"} << QStringList{"0.7 black Welcome home"};
    QTest::newRow("two h1")
        << QStringList{"0 <h1>A</h1><h1>B</h1>"} << QStringList{"0.7 red " + more};
    QTest::newRow("two h1 recolour the rows they match")
        << QStringList{"0 <h1>A</h1>", "1 <h1>B</h1>", "2 <h1>A</h1><h1>B</h1>"}
        << QStringList{"0.7 blue A", "1.7 blue B", "2.7 red " + more};
    // As soon as an h1 has child elements, only the text directly inside those children counts.
    // "Hi" belongs to the h1 itself and is dropped, while "Home" and "there" are joined with a
    // space.
    QTest::newRow("h1 with element children")
        << QStringList{"0 <h1>Hi <a>Home</a> <span> there </span></h1>"}
        << QStringList{"0.7 black Home there"};
    QTest::newRow("h1 with element children: duplicate of that text")
        << QStringList{"0 <h1>Home there</h1>", "1 <h1>Hi <a>Home</a> <span> there </span></h1>"}
        << QStringList{"0.7 blue Home there", "1.7 blue Home there"};
    QTest::newRow("h1 with element children counts once")
        << QStringList{"0 <h1><a>One</a><b>Two</b></h1>"} << QStringList{"0.7 black One Two"};
    // The image is a child element, so the h1's own word "Text" is left out. An image holds no
    // text, which leaves an empty string that is still written.
    QTest::newRow("h1 with an image: only direct text, so empty")
        << QStringList{"0 <h1>Text <img src=x></h1>"} << QStringList{"0.7 black "};
    // The a element has no text of its own, only a b element around "deep", so it adds nothing.
    // The comment is not an element, and the i element gives "near" once its line breaks are
    // simplified.
    QTest::newRow("h1 children: text two levels down is not theirs")
        << QStringList{"0 <h1><a><b>deep</b></a><!-- c --><i>\n near\n </i></h1>"}
        << QStringList{"0.7 black near"};

    // All six
    QTest::newRow("all six fields")
        << QStringList{"0 <html><head><title>T</title><meta name=description content=D>"
                       "<meta name=keywords content=K><link rel=canonical href=/c>"
                       "<meta name=robots content=R></head><body><h1>H</h1></body></html>"}
        << QStringList{"0.6 black T", "0.7 black H", "0.8 black D", "0.9 none K",
                       "0.10 none /c", "0.11 none R"};
}

void tst_Metadata::writes()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, cells);

    QTableWidget table;
    setUpTable(&table, 3);
    // The two worded steps are tried first. Whatever is left is taken as a row number and a page,
    // so a new kind of step needs its own branch before the last one.
    for (const QString &step : qAsConst(steps)) {
        if (step.startsWith(QLatin1String("edit "))) {
            const int row = step.section(QLatin1Char(' '), 1, 1).toInt();
            const int column = step.section(QLatin1Char(' '), 2, 2).toInt();
            // What the item delegate does when the user types into a cell.
            QVERIFY(table.model()->setData(table.model()->index(row, column),
                                           step.section(QLatin1Char(' '), 3), Qt::EditRole));
        } else if (step.startsWith(QLatin1String("nodisplay "))) {
            QTableWidgetItem *item = table.item(step.section(QLatin1Char(' '), 1, 1).toInt(),
                                                step.section(QLatin1Char(' '), 2, 2).toInt());
            // The step needs an item already in the cell, made by an earlier step of the same data
            // row.
            QVERIFY(item);
            // An invalid variant removes the display data but leaves the item in the cell, which
            // is not the same as setting an empty text.
            item->setData(Qt::DisplayRole, QVariant());
        } else {
            // Everything after the first space is the page, further spaces and line breaks
            // included.
            check(&table, step.section(QLatin1Char(' '), 0, 0).toInt(),
                  step.section(QLatin1Char(' '), 1));
        }
    }
    QCOMPARE(sorted(fieldCells(table)), sorted(cells));
    // Nothing outside columns 6 to 11 was written.
    for (int row = 0; row < table.rowCount(); ++row) {
        // The addresses from setUpTable must still be there, and the columns between them and the
        // title must still have no items.
        QVERIFY(table.item(row, ResultsTable::UrlColumn));
        for (int column = ResultsTable::TimeColumn; column < kFirstField; ++column)
            QVERIFY(!table.item(row, column));
    }
}

// A check whose row went away (Clear All) hands over fields for a row that no longer exists.
void tst_Metadata::missingRowUntouched()
{
    QTableWidget table;
    setUpTable(&table, 2);
    check(&table, 0, "<title>T</title>");
    // The title repeats that of row 0 on purpose. If a missing row were refused only after the
    // look-up, the cell in row 0 would turn blue and the comparison below would fail.
    const PageMetadata metadata = extractMetadata("<title>T</title><h1>H</h1>");
    // Row 2 is one past the end of a two-row table, the nearest wrong number, and -1 lies before
    // its start.
    writeMetadata(&table, 2, metadata);
    writeMetadata(&table, -1, metadata);
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(fieldCells(table), QStringList{"0.6 black T"});
    // With all rows gone even row 0 is out of range, and the write must not bring it back.
    table.setRowCount(0);
    writeMetadata(&table, 0, metadata);
    QCOMPARE(table.rowCount(), 0);
}

void tst_Metadata::indexMatchesFullScan_data()
{
    // The seed fixes the whole run, so a failing seed can be run again by its name and takes the
    // same steps.
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("operations");
    // Limits the steps that add rows; both tables start with 4. Odd seeds stop at 6 rows and even
    // ones at 30.
    QTest::addColumn<int>("maxRows");
    // Few rows make equal texts meet often; many rows spread the index's lists.
    for (quint32 seed = 1; seed <= 30; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed)))
            << seed << 500 << (seed % 2 ? 6 : 30);
}

// Two tables are driven alike: one through writeMetadata and its index, the other through a
// full scan of the table for every value written. Between the checks the rows and cells are
// changed in every way the program or the user can change them. After every step both tables
// must hold the same texts in the same colours.
void tst_Metadata::indexMatchesFullScan()
{
    QFETCH(quint32, seed);
    QFETCH(int, operations);
    QFETCH(int, maxRows);

    // Every random value is drawn once per step, before the loops over the two tables. A draw
    // inside such a loop would give the tables different input and make them differ for no fault
    // of the index.
    QRandomGenerator random(seed);
    // Short texts that repeat often; the marker, empty texts and near misses among them.
    // "1" also matches display data that is the number 1.
    const QStringList texts{"", "a", "b", "A", "a ", "ab", "MORE THAN ONE!", "1"};
    const auto text = [&] { return texts.at(random.bounded(texts.size())); };
    // The upper bound of bounded() is excluded, hence the + 1: someTexts(3) gives 0 to 3 texts.
    // That covers a missing field, a single one and the repeated ones that lead to the marker.
    const auto someTexts = [&](int most) {
        QStringList list;
        for (int n = random.bounded(most + 1); n > 0; --n)
            list << text();
        return list;
    };
    const QVector<QVariant> foregrounds{QVariant(), QVariant(QBrush(kBlack)),
                                        QVariant(QBrush(kBlue)), QVariant(QBrush(kRed))};
    const auto nameOf = [](const QVariant &foreground) {
        return foreground.isValid() ? foreground.value<QBrush>().color().name()
                                    : QStringLiteral("none");
    };

    QTableWidget indexed;
    QTableWidget scanned;
    setUpTable(&indexed, 4);
    setUpTable(&scanned, 4);
    QTableWidget *const tables[] = {&indexed, &scanned};
    QStringList log;

    for (int step = 0; step < operations; ++step) {
        // Reading one table is enough, as the comparison at the end of the previous step has shown
        // equal row counts.
        const int rows = indexed.rowCount();
        // An empty table leaves nothing to draw from, so row 0 is used. It does not exist then,
        // and the steps below have to cope with that.
        const int row = rows > 0 ? random.bounded(rows) : 0;
        // Columns 5 to 10: the indexed ones and their neighbours.
        const int column = ResultsTable::RedirectColumn + random.bounded(6);
        const QString value = text();
        // The limits below work as percentages: 40 in 100 steps are checks, 12 type into a cell,
        // and each of the last four kinds, which clear or resize the table, comes once in 100.
        const int kind = random.bounded(100);
        if (kind < 40) {
            PageMetadata metadata;
            metadata.titles = someTexts(3);
            metadata.h1s = someTexts(3);
            metadata.descriptions = someTexts(3);
            metadata.keywords = someTexts(2);
            metadata.robots = someTexts(2);
            metadata.canonicals = someTexts(2);
            // Now and then a row that is gone.
            const int target = random.bounded(20) == 0 ? rows : row;
            log << QStringLiteral("check %1: titles [%2] h1 [%3] descriptions [%4]")
                           .arg(target).arg(metadata.titles.join('|'), metadata.h1s.join('|'),
                                            metadata.descriptions.join('|'));
            writeMetadata(&indexed, target, metadata);
            scanWriteMetadata(&scanned, target, metadata);
        } else if (kind < 52) {
            // With no rows the model index is invalid and setData does nothing, in both tables
            // alike.
            log << QStringLiteral("type '%1' into %2.%3").arg(value).arg(row).arg(column);
            for (QTableWidget *table : tables)
                table->model()->setData(table->model()->index(row, column), value, Qt::EditRole);
        } else if (kind < 60) {
            log << QStringLiteral("setText '%1' on %2.%3").arg(value).arg(row).arg(column);
            for (QTableWidget *table : tables) {
                if (QTableWidgetItem *item = table->item(row, column))
                    item->setText(value);
            }
        } else if (kind < 68) {
            const QVariant foreground = foregrounds.at(random.bounded(foregrounds.size()));
            log << QStringLiteral("setItem '%1' %2 at %3.%4").arg(value, nameOf(foreground))
                           .arg(row).arg(column);
            // A table owns its items, so each needs an item of its own. The item previously in the
            // cell is deleted by setItem, and an index must not go on pointing to it.
            for (QTableWidget *table : tables) {
                if (rows == 0)
                    break;                      // setItem would drop the item unowned
                auto *item = new QTableWidgetItem(value);
                if (foreground.isValid())
                    item->setData(Qt::ForegroundRole, foreground);
                table->setItem(row, column, item);
            }
        } else if (kind < 73) {
            const QVariant foreground = foregrounds.at(random.bounded(foregrounds.size()));
            log << QStringLiteral("foreground %1 on %2.%3").arg(nameOf(foreground)).arg(row)
                           .arg(column);
            // This changes the colour and not the text, so later look-ups must still find the
            // cell. The invalid variant among the choices takes the colour away.
            for (QTableWidget *table : tables) {
                if (QTableWidgetItem *item = table->item(row, column))
                    item->setData(Qt::ForegroundRole, foreground);
            }
        } else if (kind < 77) {
            log << QStringLiteral("takeItem %1.%2").arg(row).arg(column);
            // takeItem gives the item up to the caller, who must delete it. For an empty cell it
            // returns null, and deleting null does nothing.
            for (QTableWidget *table : tables)
                delete table->takeItem(row, column);
        } else if (kind < 79) {
            log << QStringLiteral("delete item %1.%2").arg(row).arg(column);
            // Here the item is deleted while still in its cell. The destructor of QTableWidgetItem
            // takes it out of the table, a different route from takeItem above.
            for (QTableWidget *table : tables)
                delete table->item(row, column);
        } else if (kind < 81) {
            // An item moved to another cell, changed on the way while it is in no table.
            const int toRow = rows > 0 ? random.bounded(rows) : 0;
            const int toColumn = ResultsTable::RedirectColumn + random.bounded(6);
            log << QStringLiteral("move %1.%2 to %3.%4 as '%5'").arg(row).arg(column).arg(toRow)
                           .arg(toColumn).arg(value);
            // An item in no table cannot announce a change of its text. The new text therefore
            // becomes known only when setItem puts the item into its new cell, which may be in
            // another column.
            for (QTableWidget *table : tables) {
                if (QTableWidgetItem *item = table->takeItem(row, column)) {
                    item->setText(value);
                    table->setItem(toRow, toColumn, item);
                }
            }
        } else if (kind < 85) {
            // Display data that is no text, or none at all.
            const QVariant display = random.bounded(2) ? QVariant() : QVariant(random.bounded(3));
            log << QStringLiteral("display data %1 on %2.%3")
                           .arg(display.isValid() ? display.toString() : QStringLiteral("none"))
                           .arg(row).arg(column);
            for (QTableWidget *table : tables) {
                if (QTableWidgetItem *item = table->item(row, column))
                    item->setData(Qt::DisplayRole, display);
            }
        } else if (kind < 91) {
            // The position runs from 0 to rows inclusive, so a row can also be added at the end.
            // Rows below the new one move down, and row numbers remembered from before would be
            // wrong.
            const int at = random.bounded(rows + 1);
            log << QStringLiteral("insert row at %1").arg(at);
            for (QTableWidget *table : tables) {
                if (table->rowCount() < maxRows)
                    table->insertRow(at);
            }
        } else if (kind < 96) {
            log << QStringLiteral("remove row %1").arg(row);
            // The items of the row are deleted and the rows below it move up by one. On an empty
            // table the call has no effect.
            for (QTableWidget *table : tables)
                table->removeRow(row);
        } else if (kind < 97) {
            log << QStringLiteral("clearContents");
            // All items go while the rows stay, so the next check writes into existing but empty
            // cells.
            for (QTableWidget *table : tables)
                table->clearContents();
        } else if (kind < 98) {
            log << QStringLiteral("Clear All");
            for (QTableWidget *table : tables) {
                table->clearContents();
                table->setRowCount(0);
            }
        } else if (kind < 99) {
            log << QStringLiteral("setRowCount 0");
            // The rows go with their items still in them, whereas the step before empties the
            // cells first.
            for (QTableWidget *table : tables)
                table->setRowCount(0);
        } else {
            // Adds one to five rows but stops at maxRows. From 4 rows with a limit of 6, a draw of
            // 3 asks for 8 and gets 6; at the limit the count stays as it is.
            const int count = std::min(rows + 1 + random.bounded(5), maxRows);
            log << QStringLiteral("setRowCount %1").arg(count);
            for (QTableWidget *table : tables)
                table->setRowCount(count);
        }
        // Comparing after each step and not just at the end ties a difference to the operation
        // that caused it.
        const QString difference = firstDifference(indexed, scanned);
        if (!difference.isEmpty()) {
            // The log ends with the step that failed, and its last 25 entries are shown. With
            // fewer than 25 the max() keeps the start at 0, so all are printed.
            QFAIL(qPrintable(QStringLiteral("after step %1, %2\nsteps:\n%3").arg(step)
                                     .arg(difference, log.mid(std::max(0, log.size() - 25))
                                                            .join(QLatin1Char('\n')))));
        }
    }
}

void tst_Metadata::hostilePages_data()
{
    // Only the position in the list is stored here. The page itself is built by make() when its
    // test runs.
    QTest::addColumn<int>("page");
    const QVector<HostilePages::Page> pages = HostilePages::all();
    for (int i = 0; i < pages.size(); ++i)
        QTest::newRow(pages.at(i).name) << i;
}

// Pages built to stall or overflow the parser: the fields of their common head are found and
// written like any page's, and the next page is read as usual.
void tst_Metadata::hostilePages()
{
    QFETCH(int, page);
    const QString title = QString::fromLatin1(HostilePages::kTitle);
    const QString description = QString::fromLatin1(HostilePages::kDescription);
    const QString h1 = QString::fromLatin1(HostilePages::kH1);

    PageMetadata metadata;
    {
        // The decoded text lives in a block of its own, so it is freed before the comparisons, and
        // the metadata has to stand without it.
        const QString text = decodePage(HostilePages::all().at(page).make(),
                                        QStringLiteral("UTF-8"));
        metadata = extractMetadata(text);
    }
    // Exactly one title, h1 and description are expected, and no other field: nothing from the
    // hostile part may add to what the head holds.
    QCOMPARE(metadata.titles, QStringList{title});
    QCOMPARE(metadata.h1s, QStringList{h1});
    QCOMPARE(metadata.descriptions, QStringList{description});
    QCOMPARE(metadata.keywords, QStringList{});
    QCOMPARE(metadata.robots, QStringList{});
    QCOMPARE(metadata.canonicals, QStringList{});

    // Row 0: the head alone, as an ordinary page; row 1: the hostile page.
    QTableWidget table;
    setUpTable(&table, 2);
    check(&table, 0, QString::fromLatin1(HostilePages::head()));
    // Blue in both rows shows that the hostile page wrote the same three texts as the plain head
    // in row 0; any deviation would leave black cells.
    writeMetadata(&table, 1, metadata);
    // The extra parentheses keep the commas of the braced list from being read as separators
    // between the macro's arguments.
    QCOMPARE(fieldCells(table),
             (QStringList{"0.6 blue " + title, "0.7 blue " + h1, "0.8 blue " + description,
                          "1.6 blue " + title, "1.7 blue " + h1, "1.8 blue " + description}));

    // An ordinary page read straight afterwards shows that nothing of the hostile one is carried
    // over.
    QCOMPARE(extractMetadata("<title>Next</title>").titles, QStringList{"Next"});
}

// The whole way through the check: START on a window whose rows are pages of the
// loopback server.
void tst_Metadata::checkWritesFields()
{
    TestServer server;
    // The expected text is given in UTF-8, while the /latin page below sends the same words as
    // single bytes. They match only if that page is decoded by its meta charset.
    const QString cafe = QString::fromUtf8("Caf\xc3\xa9 cr\xc3\xa8me");
    server.route("/a", TestServer::response(
                           200, "text/html; charset=utf-8",
                           "<html><head><title>Shared title</title>"
                           "<meta name=description content='Same words'>"
                           "<meta name=keywords content='k1, k2'>"
                           "<link rel=canonical href=/a><meta name=robots content=noindex>"
                           "</head><body><h1>Page A</h1></body></html>"));
    // The double spaces in the title must be simplified before it can match that of /a. The h1 is
    // cut in two literals because a hex escape takes in all hex digits that follow, and the b and
    // e of "ber" are such digits.
    server.route("/b", TestServer::response(
                           200, "text/html; charset=UTF-8",
                           "<html><head><title> Shared  title </title>"
                           "<meta name=description content='Same words'>"
                           "<link rel=canonical href=/b><link rel=canonical href=/b2>"
                           "</head><body><h1>Page <a href=/>\xc3\x9c" "ber</a> B</h1></body></html>"));
    // No charset in the answer: the page's own meta charset decides.
    server.route("/latin", TestServer::response(
                               200, "text/html",
                               "<html><head><meta charset=iso-8859-1>"
                               "<title>Caf\xe9 cr\xe8me</title></head><body><h1>Page C</h1>"
                               "<h1>Page D</h1></body></html>"));
    // Not found: an HTML page all the same, but nothing of it is written.
    server.route("/missing", TestServer::response(
                                 404, "text/html; charset=utf-8",
                                 "<html><head><title>Shared title</title></head>"
                                 "<body><h1>Not found</h1></body></html>",
                                 {}, "Not Found"));

    MainWindow window;
    auto *table = tableOf(window);
    QVERIFY(table);
    window.addGrabbedUrls({server.url("/a"), server.url("/b"), server.url("/latin"),
                           server.url("/missing")});
    window.findChild<QPushButton *>("startButton")->click();
    // The checks run beside the test, so each row is polled until its code cell appears, for at
    // most 30 seconds.
    for (int row = 0; row < 4; ++row)
        QTRY_VERIFY_WITH_TIMEOUT(table->item(row, ResultsTable::CodeColumn), 30000);
    // The cells are compared once the count of check threads is back at 0, so no check is still at
    // work on the table.
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);

    const QStringList codes{"200", "200", "200", "404"};
    // The third answer names no charset, so its encoding cell is expected to be empty or absent,
    // although the page declares one itself. For the others the name appears in capitals however
    // the server wrote it.
    const QStringList encodings{"UTF-8", "UTF-8", QString(), "UTF-8"};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(table->item(row, ResultsTable::CodeColumn)->text(), codes.at(row));
        const QTableWidgetItem *encoding = table->item(row, ResultsTable::EncodingColumn);
        QCOMPARE(encoding ? encoding->text() : QString(), encodings.at(row));
    }
    // Rows 0 and 1 end alike whichever of them finished first.
    QCOMPARE(sorted(fieldCells(*table)),
             sorted({"0.6 blue Shared title", "0.7 black Page A", "0.8 blue Same words",
                     "0.9 none k1, k2", "0.10 none /a", "0.11 none noindex",
                     "1.6 blue Shared title", QString::fromUtf8("1.7 black \xc3\x9c" "ber"),
                     "1.8 blue Same words", "1.10 red MORE THAN ONE!",
                     "2.6 black " + cafe, "2.7 red MORE THAN ONE!"}));
}

void tst_Metadata::h1WholeText_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("h1s");           // the column's rule
    QTest::addColumn<QStringList>("h1Texts");       // every text inside, simplified

    QTest::newRow("text only") << "<h1> One  heading </h1>" << QStringList{"One heading"}
                               << QStringList{"One heading"};
    // The link sign is the only text inside a child element, so it is all that h1s keeps. h1Texts
    // has the word as well, joined without a space because the page has none there.
    QTest::newRow("heading link") << "<h1>Title<a class=headerlink href=#t>\u00b6</a></h1>"
                                  << QStringList{"\u00b6"} << QStringList{"Title\u00b6"};
    // Only "b" stands directly inside a child of the h1; "c" is one level deeper. The whole text
    // takes in all levels and turns the line break into a single space.
    QTest::newRow("nested elements") << "<h1>A <em>b <strong>c</strong></em>\n d</h1>"
                                     << QStringList{"b"} << QStringList{"A b c d"};
    // An h1 without text gives an empty entry in both lists, so it still counts as a heading. The
    // alt text is not used.
    QTest::newRow("image only") << "<h1><img src=/logo.png alt=Logo></h1>" << QStringList{""}
                                << QStringList{""};
    // The lists run in parallel, with one entry for each h1 in page order. The second heading
    // gives "2" in one and "Two 2" in the other.
    QTest::newRow("two headings") << "<h1>One</h1><h1>Two <b>2</b></h1>"
                                  << QStringList{"One", "2"} << QStringList{"One", "Two 2"};
    QTest::newRow("none") << "<p>text</p>" << QStringList() << QStringList();
}

// No table is involved: the two lists are compared straight from the extraction, which is where
// the column's text and the whole text part ways.
void tst_Metadata::h1WholeText()
{
    QFETCH(QString, page);
    QFETCH(QStringList, h1s);
    QFETCH(QStringList, h1Texts);
    const PageMetadata metadata = extractMetadata(page);
    QCOMPARE(metadata.h1s, h1s);
    QCOMPARE(metadata.h1Texts, h1Texts);
}

// The class with Q_OBJECT is defined in a source file and not in a header, so the code moc
// generates for it has to be included here, after the class definition.
QTEST_MAIN(tst_Metadata)
#include "tst_metadata.moc"
