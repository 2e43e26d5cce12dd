#include "formats/htmlreport.h"
#include "mainwindow/mainwindow.h"
#include "rows/resultcolumns.h"
#include "rows/runreport.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

// The HTML report: what it tells of a fixture run with every kind of finding, hostile texts
// kept as text, nothing loaded from anywhere, the page as headless Chromium lays it out at a
// desktop's and a phone's width, and brindlewick-cli writing it after a real check.
class tst_HtmlReport : public QObject
{
    Q_OBJECT

private slots:
    void parsesWithTheRunsCounts();
    void sectionsHoldTheirEntries();
    void runFacts_data();
    void runFacts();
    void longListsAreCut();
    void timeBars_data();
    void timeBars();
    void pageRead_data();
    void pageRead();
    void redirectsNeedATarget();
    void hostileTexts_data();
    void hostileTexts();
    void selfContained();
    void inChromium_data();
    void inChromium();
    void cliWritesTheReport();
    void windowExportsTheReport();
};

namespace {

using namespace ResultsTable;

const char kSite[] = "http://127.0.0.1:8080";

QString at(const char *path)
{
    return QLatin1String(kSite) + QLatin1String(path);
}

// A checked row: its status, its time in ms, its depth from the start page.
ResultRow checkedRow(const QString &address, const QString &status, int ms, int depth = -1)
{
    ResultRow row;
    row.cells = RowCells(address);
    row.checked = true;
    row.cells.set(CodeColumn, status);
    if (ms > 0)
        row.cells.set(TimeColumn, QString::number(ms));
    row.timings.totalUs = qint64(ms) * 1000;
    row.depth = depth;
    return row;
}

// An HTML page answered with 200 whose fields were read; a null text leaves its cell out.
ResultRow pageRow(const QString &address, int ms, int depth, const QString &title,
                  const QString &h1, const QString &description)
{
    ResultRow row = checkedRow(address, QStringLiteral("200"), ms, depth);
    row.contentType = "text/html; charset=utf-8";
    row.cells.set(EncodingColumn, QStringLiteral("UTF-8"));
    if (!title.isNull())
        row.cells.set(TitleColumn, title);
    if (!h1.isNull())
        row.cells.set(H1Column, h1);
    if (!description.isNull())
        row.cells.set(DescriptionColumn, description);
    row.titleLength = title.size();
    row.descriptionLength = description.size();
    return row;
}

// A crawl of ten rows with one of each finding (see the expectations in the tests).
std::vector<ResultRow> fixtureRows()
{
    std::vector<ResultRow> rows;
    ResultRow home = pageRow(at("/"), 120, 0, "Home", "Welcome", "Start here");
    home.cells.set(CanonicalColumn, at("/"));
    home.baseline = "same";
    rows.push_back(home);

    ResultRow a = pageRow(at("/a"), 50, 1, "Same title", "A", "");
    a.foundOn = at("/");
    a.baseline = "changed";
    rows.push_back(a);

    ResultRow b = pageRow(at("/b"), 1500, 1, "Same title", QString(), "Shared description");
    b.cells.set(RobotsColumn, "NOINDEX, follow");
    b.foundOn = at("/");
    b.baseline = "fixed";
    rows.push_back(b);

    ResultRow c = pageRow(at("/c"), 4000, 2, "One", "C", "Shared description");
    c.cells.setMoreThanOne(TitleColumn);
    c.cells.set(CanonicalColumn, at("/elsewhere"));
    c.xRobotsTag = "noindex";
    c.foundOn = at("/a");
    c.baseline = "same";
    rows.push_back(c);

    ResultRow missing = checkedRow(at("/missing"), "404", 10, 1);
    missing.linkedFrom = QStringList{at("/"), at("/a"), at("/b")};
    missing.foundOn = at("/");
    missing.baseline = "new";
    rows.push_back(missing);

    ResultRow down = checkedRow(at("/down"), "503", 20, 3);
    down.foundOn = at("/c");
    down.baseline = "same";
    rows.push_back(down);

    ResultRow refused = checkedRow("http://127.0.0.1:1/refused", "ERROR", 5, 1);
    refused.cells.set(CodeColumn, "ERROR", "connection refused");
    refused.timings.totalUs = 0;
    refused.foundOn = at("/");
    refused.baseline = "same";
    rows.push_back(refused);

    ResultRow old = checkedRow(at("/old"), "301", 8, 1);
    old.cells.set(RedirectColumn, "/new");
    old.foundOn = at("/");
    old.baseline = "same";
    rows.push_back(old);

    ResultRow chain = checkedRow(at("/chain"), "301", 30, 2);
    chain.cells.set(RedirectColumn, "/step");
    chain.followedRedirects = true;
    chain.redirects.hops = {{301, "/step", at("/chain"), at("/step")},
                            {302, "/end", at("/step"), at("/end")}};
    chain.redirects.finalUrl = at("/end");
    chain.redirects.finalStatus = 200;
    chain.foundOn = at("/a");
    chain.baseline = "same";
    rows.push_back(chain);

    ResultRow unchecked;
    unchecked.cells = RowCells(at("/later"));
    unchecked.baseline = "same";
    rows.push_back(unchecked);
    return rows;
}

RunFacts fixtureRun()
{
    RunFacts run;
    run.subject = at("/");
    run.finished = QDateTime(QDate(2026, 12, 31), QTime(12, 0), Qt::UTC);
    run.elapsedMs = 6200;
    run.crawled = true;
    run.slowMs = 1000;
    return run;
}

// The report read back as a tree of elements, by QXmlStreamReader.
struct Element
{
    QString name;
    QXmlStreamAttributes attributes;
    QString text;                       // every text inside it, in order
    std::vector<Element *> children;
    Element *parent = nullptr;

    QString attribute(const char *attributeName) const
    {
        return attributes.value(QLatin1String(attributeName)).toString();
    }
    QString cssClass() const { return attribute("class"); }
};

struct Parsed
{
    std::vector<std::unique_ptr<Element>> elements;     // in document order
    QString error;
    QString styleText;

    const Element *byId(const QString &id) const
    {
        for (const auto &element : elements) {
            if (element->attribute("id") == id)
                return element.get();
        }
        return nullptr;
    }
    // The elements below `root` (all, for null) that `match` accepts, in document order.
    template<typename Match>
    std::vector<const Element *> all(const Element *root, Match match) const
    {
        std::vector<const Element *> found;
        for (const auto &element : elements) {
            bool inside = root == nullptr;
            for (const Element *up = element->parent; up && !inside; up = up->parent)
                inside = up == root;
            if (inside && match(*element))
                found.push_back(element.get());
        }
        return found;
    }
};

Parsed parse(const QByteArray &html)
{
    Parsed parsed;
    QXmlStreamReader reader(html);
    std::vector<Element *> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            auto element = std::make_unique<Element>();
            element->name = reader.name().toString();
            element->attributes = reader.attributes();
            element->parent = open.empty() ? nullptr : open.back();
            if (element->parent)
                element->parent->children.push_back(element.get());
            open.push_back(element.get());
            parsed.elements.push_back(std::move(element));
        } else if (reader.isEndElement()) {
            open.pop_back();
        } else if (reader.isCharacters()) {
            for (Element *element : open)
                element->text += reader.text();
            if (!open.empty() && open.back()->name == QLatin1String("style"))
                parsed.styleText += reader.text();
        }
    }
    if (reader.hasError())
        parsed.error = QStringLiteral("%1 at line %2, column %3")
                           .arg(reader.errorString())
                           .arg(reader.lineNumber())
                           .arg(reader.columnNumber());
    return parsed;
}

QString textOf(const Parsed &parsed, const char *id)
{
    const Element *element = parsed.byId(QLatin1String(id));
    return element ? element->text.simplified() : QStringLiteral("(no #%1)").arg(id);
}

// The summary's counts: the rows, those checked, each status class.
QStringList summaryCounts(const Parsed &parsed)
{
    QStringList counts;
    for (const char *id : {"total", "checked", "count-2xx", "count-3xx", "count-4xx",
                           "count-5xx", "count-error", "count-other", "count-unchecked"})
        counts << QLatin1String(id) + QLatin1Char('=') + textOf(parsed, id);
    return counts;
}

QString countOf(const Parsed &parsed, const char *id)
{
    const Element *element = parsed.byId(QLatin1String(id));
    return element ? element->attribute("data-count") : QStringLiteral("(no #%1)").arg(id);
}

bool hasClass(const Element &element, const char *name)
{
    return element.cssClass().split(QLatin1Char(' ')).contains(QLatin1String(name));
}

// The texts of the elements of class `name` inside the element with id `id`.
QStringList classTexts(const Parsed &parsed, const char *id, const char *name)
{
    QStringList texts;
    for (const Element *element : parsed.all(parsed.byId(QLatin1String(id)),
                                             [name](const Element &e) { return hasClass(e, name); }))
        texts << element->text.simplified();
    return texts;
}

// The hrefs of the links inside `root`.
QStringList linksOf(const Parsed &parsed, const Element *root)
{
    QStringList hrefs;
    for (const Element *element : parsed.all(root, [](const Element &e) {
             return e.name == QLatin1String("a");
         }))
        hrefs << element->attribute("href");
    return hrefs;
}

// The hrefs of the links inside the element with id `id`.
QStringList linksIn(const Parsed &parsed, const char *id)
{
    return linksOf(parsed, parsed.byId(QLatin1String(id)));
}

// The elements and attributes the report is made of; anything else came from a page.
const QStringList kElements{"html", "head", "meta", "title", "style", "body", "header", "h1",
                            "h2", "h3", "p", "section", "nav", "ol", "ul", "li", "a", "span",
                            "dl", "dt", "dd", "div", "table", "thead", "tbody", "tr", "th", "td",
                            "figure", "figcaption", "svg", "g", "text", "rect", "footer"};
const QStringList kAttributes{"xmlns", "lang", "charset", "name", "content", "id", "class",
                              "data-count", "data-label", "href", "rel", "viewBox", "width",
                              "height", "role", "aria-label", "x", "y", "rx", "text-anchor"};

QString chromium()
{
    return QStringLiteral("/usr/bin/chromium");
}

struct Browser
{
    bool ran = false;
    QByteArray out;
    QByteArray err;
};

// Headless Chromium with a home and a profile of its own under `dir`, killed after 60 s.
Browser runChromium(const QTemporaryDir &dir, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QDir(dir.path()).mkpath(QStringLiteral("home"));
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(chromium(),
                  QStringList{"--headless", "--no-sandbox", "--disable-gpu",
                              "--user-data-dir=" + dir.filePath(QStringLiteral("profile"))}
                      + arguments);
    Browser browser;
    if (!process.waitForStarted(10000))
        return browser;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return browser;
    }
    browser.ran = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    browser.out = process.readAllStandardOutput();
    browser.err = process.readAllStandardError();
    return browser;
}

// The width of a PNG from its IHDR chunk; -1 for anything else.
int pngWidth(const QByteArray &png)
{
    if (png.size() < 24 || !png.startsWith("\x89PNG\r\n\x1a\n") || png.mid(12, 4) != "IHDR")
        return -1;
    const auto byte = [&png](int i) { return quint32(quint8(png.at(i))); };
    return int(byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19));
}

// Appended by the test to a copy of the report: what the browser laid out, written into the
// DOM for --dump-dom to show.
const char kProbe[] =
    "<script>(function () {"
    "var root = document.documentElement, drawn = 0, svgs = document.getElementsByTagName('svg');"
    "for (var i = 0; i < svgs.length; ++i) { var box = svgs[i].getBoundingClientRect();"
    "  if (box.width > 0 && box.height > 0) ++drawn; }"
    "var probe = document.createElement('div'); probe.id = 'probe';"
    "probe.setAttribute('data-fits', String(root.scrollWidth <= window.innerWidth));"
    "probe.setAttribute('data-width', String(window.innerWidth));"
    "probe.setAttribute('data-scroll-width', String(root.scrollWidth));"
    "probe.setAttribute('data-svgs', String(drawn));"
    "document.body.appendChild(probe); })();</script>";

QString probeAttribute(const QByteArray &dom, const char *name)
{
    const QRegularExpression pattern(QStringLiteral("<div id=\"probe\"[^>]*\\b%1=\"([^\"]*)\"")
                                         .arg(QLatin1String(name)));
    return pattern.match(QString::fromUtf8(dom)).captured(1);
}

} // namespace

void tst_HtmlReport::parsesWithTheRunsCounts()
{
    const QByteArray html = htmlReport(fixtureRows(), fixtureRun());
    QVERIFY(html.startsWith("<!DOCTYPE html>"));
    const Parsed parsed = parse(html);
    QCOMPARE(parsed.error, QString());
    QCOMPARE(summaryCounts(parsed),
             QStringList({"total=10", "checked=9", "count-2xx=4", "count-3xx=2", "count-4xx=1",
                          "count-5xx=1", "count-error=1", "count-other=0",
                          "count-unchecked=1"}));
    QCOMPARE(textOf(parsed, "count-duplicate-titles"), QStringLiteral("2"));
    QCOMPARE(textOf(parsed, "count-duplicate-h1s"), QStringLiteral("0"));
    QCOMPARE(textOf(parsed, "count-duplicate-descriptions"), QStringLiteral("2"));
    QCOMPARE(textOf(parsed, "count-more-than-one"), QStringLiteral("1"));
    QCOMPARE(textOf(parsed, "elapsed"), QStringLiteral("6.2 s"));
    QCOMPARE(textOf(parsed, "finished"), QStringLiteral("2026-12-31T12:00:00Z"));
    QCOMPARE(textOf(parsed, "subject"), at("/"));
    QVERIFY(!parsed.byId("interrupted"));
    QCOMPARE(textOf(parsed, "count-slow"), QStringLiteral("2"));

    // The summary comes first, then the contents, which link every section.
    const std::vector<const Element *> sections = parsed.all(nullptr, [](const Element &e) {
        return e.name == QLatin1String("section") || e.name == QLatin1String("nav");
    });
    QStringList order;
    for (const Element *section : sections)
        order << section->attribute("id");
    const QStringList expected{"summary", "contents", "charts", "broken", "redirects",
                               "duplicates", "missing", "more-than-one", "noindex",
                               "canonicals", "slowest", "baseline"};
    QCOMPARE(order, expected);
    QStringList contents;
    for (const QString &href : linksIn(parsed, "contents"))
        contents << href.mid(1);
    QCOMPARE(contents, expected.mid(3));
    for (const QString &id : expected.mid(3))
        QVERIFY2(!parsed.byId(id)->children.empty()
                     && parsed.byId(id)->children.front()->name == QLatin1String("h2"),
                 qPrintable(id));

    // The charts, as inline SVG: one bar per class, per time bucket and per depth.
    const auto bars = [&parsed](const char *chart) {
        QStringList counts;
        for (const Element *bar : parsed.all(parsed.byId(QLatin1String(chart)),
                                             [](const Element &e) { return hasClass(e, "row"); }))
            counts << bar->attribute("data-label") + QLatin1Char('=')
                          + bar->attribute("data-count");
        return counts;
    };
    QCOMPARE(bars("chart-classes"),
             QStringList({"2xx=4", "3xx=2", "4xx=1", "5xx=1", "ERROR=1", "other=0",
                          "not checked=1"}));
    QCOMPARE(bars("chart-times"),
             QStringList({"up to 100 ms=5", "100 ms to 300 ms=1", "300 ms to 1 s=0",
                          "1 s to 3 s=1", "over 3 s=1"}));
    QCOMPARE(bars("chart-depths"), QStringList({"0=1", "1=5", "2=2", "3=1"}));
    const std::vector<const Element *> slowBars = parsed.all(
        parsed.byId("chart-times"), [](const Element &e) { return hasClass(e, "k-slow"); });
    QCOMPARE(slowBars.size(), size_t(2));       // the two bars over 1 s
}

void tst_HtmlReport::sectionsHoldTheirEntries()
{
    const Parsed parsed = parse(htmlReport(fixtureRows(), fixtureRun()));
    QCOMPARE(parsed.error, QString());

    // Broken links by target, each with its reason and the pages linking to it.
    QCOMPARE(countOf(parsed, "broken"), QStringLiteral("3"));
    const std::vector<const Element *> broken = parsed.all(
        parsed.byId("broken"), [](const Element &e) { return hasClass(e, "entry"); });
    QCOMPARE(broken.size(), size_t(3));
    QCOMPARE(broken[0]->children[0]->text.simplified(), at("/missing"));
    QCOMPARE(broken[0]->children[1]->text.simplified(), QStringLiteral("404"));
    QCOMPARE(linksOf(parsed, broken[0]->children[2]), QStringList({at("/"), at("/a"), at("/b")}));
    QCOMPARE(linksOf(parsed, broken[1]->children[2]), QStringList{at("/c")}); // found on alone
    QCOMPARE(broken[2]->children[1]->text.simplified(), QStringLiteral("ERROR connection refused"));
    QCOMPARE(classTexts(parsed, "broken", "reason"), QStringList{"connection refused"});

    // Redirects: one hop from the Redirect cell, every hop of a followed chain.
    QCOMPARE(countOf(parsed, "redirects"), QStringLiteral("2"));
    QCOMPARE(linksIn(parsed, "redirects"),
             QStringList({at("/old"), at("/new"), at("/chain"), at("/step"), at("/end"),
                          at("/end")}));
    QCOMPARE(classTexts(parsed, "redirects", "final"),
             QStringList{"Final: " + at("/end") + " 200"});

    // Duplicates as groups; the h1s have none.
    QCOMPARE(countOf(parsed, "duplicate-titles"), QStringLiteral("1"));
    QCOMPARE(classTexts(parsed, "duplicate-titles", "text"), QStringList{"Same title"});
    QCOMPARE(countOf(parsed, "duplicate-h1s"), QStringLiteral("0"));
    QCOMPARE(classTexts(parsed, "duplicates", "text"),
             QStringList({"Same title", "Shared description"}));
    QCOMPARE(linksIn(parsed, "duplicates"), QStringList({at("/a"), at("/b"), at("/b"), at("/c")}));

    // Missing fields of read pages: the marker is no missing title, an empty cell is missing.
    QCOMPARE(countOf(parsed, "missing-titles"), QStringLiteral("0"));
    QCOMPARE(countOf(parsed, "missing-h1s"), QStringLiteral("1"));
    QCOMPARE(countOf(parsed, "missing-descriptions"), QStringLiteral("1"));
    QCOMPARE(linksIn(parsed, "missing"), QStringList({at("/b"), at("/a")}));

    QCOMPARE(countOf(parsed, "more-than-one"), QStringLiteral("1"));
    QCOMPARE(parsed.byId("more-than-one")->children.front()->text.simplified(),
             QStringLiteral("MORE THAN ONE! 1"));
    QCOMPARE(classTexts(parsed, "more-than-one", "marker"), QStringList{"<title>"});

    // noindex from the robots cell (any case) and from the X-Robots-Tag.
    QCOMPARE(countOf(parsed, "noindex"), QStringLiteral("2"));
    QCOMPARE(linksIn(parsed, "noindex"), QStringList({at("/b"), at("/c")}));
    QVERIFY(parsed.byId("noindex")->text.contains("NOINDEX, follow"));

    // The home page's canonical is its own; /c's is not.
    QCOMPARE(countOf(parsed, "canonicals"), QStringLiteral("1"));
    QCOMPARE(linksIn(parsed, "canonicals"), QStringList({at("/c"), at("/elsewhere")}));

    // The slowest first.
    QCOMPARE(linksIn(parsed, "slowest").mid(0, 3), QStringList({at("/c"), at("/b"), at("/")}));
    QCOMPARE(countOf(parsed, "slowest"), QStringLiteral("8"));     // every answer, no ERROR

    // Against the saved run.
    QCOMPARE(textOf(parsed, "count-new"), QStringLiteral("1"));
    QCOMPARE(textOf(parsed, "count-fixed"), QStringLiteral("1"));
    QCOMPARE(textOf(parsed, "count-changed"), QStringLiteral("1"));
    QCOMPARE(textOf(parsed, "count-same"), QStringLiteral("7"));
    QCOMPARE(linksIn(parsed, "baseline-new"), QStringList{at("/missing")});
    QCOMPARE(linksIn(parsed, "baseline-fixed"), QStringList{at("/b")});
    QCOMPARE(linksIn(parsed, "baseline-changed"), QStringList{at("/a")});

    // Without marks there is no such section.
    std::vector<ResultRow> unmarked = fixtureRows();
    for (ResultRow &row : unmarked)
        row.baseline.clear();
    const Parsed plain = parse(htmlReport(unmarked, fixtureRun()));
    QVERIFY(!plain.byId("baseline"));
    QVERIFY(plain.byId("chart-depths"));
    RunFacts listRun = fixtureRun();
    listRun.crawled = false;
    QVERIFY(!parse(htmlReport(unmarked, listRun)).byId("chart-depths"));
}

void tst_HtmlReport::runFacts_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<QString>("elapsedText");
    QTest::addColumn<QString>("finishedText");
    QTest::newRow("reopened file") << qint64(-1) << false << false << "not known" << "not known";
    QTest::newRow("seconds") << qint64(950) << true << false << "1.0 s" << "2026-12-31T12:00:00Z";
    QTest::newRow("minutes, stopped") << qint64(125400) << true << true << "2 min 5 s"
                                      << "2026-12-31T12:00:00Z";
    QTest::newRow("hours") << qint64(3 * 3600 * 1000 + 4 * 60 * 1000) << true << false
                           << "3 h 4 min" << "2026-12-31T12:00:00Z";
}

void tst_HtmlReport::runFacts()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(bool, finished);
    QFETCH(bool, interrupted);
    QFETCH(QString, elapsedText);
    QFETCH(QString, finishedText);
    RunFacts run = fixtureRun();
    run.elapsedMs = elapsedMs;
    if (!finished)
        run.finished = QDateTime();
    run.interrupted = interrupted;
    run.subject.clear();
    const Parsed parsed = parse(htmlReport(fixtureRows(), run));
    QCOMPARE(parsed.error, QString());
    QCOMPARE(textOf(parsed, "elapsed"), elapsedText);
    QCOMPARE(textOf(parsed, "finished"), finishedText);
    QCOMPARE(parsed.byId("interrupted") != nullptr, interrupted);
    QVERIFY(!parsed.byId("subject"));               // nothing to say what was checked
}

void tst_HtmlReport::longListsAreCut()
{
    std::vector<ResultRow> rows;
    for (int i = 0; i < 250; ++i) {
        ResultRow row = checkedRow(at("/gone/") + QString::number(i), "404", 3, 1);
        for (int page = 0; page < 15; ++page)
            row.linkedFrom << at("/from/") + QString::number(page);
        rows.push_back(row);
    }
    for (int i = 0; i < 130; ++i)
        rows.push_back(pageRow(at("/same/") + QString::number(i), 3, 1, "Everywhere", "h",
                               "d" + QString::number(i)));
    const QByteArray html = htmlReport(rows, fixtureRun());
    const Parsed parsed = parse(html);
    QCOMPARE(parsed.error, QString());

    QCOMPARE(countOf(parsed, "broken"), QStringLiteral("250"));
    const std::vector<const Element *> broken = parsed.all(
        parsed.byId("broken"), [](const Element &e) { return hasClass(e, "entry"); });
    QCOMPARE(broken.size(), size_t(RunReport::kListLimit));
    QStringList more = classTexts(parsed, "broken", "more");
    QCOMPARE(more.size(), RunReport::kListLimit + 1);   // each target's pages, then the targets
    QCOMPARE(more.first(), QStringLiteral("and 5 more"));
    QCOMPARE(more.last(), QStringLiteral("and 150 more"));
    QCOMPARE(linksIn(parsed, "broken").size(), RunReport::kListLimit * 11);

    // One group of 130 pages, cut to its first ten; every page misses nothing.
    QCOMPARE(countOf(parsed, "duplicate-titles"), QStringLiteral("1"));
    QCOMPARE(classTexts(parsed, "duplicate-titles", "more"), QStringList{"and 120 more"});
    QCOMPARE(classTexts(parsed, "duplicate-titles", "n"), QStringList({"1", "130 pages"}));
    QCOMPARE(linksIn(parsed, "duplicate-titles").size(), RunReport::kPagesLimit);
    QCOMPARE(countOf(parsed, "duplicate-h1s"), QStringLiteral("1"));
    QCOMPARE(countOf(parsed, "missing"), QStringLiteral("0"));
    QCOMPARE(countOf(parsed, "slowest"), QString::number(RunReport::kSlowestLimit));
}

void tst_HtmlReport::timeBars_data()
{
    QTest::addColumn<int>("slowMs");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("slow");
    QTest::newRow("on an edge") << 300
        << QStringList{"up to 100 ms", "100 ms to 300 ms", "300 ms to 1 s", "1 s to 3 s",
                       "over 3 s"}
        << QStringList{"300 ms to 1 s", "1 s to 3 s", "over 3 s"};
    QTest::newRow("between edges") << 1500
        << QStringList{"up to 100 ms", "100 ms to 300 ms", "300 ms to 1 s", "1 s to 1.5 s",
                       "1.5 s to 3 s", "over 3 s"}
        << QStringList{"1.5 s to 3 s", "over 3 s"};
    QTest::newRow("beyond every edge") << 10000
        << QStringList{"up to 100 ms", "100 ms to 300 ms", "300 ms to 1 s", "1 s to 3 s",
                       "3 s to 10 s", "over 10 s"}
        << QStringList{"over 10 s"};
}

void tst_HtmlReport::timeBars()
{
    QFETCH(int, slowMs);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, slow);
    // A time on an edge counts in the bar it ends; one past it in the next.
    std::vector<ResultRow> rows{checkedRow(at("/1"), "200", 100), checkedRow(at("/2"), "200", 101),
                                checkedRow(at("/3"), "200", slowMs),
                                checkedRow(at("/4"), "200", slowMs + 1)};
    RunFacts run;
    run.slowMs = slowMs;
    const RunReport report = RunReport::of(rows, run);
    QStringList shown;
    QStringList marked;
    int counted = 0;
    for (const RunReport::Bar &bar : report.times) {
        shown << bar.label;
        if (bar.kind == QLatin1String("slow"))
            marked << bar.label;
        counted += bar.count;
    }
    QCOMPARE(shown, labels);
    QCOMPARE(marked, slow);
    QCOMPARE(counted, 4);
    QCOMPARE(report.times[0].count, 1);
    QCOMPARE(report.times[1].count, slowMs == 300 ? 2 : 1);
    QCOMPARE(report.slowRequests, 1);           // only the one over the threshold
}

void tst_HtmlReport::pageRead_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("titleLength");
    QTest::addColumn<bool>("title");
    QTest::addColumn<bool>("read");
    QTest::newRow("checked page") << "200" << QByteArray("text/html") << 0 << false << true;
    QTest::newRow("fields left out") << "200" << QByteArray("text/html") << -1 << false << false;
    QTest::newRow("no fields asked, a title") << "200" << QByteArray("text/html") << -1 << true
                                              << false;
    QTest::newRow("saved file with a title") << "200" << QByteArray() << -1 << true << true;
    QTest::newRow("saved file, nothing") << "200" << QByteArray() << -1 << false << false;
    QTest::newRow("saved file, a 404") << "404" << QByteArray() << -1 << true << false;
}

void tst_HtmlReport::pageRead()
{
    QFETCH(QString, status);
    QFETCH(QByteArray, contentType);
    QFETCH(int, titleLength);
    QFETCH(bool, title);
    QFETCH(bool, read);
    ResultRow row = checkedRow(at("/"), status, 5);
    row.contentType = contentType;
    row.titleLength = titleLength;
    if (title)
        row.cells.set(TitleColumn, "A title");
    QCOMPARE(RunReport::pageRead(row), read);
}

void tst_HtmlReport::redirectsNeedATarget()
{
    // A 304 holds an empty Redirect cell; an ERROR's time is no answer's, so not among the
    // slowest.
    ResultRow notModified = checkedRow(at("/cached"), "304", 5);
    notModified.cells.set(RedirectColumn, QString());
    ResultRow moved = checkedRow(at("/moved"), "302", 5);
    moved.cells.set(RedirectColumn, "other");
    ResultRow timedOut = checkedRow(at("/slow"), "ERROR", 30000);
    const RunReport report = RunReport::of({notModified, moved, timedOut}, RunFacts());
    QCOMPARE(report.redirects.total(), 1);
    QCOMPARE(report.redirects.shown.front().hops.size(), size_t(1));
    QCOMPARE(report.redirects.shown.front().hops.front().target, at("/other"));
    QCOMPARE(report.slowest.size(), size_t(2));
    QCOMPARE(report.timed, 2);
    QCOMPARE(report.broken.total(), 1);
}

void tst_HtmlReport::hostileTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("script") << "<script>alert(1)</script>";
    QTest::newRow("attribute break-out") << "\"><img src=x onerror=alert(1)>";
    QTest::newRow("single quotes") << "'><svg onload='alert(1)'>";
    QTest::newRow("formula") << "=HYPERLINK(\"http://evil.example\",\"x\")";
    QTest::newRow("entity") << "Fish &amp; chips &lt;b&gt;";
    QTest::newRow("javascript address") << "javascript:alert(1)";
    QTest::newRow("control characters") << QStringLiteral("bell\x07 and nul") + QChar(0)
                                               + QStringLiteral("end");
}

void tst_HtmlReport::hostileTexts()
{
    QFETCH(QString, text);
    std::vector<ResultRow> rows;
    // The text as a duplicated title, h1 and description, a robots value, a canonical, an
    // ERROR's reason, in an address, and as the run's subject.
    for (const char *path : {"/one", "/two"}) {
        ResultRow row = pageRow(at(path), 1200, 1, text, text, text);
        row.cells.set(RobotsColumn, "noindex " + text);
        row.cells.set(CanonicalColumn, text);
        row.xRobotsTag = "noindex";
        rows.push_back(row);
    }
    ResultRow error = checkedRow(at("/q?") + text, "ERROR", 3, 1);
    error.cells.set(CodeColumn, "ERROR", text);
    error.foundOn = text;
    rows.push_back(error);
    ResultRow script = checkedRow("javascript:alert(document.cookie)//" + text, "404", 3, 1);
    script.linkedFrom = QStringList{"JavaScript:alert(2)", at("/one")};
    rows.push_back(script);
    ResultRow secret = checkedRow("http://user:s3cretpw@127.0.0.1:8080/private", "500", 3, 1);
    secret.foundOn = "https://admin:s3cretpw@127.0.0.1:8443/panel";
    rows.push_back(secret);
    RunFacts run = fixtureRun();
    run.subject = text;

    const QByteArray html = htmlReport(rows, run);
    const Parsed parsed = parse(html);
    QCOMPARE(parsed.error, QString());
    for (const auto &element : parsed.elements) {
        QVERIFY2(kElements.contains(element->name), qPrintable(element->name));
        for (const QXmlStreamAttribute &attribute : element->attributes) {
            const QString name = attribute.name().toString();
            QVERIFY2(kAttributes.contains(name), qPrintable(name));
            QVERIFY2(!name.startsWith(QLatin1String("on")), qPrintable(name));
        }
        if (element->name == QLatin1String("a")) {
            const QString href = element->attribute("href");
            QVERIFY2(href.startsWith(QLatin1String("#")) || href.startsWith(QLatin1String("http://"))
                         || href.startsWith(QLatin1String("https://")),
                     qPrintable(href));
        }
    }

    // Readable as given: XML drops nothing but the characters it cannot hold.
    QString readable = text;
    for (QChar &c : readable) {
        if (c.unicode() < 0x20)
            c = QChar(0xfffd);
    }
    const Element *body = parsed.all(nullptr, [](const Element &e) {
        return e.name == QLatin1String("body");
    }).front();
    QCOMPARE(textOf(parsed, "subject"), readable.simplified());
    QCOMPARE(classTexts(parsed, "duplicate-titles", "text"), QStringList{readable.simplified()});
    QCOMPARE(classTexts(parsed, "broken", "reason"), QStringList{readable.simplified()});
    QVERIFY(body->text.contains(readable));
    QVERIFY(parse(html).byId("canonicals")->text.contains(readable));
    const std::vector<const Element *> titles = parsed.all(nullptr, [](const Element &e) {
        return e.name == QLatin1String("title");
    });
    QCOMPARE(titles.size(), size_t(1));
    QCOMPARE(titles.front()->text, "Brindlewick report: " + readable);

    // The javascript: address is text, never a link; the password is nowhere.
    QVERIFY(body->text.contains(QLatin1String("javascript:alert(document.cookie)//")));
    QVERIFY(body->text.contains(QLatin1String("JavaScript:alert(2)")));
    QVERIFY(!html.contains("s3cretpw"));
    QVERIFY(body->text.contains(QLatin1String("http://user@127.0.0.1:8080/private")));
    QVERIFY(linksIn(parsed, "broken").contains(QLatin1String("http://user@127.0.0.1:8080/private")));
}

void tst_HtmlReport::selfContained()
{
    const QByteArray html = htmlReport(fixtureRows(), fixtureRun());
    const Parsed parsed = parse(html);
    QCOMPARE(parsed.error, QString());
    for (const auto &element : parsed.elements) {
        QVERIFY(element->name != QLatin1String("script"));
        QVERIFY(element->name != QLatin1String("link"));
        QVERIFY(element->name != QLatin1String("img"));
        QVERIFY(element->name != QLatin1String("iframe"));
        QVERIFY(!element->attributes.hasAttribute(QLatin1String("src")));
        QVERIFY(!element->attributes.hasAttribute(QLatin1String("style")));
    }
    QVERIFY(!parsed.styleText.isEmpty());
    QVERIFY(!parsed.styleText.contains(QLatin1String("url(")));
    QVERIFY(!parsed.styleText.contains(QLatin1String("@import")));
    QVERIFY(!parsed.styleText.contains(QLatin1String("@font-face")));
    QVERIFY(parsed.styleText.contains(QLatin1String("@media print")));
    QVERIFY(parsed.styleText.contains(QLatin1String("overflow-wrap:anywhere")));
    // The charts scale with the page.
    const std::vector<const Element *> svgs = parsed.all(nullptr, [](const Element &e) {
        return e.name == QLatin1String("svg");
    });
    QCOMPARE(svgs.size(), size_t(3));
    for (const Element *svg : svgs) {
        QVERIFY(!svg->attribute("viewBox").isEmpty());
        QCOMPARE(svg->attribute("width"), QStringLiteral("100%"));
    }
    QVERIFY(QString::fromUtf8(html).toUtf8() == html);          // UTF-8 throughout
}

void tst_HtmlReport::inChromium_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("desktop") << 1280 << 900;
    QTest::newRow("phone") << 390 << 844;
}

void tst_HtmlReport::inChromium()
{
    QFETCH(int, width);
    QFETCH(int, height);
    if (!QFile::exists(chromium()))
        QSKIP("/usr/bin/chromium is not installed (scripts/test installs it)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Long addresses and texts without spaces are what would push a page wider.
    std::vector<ResultRow> rows = fixtureRows();
    ResultRow wide = pageRow(at("/") + QString(300, QLatin1Char('w')), 30, 1,
                             QString(200, QLatin1Char('T')), "h", QString(250, QLatin1Char('D')));
    wide.cells.setMoreThanOne(H1Column);
    wide.cells.set(CanonicalColumn, at("/") + QString(200, QLatin1Char('c')));
    rows.push_back(wide);
    rows.push_back(wide);
    const QByteArray html = htmlReport(rows, fixtureRun());
    const QString report = dir.filePath("report.html");
    QVERIFY(writeBytes(report, html));

    const QString size = QStringLiteral("--window-size=%1,%2").arg(width).arg(height);
    const QString shot = dir.filePath("shot.png");
    const Browser screenshot = runChromium(dir, {size, "--screenshot=" + shot,
                                                 QUrl::fromLocalFile(report).toString()});
    QVERIFY2(screenshot.ran, screenshot.err.right(2000).constData());
    QCOMPARE(pngWidth(readBytes(shot)), width);

    // Headless windows are at least 500 px wide: a narrower layout is measured in a frame of
    // that width, whose own viewport the probe reads.
    const QString probed = dir.filePath("probed.html");
    QVERIFY(writeBytes(probed, html + kProbe));
    QString page = QUrl::fromLocalFile(probed).toString();
    QStringList arguments{size};
    if (width < 500) {
        const QString frame = dir.filePath("frame.html");
        const QByteArray framing = QStringLiteral(
            "<!DOCTYPE html><html><body style=\"margin:0\"><iframe src=\"probed.html\" "
            "style=\"border:0;width:%1px;height:%2px\" onload=\"var p = "
            "this.contentDocument.getElementById('probe'); "
            "document.body.appendChild(document.importNode(p, true));\"></iframe></body></html>")
            .arg(width).arg(height).toUtf8();
        QVERIFY(writeBytes(frame, framing));
        page = QUrl::fromLocalFile(frame).toString();
        arguments = QStringList{"--window-size=500," + QString::number(height),
                                "--allow-file-access-from-files"};
    }
    const Browser dom = runChromium(dir, arguments + QStringList{"--dump-dom", page});
    QVERIFY2(dom.ran, dom.err.right(2000).constData());
    QCOMPARE(probeAttribute(dom.out, "data-width"), QString::number(width));
    QVERIFY2(probeAttribute(dom.out, "data-fits") == QLatin1String("true"),
             qPrintable("scroll width " + probeAttribute(dom.out, "data-scroll-width")));
    QCOMPARE(probeAttribute(dom.out, "data-svgs"), QStringLiteral("3"));
}

namespace {

// Six addresses against the loopback server: two pages sharing a title, a redirect, a 404, a
// 500 and a refused connection; written to a list file in `dir`.
QString serveMixedList(TestServer *server, const QTemporaryDir &dir, QStringList *addresses)
{
    const QByteArray page = "<!DOCTYPE html><html><head><title>Shared</title></head>"
                            "<body><h1>One</h1></body></html>";
    server->route("/1", TestServer::response(200, "text/html; charset=utf-8", page));
    server->route("/2", TestServer::response(200, "text/html; charset=utf-8", page));
    server->route("/moved", TestServer::response(301, "text/html", "", {"Location: /1"},
                                                 "Moved Permanently"));
    server->route("/broken", TestServer::response(500, "text/plain", "down", {},
                                                  "Internal Server Error"));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/refused").arg(closedPort());
    *addresses = QStringList{server->url("/1"), server->url("/2"), server->url("/moved"),
                             server->url("/gone"), server->url("/broken"), refused};
    const QString list = dir.filePath("list.txt");
    writeBytes(list, addresses->join(QLatin1Char('\n')).toUtf8() + '\n');
    return list;
}

// What both faces' reports of that list must tell.
void verifyMixedReport(const Parsed &parsed, const TestServer &server)
{
    QCOMPARE(parsed.error, QString());
    QCOMPARE(summaryCounts(parsed),
             QStringList({"total=6", "checked=6", "count-2xx=2", "count-3xx=1", "count-4xx=1",
                          "count-5xx=1", "count-error=1", "count-other=0",
                          "count-unchecked=0"}));
    QCOMPARE(textOf(parsed, "count-duplicate-titles"), QStringLiteral("2"));
    QCOMPARE(countOf(parsed, "broken"), QStringLiteral("3"));
    QCOMPARE(classTexts(parsed, "broken", "reason"), QStringList{"connection refused"});
    QCOMPARE(linksIn(parsed, "redirects"), QStringList({server.url("/moved"), server.url("/1")}));
    QCOMPARE(countOf(parsed, "missing-descriptions"), QStringLiteral("2"));
}

} // namespace

void tst_HtmlReport::cliWritesTheReport()
{
    TestServer server;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList addresses;
    const QString list = serveMixedList(&server, dir, &addresses);
    const QString out = dir.filePath("report.html");

    QProcess cli;
    cli.start(QStringLiteral(CLI_EXECUTABLE),
              {"check", list, "--format", "html", "-o", out, "-qq", "--concurrency", "3"});
    QVERIFY(cli.waitForStarted(10000));
    if (!cli.waitForFinished(120000)) {
        cli.kill();
        cli.waitForFinished();
        QFAIL("brindlewick-cli did not finish");
    }
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 1);                // a 4xx, a 5xx and an ERROR
    const Parsed parsed = parse(readBytes(out));
    verifyMixedReport(parsed, server);
    QCOMPARE(textOf(parsed, "subject"), list);
    QVERIFY(textOf(parsed, "elapsed").endsWith(QLatin1String(" s")));
    QCOMPARE(server.requestCount(), 5);
}

// File > Export Report writes the same report of the table as the command line of the run;
// the window keeps no run time, so the report says it is not known.
void tst_HtmlReport::windowExportsTheReport()
{
    TestServer server;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList addresses;
    const QString list = serveMixedList(&server, dir, &addresses);

    MainWindow window;
    answerFileDialog(&window, list);
    window.findChild<QAction *>("actionLoad_From_File")->trigger();
    QCOMPARE(tableOf(window)->rowCount(), addresses.size());
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window) && checksIdle(window), 60000);

    // A name without an extension gets ".html".
    const QString out = dir.filePath("report");
    answerFileDialog(&window, out);
    window.findChild<QAction *>("actionExport_Report")->trigger();
    QCOMPARE(statusText(window), "Report saved to " + out + ".html");
    const Parsed parsed = parse(readBytes(out + ".html"));
    verifyMixedReport(parsed, server);
    QVERIFY(!parsed.byId("subject"));
    QCOMPARE(textOf(parsed, "elapsed"), QStringLiteral("not known"));

    // Cancelled: nothing written, nothing said.
    QFile::remove(out + ".html");
    window.statusBar()->clearMessage();
    answerFileDialog(&window, QString());
    window.findChild<QAction *>("actionExport_Report")->trigger();
    QVERIFY(!QFile::exists(out + ".html"));
    QCOMPARE(statusText(window), QString());
}

QTEST_MAIN(tst_HtmlReport)
#include "tst_htmlreport.moc"
