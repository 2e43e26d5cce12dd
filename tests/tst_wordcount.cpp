/*
 * Checks how many words are counted in the visible text of an HTML page, first on a parsed
 * document and then through extractMetadata. Words are runs of characters between white space, and
 * text that a browser would not show as page content adds none.
 */
#include "html/htmldocument.h"
#include "rows/metadata.h"
#include "rows/wordcount.h"

#include <QTest>

// The words of a page's visible text, for the row's details.
class tst_WordCount : public QObject
{
    Q_OBJECT

private slots:
    void countWords_data();
    void countWords();
    void inMetadata();
};

void tst_WordCount::countWords_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("words");
    QTest::newRow("empty page") << "" << 0;
    QTest::newRow("one paragraph") << "<p>Three small words</p>" << 3;
    QTest::newRow("white space of every kind") << "<p> a\tb\nc\r\nd  e </p>" << 5;
    QTest::newRow("no-break spaces") << "<p>a\u00a0b&nbsp;c</p>" << 3;
    // Title and one have no white space between them; the element boundary alone separates them,
    // or the count would be 3.
    QTest::newRow("across elements") << "<h1>Title</h1><p>one <a href=/>two</a> three</p>" << 4;
    QTest::newRow("head left out") << "<title>Not counted</title><p>counted</p>" << 1;
    QTest::newRow("script and style left out")
        << "<p>a</p><script>var x = 1;</script><style>p { color: red }</style><p>b</p>" << 2;
    QTest::newRow("noscript and template left out")
        << "<p>now</p><noscript>enable it</noscript><template><p>later</p></template>" << 1;
    // The lone -- counts too: Hello, then world! then -- then yes. make 4.
    QTest::newRow("punctuation is part of a word") << "<p>Hello, world! -- yes.</p>" << 4;
    QTest::newRow("not Latin") << QString::fromUtf8("<p>Привет мир</p>") << 2;
    QTest::newRow("attributes are no text") << "<img alt='a picture'><p title='x y'>z</p>" << 1;
}

void tst_WordCount::countWords()
{
    QFETCH(QString, html);
    QFETCH(int, words);
    // The leading :: is needed because the test method of the same name hides the free function.
    QCOMPARE(::countWords(HtmlDocument::fromHtml(html)), words);
}

// The page's fields carry the count; a page of no fields still has one.
void tst_WordCount::inMetadata()
{
    QCOMPARE(extractMetadata(QStringLiteral("<title>T</title><p>a b c</p>")).wordCount, 3);
    // A default-constructed object holds -1, which keeps "not counted" apart from the 0 of an
    // empty page.
    QCOMPARE(PageMetadata().wordCount, -1);
}

// No widgets are used, so a core application is enough and the test needs no display.
QTEST_GUILESS_MAIN(tst_WordCount)
#include "tst_wordcount.moc"
