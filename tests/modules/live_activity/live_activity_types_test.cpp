// The activity types' coding rules, equality and hashing, the stale date read
// from the script's JSON, the push-token text, and finding and ordering
// activities by id.

#include "modules/live_activity/activity_lookup.h"
#include "modules/live_activity/live_activity_attributes.h"
#include "modules/live_activity/live_activity_manager.h"
#include "modules/live_activity/stale_date.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace parvoxen::tests {
namespace {

using ContentState = LiveActivityAttributes::ContentState;
using foundation::DecodingError;

constexpr double kJune1st1830Utc = 1748802600; // 2025-06-01T18:30:00Z

// Whether `date` is the wall-clock time of the call, taken between `before` and now.
bool isNow(const std::optional<foundation::Date>& date, foundation::Date before)
{
    // Holds only when a date came back and its seconds lie between `before` and a clock reading
    // taken after the parse, both ends inclusive. A parse that falls back to the current time
    // therefore passes, and so does one read within the same clock tick.
    return date && date->secondsSince1970 >= before.secondsSince1970 &&
           date->secondsSince1970 <= foundation::Date::now().secondsSince1970;
}

TEST(StaleDateTest, ReadsTheTopLevelMemberByTheTable)
{
    // None means no date at all. Now means a date came back but it is the time of the call, which
    // is what unreadable text yields. Instant means the exact seconds held in the case.
    enum class Outcome { None, Now, Instant };
    struct Case {
        std::string json;
        Outcome outcome;
        // Read only for Instant rows; the other outcomes leave it at zero.
        double instant = 0;
    };
    // The Instant rows name one instant in three zones: 20:30 at +02:00 less two hours, and 16:00
    // at -02:30 plus two and a half hours, both land on the constant. The -02:30 row adds .250 s.
    // Text that fails the format yields the time of the call, while a missing or null member
    // yields nothing. The last row nests 2000 arrays deep and must still end in no date.
    const std::vector<Case> cases = {
        {R"({"title":"Bus 12","staleDate":"2025-06-01T18:30:00.000Z","stops":[1,2]})", Outcome::Instant,
         kJune1st1830Utc},
        {R"({"staleDate":"2025-06-01T20:30:00.000+02:00"})", Outcome::Instant, kJune1st1830Utc},
        {R"({"staleDate":"2025-06-01T16:00:00.250-02:30"})", Outcome::Instant, kJune1st1830Utc + 0.25},
        // Long past: passed on unchanged.
        {R"({"staleDate":"1999-12-31T23:59:59.000Z"})", Outcome::Instant, 946684799},
        // The fraction, the time and the zone are all required.
        {R"({"staleDate":"2025-06-01T18:30:00Z"})", Outcome::Now},
        {R"({"staleDate":"2025-06-01"})", Outcome::Now},
        {R"({"staleDate":"2025-06-01T18:30:00.000"})", Outcome::Now},
        {R"({"staleDate":"tomorrow"})", Outcome::Now},
        {R"({"staleDate":""})", Outcome::Now},
        {R"({"staleDate":"   "})", Outcome::Now},
        {R"({"staleDate":null})", Outcome::None},
        {R"({"title":"no date"})", Outcome::None},
        {"{}", Outcome::None},
        // Members it does not read never fail it, numbers beyond a double included.
        {R"({"staleDate":"2025-06-01T18:30:00.000Z","n":1e400,"m":[-1e999999]})", Outcome::Instant,
         kJune1st1830Utc},
        // A kind other than text fails the whole decoding: not read as a time.
        {R"({"staleDate":1748802600})", Outcome::None},
        {R"({"staleDate":1e400})", Outcome::None},
        {R"({"staleDate":true})", Outcome::None},
        {R"({"staleDate":["2025-06-01T18:30:00.000Z"]})", Outcome::None},
        {R"({"staleDate":{"at":"2025-06-01T18:30:00.000Z"}})", Outcome::None},
        // Only the top level, and only the exact name.
        {R"({"content":{"staleDate":"2025-06-01T18:30:00.000Z"}})", Outcome::None},
        {R"({"StaleDate":"2025-06-01T18:30:00.000Z"})", Outcome::None},
        {R"({"stale_date":"2025-06-01T18:30:00.000Z"})", Outcome::None},
        // Not an object, or not JSON.
        {R"(["2025-06-01T18:30:00.000Z"])", Outcome::None},
        {R"("2025-06-01T18:30:00.000Z")", Outcome::None},
        {"plain words", Outcome::None},
        {"", Outcome::None},
        {R"({"staleDate":"2025-06-01T18:30:00.000Z")", Outcome::None},
        {std::string(2000, '[') + std::string(2000, ']'), Outcome::None},
    };
    for (const Case& c : cases) {
        // Cut to 80 characters so the 4000-character bracket row keeps the failure trace readable.
        SCOPED_TRACE(c.json.substr(0, 80));
        // Taken before the parse, so that a fallback to the current time falls inside the window
        // isNow checks.
        const foundation::Date before = foundation::Date::now();
        const std::optional<foundation::Date> date = parseStaleDate(c.json);
        switch (c.outcome) {
        case Outcome::None:
            EXPECT_FALSE(date.has_value());
            break;
        case Outcome::Now:
            EXPECT_TRUE(isNow(date, before));
            break;
        case Outcome::Instant:
            // ASSERT returns from the whole test, so a failing Instant row also skips every row
            // after it.
            ASSERT_TRUE(date.has_value());
            // The double comparison allows a few units of rounding, so the .25 fraction added to
            // the constant still compares equal.
            EXPECT_DOUBLE_EQ(date->secondsSince1970, c.instant);
            break;
        }
    }
}

// Unlike parseStaleDate above, the partial state keeps the member as raw text: "" stays "" and is
// neither absent nor the current time. A number of any size is a type mismatch, not a range error.
TEST(StaleDateTest, PartialStateKeepsTheTextAndEncodesOnlyWhatIsThere)
{
    foundation::Result<PartialLiveActivityState> empty =
        foundation::JSONDecoder().decode<PartialLiveActivityState>(R"({"staleDate":""})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.value().staleDate, std::optional<std::string>(""));

    foundation::Result<PartialLiveActivityState> number =
        foundation::JSONDecoder().decode<PartialLiveActivityState>(R"({"staleDate":5})");
    ASSERT_FALSE(number);
    EXPECT_EQ(DecodingError::kindOf(number.error()), DecodingError::Kind::TypeMismatch);
    foundation::Result<PartialLiveActivityState> huge =
        foundation::JSONDecoder().decode<PartialLiveActivityState>(R"({"staleDate":-1e400})");
    ASSERT_FALSE(huge);
    EXPECT_EQ(DecodingError::kindOf(huge.error()), DecodingError::Kind::TypeMismatch);
    // The message names the member and reports the kind found: a number too large for a double is
    // still reported as a number, not as text.
    EXPECT_THAT(huge.error().localizedDescription(),
                ::testing::HasSubstr("\"staleDate\"): expected text but found a number beyond the range of a double"));

    // An absent member is left out when encoding, so the default state encodes as "{}" and not as
    // a null member.
    EXPECT_EQ(foundation::JSONEncoder().encode(PartialLiveActivityState{}).value(), "{}");
    EXPECT_EQ(foundation::JSONEncoder().encode(PartialLiveActivityState{"x"}).value(), R"({"staleDate":"x"})");
    // Key lookup is case-sensitive: "StaleDate" maps to no key.
    EXPECT_EQ(PartialLiveActivityState::codingKey("staleDate"), PartialLiveActivityState::CodingKeys::staleDate);
    EXPECT_EQ(PartialLiveActivityState::codingKey("StaleDate"), std::nullopt);
}

TEST(ContentStateTest, DecodesByTheTable)
{
    struct Case {
        std::string json;
        std::optional<std::string> data; // none: fails
        std::optional<DecodingError::Kind> error;
    };
    // The data member is kept as raw text and never parsed as JSON, and extra members such as
    // staleDate are ignored. A missing key gives KeyNotFound, null gives ValueNotFound, and any
    // other kind, including a top level that is not an object, gives TypeMismatch.
    const std::vector<Case> cases = {
        {R"({"data":"{\"title\":\"x\"}"})", R"({"title":"x"})", std::nullopt},
        {R"({"data":"","extra":1,"staleDate":"2025-06-01T18:30:00.000Z"})", "", std::nullopt},
        {R"({"other":"x"})", std::nullopt, DecodingError::Kind::KeyNotFound},
        {R"({"data":null})", std::nullopt, DecodingError::Kind::ValueNotFound},
        {R"({"data":5})", std::nullopt, DecodingError::Kind::TypeMismatch},
        {R"({"data":{"title":"x"}})", std::nullopt, DecodingError::Kind::TypeMismatch},
        {R"(["data"])", std::nullopt, DecodingError::Kind::TypeMismatch},
        {R"("data")", std::nullopt, DecodingError::Kind::TypeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        foundation::Result<ContentState> state = foundation::JSONDecoder().decode<ContentState>(c.json);
        if (c.data) {
            // Prints the decoder's own description when a row that should decode fails.
            ASSERT_TRUE(state) << state.error().localizedDescription();
            EXPECT_EQ(state.value().data, *c.data);
        } else {
            ASSERT_FALSE(state);
            // Both sides are optional kinds, so a success row that reached here would compare
            // against nullopt.
            EXPECT_EQ(DecodingError::kindOf(state.error()), c.error);
        }
    }
    EXPECT_EQ(ContentState::codingKey("data"), ContentState::CodingKeys::data);
    EXPECT_EQ(ContentState::codingKey("Data"), std::nullopt);
}

TEST(ContentStateTest, EncodesTheScriptTextAsOneStringMember)
{
    const std::string script = R"({"title":"say \"hi\"","path":"a\\b"})";
    foundation::Result<std::string> json = foundation::JSONEncoder().encode(ContentState{script});
    ASSERT_TRUE(json);
    EXPECT_EQ(json.value(), R"({"data":"{\"title\":\"say \\\"hi\\\"\",\"path\":\"a\\\\b\"}"})");
    // Decoding the encoded text returns the script byte for byte.
    EXPECT_EQ(foundation::JSONDecoder().decode<ContentState>(json.value()).value().data, script);
    EXPECT_EQ(foundation::JSONEncoder().encode(ContentState{""}).value(), R"({"data":""})");
}

TEST(AttributesTest, DecodeFromAnyInputAndEncodeAsAnEmptyObject)
{
    // Any JSON value decodes, including arrays, numbers, null and bare strings, and its content is
    // ignored.
    for (const char* json : {"{}", R"({"route":"north"})", "[1,2]", "42", "null", "\"text\""}) {
        SCOPED_TRACE(json);
        EXPECT_TRUE(foundation::JSONDecoder().decode<LiveActivityAttributes>(json));
    }
    EXPECT_EQ(foundation::JSONEncoder().encode(LiveActivityAttributes{}).value(), "{}");
}

TEST(ContentStateTest, EqualityAndHashingFollowCanonicalEquivalence)
{
    const std::hash<ContentState> hash;
    const std::string composed = "{\"city\":\"Z\xC3\xBCrich\"}";    // ü as one character
    const std::string decomposed = "{\"city\":\"Zu\xCC\x88rich\"}"; // u + combining diaeresis
    // The two spellings differ in their bytes but are canonically equivalent, so they compare
    // equal and must hash alike for unordered containers to work.
    EXPECT_EQ(ContentState{composed}, ContentState{decomposed});
    EXPECT_EQ(hash(ContentState{composed}), hash(ContentState{decomposed}));
    EXPECT_EQ(ContentState{"same"}, ContentState{"same"});
    EXPECT_EQ(hash(ContentState{"same"}), hash(ContentState{"same"}));

    // Only canonical equivalence is folded. A different letter, a change of case, or a space
    // outside a string all keep texts apart, because the JSON text is compared and not its
    // meaning.
    for (const char* other : {R"({"city":"Zurich"})", R"({"city": "Zürich"})", R"({ "city":"Zürich"})",
                              R"({"city":"ZÜrich"})"}) {
        SCOPED_TRACE(other);
        EXPECT_NE(ContentState{composed}, ContentState{other});
    }
    // Member order matters for the same reason: the text is compared, not the parsed object.
    EXPECT_NE(ContentState{R"({"a":1,"b":2})"}, ContentState{R"({"b":2,"a":1})"});

    // The composed and decomposed states collapse into one entry, so three insertions leave two.
    std::unordered_set<ContentState> states{ContentState{composed}, ContentState{decomposed}, ContentState{"x"}};
    EXPECT_EQ(states.size(), 2u);
}

TEST(PushTokenTextTest, TwoLowercaseDigitsPerByte)
{
    // Each byte gives exactly two lowercase digits, with leading zeros kept: 0x0f gives "0f" and
    // 0xab gives "ab". No bytes give an empty string.
    EXPECT_EQ(LiveActivityManager::hexEncodeToken(foundation::Bytes{}), "");
    EXPECT_EQ(LiveActivityManager::hexEncodeToken(foundation::Bytes{{0x00, 0x01, 0x0f, 0x10, 0x9a, 0xab, 0xff}}),
              "00010f109aabff");
}

// Carries only an id, read through id(), which is all the lookup helpers are used with in this
// test.
struct FakeActivity {
    std::string identifier;
    const std::string& id() const { return identifier; }
};

// Lists ids in the container's current order, so the matchers can check sorting and selection.
std::vector<std::string> idsOf(const std::vector<std::shared_ptr<FakeActivity>>& activities)
{
    std::vector<std::string> ids;
    for (const auto& activity : activities)
        ids.push_back(activity->id());
    return ids;
}

TEST(ActivityLookupTest, IdsCompareAsUnicodeText)
{
    // Wraps each id in its own shared_ptr, in the given order, so results can be checked by
    // pointer identity.
    auto make = [](std::vector<std::string> ids) {
        std::vector<std::shared_ptr<FakeActivity>> list;
        for (auto& id : ids)
            list.push_back(std::make_shared<FakeActivity>(FakeActivity{std::move(id)}));
        return list;
    };
    const std::string eAcute = "\xC3\xA9";    // é
    const std::string eCombining = "e\xCC\x81"; // e + combining acute

    auto list = make({"b", "c", "a", "B", "f", eCombining});
    // Sorts the vector in place. The decomposed id is placed as if composed, which is why it comes
    // first.
    sortByIdDescending(list);
    // é (U+00E9 once composed) is above every ASCII letter, lower case above upper case.
    EXPECT_THAT(idsOf(list), ::testing::ElementsAre(eCombining, "f", "c", "b", "a", "B"));

    auto withTwins = make({"x", eAcute, "y", eCombining, "x"});
    // Matches are found by canonical equivalence, so the composed query finds both spellings. They
    // come back in list order as the very same pointers, not copies.
    auto matches = activitiesWithId(withTwins, eAcute);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0], withTwins[1]);
    EXPECT_EQ(matches[1], withTwins[3]);
    // Duplicates are all returned.
    EXPECT_EQ(activitiesWithId(withTwins, "x").size(), 2u);
    // Matching is case-sensitive, and an empty id matches nothing.
    EXPECT_TRUE(activitiesWithId(withTwins, "X").empty());
    EXPECT_TRUE(activitiesWithId(withTwins, "").empty());
}

} // namespace
} // namespace parvoxen::tests
