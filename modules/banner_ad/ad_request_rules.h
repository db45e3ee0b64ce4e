#pragma once
// The rules by which a banner view builds its ad request and its bid request
// from what the script gave it:
// - request targeting: every key of the script's targeting, with its text
//   value, or the empty text for any value that is not a text;
// - after a bid: the bid's pairs over the request's targeting (a bid value
//   replaces a script value under the same key), or the bid's pairs alone when
//   the request has none;
// - slot descriptions {"id": text, "size": [width, height, ...]}: a "size"
//   that is absent or not a list of integers is 300 by 250; a slot without a
//   text "id", with a "size" of fewer than two integers, or whose size the
//   bidding client refuses, is left out and its problem told;
// - the diagnostic text of a bid failure code.
//
// Threading: pure functions, any thread.

#include "platform/adserving/ad_request.h"
#include "platform/foundation/value.h"
#include "platform/headerbidding/banner_slot_size.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parvoxen {

adserving::CustomTargeting requestTargeting(const std::optional<foundation::Dictionary>& targeting);

std::optional<adserving::CustomTargeting>
targetingWithBid(const std::optional<adserving::CustomTargeting>& requestTargeting,
                 const std::optional<std::map<std::string, std::string>>& bidTargeting);

struct SlotSizes {
    std::vector<headerbidding::BannerSlotSize> sizes; // in the order of the slots
    // One line for each slot left out: "APS slot 2 ignored: ...".
    std::vector<std::string> problems;
};
SlotSizes slotSizesOf(const foundation::Array& slots);

// "APS request failed: No fill" for 83, ...; the number for codes outside 81 to 85.
std::string bidFailureText(int code);

} // namespace parvoxen
