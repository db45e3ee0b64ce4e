/*
 * Checks base64Encode and base64Decode against fixed vectors, all 256 byte values, malformed input
 * and line-wrapped text; bytesOf turns a string into Bytes so results compare directly.
 */
#include "platform/foundation/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

Bytes bytesOf(const std::string& text)
{
    return Bytes{{text.begin(), text.end()}};
}

// RFC 4648's test vectors, each padding length included.
TEST(Base64Test, EncodesAndDecodesTheStandardVectors)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(bytesOf(plain)), encoded);
        EXPECT_EQ(base64Decode(encoded), bytesOf(plain)) << encoded;
    }
}

TEST(Base64Test, UsesTheStandardAlphabetForEveryByte)
{
    Bytes all;
    for (int byte = 0; byte < 256; ++byte)
        all.data.push_back(static_cast<std::uint8_t>(byte));
    const std::string text = base64Encode(all);
    // 256 bytes make 85 full groups of three plus one leftover byte, so 86 blocks of four
    // characters: 344.
    EXPECT_EQ(text.size(), 344u);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
    EXPECT_EQ(base64Decode(text), all);
}

TEST(Base64Test, RefusesTextThatIsNotPaddedBase64)
{
    // Each one must decode to an empty result: a length that is not a multiple of four, padding in
    // the wrong place, or a character outside the alphabet.
    for (const char* text : {"Zg", "Zm8", "Zg=", "Zm9v-g==", "Zm9v_w==", "Zg==Zg==", "Z===", "=Zg=", "Zm9v\xff"})
        EXPECT_FALSE(base64Decode(text)) << text;
}

TEST(Base64Test, SkipsLineBreaksOfWrappedText)
{
    // Line feeds and CR LF pairs between groups are dropped before decoding.
    EXPECT_EQ(base64Decode("Zm9v\nYmFy\r\n"), bytesOf("foobar"));
}

} // namespace
} // namespace foundation
