#include "html/htmlbounds.h"
#include "html/htmldocument.h"
#include "html/pagedecode.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <random>
#include <stdexcept>
#include <vector>

#include <gumbo.h>

Q_DECLARE_METATYPE(GumboTag)

class tst_HtmlDocument : public QObject
{
    Q_OBJECT

private slots:
    void emptyText();
    void findAll_data();
    void findAll();
    void ownText_data();
    void ownText();
    void ownTextOfTextNode();
    void attribute_data();
    void attribute();
    void emptyAttributeNameThrows();
    void nullNodeThrows();
    void children_data();
    void children();
    void nulInsideText();

    void ordinaryPagesUnchanged_data();
    void ordinaryPagesUnchanged();
    void hostilePagesBounded_data();
    void hostilePagesBounded();
    void extraAttributesDropped_data();
    void extraAttributesDropped();
    void longPageCutAtCharacter();
    void nestingFollowsParser();
    void markupDeclarations_data();
    void markupDeclarations();
    void metaCharset_data();
    void metaCharset();
};

namespace {

QStringList ownTexts(const std::vector<HtmlNode> &nodes)
{
    QStringList texts;
    for (const HtmlNode &node : nodes)
        texts << node.ownText();
    return texts;
}

QByteArray repeat(const QByteArray &piece, int times)
{
    QByteArray text;
    text.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The deepest level of the parser's own tree, walked with a stack.
int treeDepth(const GumboNode *root)
{
    int deepest = 0;
    std::vector<std::pair<const GumboNode *, int>> stack{{root, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        const GumboVector *children = nullptr;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
            children = &node->v.element.children;
        else if (node->type == GUMBO_NODE_DOCUMENT)
            children = &node->v.document.children;
        for (unsigned i = 0; children && i < children->length; ++i)
            stack.emplace_back(static_cast<const GumboNode *>(children->data[i]), depth + 1);
    }
    return deepest;
}

} // namespace

void tst_HtmlDocument::emptyText()
{
    const HtmlDocument doc = HtmlDocument::fromHtml(QString());
    const HtmlNode root = doc.root();
    QCOMPARE(int(root.gumboNode()->type), int(GUMBO_NODE_ELEMENT));
    QCOMPARE(root.gumboNode()->v.element.tag, GUMBO_TAG_HTML);
    QVERIFY(root.findAll(GUMBO_TAG_TITLE).empty());
    const auto html = root.findAll(GUMBO_TAG_HTML);
    QCOMPARE(html.size(), size_t(1));
    QCOMPARE(html.front().gumboNode(), root.gumboNode());
}

void tst_HtmlDocument::findAll_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<GumboTag>("tag");
    QTest::addColumn<QStringList>("found");       // own texts, in the order found

    QTest::newRow("svg title after the head's")
            << "<title>Page</title><body><svg><title>Icon</title></svg>" << GUMBO_TAG_TITLE
            << QStringList{"Page", "Icon"};
    QTest::newRow("title inside template not found")
            << "<title>Page</title><template><title>Hidden</title></template>"
            << GUMBO_TAG_TITLE << QStringList{"Page"};
    QTest::newRow("nested divs, outer first")
            << "<div>outer<div>inner</div></div>" << GUMBO_TAG_DIV
            << QStringList{"outer", "inner"};
    QTest::newRow("mathml and html alike")
            << "<h1>a</h1><math><mi>x</mi></math><h1>b</h1>" << GUMBO_TAG_MI
            << QStringList{"x"};
    QTest::newRow("upper-case tags")
            << "<HTML><HEAD><TITLE>Old</TITLE></HEAD></HTML>" << GUMBO_TAG_TITLE
            << QStringList{"Old"};
    QTest::newRow("none") << "<p>text" << GUMBO_TAG_H1 << QStringList();
}

void tst_HtmlDocument::findAll()
{
    QFETCH(QString, html);
    QFETCH(GumboTag, tag);
    QFETCH(QStringList, found);
    const HtmlDocument doc = HtmlDocument::fromHtml(html);
    QCOMPARE(ownTexts(doc.root().findAll(tag)), found);
}

void tst_HtmlDocument::ownText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("whole");         // wholeText()

    QTest::newRow("around a b element") << "<p>Hello <b>big</b> world</p>" << "Hello  world"
                                        << "Hello big world";
    QTest::newRow("whitespace only") << "<p> \n\t </p>" << "" << " \n\t ";
    QTest::newRow("unchanged") << "<p>  two\n lines </p>" << "  two\n lines "
                               << "  two\n lines ";
    QTest::newRow("entity decoded") << "<p>Fish &amp; chips</p>" << "Fish & chips"
                                    << "Fish & chips";
    QTest::newRow("comment left out") << "<p>a<!-- b -->c</p>" << "ac" << "ac";
    QTest::newRow("text two levels down") << "<p>a<span><b>b</b> </span>c</p>" << "ac"
                                          << "ab c";
    QTest::newRow("heading link") << "<p>Title<a class=headerlink href=#t>\u00b6</a></p>"
                                  << "Title" << "Title\u00b6";
}

void tst_HtmlDocument::ownText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    const HtmlDocument doc = HtmlDocument::fromHtml(html);
    const auto paragraphs = doc.root().findAll(GUMBO_TAG_P);
    QCOMPARE(paragraphs.size(), size_t(1));
    QCOMPARE(paragraphs.front().ownText(), text);
    QFETCH(QString, whole);
    QCOMPARE(paragraphs.front().wholeText(), whole);
}

void tst_HtmlDocument::ownTextOfTextNode()
{
    const HtmlDocument doc = HtmlDocument::fromHtml(QStringLiteral("<p>words</p>"));
    const auto children = doc.root().findAll(GUMBO_TAG_P).front().childNodes();
    QCOMPARE(children.size(), size_t(1));
    QCOMPARE(children.front().ownText(), QString());
    QVERIFY(children.front().findAll(GUMBO_TAG_P).empty());
    QCOMPARE(children.front().elementChildCount(), 0);
}

void tst_HtmlDocument::attribute_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");        // null QString: attribute absent
    QTest::newRow("present")     << "<meta name=robots content=noindex>" << "noindex";
    QTest::newRow("absent")      << "<meta name=robots>"                 << QString();
    QTest::newRow("empty value") << "<meta content=\"\">"                << "";
    QTest::newRow("upper case")  << "<meta CONTENT=x>"                   << "x";
    QTest::newRow("entity")      << "<meta content='a &lt; b'>"          << "a < b";
    QTest::newRow("first of two") << "<meta content=one content=two>"   << "one";
}

void tst_HtmlDocument::attribute()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    const HtmlDocument doc = HtmlDocument::fromHtml(html);
    const auto metas = doc.root().findAll(GUMBO_TAG_META);
    QCOMPARE(metas.size(), size_t(1));
    const QString value = metas.front().attribute("content");
    QCOMPARE(value, expected);
    QCOMPARE(value.isNull(), expected.isNull());  // QString's == treats null and "" as equal
}

void tst_HtmlDocument::emptyAttributeNameThrows()
{
    const HtmlDocument doc = HtmlDocument::fromHtml(QStringLiteral("<meta content=x>"));
    const HtmlNode meta = doc.root().findAll(GUMBO_TAG_META).front();
    QVERIFY_EXCEPTION_THROWN(meta.attribute(QString()), std::invalid_argument);
    try {
        meta.attribute(QString(""));
        QFAIL("no exception");
    } catch (const std::invalid_argument &error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("attribute name can't be empty string"));
    }
}

void tst_HtmlDocument::nullNodeThrows()
{
    QVERIFY_EXCEPTION_THROWN(HtmlNode(nullptr), std::runtime_error);
    try {
        HtmlNode node(nullptr);
        QFAIL("no exception");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("can't create Node from nullptr"));
    }
}

void tst_HtmlDocument::children_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("elements");
    QTest::addColumn<int>("nodes");
    QTest::newRow("text only") << "<h1>Title</h1>" << 0 << 1;
    QTest::newRow("link between whitespace") << "<h1> <a href=/>x</a> </h1>" << 1 << 3;
    QTest::newRow("comment and element") << "<h1><!--c--><b>x</b>y</h1>" << 1 << 3;
    QTest::newRow("empty") << "<h1></h1>" << 0 << 0;
}

void tst_HtmlDocument::children()
{
    QFETCH(QString, html);
    QFETCH(int, elements);
    QFETCH(int, nodes);
    const HtmlDocument doc = HtmlDocument::fromHtml(html);
    const HtmlNode h1 = doc.root().findAll(GUMBO_TAG_H1).front();
    QCOMPARE(h1.elementChildCount(), elements);
    QCOMPARE(int(h1.childNodes().size()), nodes);
}

void tst_HtmlDocument::nulInsideText()
{
    const QString html = QStringLiteral("<title>a") + QChar(0) + QStringLiteral("b</title><h1>after</h1>");
    const HtmlDocument doc = HtmlDocument::fromHtml(html);
    QCOMPARE(ownTexts(doc.root().findAll(GUMBO_TAG_H1)), QStringList{"after"});
    QCOMPARE(doc.root().findAll(GUMBO_TAG_TITLE).front().ownText().size(), 3);
}

// Pages that the bounds must hand to the parser byte for byte: real-looking pages and flat
// floods of what does not nest.
void tst_HtmlDocument::ordinaryPagesUnchanged_data()
{
    QTest::addColumn<QByteArray>("page");
    const QDir fixtures(QStringLiteral(FIXTURES "/pages"));
    for (const QString &name : fixtures.entryList({"*.html"}, QDir::Files)) {
        QFile file(fixtures.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(name)) << file.readAll();
    }
    QTest::newRow("100,000 unclosed p") << repeat("<p>x", 100000);
    QTest::newRow("100,000 unclosed li") << "<ul>" + repeat("<li>x", 100000);
    QTest::newRow("100,000 unclosed dd and dt") << "<dl>" + repeat("<dt>a<dd>b", 50000);
    QTest::newRow("100,000 cells") << "<table>" + repeat("<tr><td>a<td>b", 50000);
    QTest::newRow("100,000 options") << "<select>" + repeat("<option>x", 100000);
    QTest::newRow("100,000 unclosed a") << repeat("<a href=x>y", 100000);
    QTest::newRow("100,000 void elements")
            << repeat("<br><img src=x><meta name=a><link rel=b><input><hr>", 20000);
    QTest::newRow("100,000 closed spans") << repeat("<span><b>x</b></span>", 100000);
    QTest::newRow("tags in comments") << "<!--" + repeat("<div>", 100000) + "-->";
    QTest::newRow("tags in script") << "<script>" + repeat("'<div>'+", 100000) + "</script>";
    QTest::newRow("tags in style") << "<style>" + repeat("<div>", 100000) + "</style>";
    QTest::newRow("tags in textarea") << "<textarea>" + repeat("<div>", 100000) + "</textarea>";
    QTest::newRow("tags in title") << "<title>" + repeat("<span>", 100000) + "</title>";
    QTest::newRow("unclosed font in divs") << repeat("<div><font color=red>x</div>", 50000);
    QTest::newRow("500 nested divs") << repeat("<div>", 500) + repeat("</div>", 500);
    // li breaks out of svg, and each li closes the one before with what was opened in it.
    QTest::newRow("list items breaking out of svg") << "<svg><font>" + repeat("<li><g>", 50000);
}

void tst_HtmlDocument::ordinaryPagesUnchanged()
{
    QFETCH(QByteArray, page);
    HtmlBounds::Report report;
    const QByteArray kept = HtmlBounds::bounded(page, &report);
    QVERIFY(!report.changed());
    QCOMPARE(kept, page);
}

// Each page is cut where it goes past a bound, and what comes before still parses.
void tst_HtmlDocument::hostilePagesBounded_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("bound");

    QTest::newRow("nested spans") << repeat("<span>", 300000) << "depth";
    QTest::newRow("nested divs") << repeat("<div>x", 80000) << "depth";
    QTest::newRow("nested inside template")
            << "<template>" + repeat("<div>", 100000) << "depth";
    QTest::newRow("nested inside svg") << "<svg>" + repeat("<g>", 100000) << "depth";
    QTest::newRow("list items and definitions alternating") << repeat("<li>x<dd>y", 50000)
                                                             << "depth";
    QTest::newRow("formatting reopened by the parser") << repeat("<i>x<a>y", 50000) << "depth";
    QTest::newRow("unknown end tags close any unknown")
            << repeat("<y><z></y>", 50000) << "depth";
    QTest::newRow("span end tags stopped by a div")
            << repeat("<span><div></span>", 50000) << "depth";
    QTest::newRow("form end tag leaves its content open")
            << repeat("<form><span></form>", 50000) << "depth";
    QTest::newRow("list items walking deep spans")
            << repeat("<span>", 3000) + repeat("<li></li>", 200000) << "work";
    QTest::newRow("16 MiB of breaks") << repeat("<br>", 4 * 1024 * 1024) << "nodes";
}

void tst_HtmlDocument::hostilePagesBounded()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, bound);
    const QByteArray withTitle = "<title>Kept</title>" + page;
    HtmlBounds::Report report;
    const QByteArray kept = HtmlBounds::bounded(withTitle, &report);
    QVERIFY(report.changed());
    QCOMPARE(report.depthCut, bound == "depth");
    QCOMPARE(report.workCut, bound == "work");
    QCOMPARE(report.nodeCut, bound == "nodes");
    QVERIFY(withTitle.startsWith(kept));
    QCOMPARE(kept.constData()[kept.size()], '\0');

    const HtmlDocument doc = HtmlDocument::fromHtml(QString::fromUtf8(withTitle));
    QCOMPARE(ownTexts(doc.root().findAll(GUMBO_TAG_TITLE)), QStringList{"Kept"});
    QVERIFY(treeDepth(doc.root().gumboNode()) <= 4 * HtmlBounds::kMaxDepth);
}

void tst_HtmlDocument::extraAttributesDropped_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<int>("kept");

    QByteArray many;
    for (int i = 0; i < 1500; ++i)
        many += " a" + QByteArray::number(i) + "=\"v>" + QByteArray::number(i) + "\"";
    QTest::newRow("quoted values holding >") << "<meta" + many + ">" << 1000;
    QTest::newRow("self-closing in svg") << "<svg><meta" + many + "/></svg>" << 1000;
    QTest::newRow("at the bound") << "<meta" + many.left(many.indexOf(" a1000=")) + ">"
                                  << 1000;
}

void tst_HtmlDocument::extraAttributesDropped()
{
    QFETCH(QByteArray, element);
    QFETCH(int, kept);
    const QByteArray page = "<head>" + element + "<title>After</title>";
    const HtmlDocument doc = HtmlDocument::fromHtml(QString::fromUtf8(page));
    const auto metas = doc.root().findAll(GUMBO_TAG_META);
    QCOMPARE(metas.size(), size_t(1));
    QCOMPARE(int(metas.front().gumboNode()->v.element.attributes.length), kept);
    QCOMPARE(metas.front().attribute("a999"), QString("v>999"));
    QVERIFY(metas.front().attribute("a1000").isNull());
    QCOMPARE(ownTexts(doc.root().findAll(GUMBO_TAG_TITLE)), QStringList{"After"});
    QCOMPARE(metas.front().childNodes().size(), size_t(0));
}

void tst_HtmlDocument::longPageCutAtCharacter()
{
    // Two-byte characters, placed so that the 16 MiB mark falls inside one.
    const QByteArray page = "<title>T</title>x" + repeat("\xc3\xa9", HtmlBounds::kMaxBytes / 2 + 10);
    HtmlBounds::Report report;
    const QByteArray kept = HtmlBounds::bounded(page, &report);
    QVERIFY(report.sizeCut);
    QVERIFY(kept.size() <= HtmlBounds::kMaxBytes);
    QVERIFY(kept.size() >= HtmlBounds::kMaxBytes - 1);
    QVERIFY(!QString::fromUtf8(kept).contains(QChar::ReplacementCharacter));
    const HtmlDocument doc = HtmlDocument::fromHtml(QString::fromUtf8(page));
    QCOMPARE(ownTexts(doc.root().findAll(GUMBO_TAG_TITLE)), QStringList{"T"});
}

// Random tag soup: the nesting the scan counts must not fall far below what the parser builds
// (an element the scan wrongly closes lets a page nest past the bound unseen).
void tst_HtmlDocument::nestingFollowsParser()
{
    const char *const names[] = {
        "div", "span", "p", "li", "ul", "dd", "dt", "dl", "td", "tr", "th", "table", "tbody",
        "caption", "a", "b", "i", "font", "nobr", "button", "form", "select", "option",
        "optgroup", "h1", "h2", "svg", "math", "g", "mi", "foreignObject", "desc", "title",
        "template", "ruby", "rt", "rp", "object", "em", "x", "y", "br", "img", "script",
        "style", "textarea", "body", "colgroup", "frameset", "center", "pre", "noscript",
        "iframe", "mtext", "annotation-xml",
    };
    const int nameCount = int(sizeof(names) / sizeof(*names));
    std::mt19937 random(20240611);
    int worst = 0;
    for (int round = 0; round < 1500; ++round) {
        std::vector<const char *> vocabulary;
        for (int k = 2 + int(random() % 5); k > 0; --k)
            vocabulary.push_back(names[random() % nameCount]);
        QByteArray page;
        for (int k = 200 + int(random() % 1500); k > 0; --k) {
            const char *name = vocabulary[random() % vocabulary.size()];
            switch (random() % 10) {
            case 0: page += "x"; break;
            case 1: case 2: case 3: page += QByteArray("</") + name + ">"; break;
            case 4: page += QByteArray("<") + name + " color=red>"; break;
            default: page += QByteArray("<") + name + ">"; break;
            }
        }
        HtmlBounds::Report report;
        HtmlBounds::bounded(page, &report);
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0;
        GumboOutput *output = gumbo_parse_with_options(&options, page.constData(),
                                                       size_t(page.size()));
        const int depth = treeDepth(output->document);
        gumbo_destroy_output(&options, output);
        const int excess = depth - 8 * report.maxDepth;
        if (excess > worst) {
            worst = excess;
            qInfo() << "parser depth" << depth << "scan depth" << report.maxDepth
                    << page.left(200);
        }
    }
    QVERIFY2(worst <= 16, "the scan lost track of the parser's nesting");
}

// Comments, CDATA sections and bogus comments end where the tokenizer ends them: tags inside
// do not nest, and tags after them do. A CDATA section is one only in svg or math.
void tst_HtmlDocument::markupDeclarations_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("cut");

    const QByteArray divs = repeat("<div>", 100000);
    QTest::newRow("tags in a CDATA section in svg")
            << "<svg><![CDATA[" + repeat("<g>", 100000) + "]]></svg>" << false;
    QTest::newRow("tags in a CDATA section in math")
            << "<math><![CDATA[" + divs + "]]></math>" << false;
    QTest::newRow("CDATA outside svg ends at the first >") << "<![CDATA[" + divs + "]]>" << true;
    QTest::newRow("a bogus comment in svg before a CDATA section")
            << "<svg><!x>" + repeat("<g>", 100000) + "<![CDATA[]]>" << true;
    QTest::newRow("tags in a comment ended by --!>") << "<!--" + divs + "--!>" << false;
    QTest::newRow("tags in a comment holding --") << "<!-- a -- b" + divs + "-->" << false;
    QTest::newRow("tags after <!-->") << "<!-->" + divs + "-->" << true;
    QTest::newRow("tags after <!--->") << "<!--->" + divs + "-->" << true;
    QTest::newRow("tags after <!---->") << "<!---->" + divs << true;
    QTest::newRow("tags after a processing instruction") << "<?x " + divs + "?>" << true;
}

void tst_HtmlDocument::markupDeclarations()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, cut);
    HtmlBounds::Report report;
    const QByteArray kept = HtmlBounds::bounded(page, &report);
    QCOMPARE(report.depthCut, cut);
    QCOMPARE(report.changed(), cut);
    if (!cut) {
        QCOMPARE(kept, page);
        // The parser reads them the same way: nothing inside nests.
        GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(),
                                                       size_t(page.size()));
        const int depth = treeDepth(output->document);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
        QVERIFY2(depth < 10, qPrintable(QString::number(depth)));
    }
}

void tst_HtmlDocument::metaCharset_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("charset");       // null: none found

    QTest::newRow("none") << QByteArray("<html><head><title>x</title>") << QString();
    QTest::newRow("charset") << QByteArray("<meta charset=koi8-r>") << "koi8-r";
    QTest::newRow("quoted, upper case") << QByteArray("<META CHARSET=\"KOI8-R\">") << "koi8-r";
    QTest::newRow("single quotes, spaces")
        << QByteArray("<meta  charset = ' koi8-r '>") << "koi8-r";
    QTest::newRow("slash before the attributes") << QByteArray("<meta/charset=koi8-r>")
                                                  << "koi8-r";
    QTest::newRow("http-equiv after content")
        << QByteArray("<meta content='text/html; charset=koi8-r' http-equiv=content-type>")
        << "koi8-r";
    QTest::newRow("content's charset quoted")
        << QByteArray("<meta http-equiv=Content-Type content='text/html;charset=\"koi8-r\"'>")
        << "koi8-r";
    QTest::newRow("content without http-equiv")
        << QByteArray("<meta content='text/html; charset=koi8-r'>") << QString();
    QTest::newRow("charset before content wins")
        << QByteArray("<meta charset=koi8-r http-equiv=content-type "
                      "content='text/html; charset=utf-8'>")
        << "koi8-r";
    QTest::newRow("first of a repeated attribute")
        << QByteArray("<meta charset=koi8-r charset=utf-8>") << "koi8-r";
    QTest::newRow("unknown name: the next meta") << QByteArray("<meta charset=nonsense>"
                                                               "<meta charset=koi8-r>")
                                                 << "koi8-r";
    QTest::newRow("metadata, not meta") << QByteArray("<metadata charset=koi8-r>") << QString();
    QTest::newRow("in a comment") << QByteArray("<!--<meta charset=koi8-r>--><p>") << QString();
    QTest::newRow("after an empty comment") << QByteArray("<!--><meta charset=koi8-r>")
                                            << "koi8-r";
    QTest::newRow("in a script, upper-case end tag")
        << QByteArray("<script>'<meta charset=koi8-r>'</SCRIPT><meta charset=utf-8>")
        << "utf-8";
    QTest::newRow("in a style") << QByteArray("<style>/*<meta charset=koi8-r>*/</style>")
                                << QString();
    QTest::newRow("in a title") << QByteArray("<title>About <meta charset=koi8-r></title>")
                                << QString();
    QTest::newRow("in an attribute")
        << QByteArray("<div title='<meta charset=koi8-r>'><meta charset=utf-8>") << "utf-8";
    QTest::newRow("a processing instruction runs to its first >")
        << QByteArray("<?xml <meta charset=koi8-r>?><meta charset=utf-8>") << "utf-8";
    QTest::newRow("utf-16 read as UTF-8") << QByteArray("<meta charset=utf-16le>") << "UTF-8";
    QTest::newRow("at byte 1,000") << QByteArray(1000, ' ') + "<meta charset=koi8-r>"
                                   << "koi8-r";
    QTest::newRow("cut at byte 1,024") << QByteArray(1010, ' ') + "<meta charset=koi8-r>"
                                       << QString();
}

// The charset a page names for itself, as browsers look for it before they parse the page.
void tst_HtmlDocument::metaCharset()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, charset);
    const QString found = ::metaCharset(page);
    QCOMPARE(found, charset);
    QCOMPARE(found.isNull(), charset.isNull());
}

QTEST_GUILESS_MAIN(tst_HtmlDocument)
#include "tst_htmldocument.moc"
