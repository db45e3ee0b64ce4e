#pragma once
// An ad request of the ad-serving client: what a banner loads. It carries the
// custom targeting, text keys to text values, or none.
//
// Threading: a plain value.

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace adserving {

using CustomTargeting = std::map<std::string, std::string>;

class AdRequest {
public:
    const std::optional<CustomTargeting>& customTargeting() const { return customTargeting_; }
    void setCustomTargeting(std::optional<CustomTargeting> targeting) { customTargeting_ = std::move(targeting); }

private:
    std::optional<CustomTargeting> customTargeting_;
};

} // namespace adserving
