/*
 * Turns the user's settings into a plain value and back: it reads them from a QSettings store,
 * writes them there, and hands them on as a request header, site access data, engine limits and a
 * table font. bounded() sits in the middle: loading, saving and applying all pass through it, so a
 * hand-edited store or an unchecked field is corrected before it is used. Only the comparison
 * works on the fields as they stand. Numbers are read leniently in two stages: text that is no int
 * becomes the default, and an int outside its range then moves to the nearest bound.
 */
#include "settings/preferences.h"

#include "net/httpengine.h"
#include "net/limits.h"
#include "settings/settingsstore.h"

#include <QFont>
#include <QFontDatabase>
#include <QSettings>

#include <algorithm>
#include <iterator>

namespace {

// These keys name entries in settings already stored: after a rename, load() no longer finds the
// old entry and takes the default instead.
const char kChecksKey[] = "preferences/checksAtATime";
const char kCrawlWorkersKey[] = "preferences/crawlWorkers";
const char kUserAgentKey[] = "preferences/userAgent";
const char kTransferTimeoutKey[] = "preferences/transferTimeoutSeconds";
const char kOverallTimeoutKey[] = "preferences/overallTimeoutMinutes";
const char kHeadersKey[] = "preferences/headers";
const char kHeaderHostsKey[] = "preferences/headerHosts";
const char kCookieFileKey[] = "preferences/cookieFile";
const char kInsecureKey[] = "preferences/insecure";
const char kFollowRedirectsKey[] = "preferences/followRedirects";
const char kSlowPageKey[] = "preferences/slowPageMs";
const char kTableFaceKey[] = "preferences/tableFont";
const char kTableFontSizeKey[] = "preferences/tableFontSize";

// The stored names of the table's faces, in the order of Preferences::TableFace.
const char *const kTableFaceNames[] = {"courier", "systemFixed", "system"};
// The face the table has always had.
const char kCourier[] = "Courier";

// Matches the stored name against kTableFaceNames and casts its position to the enum, so "system"
// at position 2 gives TableFace::System. A missing or unknown name gives Courier.
Preferences::TableFace storedFace(const QSettings &store)
{
    const QString name = store.value(QLatin1String(kTableFaceKey)).toString();
    for (int face = 0; face < int(std::size(kTableFaceNames)); ++face) {
        if (name == QLatin1String(kTableFaceNames[face]))
            return Preferences::TableFace(face);
    }
    return Preferences::TableFace::Courier;
}
const char kCheckFragmentsKey[] = "preferences/checkFragments";
const char kPerHostKey[] = "preferences/perHost";
const char kHostDelayKey[] = "preferences/hostDelayMs";
const char kRetriesKey[] = "preferences/retries";

// The stored number, or `fallback` when it is missing or no whole number.
int storedNumber(const QSettings &store, const char *key, int fallback)
{
    bool ok = false;
    // " 12 " reads as 12, while "12.5" or "9999999999" (too large for an int) fails and gives the
    // fallback. A number that parses but is out of range passes: 99 checks at a time leaves here
    // as 99 and bounded() lowers it to 32.
    const int value = store.value(QLatin1String(key)).toString().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Accepts 0x20 to 0x7e, so control characters and DEL fail. An empty text passes, which is why
// bounded() tests for that separately.
bool printableAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7f;
    });
}

} // namespace

QString Preferences::defaultUserAgent()
{
    return QString::fromLatin1(Net::HttpEngine::defaultUserAgent());
}

int Preferences::defaultTransferTimeoutS()
{
    // Whole-number division drops any part of a second. applyTo() compares with this same rounded
    // value to recognise the default.
    return Net::kDefaultTransferTimeoutMs / 1000;
}

int Preferences::defaultOverallTimeoutMin()
{
    return Net::kDefaultOverallTimeoutMs / 60000;
}

// Starts from a fresh Preferences, so a field not assigned below holds its default. A new field
// must be copied here too, or loading, saving and applying would all silently reset it.
Preferences Preferences::bounded() const
{
    Preferences result;
    result.checksAtATime = std::clamp(checksAtATime, kMinChecks, kMaxChecks);
    result.crawlWorkers = std::clamp(crawlWorkers, kMinCrawlWorkers, kMaxCrawlWorkers);
    result.transferTimeoutS =
        std::clamp(transferTimeoutS, kMinTransferTimeoutS, kMaxTransferTimeoutS);
    result.overallTimeoutMin =
        std::clamp(overallTimeoutMin, kMinOverallTimeoutMin, kMaxOverallTimeoutMin);
    result.slowPageMs = std::clamp(slowPageMs, kMinSlowPageMs, kMaxSlowPageMs);
    // Copied without a check: the value must be one of the enumerators, since save() uses it as an
    // array index.
    result.tableFace = tableFace;
    result.tableFontSize = std::clamp(tableFontSize, kMinTableFontSize, kMaxTableFontSize);
    // Zero is a valid value for these three and means off, so a negative number becomes 0 rather
    // than a default.
    result.perHost = std::clamp(perHost, 0, kMaxPerHost);
    result.hostDelayMs = std::clamp(hostDelayMs, 0, kMaxHostDelayMs);
    result.retries = std::clamp(retries, 0, kMaxRetries);
    // Trimmed a second time because the cut at the length bound can fall just after a space.
    const QString agent = userAgent.trimmed().left(kMaxUserAgentLength).trimmed();
    if (!agent.isEmpty() && printableAscii(agent))
        result.userAgent = agent;
    for (const QString &text : headers) {
        QString problem;
        // Only an empty result matters here; the reason in `problem` is dropped. A kept line
        // passes through headerLine() again at the next bounded() call.
        const QByteArray line = Net::headerLine(text, &problem);
        if (!line.isEmpty())
            result.headers << QString::fromUtf8(line);
    }
    for (const QString &host : headerHosts) {
        if (!host.trimmed().isEmpty())
            result.headerHosts << host.trimmed();
    }
    result.cookieFile = cookieFile.trimmed();
    result.insecure = insecure;
    result.followRedirects = followRedirects;
    result.checkFragments = checkFragments;
    return result;
}

Preferences Preferences::load(const QSettings &store)
{
    Preferences stored;
    stored.checksAtATime = storedNumber(store, kChecksKey, kDefaultChecks);
    stored.crawlWorkers = storedNumber(store, kCrawlWorkersKey, kDefaultCrawlWorkers);
    stored.transferTimeoutS =
        storedNumber(store, kTransferTimeoutKey, defaultTransferTimeoutS());
    stored.overallTimeoutMin =
        storedNumber(store, kOverallTimeoutKey, defaultOverallTimeoutMin());
    // A missing entry overwrites the default with an empty string; bounded() puts the default
    // back.
    stored.userAgent = store.value(QLatin1String(kUserAgentKey)).toString();
    stored.headers = store.value(QLatin1String(kHeadersKey)).toStringList();
    stored.headerHosts = store.value(QLatin1String(kHeaderHostsKey)).toStringList();
    stored.cookieFile = store.value(QLatin1String(kCookieFileKey)).toString();
    stored.insecure = store.value(QLatin1String(kInsecureKey), false).toBool();
    stored.followRedirects = store.value(QLatin1String(kFollowRedirectsKey), false).toBool();
    stored.slowPageMs = storedNumber(store, kSlowPageKey, kDefaultSlowPageMs);
    stored.tableFace = storedFace(store);
    stored.tableFontSize = storedNumber(store, kTableFontSizeKey, kDefaultTableFontSize);
    stored.checkFragments = store.value(QLatin1String(kCheckFragmentsKey), false).toBool();
    stored.perHost = storedNumber(store, kPerHostKey, 0);
    stored.hostDelayMs = storedNumber(store, kHostDelayKey, 0);
    stored.retries = storedNumber(store, kRetriesKey, 0);
    return stored.bounded();
}

Preferences Preferences::load()
{
    // The temporary store lives until the call returns, and the result is a copy that keeps no tie
    // to it.
    return load(*settingsStore());
}

void Preferences::save(QSettings &store) const
{
    const Preferences values = bounded();
    store.setValue(QLatin1String(kChecksKey), values.checksAtATime);
    store.setValue(QLatin1String(kCrawlWorkersKey), values.crawlWorkers);
    store.setValue(QLatin1String(kUserAgentKey), values.userAgent);
    store.setValue(QLatin1String(kTransferTimeoutKey), values.transferTimeoutS);
    store.setValue(QLatin1String(kOverallTimeoutKey), values.overallTimeoutMin);
    store.setValue(QLatin1String(kHeadersKey), values.headers);
    store.setValue(QLatin1String(kHeaderHostsKey), values.headerHosts);
    store.setValue(QLatin1String(kCookieFileKey), values.cookieFile);
    store.setValue(QLatin1String(kInsecureKey), values.insecure);
    store.setValue(QLatin1String(kFollowRedirectsKey), values.followRedirects);
    store.setValue(QLatin1String(kSlowPageKey), values.slowPageMs);
    // Stored by name, not by number, so kTableFaceNames must stay in the order of the enum.
    store.setValue(QLatin1String(kTableFaceKey),
                   QLatin1String(kTableFaceNames[int(values.tableFace)]));
    store.setValue(QLatin1String(kTableFontSizeKey), values.tableFontSize);
    store.setValue(QLatin1String(kCheckFragmentsKey), values.checkFragments);
    store.setValue(QLatin1String(kPerHostKey), values.perHost);
    store.setValue(QLatin1String(kHostDelayKey), values.hostDelayMs);
    store.setValue(QLatin1String(kRetriesKey), values.retries);
}

void Preferences::save() const
{
    // The store is destroyed at the end of this statement, and its destructor syncs the values to
    // disk.
    save(*settingsStore());
}

QByteArray Preferences::userAgentHeader() const
{
    // Lossless as long as the text is printable ASCII, which bounded() demands of a User-Agent
    // that was set.
    return bounded().userAgent.toLatin1();
}

Net::SiteAccess Preferences::siteAccess(const QStringList &hosts) const
{
    const Preferences values = bounded();
    Net::SiteAccess access;
    for (const QString &line : values.headers)
        access.headers << line.toUtf8();
    access.cookieFile = values.cookieFile;
    access.insecure = values.insecure;
    access.addHosts(values.headerHosts);
    // Asked only after the headers and cookie file are in place. The caller's hosts join only when
    // there are credentials to send, while the user's own headerHosts are added in either case.
    if (access.sendsCredentials())
        access.addHosts(hosts);
    return access;
}

void Preferences::applyTo(Net::HttpEngine &engine) const
{
    const Preferences values = bounded();
    engine.setUserAgent(values.userAgentHeader());
    // The default is passed as 0 and not as its length. Other values become milliseconds: 45 s
    // gives 45000.
    engine.setTransferTimeoutMs(values.transferTimeoutS == defaultTransferTimeoutS()
                                    ? 0
                                    : values.transferTimeoutS * 1000);
    // The upper bound of 1440 minutes gives 86400000 ms, which still fits an int; a much higher
    // bound would overflow here.
    engine.setOverallTimeoutMs(values.overallTimeoutMin == defaultOverallTimeoutMin()
                                   ? 0
                                   : values.overallTimeoutMin * 60 * 1000);
    // Read from the engine first and then changed, so that the members not set here keep the
    // engine's values.
    Net::Politeness politeness = engine.politeness();
    politeness.perHost = values.perHost;
    politeness.hostDelayMs = values.hostDelayMs;
    politeness.retries = values.retries;
    engine.setPoliteness(politeness);
}

QFont Preferences::tableFont() const
{
    const Preferences values = bounded();
    QFont font;
    switch (values.tableFace) {
    case TableFace::Courier:
        font = QFont(QLatin1String(kCourier));
        break;
    case TableFace::SystemFixed:
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        break;
    case TableFace::System:
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        break;
    }
    // Must follow the switch, since each branch replaces the whole font, size included.
    font.setPointSize(values.tableFontSize);
    return font;
}

// Compares the raw fields: 40 and 32 checks differ here although both are saved as 32, and the
// same headers in another order count as a change. A new field must be added here, or a change to
// it goes unnoticed.
bool Preferences::operator==(const Preferences &other) const
{
    return checksAtATime == other.checksAtATime && crawlWorkers == other.crawlWorkers
           && userAgent == other.userAgent && transferTimeoutS == other.transferTimeoutS
           && overallTimeoutMin == other.overallTimeoutMin && headers == other.headers
           && headerHosts == other.headerHosts && cookieFile == other.cookieFile
           && insecure == other.insecure && followRedirects == other.followRedirects
           && slowPageMs == other.slowPageMs && tableFace == other.tableFace
           && tableFontSize == other.tableFontSize && checkFragments == other.checkFragments
           && perHost == other.perHost && hostDelayMs == other.hostDelayMs
           && retries == other.retries;
}
