#include "settings/preferences.h"

#include "net/httpengine.h"
#include "net/limits.h"
#include "settings/settingsstore.h"

#include <QSettings>

#include <algorithm>

namespace {

const char kChecksKey[] = "preferences/checksAtATime";
const char kCrawlWorkersKey[] = "preferences/crawlWorkers";
const char kUserAgentKey[] = "preferences/userAgent";
const char kTransferTimeoutKey[] = "preferences/transferTimeoutSeconds";
const char kOverallTimeoutKey[] = "preferences/overallTimeoutMinutes";
const char kPerHostKey[] = "preferences/perHost";
const char kHostDelayKey[] = "preferences/hostDelayMs";
const char kRetriesKey[] = "preferences/retries";

// The stored number, or `fallback` when it is missing or no whole number.
int storedNumber(const QSettings &store, const char *key, int fallback)
{
    bool ok = false;
    const int value = store.value(QLatin1String(key)).toString().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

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
    return Net::kDefaultTransferTimeoutMs / 1000;
}

int Preferences::defaultOverallTimeoutMin()
{
    return Net::kDefaultOverallTimeoutMs / 60000;
}

Preferences Preferences::bounded() const
{
    Preferences result;
    result.checksAtATime = std::clamp(checksAtATime, kMinChecks, kMaxChecks);
    result.crawlWorkers = std::clamp(crawlWorkers, kMinCrawlWorkers, kMaxCrawlWorkers);
    result.transferTimeoutS =
        std::clamp(transferTimeoutS, kMinTransferTimeoutS, kMaxTransferTimeoutS);
    result.overallTimeoutMin =
        std::clamp(overallTimeoutMin, kMinOverallTimeoutMin, kMaxOverallTimeoutMin);
    result.perHost = std::clamp(perHost, 0, kMaxPerHost);
    result.hostDelayMs = std::clamp(hostDelayMs, 0, kMaxHostDelayMs);
    result.retries = std::clamp(retries, 0, kMaxRetries);
    const QString agent = userAgent.trimmed().left(kMaxUserAgentLength).trimmed();
    if (!agent.isEmpty() && printableAscii(agent))
        result.userAgent = agent;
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
    stored.userAgent = store.value(QLatin1String(kUserAgentKey)).toString();
    stored.perHost = storedNumber(store, kPerHostKey, 0);
    stored.hostDelayMs = storedNumber(store, kHostDelayKey, 0);
    stored.retries = storedNumber(store, kRetriesKey, 0);
    return stored.bounded();
}

Preferences Preferences::load()
{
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
    store.setValue(QLatin1String(kPerHostKey), values.perHost);
    store.setValue(QLatin1String(kHostDelayKey), values.hostDelayMs);
    store.setValue(QLatin1String(kRetriesKey), values.retries);
}

void Preferences::save() const
{
    save(*settingsStore());
}

QByteArray Preferences::userAgentHeader() const
{
    return bounded().userAgent.toLatin1();
}

void Preferences::applyTo(Net::HttpEngine &engine) const
{
    const Preferences values = bounded();
    engine.setUserAgent(values.userAgentHeader());
    engine.setTransferTimeoutMs(values.transferTimeoutS == defaultTransferTimeoutS()
                                    ? 0
                                    : values.transferTimeoutS * 1000);
    engine.setOverallTimeoutMs(values.overallTimeoutMin == defaultOverallTimeoutMin()
                                   ? 0
                                   : values.overallTimeoutMin * 60 * 1000);
    Net::Politeness politeness = engine.politeness();
    politeness.perHost = values.perHost;
    politeness.hostDelayMs = values.hostDelayMs;
    politeness.retries = values.retries;
    engine.setPoliteness(politeness);
}

bool Preferences::operator==(const Preferences &other) const
{
    return checksAtATime == other.checksAtATime && crawlWorkers == other.crawlWorkers
           && userAgent == other.userAgent && transferTimeoutS == other.transferTimeoutS
           && overallTimeoutMin == other.overallTimeoutMin && perHost == other.perHost
           && hostDelayMs == other.hostDelayMs && retries == other.retries;
}
