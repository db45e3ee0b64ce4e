#pragma once
// The ad-serving client's shared object and its request configuration: what
// applies to every ad request a banner loads from then on (the test-device
// identifiers, the publisher first-party ID switch). Settings last for the life
// of the process.
//
//   adserving::AdServingClient::sharedInstance().requestConfiguration().setTestDeviceIdentifiers({"dev-1"});
//
// Threading: any thread; the configuration is guarded by a mutex of its own.

#include <mutex>
#include <string>
#include <vector>

namespace adserving {

class RequestConfiguration {
public:
    std::vector<std::string> testDeviceIdentifiers() const;
    void setTestDeviceIdentifiers(std::vector<std::string> identifiers);
    // On until the app turns it off.
    bool publisherFirstPartyIDEnabled() const;
    void setPublisherFirstPartyIDEnabled(bool enabled);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> testDeviceIdentifiers_;
    bool publisherFirstPartyIDEnabled_ = true;
};

class AdServingClient {
public:
    static AdServingClient& sharedInstance();

    RequestConfiguration& requestConfiguration() { return requestConfiguration_; }

private:
    AdServingClient() = default;

    RequestConfiguration requestConfiguration_;
};

} // namespace adserving
