/*
 * Turns the script's banner properties into ad-serving and header-bidding inputs. requestTargeting
 * and slotSizesOf run when a request is built. targetingWithBid runs when a bid arrives and lays
 * the bid's pairs over what requestTargeting produced. bidFailureText words a failed bid.
 * slotSizesOf checks each slot on its own and collects one problem line per rejected slot, so one
 * bad slot does not discard the others.
 */
#include "modules/banner_ad/ad_request_rules.h"

#include "platform/headerbidding/bid_callback.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace parvoxen {
namespace {

using foundation::Value;

constexpr std::int64_t kDefaultSlotWidth = 300;
constexpr std::int64_t kDefaultSlotHeight = 250;

// The slot's size: its first two integers, 300 by 250 when "size" is absent or
// not a list of integers, none when the list holds fewer than two.
std::optional<std::pair<std::int64_t, std::int64_t>> slotSize(const foundation::Dictionary& slot)
{
    const Value* size = slot.find("size");
    const foundation::Array* numbers = size ? size->asArray() : nullptr;
    // Examples: an absent "size" or [320, "x"] gives 300 by 250. [] passes the integer check
    // because it has no items, then fails the count and gives none. [320, 50, 7] gives 320 by 50.
    if (!numbers || !std::ranges::all_of(*numbers, [](const Value& item) { return item.asInteger() != nullptr; }))
        return std::pair(kDefaultSlotWidth, kDefaultSlotHeight);
    if (numbers->size() < 2)
        return std::nullopt;
    return std::pair(*(*numbers)[0].asInteger(), *(*numbers)[1].asInteger());
}

// The client's slot size; none when it refuses one, or a size beyond its integers.
std::optional<headerbidding::BannerSlotSize> clientSlotSize(std::int64_t width, std::int64_t height,
                                                            const std::string& id)
{
    // Sizes outside int are refused here, before the client sees them, instead of being narrowed.
    if (!std::in_range<int>(width) || !std::in_range<int>(height))
        return std::nullopt;
    return headerbidding::BannerSlotSize::make(static_cast<int>(width), static_cast<int>(height), id);
}

} // namespace

adserving::CustomTargeting requestTargeting(const std::optional<foundation::Dictionary>& targeting)
{
    adserving::CustomTargeting pairs;
    if (!targeting)
        return pairs;
    for (const auto& [key, value] : *targeting)
        pairs.insert_or_assign(key, value.asString() ? *value.asString() : std::string());
    return pairs;
}

std::optional<adserving::CustomTargeting>
targetingWithBid(const std::optional<adserving::CustomTargeting>& requestTargeting,
                 const std::optional<std::map<std::string, std::string>>& bidTargeting)
{
    // An absent or empty request targeting yields the bid's pairs alone, or none when the bid has
    // none. Example: request {a: 1, b: 2} with bid {b: 9} gives {a: 1, b: 9}.
    if (!requestTargeting || requestTargeting->empty())
        return bidTargeting;
    adserving::CustomTargeting merged = *requestTargeting;
    if (bidTargeting) {
        for (const auto& [key, value] : *bidTargeting)
            merged.insert_or_assign(key, value);
    }
    return merged;
}

SlotSizes slotSizesOf(const foundation::Array& slots)
{
    SlotSizes result;
    for (std::size_t index = 0; index < slots.size(); ++index) {
        // Slots are numbered from 1. The checks run in order (object, id, size, client), and only
        // the first that fails is reported. For example, a third slot without an id gives "APS
        // slot 3 ignored: it has no text "id"".
        auto ignored = [&](const std::string& why) {
            result.problems.push_back("APS slot " + std::to_string(index + 1) + " ignored: " + why);
        };
        const foundation::Dictionary* slot = slots[index].asDictionary();
        if (!slot) {
            ignored("it is not an object");
            continue;
        }
        const Value* id = slot->find("id");
        if (!id || !id->asString()) {
            ignored("it has no text \"id\"");
            continue;
        }
        std::optional<std::pair<std::int64_t, std::int64_t>> size = slotSize(*slot);
        if (!size) {
            ignored("its \"size\" holds fewer than two integers");
            continue;
        }
        std::optional<headerbidding::BannerSlotSize> made = clientSlotSize(size->first, size->second, *id->asString());
        if (!made) {
            ignored("the header-bidding client refuses a slot of " + std::to_string(size->first) + " by " +
                    std::to_string(size->second) + " with the id \"" + *id->asString() + "\"");
            continue;
        }
        // Accepted sizes keep the slots' order; rejected slots leave no gap.
        result.sizes.push_back(std::move(*made));
    }
    return result;
}

std::string bidFailureText(int code)
{
    const char* reason = nullptr;
    switch (code) {
    case headerbidding::kBidNetworkError:
        reason = "Network error";
        break;
    case headerbidding::kBidNetworkTimeout:
        reason = "Network timeout";
        break;
    case headerbidding::kBidNoFill:
        reason = "No fill";
        break;
    case headerbidding::kBidInternalError:
        reason = "Internal error";
        break;
    case headerbidding::kBidRequestError:
        reason = "Request error";
        break;
    }
    // A code that matches none of the five constants prints as its bare number.
    return "APS request failed: " + (reason ? std::string(reason) : std::to_string(code));
}

} // namespace parvoxen
