/*
 * Configures two process-wide advertising clients from the script. initialize fills the ad-serving
 * client's request configuration, and the aps methods set the header-bidding client's app key,
 * geolocation, log level and test mode. Each method writes straight into that client's shared
 * singleton and keeps nothing itself, so a later call overwrites what an earlier one set.
 * Diagnostic lines go through writeAdLine.
 */
#include "modules/banner_ad/rn_google_ad_manager.h"

#include "modules/banner_ad/ad_output.h"
#include "platform/adserving/ad_serving_client.h"
#include "platform/headerbidding/bidding_settings.h"
#include "platform/runtime/modules/module_registry.h"

namespace parvoxen {
namespace {

using headerbidding::BiddingSettings;

// The test devices come from the first-party key when it holds a list of texts;
// anything else there, or nothing, makes the list empty.
std::vector<std::string> testDeviceIdentifiers(const foundation::Value* entry)
{
    // Example: a value of ["A","B"] under the key gives {"A","B"}, while a bool, a number or a
    // missing key gives an empty list.
    const foundation::Array* list = entry ? entry->asArray() : nullptr;
    if (!list)
        return {};
    std::vector<std::string> identifiers;
    for (const foundation::Value& item : *list) {
        // One non-text item discards the whole list, not just that item: ["A", 3] yields no
        // identifiers.
        if (!item.asString())
            return {};
        identifiers.push_back(*item.asString());
    }
    return identifiers;
}

} // namespace

PV_REGISTER_MODULE(RNGoogleAdManager)

std::vector<runtime::MethodExport> RNGoogleAdManager::exportedMethods()
{
    using M = RNGoogleAdManager;
    return {
        runtime::exportMethod("initialize:(nonnull NSDictionary)options", &M::initialize),
        runtime::exportMethod("apsInit:(nonnull NSString)appKey", &M::apsInit),
        runtime::exportMethod("apsUseGeoLocation:(nonnull BOOL)isLocationEnabled", &M::apsUseGeoLocation),
        runtime::exportMethod("apsEnableLogging:(nonnull BOOL)isLogging", &M::apsEnableLogging),
        runtime::exportMethod("apsEnableTesting:(nonnull BOOL)isTesting", &M::apsEnableTesting),
    };
}

void RNGoogleAdManager::initialize(const foundation::Dictionary& options)
{
    writeAdLine("initializing GAM request configuration");
    adserving::RequestConfiguration& configuration =
        adserving::AdServingClient::sharedInstance().requestConfiguration();
    const foundation::Value* firstParty = options.find(kFirstPartyIDKey);
    // This runs before the early return, so a call without the key still clears any identifiers
    // that an earlier initialize stored.
    configuration.setTestDeviceIdentifiers(testDeviceIdentifiers(firstParty));
    if (!firstParty)
        return;
    // Anything but false or true turns the switch on.
    const bool* enabled = firstParty->asBool();
    // The one key serves two readings: true or false sets the switch to that value, and a list of
    // device identifiers, which is no bool, turns it on.
    configuration.setPublisherFirstPartyIDEnabled(enabled ? *enabled : true);
}

void RNGoogleAdManager::apsInit(const std::string& appKey)
{
    writeAdLine("setting APS app id to " + appKey);
    BiddingSettings& settings = BiddingSettings::shared();
    settings.setAppKey(appKey);
    // Every apsInit also forces the Custom rich-media policy, whatever policy was set before.
    settings.setRichMediaPolicy(headerbidding::RichMediaPolicy::Custom);
}

void RNGoogleAdManager::apsUseGeoLocation(bool isLocationEnabled)
{
    BiddingSettings::shared().setUseGeoLocation(isLocationEnabled);
}

void RNGoogleAdManager::apsEnableLogging(bool isLogging)
{
    if (isLogging) {
        // The printed tag is the one the bidding client's trace lines carry, so the message tells
        // the reader what to search for.
        writeAdLine(std::string("enabling APS logging; search for '") + BiddingSettings::kTraceLogTag +
                    "' to see logs");
        BiddingSettings::shared().setLogLevel(headerbidding::LogLevel::All);
    } else {
        writeAdLine("disabling APS logging");
        BiddingSettings::shared().setLogLevel(headerbidding::LogLevel::Off);
    }
}

void RNGoogleAdManager::apsEnableTesting(bool isTesting)
{
    // Only enabling is logged; disabling still sets test mode, but silently.
    if (isTesting)
        writeAdLine("enabling APS test mode");
    BiddingSettings::shared().setTestMode(isTesting);
}

} // namespace parvoxen
