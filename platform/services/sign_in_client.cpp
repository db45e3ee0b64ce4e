/*
 * Decides whether a URL comes back from a sign-in flow by matching its scheme, folding only ASCII
 * case, against the device profile's signInURLSchemes, read afresh on each call, then logs the URL
 * and the answer.
 */
#include "platform/services/sign_in_client.h"

#include "platform/device/device.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace services {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // Schemes are ASCII; the process's locale must not change the answer.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // ranges::equal also compares lengths, so "App" and "apps" differ; only A-Z are folded, and
    // other bytes compare exactly.
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

bool isSignInScheme(std::string_view scheme, const std::vector<std::string>& schemes)
{
    return std::ranges::any_of(schemes, [&](const std::string& entry) { return equalIgnoringCase(entry, scheme); });
}

} // namespace

SignInClient& SignInClient::sharedInstance()
{
    static SignInClient client;
    return client;
}

bool SignInClient::handleURL(const foundation::URL& url)
{
    const std::shared_ptr<const device::Device> device = device::Device::current();
    // An empty scheme is refused before the list is searched, so an empty profile entry can never
    // match a URL that has no scheme.
    const bool handled =
        !url.scheme().empty() && isSignInScheme(url.scheme(), device->profile().textList("signInURLSchemes"));
    device->log().record("signIn.handleURL", {{"url", url.absoluteString()}, {"handled", handled}});
    return handled;
}

} // namespace services
