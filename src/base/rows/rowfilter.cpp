/*
 * Decides which rows of the results table a filter lets through, and words the counts beside it.
 * rowMatches() is the entry point: status, finding and text must all match, and a part left at its
 * default lets every row pass. Statuses are compared by class, which statusClassOf() reads from
 * the text of the code cell. Canonical addresses are compared after both have been brought to one
 * normal form.
 */
#include "rows/rowfilter.h"

#include <QUrl>

#include <numeric>

namespace RowFilter {

namespace {

// The class a status choice other than All lets through.
StatusClass classOfStatus(Status status)
{
    // All and AnyError stand for no single class, so the callers handle them first. They share the
    // NotChecked result at the end only so that every path returns a value.
    switch (status) {
    case Status::All:
    case Status::NotChecked:
        break;
    case Status::Success:
        return StatusClass::Success;
    case Status::Redirect:
        return StatusClass::Redirect;
    case Status::ClientError:
        return StatusClass::ClientError;
    case Status::ServerError:
        return StatusClass::ServerError;
    case Status::Error:
        return StatusClass::Error;
    case Status::AnyError:
        break;
    }
    return StatusClass::NotChecked;
}

bool statusMatches(Status status, StatusClass rowClass)
{
    // AnyError covers three classes, 4xx, 5xx and no complete answer, so it cannot go through
    // classOfStatus().
    if (status == Status::AnyError)
        return rowClass == StatusClass::ClientError || rowClass == StatusClass::ServerError
               || rowClass == StatusClass::Error;
    return rowClass == classOfStatus(status);
}

bool anyField(const Row &row, int first, int last, bool Row::Field::*flag)
{
    // Both ends are included, so the column order in ResultsTable decides which fields are looked
    // at.
    for (int column = first; column <= last; ++column) {
        if (row.field(column).*flag)
            return true;
    }
    return false;
}

bool findingMatches(const Filter &filter, const Row &row)
{
    using namespace ResultsTable;
    switch (filter.finding) {
    case Finding::Any:
        return true;
    case Finding::Duplicates:
        // Title to description are columns 6 to 8, the three that can have duplicates.
        return anyField(row, TitleColumn, DescriptionColumn, &Row::Field::blue);
    case Finding::MoreThanOne:
        // The range also takes in the description and keywords.
        return anyField(row, TitleColumn, RobotsColumn, &Row::Field::moreThanOne);
    case Finding::MissingTitle:
        // Without the `page` test, every redirect, error and unchecked row would count as missing
        // a title, since their cells are empty too.
        return row.page && row.field(TitleColumn).text.isEmpty();
    case Finding::MissingH1:
        return row.page && row.field(H1Column).text.isEmpty();
    case Finding::MissingDescription:
        return row.page && row.field(DescriptionColumn).text.isEmpty();
    case Finding::NoIndex:
        return row.field(RobotsColumn).text.contains(QLatin1String("noindex"),
                                                     Qt::CaseInsensitive);
    case Finding::ForeignCanonical: {
        const Row::Field &canonical = row.field(CanonicalColumn);
        // A missing canonical is not a foreign one, and the marker text is no address to compare;
        // both are ruled out before isOwnAddress() is asked.
        return !canonical.text.isEmpty() && !canonical.moreThanOne
               && !isOwnAddress(canonical.text, row.address);
    }
    case Finding::RedirectChain:
        return row.redirects.isLong();
    case Finding::RedirectLoop:
        return row.redirects.isLoop();
    case Finding::RedirectToError:
        return row.redirects.endsInError();
    case Finding::HttpsToHttp:
        return row.redirects.leavesHttps();
    case Finding::Slow:
        return isSlow(row.requestUs, filter.slowMs);
    case Finding::BrokenFragment:
        return row.brokenFragment;
    case Finding::SitemapOrphan:
        return row.sitemapOrphan;
    case Finding::NotInSitemap:
        return row.notInSitemap;
    case Finding::ChangedSinceSaved:
        return row.changedSinceSaved;
    }
    return false;
}

bool textMatches(const QString &text, const Row &row)
{
    // The address is searched apart from the fields, and one hit anywhere is enough.
    if (row.address.contains(text, Qt::CaseInsensitive))
        return true;
    for (const Row::Field &field : row.fields) {
        if (field.text.contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    // The same value QUrl::port() gives when no port is written.
    return -1;
}

QString normalised(const QUrl &url)
{
    // Resolves "." and ".." in the path, so /a/../b and /b compare equal.
    QUrl normal = url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    // An explicit default port is dropped, making https with :443 equal to https without it. The
    // first test keeps an absent port from matching the -1 of an unknown scheme.
    if (normal.port() != -1 && normal.port() == defaultPort(normal.scheme()))
        normal.setPort(-1);
    // A host with no path and the same host with "/" name the same page.
    if (normal.path().isEmpty() && !normal.host().isEmpty())
        normal.setPath(QStringLiteral("/"));
    return normal.toString(QUrl::FullyEncoded);
}

} // namespace

StatusClass statusClassOf(const QString &codeText)
{
    // The empty text and the error word are tested first, because the shape test below would put
    // both into Other.
    if (codeText.isEmpty())
        return StatusClass::NotChecked;
    if (codeText == QLatin1String(ResultsTable::kError))
        return StatusClass::Error;
    // Checking the size first keeps at() within the string.
    if (codeText.size() != 3 || !codeText.at(0).isDigit() || !codeText.at(1).isDigit()
        || !codeText.at(2).isDigit())
        return StatusClass::Other;
    // The first digit alone decides: "404" is a ClientError, while "101" falls to Other.
    switch (codeText.at(0).unicode()) {
    case '2':
        return StatusClass::Success;
    case '3':
        return StatusClass::Redirect;
    case '4':
        return StatusClass::ClientError;
    case '5':
        return StatusClass::ServerError;
    default:
        return StatusClass::Other;
    }
}

bool isSlow(qint64 requestUs, int slowMs)
{
    // A negative time means none is known and is never slow, even with a limit of 0. With a limit
    // of 500 ms, 500000 microseconds pass and 500001 are slow. The product is made in 64 bits
    // because an int would overflow from 2147484 ms on.
    return requestUs >= 0 && requestUs > qint64(slowMs) * 1000;
}

bool Filter::isEmpty() const
{
    return status == Status::All && finding == Finding::Any && text.isEmpty();
}

bool rowMatches(const Filter &filter, const Row &row)
{
    // All skips the status test, since classOfStatus() has no class for it.
    if (filter.status != Status::All) {
        if (!statusMatches(filter.status, statusClassOf(row.code)))
            return false;
    }
    if (!findingMatches(filter, row))
        return false;
    // The text search comes last, as it may have to go through every field of the row.
    return filter.text.isEmpty() || textMatches(filter.text, row);
}

bool isOwnAddress(const QString &canonical, const QString &address)
{
    const QString trimmed = canonical.trimmed();
    // An empty reference would resolve to the page's own address and count as a match.
    if (trimmed.isEmpty())
        return false;
    const QUrl own(address.trimmed(), QUrl::TolerantMode);
    // A canonical may be relative: "/a" on a page whose path is /a names that page itself.
    // Resolving also leaves an absolute one as it is.
    const QUrl named = own.resolved(QUrl(trimmed, QUrl::TolerantMode));
    // Query strings and the letter case of paths still count as differences.
    return normalised(named) == normalised(own);
}

int Counts::total() const
{
    return std::accumulate(byClass.begin(), byClass.end(), 0);
}

QString countsText(const Counts &counts)
{
    // NotChecked and Other have no figure of their own, so the classes named can add up to less
    // than the total.
    return QString::fromUtf8("%1/%2 checked \u00b7 2xx %3 \u00b7 3xx %4 \u00b7 4xx %5 \u00b7 5xx %6"
                             " \u00b7 ERROR %7")
        .arg(counts.checked())
        .arg(counts.total())
        .arg(counts.of(StatusClass::Success))
        .arg(counts.of(StatusClass::Redirect))
        .arg(counts.of(StatusClass::ClientError))
        .arg(counts.of(StatusClass::ServerError))
        .arg(counts.of(StatusClass::Error));
}

QString shownText(int shown, int total)
{
    // Starts with the separator so that it can follow countsText() directly.
    return QString::fromUtf8(" \u00b7 %1 of %2 shown").arg(shown).arg(total);
}

} // namespace RowFilter
