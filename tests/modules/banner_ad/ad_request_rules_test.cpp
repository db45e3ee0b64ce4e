// How a banner view turns the script's targeting and slots into its ad
// request and bid request.

#include "modules/banner_ad/ad_request_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvoxen {
namespace {

using adserving::CustomTargeting;
using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using headerbidding::BannerSlotSize;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Pairs = std::map<std::string, std::string>;

TEST(AdRequestRulesTest, RequestTargetingKeepsEveryKeyWithItsTextOrTheEmptyText)
{
    // Only text values keep their text; numbers, booleans, empty text, arrays, null and nested
    // objects all map to the empty text, and every key is kept.
    EXPECT_EQ(requestTargeting(Dictionary{{"section", "news"}, {"count", 5}, {"member", true}, {"empty", ""},
                                          {"list", Array{"a"}}, {"none", nullptr}, {"nested", Dictionary{{"a", "b"}}}}),
              (CustomTargeting{{"section", "news"}, {"count", ""}, {"member", ""}, {"empty", ""}, {"list", ""},
                               {"none", ""}, {"nested", ""}}));
    EXPECT_EQ(requestTargeting(Dictionary{}), CustomTargeting{});
    // No targeting at all gives the same empty map as an empty dictionary.
    EXPECT_EQ(requestTargeting(std::nullopt), CustomTargeting{});
}

TEST(AdRequestRulesTest, BidPairsGoOverTheRequestTargeting)
{
    struct Case {
        const char* name;
        std::optional<CustomTargeting> request;
        std::optional<Pairs> bid;
        std::optional<CustomTargeting> expected;
    };
    // The result is absent only when the request targeting is empty and there are no bid pairs. An
    // empty request with bid pairs yields the pairs, and a present request with no bid yields the
    // request unchanged.
    const std::vector<Case> cases = {
        {"a bid value replaces a script value", CustomTargeting{{"k", "script"}, {"s", "kept"}},
         Pairs{{"k", "bid"}, {"b", "new"}}, CustomTargeting{{"k", "bid"}, {"s", "kept"}, {"b", "new"}}},
        {"a bid without pairs keeps the request's", CustomTargeting{{"k", "script"}}, std::nullopt,
         CustomTargeting{{"k", "script"}}},
        {"empty request targeting: the bid's pairs alone", CustomTargeting{}, Pairs{{"b", "1"}},
         CustomTargeting{{"b", "1"}}},
        {"no request targeting: the bid's pairs alone", std::nullopt, Pairs{{"b", "1"}}, CustomTargeting{{"b", "1"}}},
        {"neither: none", CustomTargeting{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(targetingWithBid(c.request, c.bid), c.expected) << c.name;
}

TEST(AdRequestRulesTest, SlotsGiveSizesInOrderAndUnusableOnesAreToldAndLeftOut)
{
    // Slots are numbered from 1 in the problem texts. The first four give sizes, and the rest are
    // each refused for one reason.
    SlotSizes slots = slotSizesOf(Array{
        Dictionary{{"id", "no-size"}},
        Dictionary{{"id", "text-size"}, {"size", "320x50"}},
        Dictionary{{"id", "three"}, {"size", Array{320, 50, 1}}, {"extra", true}},
        Dictionary{{"id", "real"}, {"size", Array{320.5, 50}}},
        Dictionary{{"size", Array{320, 50}}},
        Dictionary{{"id", 7}, {"size", Array{320, 50}}},
        Dictionary{{"id", "short"}, {"size", Array{320}}},
        Dictionary{{"id", "zero"}, {"size", Array{0, 50}}},
        Dictionary{{"id", "huge"}, {"size", Array{std::int64_t{1} << 40, 50}}},
        Dictionary{{"id", ""}},
        Value("not a slot"),
        Dictionary{{"id", "last"}, {"size", Array{728, 90}}},
    });
    // A missing, text or non-integer size falls back to 300 by 250. A longer integer array uses
    // its first two values, and an extra key does not matter.
    EXPECT_THAT(slots.sizes, ElementsAre(*BannerSlotSize::make(300, 250, "no-size"),
                                         *BannerSlotSize::make(300, 250, "text-size"),
                                         *BannerSlotSize::make(320, 50, "three"),
                                         *BannerSlotSize::make(300, 250, "real"),
                                         *BannerSlotSize::make(728, 90, "last")));
    // Slot 6's id is a number, not text. Slot 9's width is 1 << 40. Slot 10 has no size, so it
    // gets the default 300 by 250, and the client then refuses it for its empty id.
    EXPECT_THAT(slots.problems,
                ElementsAre("APS slot 5 ignored: it has no text \"id\"", "APS slot 6 ignored: it has no text \"id\"",
                            "APS slot 7 ignored: its \"size\" holds fewer than two integers",
                            "APS slot 8 ignored: the header-bidding client refuses a slot of 0 by 50 with the id \"zero\"",
                            "APS slot 9 ignored: the header-bidding client refuses a slot of 1099511627776 by 50 with "
                            "the id \"huge\"",
                            "APS slot 10 ignored: the header-bidding client refuses a slot of 300 by 250 with the id \"\"",
                            "APS slot 11 ignored: it is not an object"));
    // No slots gives no sizes.
    EXPECT_THAT(slotSizesOf(Array{}).sizes, IsEmpty());
}

TEST(AdRequestRulesTest, EachFailureCodeHasItsText)
{
    // Codes 81 to 85 have names, and any other code, including negative ones, is written as its
    // number.
    const std::vector<std::pair<int, std::string>> texts = {
        {81, "APS request failed: Network error"},  {82, "APS request failed: Network timeout"},
        {83, "APS request failed: No fill"},        {84, "APS request failed: Internal error"},
        {85, "APS request failed: Request error"},  {80, "APS request failed: 80"},
        {86, "APS request failed: 86"},             {-1, "APS request failed: -1"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(bidFailureText(code), text);
}

} // namespace
} // namespace parvoxen
