/*
 * Turns a loader's slots into one numbered bid request and one answer. loadAd records the request
 * with the shared settings read at that moment. It then moves a copy of the slots, the key and the
 * weak callback onto a serial bidding queue. There answerFor chooses a failure code or a response,
 * the answer is logged, and the callback hears of it only if it still lives.
 */
#include "platform/headerbidding/bid_loader.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/headerbidding/bidding_settings.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>

namespace headerbidding {
namespace {

using foundation::Dictionary;
using foundation::Value;

// Where every answer is made and delivered.
const dispatch::Queue& biddingQueue()
{
    // Made once, on first use; being serial, it runs the queued answers one at a time in the order
    // they were queued.
    static const dispatch::Queue queue = dispatch::Queue::serial("headerbidding.bids");
    return queue;
}

std::int64_t nextRequestNumber()
{
    // Shared by every loader; the atomic increment gives each call a distinct number, the first
    // being 1, even when loaders on different threads ask at once.
    static std::atomic<std::int64_t> last{0};
    return ++last;
}

foundation::Array slotsValue(const std::vector<BannerSlotSize>& sizes)
{
    foundation::Array slots;
    for (const BannerSlotSize& size : sizes)
        slots.push_back(Dictionary{{"width", size.width()}, {"height", size.height()}, {"slotId", size.slotId()}});
    return slots;
}

// The profile's "KEY=VALUE" texts as pairs; none for an empty list.
std::optional<std::map<std::string, std::string>> targetingPairs(const std::vector<std::string>& texts)
{
    if (texts.empty())
        return std::nullopt;
    std::map<std::string, std::string> pairs;
    for (const std::string& text : texts) {
        // The profile only holds texts with a key before the first "=".
        const std::size_t equals = text.find('=');
        // insert_or_assign lets a later text with the same key replace an earlier one: "a=1" then
        // "a=2" leaves a mapped to 2.
        pairs.insert_or_assign(text.substr(0, equals), text.substr(equals + 1));
    }
    return pairs;
}

// The answer to a request, from the slots, the key and the device profile.
std::variant<int, BidResponse> answerFor(std::int64_t request, const std::vector<BannerSlotSize>& sizes,
                                         const std::string& appKey)
{
    // The slot check comes first, so a request with neither slots nor key logs only the missing
    // slot; both end in kBidRequestError without reading the profile.
    if (sizes.empty()) {
        traceLog(LogLevel::Error, "bid request " + std::to_string(request) + " has no slot");
        return kBidRequestError;
    }
    if (appKey.empty()) {
        traceLog(LogLevel::Error, "bid request " + std::to_string(request) + " without an application key");
        return kBidRequestError;
    }
    const device::Profile& profile = device::Device::current()->profile();
    // The profile holds only integral codes within int.
    if (const int code = static_cast<int>(profile.number("bidErrorCode")); code != 0)
        return code;
    // Request 7 with the targeting list ["k=v"] answers bidInfo "bid-7" with the pairs {k: v}.
    return BidResponse{"bid-" + std::to_string(request), targetingPairs(profile.textList("bidTargeting"))};
}

Value targetingValue(const std::optional<std::map<std::string, std::string>>& targeting)
{
    // No pairs is logged as a null value, not as an empty dictionary.
    if (!targeting)
        return Value();
    Dictionary pairs;
    for (const auto& [key, value] : *targeting)
        pairs.set(key, value);
    return pairs;
}

} // namespace

void BidLoader::loadAd(std::weak_ptr<BidCallback> callback) const
{
    const BiddingSettings& settings = BiddingSettings::shared();
    const std::int64_t request = nextRequestNumber();
    // Read once here: a key set after loadAd returns does not change this request.
    const std::string appKey = settings.appKey();
    device::Device::current()->log().record(
        "bid.request", {{"request", request},
                        {"appKey", appKey},
                        {"slots", slotsValue(sizes_)},
                        {"testMode", settings.testMode()},
                        {"useGeoLocation", settings.useGeoLocation()},
                        {"richMediaPolicy", static_cast<int>(settings.richMediaPolicy())}});
    traceLog(LogLevel::Info, "bid request " + std::to_string(request) + " for " + std::to_string(sizes_.size()) +
                                 " slot(s)");

    // The slots are copied into the task, so the loader may be destroyed or given new sizes as
    // soon as loadAd returns.
    biddingQueue().async([request, sizes = sizes_, appKey, callback = std::move(callback)] {
        std::variant<int, BidResponse> answer = answerFor(request, sizes, appKey);
        const device::DeviceLog& log = device::Device::current()->log();
        if (const int* code = std::get_if<int>(&answer)) {
            log.record("bid.failure", {{"request", request}, {"code", *code}});
            traceLog(LogLevel::Warn, "bid request " + std::to_string(request) + " failed with code " +
                                         std::to_string(*code));
            // Locked only once the answer exists, and held only for the call: a callback released
            // meanwhile gets nothing, though the answer is still logged.
            if (std::shared_ptr<BidCallback> receiver = callback.lock())
                receiver->onFailure(*code);
            return;
        }
        const BidResponse& response = std::get<BidResponse>(answer);
        log.record("bid.response",
                   {{"request", request}, {"bidInfo", response.bidInfo},
                    {"customTargeting", targetingValue(response.customTargeting)}});
        traceLog(LogLevel::Info, "bid request " + std::to_string(request) + " answered: " + response.bidInfo);
        if (std::shared_ptr<BidCallback> receiver = callback.lock())
            receiver->onSuccess(response);
    });
}

} // namespace headerbidding
