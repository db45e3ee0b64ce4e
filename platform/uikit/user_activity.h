#pragma once
// A user activity handed to the application: for a universal link, a
// browsing-web activity carrying the page's URL.
//
// A plain value; any thread.

#include "platform/foundation/url.h"

#include <optional>
#include <string>
#include <utility>

namespace uikit {

inline constexpr const char* NSUserActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";

class NSUserActivity {
public:
    explicit NSUserActivity(std::string activityType) : activityType_(std::move(activityType)) {}

    const std::string& activityType() const { return activityType_; }
    const std::optional<foundation::URL>& webpageURL() const { return webpageURL_; }
    void setWebpageURL(std::optional<foundation::URL> url) { webpageURL_ = std::move(url); }

private:
    std::string activityType_;
    std::optional<foundation::URL> webpageURL_;
};

} // namespace uikit
