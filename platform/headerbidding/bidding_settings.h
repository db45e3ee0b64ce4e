#pragma once
// The header-bidding client's shared settings: what every later bid request
// uses (application key, rich-media policy, geolocation, test mode) and how
// much the client logs. They last for the life of the process.
//
//   headerbidding::BiddingSettings::shared().setAppKey("app-key");
//
// Threading: any thread; guarded by a mutex of its own.

#include <mutex>
#include <string>

namespace headerbidding {

// Which rich-media (MRAID) ads bids may carry.
enum class RichMediaPolicy : int { Auto = 0, Custom = 1 };

// A line of the client's own log is written when its severity is at or above
// the level; Off (the top) writes none.
enum class LogLevel : int { All = 0, Trace = 10, Debug = 20, Info = 30, Warn = 40, Error = 50, Fatal = 60, Off = 70 };

class BiddingSettings {
public:
    // The tag that begins every line of the client's own log.
    static constexpr const char* kTraceLogTag = "HeaderBidding";

    static BiddingSettings& shared();

    std::string appKey() const;
    void setAppKey(std::string appKey);
    RichMediaPolicy richMediaPolicy() const;
    void setRichMediaPolicy(RichMediaPolicy policy);
    bool useGeoLocation() const;
    void setUseGeoLocation(bool enabled);
    // Warn until the app sets another.
    LogLevel logLevel() const;
    void setLogLevel(LogLevel level);
    bool testMode() const;
    void setTestMode(bool enabled);

private:
    BiddingSettings() = default;

    mutable std::mutex mutex_;
    std::string appKey_;
    RichMediaPolicy richMediaPolicy_ = RichMediaPolicy::Auto;
    bool useGeoLocation_ = false;
    LogLevel logLevel_ = LogLevel::Warn;
    bool testMode_ = false;
};

// Writes "<tag> [<severity>]: <message>" to the system log when the shared
// settings' log level lets a line of `severity` through.
void traceLog(LogLevel severity, const std::string& message);

} // namespace headerbidding
