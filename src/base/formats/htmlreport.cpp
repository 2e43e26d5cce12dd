/*
 * Renders a run as one HTML page that also parses as XML. htmlReport() has RunReport compute the
 * figures and cut lists, then hands a single Writer to the section functions, which append markup
 * to its string in page order. The list of parts in htmlReport() drives both the contents and the
 * sections, so their ids, titles and counts agree. Shared helpers write lists, tables and headed
 * parts; the section functions supply callbacks that fill one entry or cell. Texts from pages
 * reach the output through the escaping in appendHtmlEscaped().
 */
#include "formats/htmlreport.h"

#include "formats/xmltext.h"
#include "net/withoutpassword.h"
#include "rows/resultcolumns.h"
#include "rows/runreport.h"

#include <QUrl>

#include <algorithm>
#include <initializer_list>

namespace {

// Narrow screens first: nothing is wider than the viewport, long addresses wrap anywhere, and a
// table that still cannot shrink scrolls in its own box. No url(), no font to fetch.
const char kStyle[] = R"CSS(
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0 auto;padding:16px;max-width:1180px;font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;color:#1c2330;background:#fff}
h1{font-size:1.6em;margin:0 0 4px}
h2{font-size:1.25em;margin:28px 0 8px;padding-bottom:4px;border-bottom:2px solid #d8dde6}
h3{font-size:1.05em;margin:18px 0 6px}
p,li,td,th,dd,dt,figcaption{overflow-wrap:anywhere;word-break:normal}
a{color:#0b57d0}
.subject{margin:0;color:#4a5465;overflow-wrap:anywhere}
.n{display:inline-block;min-width:1.6em;padding:0 6px;border-radius:9px;background:#e8ecf3;font-size:.85em;text-align:center;font-weight:normal}
.none{color:#5d6778;font-style:italic}
.more{color:#5d6778;font-style:italic}
.facts{display:grid;grid-template-columns:max-content 1fr;gap:2px 14px;margin:8px 0}
.facts dt{font-weight:600}
.facts dd{margin:0}
.scroll{max-width:100%;overflow-x:auto}
table{border-collapse:collapse;width:100%;margin:6px 0}
th,td{text-align:left;vertical-align:top;padding:4px 8px;border-bottom:1px solid #e3e7ee}
th{background:#f3f5f9;font-weight:600}
td.num,th.num{text-align:right;white-space:nowrap}
ul,ol{margin:4px 0;padding-left:22px}
ul.pages{margin:0;padding-left:18px}
ol.hops{margin:2px 0 8px;padding-left:22px}
.text{font-weight:600}
.reason{display:block;color:#8a1c1c;font-size:.9em}
.status{white-space:nowrap;font-variant-numeric:tabular-nums}
nav ol{columns:2 16em;column-gap:24px}
.charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,340px),1fr));gap:16px}
figure{margin:0;min-width:0}
figcaption{font-weight:600;margin-bottom:4px}
svg{display:block;width:100%;height:auto;max-width:100%}
svg text{font-size:14px;fill:#1c2330}
svg .value{fill:#4a5465}
.bar{fill:#7d8aa3}
.k-2xx{fill:#2e7d32}.k-3xx{fill:#1565c0}.k-4xx{fill:#e65100}.k-5xx{fill:#b71c1c}
.k-error{fill:#6a1b9a}.k-other{fill:#795548}.k-unchecked{fill:#b0b7c3}
.k-time{fill:#5c7cba}.k-slow{fill:#c62828}.k-depth{fill:#00897b}
.legend{font-size:.9em;color:#4a5465;margin:2px 0}
.marker{color:#d00000;font-weight:700}
.blue{color:#0000ff}
table.classes{width:auto;min-width:16em}
@media (max-width:600px){
body{padding:10px;font-size:14px}
.facts{grid-template-columns:1fr}
.facts dd{margin-bottom:6px}
th,td{padding:3px 5px}
table.stack thead{display:none}
table.stack,table.stack tbody,table.stack tr,table.stack td{display:block;width:auto}
table.stack tr{padding:6px 0;border-bottom:1px solid #e3e7ee}
table.stack td{border:0;padding:1px 0;text-align:left}
table.stack td[data-label]::before{content:attr(data-label) ": ";font-weight:600;color:#4a5465}
}
@media print{
body{max-width:none;padding:0;font-size:11pt;color:#000;background:none}
a{color:#000;text-decoration:none}
nav{display:none}
.scroll{overflow:visible}
th{background:none}
h2,h3{break-after:avoid;page-break-after:avoid}
tr,li,figure{break-inside:avoid;page-break-inside:avoid}
table{break-inside:avoid;page-break-inside:avoid}
}
)CSS";

// Builds the file in one reserved string; every text of a page or an address goes through
// text() or attribute(), never raw().
class Writer
{
public:
    // `reserve` counts UTF-16 units, not bytes; it only saves reallocations, and a longer report
    // still grows the string.
    explicit Writer(int reserve) { out.reserve(reserve); }

    // Takes markup and constants of the program only, since nothing is escaped. The bytes are read
    // as Latin-1, so a character outside it has to be an entity, as the arrow in redirects() is.
    Writer &raw(const char *markup)
    {
        out += QLatin1String(markup);
        return *this;
    }
    Writer &text(const QString &value)
    {
        appendHtmlEscaped(&out, value);
        return *this;
    }
    Writer &number(qint64 value)
    {
        out += QString::number(value);
        return *this;
    }
    // An address without its password, a link when it is an http or https one.
    Writer &address(const QString &value);
    // Tells how many entries a cut list left out, and writes nothing when there are none.
    // `element` has to fit the place of the call: "li" inside a list, "p" after a table.
    Writer &more(int count, const char *element)
    {
        if (count <= 0)
            return *this;
        raw("<").raw(element).raw(" class=\"more\">and ").number(count).raw(" more</")
            .raw(element).raw(">");
        return *this;
    }

    QString out;
};

Writer &Writer::address(const QString &value)
{
    const QUrl url(value.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // A scheme other than http and https, such as javascript: or mailto:, or an address without a
    // host, ends up as plain text in a span and cannot be clicked.
    const bool web = url.isValid() && !url.host().isEmpty()
                     && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    if (!web)
        return raw("<span class=\"address\">").text(Net::withoutPassword(value)).raw("</span>");
    // Percent-encoding comes first and HTML escaping second, in text(): an & between query
    // parameters stays in the URL and is written as &amp; in the attribute.
    const QString href = url.adjusted(QUrl::RemovePassword).toString(QUrl::FullyEncoded);
    return raw("<a class=\"address\" href=\"").text(href).raw("\" rel=\"noreferrer\">")
        .text(Net::withoutPassword(value)).raw("</a>");
}

QString durationText(qint64 ms)
{
    if (ms < 0)
        return QStringLiteral("not known");
    // The bound lies 50 ms under a minute because of the rounding below: 59949 ms gives "59.9 s",
    // while 59950 ms would round to "60.0 s" and goes on to give "1 min 0 s".
    if (ms < 60 * 1000 - 50) {
        const qint64 tenths = (ms + 50) / 100;      // rounded half up, as people read it
        return QStringLiteral("%1.%2 s").arg(tenths / 10).arg(tenths % 10);
    }
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    // From an hour on the seconds are dropped, not rounded: 3725 s gives "1 h 2 min".
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60);
}

QString statusText(const QString &code)
{
    return code.isEmpty() ? QStringLiteral("not checked") : code;
}

// A horizontal bar chart: a label, a bar scaled to the largest count, the count.
void barChart(Writer &w, const char *id, const char *caption,
              const std::vector<RunReport::Bar> &bars)
{
    const int top = 6;
    const int step = 26;
    const int labelWidth = 150;
    const int barSpace = 250;
    // Room for at least one row, so a chart without bars still has a sensible viewBox. Seven bars
    // make 2 * 6 + 7 * 26 = 194 units. Of the 480 units across, labels take 150 and bars up to
    // 250, which leaves 80 for the counts.
    const int height = top * 2 + step * int(std::max<size_t>(bars.size(), 1));
    int largest = 0;
    for (const RunReport::Bar &bar : bars)
        largest = std::max(largest, bar.count);
    w.raw("<figure id=\"").raw(id).raw("\"><figcaption>").raw(caption).raw("</figcaption>");
    w.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 480 ").number(height)
        .raw("\" width=\"100%\" role=\"img\" aria-label=\"").raw(caption).raw("\">");
    for (size_t i = 0; i < bars.size(); ++i) {
        const RunReport::Bar &bar = bars[i];
        const int y = top + step * int(i);
        // The largest bar fills barSpace and the others are in proportion. A count above zero
        // keeps at least one unit: 1 beside 1000 would come to 250 / 1000 = 0 and vanish. The test
        // for zero avoids a division by zero, and the product is taken in 64 bits so that large
        // counts do not overflow.
        const int width = largest == 0 ? 0
                          : std::max(bar.count > 0 ? 1 : 0,
                                     int(qint64(bar.count) * barSpace / largest));
        // The label and count are repeated as data attributes, so a row can be read without
        // picking the drawn texts apart.
        w.raw("<g class=\"row\" data-label=\"").text(bar.label).raw("\" data-count=\"")
            .number(bar.count).raw("\">");
        w.raw("<text x=\"").number(labelWidth - 8).raw("\" y=\"").number(y + 15)
            .raw("\" text-anchor=\"end\">").text(bar.label).raw("</text>");
        // `kind` picks the colour through the k- rules of kStyle. They stand after .bar there and
        // so win over it; a kind without a rule of its own keeps the grey of .bar.
        w.raw("<rect class=\"bar k-").text(bar.kind).raw("\" x=\"").number(labelWidth)
            .raw("\" y=\"").number(y + 2).raw("\" width=\"").number(width)
            .raw("\" height=\"18\" rx=\"2\"/>");
        // The count follows the end of its own bar, not a fixed column, so it moves with the
        // width.
        w.raw("<text class=\"value\" x=\"").number(labelWidth + width + 6).raw("\" y=\"")
            .number(y + 15).raw("\">").number(bar.count).raw("</text></g>");
    }
    w.raw("</svg></figure>");
}

// What the contents and a section have to agree on: `id` is both the link target and the section's
// id, so it must be unique in the page. The pointers are not owned and have to outlive the
// report's writing; `id` and `title` go out unescaped.
struct SectionHead
{
    const char *id;
    const char *title;
    int count;
};

// Leaves the section element open: each caller writes the closing tag itself after its content, on
// every path.
void beginSection(Writer &w, const SectionHead &head)
{
    w.raw("<section id=\"").raw(head.id).raw("\" data-count=\"").number(head.count)
        .raw("\"><h2>").raw(head.title).raw(" <span class=\"n\">").number(head.count)
        .raw("</span></h2>");
}

void nothing(Writer &w, const char *what)
{
    w.raw("<p class=\"none\">").raw(what).raw("</p>");
}

// Writes the shown entries as list items; `entry` fills one item and must close what it opens.
// What was cut is mentioned in a last item, inside the list, where only li elements may stand.
template<typename T, typename Entry>
void list(Writer &w, const char *cssClass, const RunReport::Cut<T> &cut, Entry entry)
{
    w.raw("<ul class=\"").raw(cssClass).raw("\">");
    for (const T &item : cut.shown) {
        w.raw("<li>");
        entry(item);
        w.raw("</li>");
    }
    w.more(cut.more, "li");
    w.raw("</ul>");
}

void addressList(Writer &w, const char *cssClass, const RunReport::Cut<QString> &cut)
{
    list(w, cssClass, cut, [&w](const QString &address) { w.address(address); });
}

// A part of a section, with a heading, an id and a count of its own, and its list.
template<typename T, typename Entry>
void part(Writer &w, const char *id, const char *title, const RunReport::Cut<T> &cut,
          const char *cssClass, Entry entry)
{
    // The heading and data-count carry the total, while the list below holds just the shown
    // entries, so the two can differ for a long list.
    w.raw("<div class=\"part\" id=\"").raw(id).raw("\" data-count=\"").number(cut.total())
        .raw("\"><h3>").raw(title).raw(" <span class=\"n\">").number(cut.total())
        .raw("</span></h3>");
    // An empty list gets a sentence instead of a ul without items. `list` is the function template
    // above.
    if (cut.shown.empty())
        nothing(w, "None.");
    else
        list(w, cssClass, cut, entry);
    w.raw("</div>");
}

// Takes its figures from the report's tally, not from the cut lists, so they cover the whole run.
// The ids on the numbers let them be found without reading the sentences around them.
void summary(Writer &w, const RunReport &report)
{
    const RunFacts &run = report.run;
    const Tally &counts = report.counts;
    w.raw("<section id=\"summary\"><h2>Summary</h2><dl class=\"facts\">");
    w.raw("<dt>Checked</dt><dd><span id=\"checked\">").number(counts.checked)
        .raw("</span> of <span id=\"total\">").number(counts.rows).raw("</span> addresses");
    // Written inside the dd that is still open, so it follows the count of checked addresses on
    // the same line.
    if (run.interrupted)
        w.raw(" <span id=\"interrupted\">(stopped before the end)</span>");
    w.raw("</dd>");
    if (!run.subject.isEmpty())
        w.raw("<dt>Checked from</dt><dd id=\"subject\">").address(run.subject).raw("</dd>");
    w.raw("<dt>Time</dt><dd id=\"elapsed\">").text(durationText(run.elapsedMs)).raw("</dd>");
    // Without a valid time the field stays and says so, as durationText() does for a negative
    // elapsed time.
    w.raw("<dt>Finished</dt><dd id=\"finished\">")
        .text(run.finished.isValid() ? run.finished.toString(Qt::ISODate)
                                     : QStringLiteral("not known"))
        .raw("</dd></dl>");
    w.raw("<div class=\"scroll\"><table class=\"classes\"><thead><tr><th>Status</th>"
          "<th class=\"num\">Rows</th></tr></thead><tbody>");
    // The same bars feed the first chart. Here `kind` completes the cell's id, so a kind of 4xx
    // gives count-4xx, and two bars of one kind would give the page a duplicate id.
    for (const RunReport::Bar &bar : report.classes) {
        w.raw("<tr><td>").text(bar.label).raw("</td><td class=\"num\" id=\"count-")
            .text(bar.kind).raw("\">").number(bar.count).raw("</td></tr>");
    }
    w.raw("</tbody></table></div>");
    // Rows counted, as the command line's summary counts them.
    w.raw("<p>Rows with a duplicate title <span id=\"count-duplicate-titles\">")
        .number(counts.duplicateTitles)
        .raw("</span>, h1 <span id=\"count-duplicate-h1s\">").number(counts.duplicateH1s)
        .raw("</span>, description <span id=\"count-duplicate-descriptions\">")
        .number(counts.duplicateDescriptions).raw("</span>; ")
        .raw(ResultsTable::kMoreThanOne).raw(" <span id=\"count-more-than-one\">")
        .number(counts.moreThanOne).raw("</span></p>");
    w.raw("<p class=\"legend\">Every row is in the exports (Save To File, brindlewick-cli "
          "--format jsonl); long lists here show their first entries.</p></section>");
}

// Links to the sections in the order given. The summary and the charts are not among the heads and
// so have no entry here.
void contents(Writer &w, const std::vector<SectionHead> &heads)
{
    w.raw("<nav id=\"contents\"><h2>Contents</h2><ol>");
    for (const SectionHead &head : heads) {
        w.raw("<li><a href=\"#").raw(head.id).raw("\">").raw(head.title)
            .raw("</a> <span class=\"n\">").number(head.count).raw("</span></li>");
    }
    w.raw("</ol></nav>");
}

void charts(Writer &w, const RunReport &report)
{
    w.raw("<section id=\"charts\"><h2>Charts</h2><div class=\"charts\">");
    barChart(w, "chart-classes", "Rows by status class", report.classes);
    // The extra div keeps the chart and its legend together as one cell of the charts grid;
    // without it the legend would take a cell of its own.
    w.raw("<div>");
    barChart(w, "chart-times", "Response times (Time column)", report.times);
    w.raw("<p class=\"legend\">Red: over the slow threshold of ").number(report.run.slowMs)
        .raw(" ms.</p></div>");
    // Only a crawl gives pages a depth, so a run over a plain list leaves this chart out.
    if (report.run.crawled)
        barChart(w, "chart-depths", "Pages by crawl depth", report.depths);
    w.raw("</div></section>");
}

// A column of an entry table: its heading (also the cell's label when the table is stacked on
// a narrow screen; the first column needs none) and the cells' class.
struct Column
{
    const char *heading;
    const char *cssClass;
};

// A section's entries as a table, one row an entry; `cell` writes an entry's cell of a column.
template<typename T, typename Cell>
void entryTable(Writer &w, const RunReport::Cut<T> &cut, const char *none,
                std::initializer_list<Column> columns, Cell cell)
{
    // Returns before any tag is opened, so the caller can close its section the same way with or
    // without entries.
    if (cut.shown.empty()) {
        nothing(w, none);
        return;
    }
    w.raw("<div class=\"scroll\"><table class=\"stack\"><thead><tr>");
    for (const Column &column : columns)
        w.raw("<th>").raw(column.heading).raw("</th>");
    w.raw("</tr></thead><tbody>");
    for (const T &entry : cut.shown) {
        w.raw("<tr class=\"entry\">");
        int index = 0;
        for (const Column &column : columns) {
            w.raw("<td");
            // An empty class leaves the attribute out. The string is dereferenced, so a column
            // without a class needs "" and not a null pointer.
            if (*column.cssClass)
                w.raw(" class=\"").raw(column.cssClass).raw("\"");
            // On a narrow screen kStyle hides the table head and shows this label before the cell
            // instead.
            if (index > 0)
                w.raw(" data-label=\"").raw(column.heading).raw("\"");
            w.raw(">");
            // The callback gets the index before it is raised, 0 for the first column. Its tests
            // on the column number have to follow the order of `columns`.
            cell(entry, index++);
            w.raw("</td>");
        }
        w.raw("</tr>");
    }
    w.raw("</tbody></table></div>");
    // Stands after the table's closing tags, since a paragraph may not be a direct child of a
    // table.
    w.more(cut.more, "p");
}

// Each entry is one target with its status and the pages that link to it. The pages are a cut list
// within the cell, so the table can be short of linking pages as well as of targets.
void brokenLinks(Writer &w, const RunReport &report, const SectionHead &head)
{
    beginSection(w, head);
    entryTable(w, report.broken, "No 4xx, 5xx or ERROR.",
               {{"Target", ""}, {"Status", ""}, {"Linked from", ""}},
               [&w](const RunReport::Broken &entry, int column) {
                   if (column == 0) {
                       w.address(entry.target);
                       // One entry may stand for several rows of the results; the number is shown
                       // only when there is more than one.
                       if (entry.rows > 1)
                           w.raw(" <span class=\"n\">").number(entry.rows).raw(" rows</span>");
                   } else if (column == 1) {
                       w.raw("<span class=\"status\">").text(entry.status).raw("</span>");
                       if (!entry.reason.isEmpty())
                           w.raw(" <span class=\"reason\">").text(entry.reason).raw("</span>");
                   } else if (entry.linkedFrom.shown.empty()) {
                       // An empty list of linking pages means here that the source is unknown, not
                       // that no page links to the target.
                       w.raw("<span class=\"none\">not known</span>");
                   } else {
                       addressList(w, "pages", entry.linkedFrom);
                   }
               });
    w.raw("</section>");
}

// Each redirecting address is followed by a nested numbered list: a line for each hop with its
// status and target, then a closing line for the end of the chain.
void redirects(Writer &w, const RunReport &report, const SectionHead &head)
{
    beginSection(w, head);
    if (report.redirects.shown.empty()) {
        nothing(w, "No redirects.");
    } else {
        list(w, "entries", report.redirects, [&w](const RunReport::Redirect &redirect) {
            w.address(redirect.address).raw("<ol class=\"hops\">");
            for (const RunReport::Hop &hop : redirect.hops)
                w.raw("<li><span class=\"status\">").number(hop.status)
                    .raw("</span> &#8594; ").address(hop.target).raw("</li>");
            // A redirect that was not followed shows its hops alone, as nothing is known about
            // where the chain ends.
            if (redirect.followed) {
                w.raw("<li class=\"final\">Final: ");
                if (!redirect.finalUrl.isEmpty())
                    w.address(redirect.finalUrl).raw(" ");
                // A final status of 0 means that no status came back, so it is left out; `ending`
                // then has room to tell why the chain stopped.
                if (redirect.finalStatus > 0)
                    w.raw("<span class=\"status\">").number(redirect.finalStatus)
                        .raw("</span>");
                if (!redirect.ending.isEmpty())
                    w.raw(" <span class=\"reason\">").text(redirect.ending).raw("</span>");
                w.raw("</li>");
            }
            w.raw("</ol>");
        });
    }
    w.raw("</section>");
}

// One part for one kind of repeated text. The part's count is the number of groups, and each group
// shows its own number of pages: two titles shared by three pages each give 2 in the heading and 3
// at each title.
void groups(Writer &w, const char *id, const char *title,
            const RunReport::Cut<RunReport::Group> &cut)
{
    part(w, id, title, cut, "groups", [&w](const RunReport::Group &group) {
        w.raw("<span class=\"text blue\">").text(group.text).raw("</span> <span class=\"n\">")
            .number(group.addresses.total()).raw(" pages</span>");
        addressList(w, "pages", group.addresses);
    });
}

// Three parts under one section. The count in the head is the sum of their groups, worked out in
// htmlReport(), so a change to the parts here needs the same change there.
void duplicates(Writer &w, const RunReport &report, const SectionHead &head)
{
    beginSection(w, head);
    groups(w, "duplicate-titles", "Titles", report.duplicateTitles);
    groups(w, "duplicate-h1s", "h1s", report.duplicateH1s);
    groups(w, "duplicate-descriptions", "Descriptions", report.duplicateDescriptions);
    w.raw("</section>");
}

// A part whose entries are bare addresses; addressList() would not do, as it writes no heading and
// no count.
void missingList(Writer &w, const char *id, const char *title,
                 const RunReport::Cut<QString> &cut)
{
    part(w, id, title, cut, "entries", [&w](const QString &address) { w.address(address); });
}

// The count in the head adds up the three lists, so it counts missing fields, not pages: a page
// listed under two of them counts twice.
void missing(Writer &w, const RunReport &report, const SectionHead &head)
{
    beginSection(w, head);
    w.raw("<p class=\"legend\">HTML pages answered with 200 whose fields were read.</p>");
    missingList(w, "missing-titles", "No title", report.missingTitles);
    missingList(w, "missing-h1s", "No h1", report.missingH1s);
    missingList(w, "missing-descriptions", "No meta description", report.missingDescriptions);
    w.raw("</section>");
}

// Each page is listed once, with the columns that hold more than one element joined in a single
// cell.
void moreThanOne(Writer &w, const RunReport &report, const SectionHead &head)
{
    beginSection(w, head);
    entryTable(w, report.moreThanOne, "No page has two of one element.",
               {{"Address", ""}, {"More than one", "marker"}},
               [&w](const RunReport::MoreThanOne &entry, int column) {
                   if (column == 0)
                       w.address(entry.address);
                   else
                       w.text(entry.columns.join(QStringLiteral(", ")));
               });
    w.raw("</section>");
}

// Shows both places that can carry the request, the meta element and the response header, in
// columns of their own; an empty cell means that place gave no text.
void noindex(Writer &w, const RunReport &report, const SectionHead &head)
{
    beginSection(w, head);
    entryTable(w, report.noindex, "No page asks not to be indexed.",
               {{"Address", ""}, {"meta robots", ""}, {"X-Robots-Tag", ""}},
               [&w](const RunReport::Noindex &entry, int column) {
                   if (column == 0)
                       w.address(entry.address);
                   else
                       w.text(column == 1 ? entry.robots : entry.xRobotsTag);
               });
    w.raw("</section>");
}

// A canonical as the page wrote it, a link to where it resolves when that is a web address.
void canonicalCell(Writer &w, const RunReport::Canonical &entry)
{
    const QUrl resolved = QUrl(entry.address, QUrl::TolerantMode)
                              .resolved(QUrl(entry.canonical, QUrl::TolerantMode));
    const QString scheme = resolved.scheme().toLower();
    // The test is on the resolved address, so a relative canonical of a web page passes, while one
    // with another scheme is shown as text without a link.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        w.text(Net::withoutPassword(entry.canonical));
        return;
    }
    w.raw("<a class=\"address\" href=\"")
        .text(resolved.adjusted(QUrl::RemovePassword).toString(QUrl::FullyEncoded))
        .raw("\" rel=\"noreferrer\">").text(Net::withoutPassword(entry.canonical)).raw("</a>");
}

// Uses canonicalCell() for the second column because address() would treat a relative canonical as
// no web address and write it without a link.
void canonicals(Writer &w, const RunReport &report, const SectionHead &head)
{
    beginSection(w, head);
    entryTable(w, report.foreignCanonicals, "No canonical names another address.",
               {{"Address", ""}, {"rel canonical", ""}},
               [&w](const RunReport::Canonical &entry, int column) {
                   if (column == 0)
                       w.address(entry.address);
                   else
                       canonicalCell(w, entry);
               });
    w.raw("</section>");
}

void slowest(Writer &w, const RunReport &report, const SectionHead &head)
{
    beginSection(w, head);
    // The number of slow requests is a figure of its own in the report and is not counted from the
    // table below.
    w.raw("<p><span id=\"count-slow\">").number(report.slowRequests)
        .raw("</span> requests took more than ").number(report.run.slowMs)
        .raw(" ms from sending to the last byte.</p>");
    // entryTable() takes a Cut, so the plain list of slowest requests is copied into one; its
    // other members keep their defaults.
    RunReport::Cut<RunReport::Timed> timed;
    timed.shown = report.slowest;
    entryTable(w, timed, "No times.",
               {{"Address", ""}, {"Time, ms", "num"}, {"Status", "status"}},
               [&w](const RunReport::Timed &entry, int column) {
                   if (column == 0)
                       w.address(entry.address);
                   else if (column == 1)
                       w.number(entry.ms);
                   else
                       w.text(entry.status);
               });
    w.raw("</section>");
}

// One list of the comparison with a saved run; a row without a status reads "not checked" through
// statusText().
void comparedList(Writer &w, const char *id, const char *title,
                  const RunReport::Cut<RunReport::Compared> &cut)
{
    part(w, id, title, cut, "entries", [&w](const RunReport::Compared &entry) {
        w.address(entry.address).raw(" <span class=\"status\">").text(statusText(entry.status))
            .raw("</span>");
    });
}

// The sentence gives four counts, but only three have a list: rows that stayed the same are
// counted and not listed, and the section's head leaves them out too.
void baseline(Writer &w, const RunReport &report, const SectionHead &head)
{
    beginSection(w, head);
    w.raw("<p>New <span id=\"count-new\">").number(report.newRows)
        .raw("</span>, fixed <span id=\"count-fixed\">").number(report.fixedRows)
        .raw("</span>, changed <span id=\"count-changed\">").number(report.changedRows)
        .raw("</span>, the same <span id=\"count-same\">").number(report.sameRows)
        .raw("</span>.</p>");
    comparedList(w, "baseline-new", "New", report.newList);
    comparedList(w, "baseline-fixed", "Fixed", report.fixedList);
    comparedList(w, "baseline-changed", "Changed", report.changedList);
    w.raw("</section>");
}

} // namespace

// xmlSafe() runs first, then each character is looked at once, so an inserted &amp; is not escaped
// again; a text that already reads &lt; comes out as &amp;lt; and is shown as it was. Both kinds
// of quotes are replaced, so the result fits an attribute in either.
void appendHtmlEscaped(QString *out, const QString &text)
{
    for (const QChar c : xmlSafe(text)) {
        switch (c.unicode()) {
        case '&': *out += QLatin1String("&amp;"); break;
        case '<': *out += QLatin1String("&lt;"); break;
        case '>': *out += QLatin1String("&gt;"); break;
        case '"': *out += QLatin1String("&quot;"); break;
        case '\'': *out += QLatin1String("&#39;"); break;
        default: *out += c; break;
        }
    }
}

QByteArray htmlReport(const std::vector<ResultRow> &rows, const RunFacts &run)
{
    const RunReport report = RunReport::of(rows, run);
    Writer w(256 * 1024);
    // The namespace and the closed meta tags keep the page valid as XML. BRINDLEWICK_VERSION is
    // joined to its neighbours by the preprocessor and so has to be a string literal.
    w.raw("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\"><head>"
          "<meta charset=\"utf-8\"/>"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>"
          "<meta name=\"generator\" content=\"Brindlewick " BRINDLEWICK_VERSION "\"/>"
          "<title>Brindlewick report");
    // The subject can be an address with a password, so it is stripped here and again for the
    // header below.
    if (!run.subject.isEmpty())
        w.raw(": ").text(Net::withoutPassword(run.subject));
    // The style sheet goes out unescaped, so kStyle must hold no < and no &, which would break the
    // page for an XML parser.
    w.raw("</title><style>").raw(kStyle).raw("</style></head>\n<body><header>"
                                             "<h1>Brindlewick report</h1>");
    if (!run.subject.isEmpty())
        w.raw("<p class=\"subject\">").text(Net::withoutPassword(run.subject)).raw("</p>");
    w.raw("</header>\n");

    using Section = void (*)(Writer &, const RunReport &, const SectionHead &);
    // Ties a section's head to the function that writes it. The functions share one signature so
    // that they can stand in one list.
    struct Part
    {
        SectionHead head;
        Section write;
    };
    // The order here is the order of the contents and of the page. The counts are needed before
    // the first section is written, because the contents come ahead of them.
    std::vector<Part> parts{
        {{"broken", "Broken links", report.broken.total()}, brokenLinks},
        {{"redirects", "Redirects", report.redirects.total()}, redirects},
        {{"duplicates", "Duplicates",
          report.duplicateTitles.total() + report.duplicateH1s.total()
              + report.duplicateDescriptions.total()},
         duplicates},
        {{"missing", "Missing fields",
          report.missingTitles.total() + report.missingH1s.total()
              + report.missingDescriptions.total()},
         missing},
        {{"more-than-one", ResultsTable::kMoreThanOne, report.moreThanOne.total()}, moreThanOne},
        {{"noindex", "noindex", report.noindex.total()}, noindex},
        {{"canonicals", "Canonical elsewhere", report.foreignCanonicals.total()}, canonicals},
        {{"slowest", "Slowest pages", int(report.slowest.size())}, slowest},
    };
    // Added last and only after a comparison. Its count leaves out the rows that stayed the same.
    if (report.compared)
        parts.push_back({{"baseline", "Against the saved run",
                          report.newRows + report.fixedRows + report.changedRows},
                         baseline});
    std::vector<SectionHead> heads;
    for (const Part &part : parts)
        heads.push_back(part.head);

    summary(w, report);
    w.raw("\n");
    contents(w, heads);
    w.raw("\n");
    charts(w, report);
    w.raw("\n");
    // Each function gets the same head that the contents used, which keeps its link and number in
    // step.
    for (const Part &part : parts) {
        part.write(w, report, part.head);
        w.raw("\n");
    }
    w.raw("<footer><p class=\"legend\">Written by Brindlewick " BRINDLEWICK_VERSION
          ".</p></footer></body></html>\n");
    // The encoding has to match the charset named in the page's head.
    return w.out.toUtf8();
}
