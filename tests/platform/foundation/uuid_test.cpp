/*
 * Tests UUID::parse and uuidString. Text is accepted in either letter case, written back in upper
 * case, and a parsed value round-trips; changing the last digit gives an unequal UUID.
 */
#include "platform/foundation/uuid.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

TEST(UUIDTest, ReadsEitherCaseAndWritesUpperCase)
{
    std::optional<UUID> lower = UUID::parse("0abc9cfe-8715-4182-9233-365185d8c1ed");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->uuidString(), "0ABC9CFE-8715-4182-9233-365185D8C1ED");
    EXPECT_EQ(UUID::parse(lower->uuidString()), lower);
    EXPECT_NE(UUID::parse("0ABC9CFE-8715-4182-9233-365185D8C1EE"), lower);
}

TEST(UUIDTest, RefusesEveryOtherText)
{
    // Refused: empty text, a space in place of hyphens, one digit too few or too many, a non-hex
    // letter, a wrong separator, braces, and bytes after an embedded NUL, which the explicit
    // length 41 keeps.
    const std::string refused[] = {
        "",
        "0ABC9CFE87154182923336518 5D8C1ED",
        "0ABC9CFE-8715-4182-9233-365185D8C1E",
        "0ABC9CFE-8715-4182-9233-365185D8C1EDA",
        "0ABC9CFE-8715-4182-9233-365185D8C1EG",
        "0ABC9CFE+8715-4182-9233-365185D8C1ED",
        "{0ABC9CFE-8715-4182-9233-365185D8C1ED}",
        std::string("0ABC9CFE-8715-4182-9233-365185D8C1ED\0junk", 41),
    };
    for (const std::string& text : refused)
        EXPECT_FALSE(UUID::parse(text)) << text;
}

} // namespace
} // namespace foundation
