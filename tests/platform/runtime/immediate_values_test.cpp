// Immediate values against the engine's C API, on values the script makes, and
// the probe that stands between them and an engine that encodes otherwise.

#include "platform/runtime/engine/immediate_values.h"

#include "bare_context_test.h"
#include "platform/runtime/engine/js_util.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

namespace runtime {
namespace {

using ImmediateValuesTest = tests::BareContextTest;

// Checks that ImmediateValues' readNumber, readBoolean, makeNumber and makeBoolean agree with the
// engine's C API for every value tried. verified(ctx_) returns the checked instance or null, and
// on null the later tests skip. On x86-64 the probe must succeed. The last test builds encodings
// through CandidateValues and expects matchesEngine to accept one and refuse each variant of it.
TEST_F(ImmediateValuesTest, ProbeFindsTheEncodingOnThisMachine)
{
#if defined(__x86_64__)
    EXPECT_NE(ImmediateValues::verified(ctx_), nullptr);
#else
    GTEST_SKIP() << "the engine's encoding is only known to be checked on x86-64";
#endif
}

// Any two NaNs match whatever their payloads. Every other pair must match bit for bit, so 0 and -0
// count as different.
bool sameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Which reader must succeed for a case: Number means only readNumber, Boolean only readBoolean,
// and Neither means both return empty.
enum class Reads { Number, Boolean, Neither };

struct ScriptValue {
    const char* source;
    Reads reads;
};

TEST_F(ImmediateValuesTest, ReadsAndMakesWhatTheEngineDoes)
{
    const ImmediateValues* fast = ImmediateValues::verified(ctx_);
    if (!fast)
        GTEST_SKIP() << "the probe found another encoding; callers use the engine";

    // Cases cover both zeros, the edges of the 32-bit integer range and one step past them,
    // subnormals, infinities and NaNs. They also include values of other types that neither reader
    // may accept, boxed Number and Boolean objects among them.
    const ScriptValue cases[] = {
        {"0", Reads::Number},
        {"-0", Reads::Number},
        {"1.5", Reads::Number},
        {"-1.5", Reads::Number},
        {"2147483647", Reads::Number},
        {"-2147483648", Reads::Number},
        {"2 ** 31", Reads::Number},
        {"-(2 ** 31) - 1", Reads::Number},
        {"2 ** 53", Reads::Number},
        {"0.1 + 0.2", Reads::Number},
        {"0.5 * 2", Reads::Number},
        {"[1, 2].length", Reads::Number},
        {"Number.MAX_VALUE", Reads::Number},
        {"2.2250738585072014e-308", Reads::Number},
        {"5e-324", Reads::Number},
        {"-5e-324", Reads::Number},
        {"1 / 0", Reads::Number},
        {"-1 / 0", Reads::Number},
        {"NaN", Reads::Number},
        {"new Float64Array([-0])[0]", Reads::Number},
        // NaNs with a payload and with every high bit set, from raw memory.
        {"new Float64Array(new Uint32Array([1, 0x7ff00000]).buffer)[0]", Reads::Number},
        {"new Float64Array(new Uint32Array([0xffffffff, 0xffffffff]).buffer)[0]", Reads::Number},
        {"true", Reads::Boolean},
        {"false", Reads::Boolean},
        {"!0", Reads::Boolean},
        {"undefined", Reads::Neither},
        {"null", Reads::Neither},
        {"'1'", Reads::Neither},
        {"''", Reads::Neither},
        {"({})", Reads::Neither},
        {"[]", Reads::Neither},
        {"Symbol('s')", Reads::Neither},
        {"1n", Reads::Neither},
        {"-1n", Reads::Neither},
        {"2n ** 100n", Reads::Neither},
        {"new Date(0)", Reads::Neither},
        {"new Number(3)", Reads::Neither},
        {"new Boolean(false)", Reads::Neither},
        {"() => 1", Reads::Neither},
    };
    for (const ScriptValue& test : cases) {
        SCOPED_TRACE(test.source);
        JSValueRef value = evaluate(test.source);
        ASSERT_NE(value, nullptr);

        const std::optional<double> number = fast->readNumber(value);
        // Each read is checked twice: against the case's expectation and against the engine's own
        // type test.
        EXPECT_EQ(number.has_value(), test.reads == Reads::Number);
        ASSERT_EQ(number.has_value(), JSValueIsNumber(ctx_, value));
        const std::optional<bool> boolean = fast->readBoolean(value);
        EXPECT_EQ(boolean.has_value(), test.reads == Reads::Boolean);
        ASSERT_EQ(boolean.has_value(), JSValueIsBoolean(ctx_, value));
        if (boolean) {
            EXPECT_EQ(*boolean, JSValueToBoolean(ctx_, value));
            EXPECT_EQ(fast->makeBoolean(*boolean), JSValueMakeBoolean(ctx_, *boolean));
        }
        if (!number)
            continue;
        // The fast read must equal the engine's conversion, and sameNumber lets differing NaN
        // payloads pass.
        const double engineNumber = JSValueToNumber(ctx_, value, nullptr);
        EXPECT_TRUE(sameNumber(*number, engineNumber)) << *number << " against " << engineNumber;
        // Made again, it is the engine's own value bit for bit, also where the
        // script kept an integer as a double.
        EXPECT_EQ(fast->makeNumber(engineNumber), JSValueMakeNumber(ctx_, engineNumber));
    }
}

// The probe with an encoding of the test's choosing.
class CandidateValues : public ImmediateValues {
public:
    // Takes any encoding and makes Encoding and matchesEngine public here, so the test can probe
    // encodings of its own.
    explicit CandidateValues(const Encoding& encoding) : ImmediateValues(encoding) {}
    using ImmediateValues::Encoding;
    using ImmediateValues::matchesEngine;
};

TEST_F(ImmediateValuesTest, ProbeRefusesAnEncodingThatIsOffAnywhere)
{
    if (!ImmediateValues::verified(ctx_))
        GTEST_SKIP() << "the probe found another encoding on this machine";

    using Encoding = CandidateValues::Encoding;
    // This encoding must pass matchesEngine, and each skew below changes one of its fields.
    const Encoding engine{0xfffe000000000000, std::uint64_t{1} << 49, 0x06, 0x07};
    EXPECT_TRUE(CandidateValues(engine).matchesEngine(ctx_));

    struct Skew {
        const char* what;
        Encoding encoding;
    };
    const Skew skews[] = {
        {"a narrower number tag", {0xffff000000000000, engine.doubleOffset, 0x06, 0x07}},
        {"a wider number tag", {0xfffc000000000000, engine.doubleOffset, 0x06, 0x07}},
        {"no double offset", {engine.numberTag, 0, 0x06, 0x07}},
        {"another double offset", {engine.numberTag, std::uint64_t{1} << 48, 0x06, 0x07}},
        {"booleans swapped", {engine.numberTag, engine.doubleOffset, 0x07, 0x06}},
        {"false as null", {engine.numberTag, engine.doubleOffset, 0x02, 0x07}},
        {"true as undefined", {engine.numberTag, engine.doubleOffset, 0x06, 0x0a}},
    };
    // Any single field off must make matchesEngine return false, and the label names the failing
    // skew.
    for (const Skew& skew : skews)
        EXPECT_FALSE(CandidateValues(skew.encoding).matchesEngine(ctx_)) << skew.what;
}

} // namespace
} // namespace runtime
