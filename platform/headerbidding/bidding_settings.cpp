/*
 * Keeps the shared bidding settings behind one mutex and writes the client's own log through
 * traceLog, which reads the log level from those settings on every call.
 */
#include "platform/headerbidding/bidding_settings.h"

#include "platform/foundation/system_log.h"

namespace headerbidding {
namespace {

const char* severityName(LogLevel severity)
{
    // All shares Trace's name; Fatal and Off fall through to "fatal".
    switch (severity) {
    case LogLevel::All:
    case LogLevel::Trace:
        return "trace";
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warn:
        return "warn";
    case LogLevel::Error:
        return "error";
    case LogLevel::Fatal:
    case LogLevel::Off:
        break;
    }
    return "fatal";
}

} // namespace

BiddingSettings& BiddingSettings::shared()
{
    static auto* settings = new BiddingSettings(); // never destroyed: bids may answer while the process exits
    return *settings;
}

std::string BiddingSettings::appKey() const
{
    // Each accessor holds the mutex only while one value is copied in or out, so a reader never
    // sees a half-written key.
    std::lock_guard lock(mutex_);
    return appKey_;
}

void BiddingSettings::setAppKey(std::string appKey)
{
    std::lock_guard lock(mutex_);
    appKey_ = std::move(appKey);
}

RichMediaPolicy BiddingSettings::richMediaPolicy() const
{
    std::lock_guard lock(mutex_);
    return richMediaPolicy_;
}

void BiddingSettings::setRichMediaPolicy(RichMediaPolicy policy)
{
    std::lock_guard lock(mutex_);
    richMediaPolicy_ = policy;
}

bool BiddingSettings::useGeoLocation() const
{
    std::lock_guard lock(mutex_);
    return useGeoLocation_;
}

void BiddingSettings::setUseGeoLocation(bool enabled)
{
    std::lock_guard lock(mutex_);
    useGeoLocation_ = enabled;
}

LogLevel BiddingSettings::logLevel() const
{
    std::lock_guard lock(mutex_);
    return logLevel_;
}

void BiddingSettings::setLogLevel(LogLevel level)
{
    std::lock_guard lock(mutex_);
    logLevel_ = level;
}

bool BiddingSettings::testMode() const
{
    std::lock_guard lock(mutex_);
    return testMode_;
}

void BiddingSettings::setTestMode(bool enabled)
{
    std::lock_guard lock(mutex_);
    testMode_ = enabled;
}

void traceLog(LogLevel severity, const std::string& message)
{
    const LogLevel level = BiddingSettings::shared().logLevel();
    // With level Warn (40), an Info line (30) is dropped and an Error line (50) written; level Off
    // drops every line whatever its severity.
    if (level == LogLevel::Off || static_cast<int>(severity) < static_cast<int>(level))
        return;
    // A Warn line comes out as "HeaderBidding [warn]: " followed by the message.
    foundation::systemLog(std::string(BiddingSettings::kTraceLogTag) + " [" + severityName(severity) + "]: " + message);
}

} // namespace headerbidding
