/*
 * Holds the client that the whole process shares and its request configuration. Each of the
 * configuration's settings is read and written under one mutex, so a banner can read them while
 * another thread changes them.
 */
#include "platform/adserving/ad_serving_client.h"

namespace adserving {

AdServingClient& AdServingClient::sharedInstance()
{
    static auto* client = new AdServingClient(); // never destroyed: banners may load while the process exits
    return *client;
}

std::vector<std::string> RequestConfiguration::testDeviceIdentifiers() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller keeps a whole list even if the list is replaced afterwards.
    return testDeviceIdentifiers_;
}

void RequestConfiguration::setTestDeviceIdentifiers(std::vector<std::string> identifiers)
{
    std::lock_guard lock(mutex_);
    testDeviceIdentifiers_ = std::move(identifiers);
}

bool RequestConfiguration::publisherFirstPartyIDEnabled() const
{
    std::lock_guard lock(mutex_);
    return publisherFirstPartyIDEnabled_;
}

void RequestConfiguration::setPublisherFirstPartyIDEnabled(bool enabled)
{
    std::lock_guard lock(mutex_);
    publisherFirstPartyIDEnabled_ = enabled;
}

} // namespace adserving
