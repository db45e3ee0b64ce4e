/*
 * Checks that parseMethodText splits a method's text into the name the script calls and one
 * argument name per selector piece. The script name is the text before the first colon, with
 * surrounding whitespace trimmed. Each colon outside parentheses opens one argument. Its name is
 * the word after a parenthesised type, or empty when the piece has no type. The cases run through
 * a value-parameterised suite, one test per text.
 */
#include "platform/runtime/modules/method_text.h"

#include <gtest/gtest.h>

namespace runtime {
namespace {

// One case: the method text, the script name expected from it, and the argument names in order.
struct MethodTextCase {
    const char* text;
    const char* scriptName;
    std::vector<std::string> argumentNames;
};

class MethodTextTest : public ::testing::TestWithParam<MethodTextCase> {};

TEST_P(MethodTextTest, ReadsScriptNameAndArguments)
{
    MethodText parsed = parseMethodText(GetParam().text);
    EXPECT_EQ(parsed.scriptName, GetParam().scriptName);
    EXPECT_EQ(parsed.argumentNames, GetParam().argumentNames);
}

// Worked cases: "getIDFA:rejecter:" has two colons and no types, so two empty names.
// "setTCString::rejecter:" has three colons, so three. "language:" gives one empty name. The empty
// text gives an empty name and no arguments.
INSTANTIATE_TEST_SUITE_P(
    Texts, MethodTextTest,
    ::testing::Values(
        MethodTextCase{"startActivity:(NSString *)data withResolver:(PromiseResolve)resolve "
                       "withRejecter:(PromiseReject)reject",
                       "startActivity", {"data", "resolve", "reject"}},
        // Selector pieces without types name no arguments.
        MethodTextCase{"getIDFA:rejecter:", "getIDFA", {"", ""}},
        // An empty selector piece still introduces an argument.
        MethodTextCase{"setTCString::rejecter:", "setTCString", {"", "", ""}},
        MethodTextCase{"setTCString:(NSString *)tcString :(PromiseResolve)resolve rejecter:(PromiseReject)reject",
                       "setTCString", {"tcString", "resolve", "reject"}},
        MethodTextCase{"  spaced\t :(NSString *) text", "spaced", {"text"}},
        MethodTextCase{"supportedEvents", "supportedEvents", {}},
        MethodTextCase{"  noColon  ", "noColon", {}},
        MethodTextCase{"language:", "language", {""}},
        // Colons inside a type do not count.
        MethodTextCase{"convert:(ns::Type *)value", "convert", {"value"}},
        MethodTextCase{"", "", {}}));

} // namespace
} // namespace runtime
