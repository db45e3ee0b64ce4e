#include "platform/foundation/escaped_text.h"

#include "platform/foundation/value.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

using namespace std::string_literals;

struct Escaping {
    std::string text;
    std::string invalidUtf8Escaped;
    std::string forTerminal;
};

TEST(EscapedTextTest, ShowsBadBytesAndControlsAndKeepsTheRest)
{
    const Escaping cases[] = {
        {"", "", ""},
        {"plain ASCII", "plain ASCII", "plain ASCII"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // A lone byte, a truncated sequence at the end, an overlong form, a surrogate, a code point above U+10FFFF.
        {"a\xFF" "b", "a\\xFFb", "a\\xFFb"},
        {"\xC3\xA9\xE2\x82", "\xC3\xA9\\xE2\\x82", "\xC3\xA9\\xE2\\x82"},
        {"\xC0\xAF", "\\xC0\\xAF", "\\xC0\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},
        // A literal "\x41" stays apart from an escaped byte on a terminal.
        {"back\\slash \\x41", "back\\slash \\x41", "back\\\\slash \\\\x41"},
        {"one\ntwo\r\tthree", "one\ntwo\r\tthree", "one\\ntwo\\r\\tthree"},
        {"nul\0 esc\x1B[2J del\x7F"s, "nul\0 esc\x1B[2J del\x7F"s, "nul\\x00 esc\\x1B[2J del\\x7F"},
        // U+0085 and U+009B: C1 controls, which some terminals act on.
        {"\xC2\x85\xC2\x9B" "1m", "\xC2\x85\xC2\x9B" "1m", "\\xC2\\x85\\xC2\\x9B" "1m"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp", "\xC2\xA0nbsp"},
    };
    for (const Escaping& escaping : cases) {
        SCOPED_TRACE(escapingForTerminal(escaping.text));
        EXPECT_EQ(escapingInvalidUtf8(escaping.text), escaping.invalidUtf8Escaped);
        EXPECT_TRUE(isValidUtf8(escapingInvalidUtf8(escaping.text)));
        EXPECT_EQ(escapingForTerminal(escaping.text), escaping.forTerminal);
    }
}

} // namespace
} // namespace foundation
