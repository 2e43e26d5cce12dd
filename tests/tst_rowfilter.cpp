/*
 * Tests the functions that sort a table row by status code, match it against a filter, compare a
 * canonical with the row's address and word the counts shown for the table. Small builders make
 * rows in memory, so nothing here touches the network or a real table. The data functions stream
 * named cases with an expected result, and the slot of the same name without `_data` runs once per
 * case, fetches the columns and compares. Shared sample rows are constants, and variants are made
 * from copies, so one case cannot change the next.
 */
#include "results/resultstable.h"
#include "rows/rowfilter.h"

#include <QTest>

using namespace RowFilter;
using namespace ResultsTable;

// `addColumn` and `QFETCH` carry values through Qt's metatype system, so a custom type used as a
// column is declared to it here. The macro has to stand at global scope, outside any namespace,
// which is why the names are fully qualified.
Q_DECLARE_METATYPE(RowFilter::StatusClass)
Q_DECLARE_METATYPE(RowFilter::Status)
Q_DECLARE_METATYPE(RowFilter::Finding)
Q_DECLARE_METATYPE(RowFilter::Row)

namespace {

// Many expected results rest on parts of this address: the text cases look for "shop/item" and
// "example", the relative canonicals resolve against `/shop/`, and the downgrade cases need it to
// start as https. Changing it means going through those cases again.
const char kAddress[] = "https://example.org/shop/item?id=7";

// A checked row of kAddress with `code`; `page`: its fields were read.
Row checked(const QString &code, bool page = false)
{
    Row row;
    row.address = QString::fromLatin1(kAddress);
    row.code = code;
    // `page` is separate from the code: a 200 with `page` false is an answer whose fields were not
    // read, and the missing-field findings must not report it.
    row.page = page;
    return row;
}

// A read page with a title, an h1 and a description, and nothing wrong with them.
Row wholePage()
{
    Row row = checked("200", true);
    row.field(TitleColumn).text = "Item seven";
    row.field(H1Column).text = "Seven";
    row.field(DescriptionColumn).text = "The seventh item";
    return row;
}

// Takes the row by value and returns the changed copy, so a constant such as `page` can be the
// base for many cases. `blue` is the mark that the duplicates finding goes by.
Row withField(Row row, int column, const QString &text, bool blue = false)
{
    // This has to be a reference; a copied `Field` would take the text and the row would come back
    // unchanged.
    Row::Field &field = row.field(column);
    field.text = text;
    field.blue = blue;
    return row;
}

// A 3xx row whose redirects were followed: one hop a status, each from the address before it
// to `targets`' next, ending as `end` with `finalStatus`.
Row redirected(const QList<int> &statuses, const QStringList &targets, int finalStatus,
               RedirectChain::End end = RedirectChain::End::Answer)
{
    // The row's own code is the first status, as the first hop starts at the row's address.
    // `statuses` must not be empty, because an end other than `Answer` or `NoAnswer` reads the
    // last hop below, and `targets` needs at least as many entries, since `at(i)` is not allowed
    // past the end.
    Row row = checked(QString::number(statuses.value(0)));
    QString from = row.address;
    for (int i = 0; i < statuses.size(); ++i) {
        RedirectChain::Hop hop;
        hop.status = statuses.at(i);
        hop.from = from;
        hop.target = targets.at(i);
        hop.location = targets.at(i).toUtf8();
        row.redirects.hops << hop;
        // Moving on to the target links the hops: for targets b and c they are address to b, then
        // b to c.
        from = hop.target;
    }
    // With `Answer` or `NoAnswer` the last target was requested, so it is the final address. With
    // the other ends the last target was not followed, so the final address is the one that sent
    // the last redirect. In the loop row used below, address to b and b back to the address, that
    // gives b.
    row.redirects.finalUrl = end == RedirectChain::End::Answer
                                     || end == RedirectChain::End::NoAnswer
                                 ? from
                                 : row.redirects.hops.constLast().from;
    row.redirects.finalStatus = finalStatus;
    row.redirects.end = end;
    return row;
}

// Sets both the marker words and the `moreThanOne` flag. The words alone, set through `withField`,
// stand for a page whose real text happens to read the same, and the two must be told apart.
Row withMarker(Row row, int column)
{
    Row::Field &field = row.field(column);
    field.text = QString::fromUtf8(kMoreThanOne);
    field.moreThanOne = true;
    return row;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in `_data` is not run as a test; it is called first to fill the table for its
// partner, so the two names must stay in step.
class tst_RowFilter : public QObject
{
    Q_OBJECT

private slots:
    void statusClass_data();
    void statusClass();
    void rowMatches_data();
    void rowMatches();
    void slow_data();
    void slow();
    void ownAddress_data();
    void ownAddress();
    void countsText();
};

void tst_RowFilter::statusClass_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<StatusClass>("expected");
    // The first two cases differ in that `QString()` is null while the literal becomes an empty
    // but non-null string. Both must count as not checked.
    QTest::newRow("no item") << QString() << StatusClass::NotChecked;
    QTest::newRow("empty item") << "" << StatusClass::NotChecked;
    QTest::newRow("200") << "200" << StatusClass::Success;
    QTest::newRow("299") << "299" << StatusClass::Success;
    QTest::newRow("301") << "301" << StatusClass::Redirect;
    QTest::newRow("404") << "404" << StatusClass::ClientError;
    QTest::newRow("451") << "451" << StatusClass::ClientError;
    QTest::newRow("500") << "500" << StatusClass::ServerError;
    QTest::newRow("599") << "599" << StatusClass::ServerError;
    QTest::newRow("ERROR") << "ERROR" << StatusClass::Error;
    // The word is matched with its case, so "error" falls to `Other` and not to `Error`.
    QTest::newRow("error, lower case") << "error" << StatusClass::Other;
    // From here on the codes are ones without a class of their own. A leading digit is not enough:
    // "40", "4040" and "4x4" all start with 4 but are not three digits, and 101 and 600 lie
    // outside 200 to 599.
    QTest::newRow("1xx") << "101" << StatusClass::Other;
    QTest::newRow("600") << "600" << StatusClass::Other;
    QTest::newRow("two digits") << "40" << StatusClass::Other;
    QTest::newRow("four digits") << "4040" << StatusClass::Other;
    QTest::newRow("not digits") << "4x4" << StatusClass::Other;
}

void tst_RowFilter::statusClass()
{
    QFETCH(QString, code);
    QFETCH(StatusClass, expected);
    // `statusClassOf` can be called unqualified because no slot of this class shares its name.
    QCOMPARE(statusClassOf(code), expected);
}

void tst_RowFilter::rowMatches_data()
{
    // The rows below must stream five values in this order and of these types; Qt Test checks them
    // against the columns at run time, not when compiling. A plain string literal is stored as a
    // `QString`, so it fits the text column.
    QTest::addColumn<Status>("status");
    QTest::addColumn<Finding>("finding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Row>("row");
    QTest::addColumn<bool>("expected");

    const Row notChecked = checked(QString());
    const Row page = wholePage();
    const Row plain = checked("200");               // 200 but not an HTML page
    const Row bare = checked("200", true);          // a read page without any field

    // A filter with all three parts at rest lets through any row, even one that was never checked.
    QTest::newRow("empty filter, not checked") << Status::All << Finding::Any << "" << notChecked
                                               << true;
    QTest::newRow("empty filter, 404") << Status::All << Finding::Any << "" << checked("404")
                                       << true;

    QTest::newRow("not checked: no code") << Status::NotChecked << Finding::Any << ""
                                          << notChecked << true;
    QTest::newRow("not checked: 200") << Status::NotChecked << Finding::Any << "" << page
                                      << false;
    QTest::newRow("2xx: 204") << Status::Success << Finding::Any << "" << checked("204") << true;
    QTest::newRow("2xx: 301") << Status::Success << Finding::Any << "" << checked("301")
                              << false;
    QTest::newRow("3xx: 308") << Status::Redirect << Finding::Any << "" << checked("308")
                              << true;
    QTest::newRow("4xx: 404") << Status::ClientError << Finding::Any << "" << checked("404")
                              << true;
    QTest::newRow("4xx: 500") << Status::ClientError << Finding::Any << "" << checked("500")
                              << false;
    QTest::newRow("4xx: not checked") << Status::ClientError << Finding::Any << ""
                                      << notChecked << false;
    QTest::newRow("5xx: 503") << Status::ServerError << Finding::Any << "" << checked("503")
                              << true;
    QTest::newRow("ERROR: ERROR") << Status::Error << Finding::Any << "" << checked("ERROR")
                                  << true;
    QTest::newRow("ERROR: 500") << Status::Error << Finding::Any << "" << checked("500")
                                << false;
    // 101 is checked but belongs to no class, so neither the 2xx filter here nor the any-error
    // filter below may pick it up.
    QTest::newRow("2xx: 101 is no class") << Status::Success << Finding::Any << ""
                                          << checked("101") << false;

    // `AnyError` joins three classes: 4xx, 5xx and ERROR. Redirects, unclassed codes and rows not
    // yet checked stay out of it.
    QTest::newRow("any error: 404") << Status::AnyError << Finding::Any << "" << checked("404")
                                    << true;
    QTest::newRow("any error: 503") << Status::AnyError << Finding::Any << "" << checked("503")
                                    << true;
    QTest::newRow("any error: ERROR") << Status::AnyError << Finding::Any << ""
                                      << checked("ERROR") << true;
    QTest::newRow("any error: 200") << Status::AnyError << Finding::Any << "" << page << false;
    QTest::newRow("any error: 301") << Status::AnyError << Finding::Any << "" << checked("301")
                                    << false;
    QTest::newRow("any error: 101 is no class") << Status::AnyError << Finding::Any << ""
                                                << checked("101") << false;
    QTest::newRow("any error: not checked") << Status::AnyError << Finding::Any << ""
                                            << notChecked << false;
    // The 410 satisfies the status and "SHOP" is found in the address whatever its case, so both
    // conditions hold together.
    QTest::newRow("any error and text") << Status::AnyError << Finding::Any << "SHOP"
                                        << checked("410") << true;

    // A row is judged alone, with no other rows to compare, so the blue mark on the title or
    // description decides and not the text. A blue keywords cell does not count as a duplicate.
    QTest::newRow("duplicates: blue title")
        << Status::All << Finding::Duplicates << ""
        << withField(page, TitleColumn, "Item seven", true) << true;
    QTest::newRow("duplicates: blue description")
        << Status::All << Finding::Duplicates << ""
        << withField(page, DescriptionColumn, "Same", true) << true;
    QTest::newRow("duplicates: none blue") << Status::All << Finding::Duplicates << "" << page
                                           << false;
    QTest::newRow("duplicates: a blue keywords cell is not one")
        << Status::All << Finding::Duplicates << ""
        << withField(page, KeywordsColumn, "a, b", true) << false;

    QTest::newRow("more than one: h1") << Status::All << Finding::MoreThanOne << ""
                                       << withMarker(page, H1Column) << true;
    QTest::newRow("more than one: robots") << Status::All << Finding::MoreThanOne << ""
                                           << withMarker(page, RobotsColumn) << true;
    // Same words as the marker but without the flag, so the finding has to read `moreThanOne` and
    // not compare the text.
    QTest::newRow("more than one: the words as a title")
        << Status::All << Finding::MoreThanOne << ""
        << withField(page, TitleColumn, QString::fromUtf8(kMoreThanOne)) << false;

    // A missing field needs two things: the page was read and the field has no text. `bare` has
    // the first and leaves its fields untouched, while the next case sets the title to an empty
    // string; both count as missing.
    QTest::newRow("missing title: read page without one")
        << Status::All << Finding::MissingTitle << "" << bare << true;
    QTest::newRow("missing title: empty title")
        << Status::All << Finding::MissingTitle << "" << withField(page, TitleColumn, "")
        << true;
    QTest::newRow("missing title: has one") << Status::All << Finding::MissingTitle << ""
                                            << page << false;
    QTest::newRow("missing title: two titles are not missing")
        << Status::All << Finding::MissingTitle << "" << withMarker(bare, TitleColumn) << false;
    // `plain` has no title either, but `page` is false, so nothing is known about its fields. The
    // 404 and unchecked rows below are left out for the same reason.
    QTest::newRow("missing title: 200 that is no page")
        << Status::All << Finding::MissingTitle << "" << plain << false;
    QTest::newRow("missing title: 404") << Status::All << Finding::MissingTitle << ""
                                        << checked("404") << false;
    QTest::newRow("missing title: not checked") << Status::All << Finding::MissingTitle << ""
                                                << notChecked << false;
    QTest::newRow("missing h1: read page without one")
        << Status::All << Finding::MissingH1 << "" << withField(page, H1Column, "") << true;
    QTest::newRow("missing h1: has one") << Status::All << Finding::MissingH1 << "" << page
                                         << false;
    QTest::newRow("missing description: read page without one")
        << Status::All << Finding::MissingDescription << "" << bare << true;
    QTest::newRow("missing description: has one")
        << Status::All << Finding::MissingDescription << "" << page << false;
    QTest::newRow("missing description: 200 that is no page")
        << Status::All << Finding::MissingDescription << "" << plain << false;

    QTest::newRow("noindex: lower case") << Status::All << Finding::NoIndex << ""
                                         << withField(page, RobotsColumn, "noindex, follow")
                                         << true;
    QTest::newRow("noindex: upper case") << Status::All << Finding::NoIndex << ""
                                         << withField(page, RobotsColumn, "NOINDEX,NOFOLLOW")
                                         << true;
    // "index, follow" guards against a search for "index" alone, which would also be found inside
    // "noindex".
    QTest::newRow("noindex: index") << Status::All << Finding::NoIndex << ""
                                    << withField(page, RobotsColumn, "index, follow") << false;
    // "none" in this name means that the page has no robots text at all, not that the text is the
    // word none.
    QTest::newRow("noindex: none") << Status::All << Finding::NoIndex << "" << page << false;

    QTest::newRow("canonical: own address")
        << Status::All << Finding::ForeignCanonical << ""
        << withField(page, CanonicalColumn, kAddress) << false;
    QTest::newRow("canonical: another address")
        << Status::All << Finding::ForeignCanonical << ""
        << withField(page, CanonicalColumn, "https://example.org/shop/item?id=8") << true;
    // A relative canonical is resolved against the row's address before comparing: `item?id=7`
    // under `/shop/` becomes the row's own address, while `/shop/` in the next case drops the file
    // name and query and so is another one.
    QTest::newRow("canonical: relative, own")
        << Status::All << Finding::ForeignCanonical << ""
        << withField(page, CanonicalColumn, "item?id=7") << false;
    QTest::newRow("canonical: relative, another")
        << Status::All << Finding::ForeignCanonical << ""
        << withField(page, CanonicalColumn, "/shop/") << true;
    // `isOwnAddress` gives false for an empty canonical, so the finding cannot simply be its
    // opposite; a page without a canonical must not be reported.
    QTest::newRow("canonical: none") << Status::All << Finding::ForeignCanonical << "" << page
                                     << false;
    // The marker words are not an address. Resolved as a relative one they would look foreign, so
    // several canonicals must be left to the `MoreThanOne` finding.
    QTest::newRow("canonical: more than one")
        << Status::All << Finding::ForeignCanonical << "" << withMarker(page, CanonicalColumn)
        << false;

    // The flags are set one by one so that a negative case can switch on the other two. "broken
    // fragment: none" passes false, true, true: if the finding read the wrong flag, that case
    // would fail.
    const auto crawled = [&page](bool brokenFragment, bool orphan, bool notInSitemap) {
        Row row = page;
        row.brokenFragment = brokenFragment;
        row.sitemapOrphan = orphan;
        row.notInSitemap = notInSitemap;
        return row;
    };
    QTest::newRow("broken fragment: on the page") << Status::All << Finding::BrokenFragment
                                                  << "" << crawled(true, false, false) << true;
    QTest::newRow("broken fragment: none") << Status::All << Finding::BrokenFragment << ""
                                           << crawled(false, true, true) << false;
    QTest::newRow("orphan: linked from no page") << Status::All << Finding::SitemapOrphan
                                                 << "" << crawled(false, true, false) << true;
    QTest::newRow("orphan: linked") << Status::All << Finding::SitemapOrphan << ""
                                    << crawled(true, false, true) << false;
    QTest::newRow("not in the sitemap: missing") << Status::All << Finding::NotInSitemap << ""
                                                 << crawled(false, false, true) << true;
    QTest::newRow("not in the sitemap: named") << Status::All << Finding::NotInSitemap << ""
                                               << crawled(true, true, false) << false;
    // Uses `page` itself, where none of the three flags was set, as for a row that no crawl has
    // marked.
    QTest::newRow("not in the sitemap: not crawled") << Status::All << Finding::NotInSitemap
                                                     << "" << page << false;
    Row changed = page;
    changed.changedSinceSaved = true;
    QTest::newRow("changed since saved: marked") << Status::All << Finding::ChangedSinceSaved
                                                 << "" << changed << true;
    QTest::newRow("changed since saved: same or not compared")
        << Status::All << Finding::ChangedSinceSaved << "" << page << false;

    QTest::newRow("text: part of the address, other case")
        << Status::All << Finding::Any << "SHOP/ITEM" << notChecked << true;
    QTest::newRow("text: part of the title") << Status::All << Finding::Any << "seven" << page
                                             << true;
    QTest::newRow("text: part of robots") << Status::All << Finding::Any << "nofollow"
                                          << withField(page, RobotsColumn, "noindex, NoFollow")
                                          << true;
    QTest::newRow("text: nowhere") << Status::All << Finding::Any << "eight" << page << false;
    // The 404 stands only in the code and not in the address or a field, so a text search must not
    // find it. Codes are picked through the status part of the filter.
    QTest::newRow("text: the code is not searched") << Status::All << Finding::Any << "404"
                                                    << checked("404") << false;

    const QString site = QStringLiteral("https://example.org/");
    const Row oneHop = redirected({301}, {site + "new"}, 200);
    const Row twoHops = redirected({301, 302}, {site + "b", site + "c"}, 200);
    // Two hops that lead back to the start: address to b, then b to the address. It counts both as
    // a loop and as a chain, since it has more than one hop.
    const Row loop = redirected({302, 302}, {site + "b", QString::fromLatin1(kAddress)}, 302,
                                RedirectChain::End::Loop);
    // Eleven hops to eleven different addresses. No address repeats, so this ends as `TooManyHops`
    // and must not be taken for a loop.
    const Row tooMany = redirected(QVector<int>(11, 301).toList(),
                                   QStringList({site + "1", site + "2", site + "3", site + "4",
                                                site + "5", site + "6", site + "7", site + "8",
                                                site + "9", site + "10", site + "11"}),
                                   301, RedirectChain::End::TooManyHops);
    const Row toGone = redirected({301}, {site + "gone"}, 404);
    const Row toBroken = redirected({307}, {site + "broken"}, 503);
    // No answer came from the target, so there is no status to pass on and 0 is given; the finding
    // has to go by the end as well as by the status.
    const Row toNothing = redirected({308}, {"https://nowhere.example/"}, 0,
                                     RedirectChain::End::NoAnswer);
    // The first hop stays on https and only the second goes from https to http, so a check of the
    // first hop alone would miss it.
    const Row downgraded = redirected({301, 301}, {site + "b", "http://example.org/b"}, 200);
    // Both sides of this hop are https, as `kAddress` is too, so it serves as the case with no
    // step down.
    const Row upgraded = redirected({301}, {"https://example.org/b"}, 200);
    QTest::newRow("chain: one hop") << Status::All << Finding::RedirectChain << "" << oneHop
                                    << false;
    QTest::newRow("chain: two hops") << Status::All << Finding::RedirectChain << "" << twoHops
                                     << true;
    // Two hops are enough for a chain, however it ends; one hop is a plain redirect. A 301 that
    // was not followed has no hops, so the next case is no chain either.
    QTest::newRow("chain: a loop of two") << Status::All << Finding::RedirectChain << "" << loop
                                          << true;
    QTest::newRow("chain: not followed") << Status::All << Finding::RedirectChain << ""
                                         << checked("301") << false;
    QTest::newRow("loop: a loop") << Status::All << Finding::RedirectLoop << "" << loop << true;
    QTest::newRow("loop: too many hops is none") << Status::All << Finding::RedirectLoop << ""
                                                 << tooMany << false;
    QTest::newRow("loop: a chain") << Status::All << Finding::RedirectLoop << "" << twoHops
                                   << false;
    QTest::newRow("to an error: 404") << Status::All << Finding::RedirectToError << "" << toGone
                                      << true;
    QTest::newRow("to an error: 503") << Status::All << Finding::RedirectToError << ""
                                      << toBroken << true;
    QTest::newRow("to an error: no answer") << Status::All << Finding::RedirectToError << ""
                                            << toNothing << true;
    QTest::newRow("to an error: 200") << Status::All << Finding::RedirectToError << "" << oneHop
                                      << false;
    // The loop ends on a 302, which is no error, so it belongs to `RedirectLoop` and not here.
    QTest::newRow("to an error: a loop") << Status::All << Finding::RedirectToError << "" << loop
                                         << false;
    // An error code on the row itself is not a redirect to an error: without hops the finding does
    // not apply.
    QTest::newRow("to an error: a 404 without redirects")
        << Status::All << Finding::RedirectToError << "" << checked("404") << false;
    QTest::newRow("https to http: second hop") << Status::All << Finding::HttpsToHttp << ""
                                               << downgraded << true;
    QTest::newRow("https to http: https only") << Status::All << Finding::HttpsToHttp << ""
                                               << upgraded << false;

    // The same row, a 200 page without an h1, goes through four filters. The first fits in all
    // three parts, and each of the next three breaks exactly one of them, which shows that the
    // parts are joined by "and".
    QTest::newRow("all three hold") << Status::Success << Finding::MissingH1 << "example"
                                    << withField(page, H1Column, "") << true;
    QTest::newRow("status fails") << Status::ClientError << Finding::MissingH1 << "example"
                                  << withField(page, H1Column, "") << false;
    QTest::newRow("finding fails") << Status::Success << Finding::MissingTitle << "example"
                                   << withField(page, H1Column, "") << false;
    QTest::newRow("text fails") << Status::Success << Finding::MissingH1 << "nowhere"
                                << withField(page, H1Column, "") << false;
}

void tst_RowFilter::rowMatches()
{
    QFETCH(Status, status);
    QFETCH(Finding, finding);
    QFETCH(QString, text);
    QFETCH(Row, row);
    QFETCH(bool, expected);
    Filter filter;
    filter.status = status;
    filter.finding = finding;
    filter.text = text;
    // Every case also checks `isEmpty`: it may be true only while the status is `All`, the finding
    // is `Any` and the text is empty.
    QCOMPARE(filter.isEmpty(), status == Status::All && finding == Finding::Any && text.isEmpty());
    // The qualifier is needed: inside this class the plain name would find the slot `rowMatches`
    // and not the function under test.
    QCOMPARE(RowFilter::rowMatches(filter, row), expected);
}

// The request's own time against the threshold: more is slow, exactly the threshold is not,
// and no time at all never is.
void tst_RowFilter::slow_data()
{
    QTest::addColumn<qint64>("requestUs");
    QTest::addColumn<int>("slowMs");
    QTest::addColumn<bool>("expected");
    // Request times are in microseconds and thresholds in milliseconds, so 1000 stands for
    // 1000000. The `qint64` casts give the values the type of their column; a bare number would be
    // an `int` and be refused at run time.
    QTest::newRow("one microsecond over") << qint64(1000001) << 1000 << true;
    QTest::newRow("exactly the threshold") << qint64(1000000) << 1000 << false;
    QTest::newRow("one microsecond under") << qint64(999999) << 1000 << false;
    QTest::newRow("far over") << qint64(30 * 1000 * 1000) << 1000 << true;
    QTest::newRow("zero") << qint64(0) << 1 << false;
    QTest::newRow("over the least threshold") << qint64(1001) << 1 << true;
    // A negative time means that none was measured. It is paired with a threshold of 1, the
    // smallest used here, as is the zero above.
    QTest::newRow("no time") << qint64(-1) << 1 << false;
    QTest::newRow("over ten minutes") << qint64(600000001) << 600000 << true;
}

void tst_RowFilter::slow()
{
    QFETCH(qint64, requestUs);
    QFETCH(int, slowMs);
    QFETCH(bool, expected);
    QCOMPARE(RowFilter::isSlow(requestUs, slowMs), expected);

    // The same numbers now go through a whole row and filter, so the finding must agree with
    // `isSlow` and hand over time and threshold in the right units.
    Row row = checked("200");
    row.requestUs = requestUs;
    Filter filter;
    filter.finding = Finding::Slow;
    filter.slowMs = slowMs;
    // Choosing the finding is what makes the filter non-empty; the status and text are still at
    // their defaults.
    QVERIFY(!filter.isEmpty());
    QCOMPARE(RowFilter::rowMatches(filter, row), expected);
    // The status still applies beside it.
    filter.status = Status::ClientError;
    // The row is a 200, so with a 4xx filter it must fail even in the cases where it is slow.
    QVERIFY(!RowFilter::rowMatches(filter, row));
}

void tst_RowFilter::ownAddress_data()
{
    QTest::addColumn<QString>("canonical");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("own");
    // The cases expecting true are spellings of one address: case in scheme and host, a default
    // port, dot segments, an encoded letter and a fragment make no difference. Path case, a
    // trailing slash, the query and any other port, scheme or host do.
    QTest::newRow("same") << "http://example.org/a" << "http://example.org/a" << true;
    QTest::newRow("fragment") << "http://example.org/a#top" << "http://example.org/a" << true;
    QTest::newRow("fragment on the address") << "http://example.org/a"
                                             << "http://example.org/a#x" << true;
    QTest::newRow("host case") << "http://EXAMPLE.org/a" << "http://example.org/a" << true;
    QTest::newRow("scheme case") << "HTTP://example.org/a" << "http://example.org/a" << true;
    QTest::newRow("default port") << "http://example.org:80/a" << "http://example.org/a"
                                  << true;
    // Two rules at once: the port 443 is dropped for https, and the lone slash equals the empty
    // path.
    QTest::newRow("https default port") << "https://example.org:443/" << "https://example.org"
                                        << true;
    QTest::newRow("empty path") << "http://example.org" << "http://example.org/" << true;
    QTest::newRow("dot segments") << "http://example.org/x/../a/./b" << "http://example.org/a/b"
                                  << true;
    QTest::newRow("percent-encoded letter") << "http://example.org/%61" << "http://example.org/a"
                                            << true;
    // Resolving replaces the last path segment: "b" against `/a/c` gives `/a/b`, another address,
    // while "c" in the next case gives `/a/c` again.
    QTest::newRow("relative path") << "b" << "http://example.org/a/c" << false;
    QTest::newRow("relative, own") << "c" << "http://example.org/a/c" << true;
    QTest::newRow("absolute path, own") << "/a/c?q=1" << "http://example.org/a/c?q=1" << true;
    QTest::newRow("other query") << "/a/c?q=2" << "http://example.org/a/c?q=1" << false;
    QTest::newRow("spaces around") << "  /a  " << "http://example.org/a" << true;
    QTest::newRow("other port") << "http://example.org:8080/a" << "http://example.org/a"
                                << false;
    QTest::newRow("other scheme") << "https://example.org/a" << "http://example.org/a" << false;
    QTest::newRow("other host") << "http://www.example.org/a" << "http://example.org/a"
                                << false;
    QTest::newRow("trailing slash differs") << "http://example.org/a/" << "http://example.org/a"
                                            << false;
    QTest::newRow("path case differs") << "http://example.org/A" << "http://example.org/a"
                                       << false;
    // An empty reference would resolve to the address itself, so it has to be caught before
    // resolving to give false.
    QTest::newRow("empty") << "" << "http://example.org/a" << false;
}

void tst_RowFilter::ownAddress()
{
    QFETCH(QString, canonical);
    QFETCH(QString, address);
    QFETCH(bool, own);
    QCOMPARE(isOwnAddress(canonical, address), own);
}

void tst_RowFilter::countsText()
{
    Counts counts;
    QCOMPARE(RowFilter::countsText(counts),
             QString::fromUtf8("0/0 checked \u00b7 2xx 0 \u00b7 3xx 0 \u00b7 4xx 0 \u00b7 5xx 0"
                               " \u00b7 ERROR 0"));
    counts.byClass = {28, 9, 1, 1, 0, 1, 2};     // not checked, 2xx, ..., ERROR, other
    // 28 + 9 + 1 + 1 + 0 + 1 + 2 gives 42, and the checked count leaves out the 28 not checked,
    // giving 14.
    QCOMPARE(counts.total(), 42);
    QCOMPARE(counts.checked(), 14);
    // The labelled numbers add up to 12 and not to 14: the two rows of class other are counted as
    // checked but have no label of their own.
    QCOMPARE(RowFilter::countsText(counts),
             QString::fromUtf8("14/42 checked \u00b7 2xx 9 \u00b7 3xx 1 \u00b7 4xx 1 \u00b7 5xx 0"
                               " \u00b7 ERROR 1"));
    // The text starts with its own separator so that it can be put straight after `countsText`. A
    // count of 0 is still shown, and 1234 is written without a thousands separator.
    QCOMPARE(RowFilter::shownText(0, 42), QString::fromUtf8(" \u00b7 0 of 42 shown"));
    QCOMPARE(RowFilter::shownText(1234, 5000), QString::fromUtf8(" \u00b7 1234 of 5000 shown"));
}

// Runs the tests under a `QCoreApplication`, so no display is needed. The include after it brings
// in moc's output for the `Q_OBJECT` class, which is defined in a source file and not in a header;
// it has to come after the class.
QTEST_GUILESS_MAIN(tst_RowFilter)
#include "tst_rowfilter.moc"
