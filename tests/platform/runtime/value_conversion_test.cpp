/*
 * Tests two-way conversion between script values in a bare JavaScriptCore context and
 * foundation::Value. toNativeValue turns a script value into a native one or into an error Result,
 * and toScriptValue turns a native value back. Round trips are checked twice: against the expected
 * native value, and by a script predicate run on the value converted back. Other cases cover
 * numbers that must stay real, values refused as unsupported or too large, and conversions where
 * the script's own code throws. In those, the thrown exception is handed back through an
 * out-parameter.
 */
#include "platform/runtime/engine/value_conversion.h"

#include "bare_context_test.h"
#include "platform/runtime/engine/js_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace runtime {
namespace {

using foundation::Array;
using foundation::Bytes;
using foundation::Date;
using foundation::Dictionary;
using foundation::Value;

class ValueConversionTest : public tests::BareContextTest {
protected:
    // Runs `(v) => check` on the value converted back to the script.
    bool holdsBack(const Value& value, const std::string& check)
    {
        // `check` becomes the body of an arrow function with parameter v, called once with the
        // converted-back value. A null result, which JSObjectCallAsFunction returns when the
        // predicate throws, counts as false.
        JSValueRef back = toScriptValue(ctx_, value);
        JSObjectRef predicate = JSValueToObject(ctx_, evaluate("(v) => " + check), nullptr);
        JSValueRef result = JSObjectCallAsFunction(ctx_, predicate, nullptr, 1, &back, nullptr);
        return result && JSValueToBoolean(ctx_, result);
    }
};

struct RoundTrip {
    const char* script;
    Value expected;
    const char* checkBack; // about `v`, the value converted back
};

TEST_F(ValueConversionTest, RoundTrips)
{
    // As the cases show, whole numbers up to ±2^53 become integers, while 2^53 + 2 stays a double.
    // Uint8Array and ArrayBuffer become Bytes and come back as a Uint8Array. Other typed arrays
    // become number Arrays, taking only the elements their view covers. Holes and undefined inside
    // arrays become null, undefined-valued keys are dropped from objects, and a lone surrogate
    // becomes the replacement character.
    const RoundTrip cases[] = {
        {"undefined", nullptr, "v === null"},
        {"null", nullptr, "v === null"},
        {"true", true, "v === true"},
        {"42", 42, "v === 42"},
        {"-7", -7, "v === -7"},
        {"2.5", 2.5, "v === 2.5"},
        {"2 ** 53", std::int64_t{1} << 53, "v === 2 ** 53"},
        {"-(2 ** 53)", -(std::int64_t{1} << 53), "v === -(2 ** 53)"},
        {"2 ** 53 + 2", 9007199254740994.0, "v === 2 ** 53 + 2"},
        {"'h\\u00e9llo \\u{1F30D}'", "h\xC3\xA9llo \xF0\x9F\x8C\x8D", "v === 'h\\u00e9llo \\u{1F30D}'"},
        {"'a\\u0000b'", std::string("a\0b", 3), "v === 'a\\u0000b'"},
        {"'\\ud800x'", "\xEF\xBF\xBDx", "v === '\\ufffdx'"},
        {"new Date(1500000000123)", Date{1500000000.123}, "v instanceof Date && v.getTime() === 1500000000123"},
        {"new Uint8Array([1, 2, 255])", Bytes{{1, 2, 255}}, "v instanceof Uint8Array && v.join() === '1,2,255'"},
        {"new Uint8Array([9, 8, 7, 6]).subarray(1, 3)", Bytes{{8, 7}}, "v.join() === '8,7'"},
        {"new Uint8Array([5, 6]).buffer", Bytes{{5, 6}}, "v instanceof Uint8Array && v.join() === '5,6'"},
        {"new Uint8Array(0)", Bytes{}, "v instanceof Uint8Array && v.length === 0"},
        {"new Int16Array([-1, 300])", Array{-1, 300}, "Array.isArray(v) && v.join() === '-1,300'"},
        {"new Uint32Array([4294967295]).subarray(0)", Array{4294967295}, "v[0] === 4294967295"},
        {"new Float32Array([0.5, 2])", Array{0.5, 2}, "v.join() === '0.5,2'"},
        // The elements come from the buffer, whatever a "length" property says.
        {"(() => { const f = new Float64Array([1.5, 2]); Object.defineProperty(f, 'length', {value: 1e12}); "
         "return f; })()",
         Array{1.5, 2}, "v.join() === '1.5,2'"},
        {"new Float64Array(new ArrayBuffer(24), 8, 1)", Array{0}, "v.length === 1"},
        {"[1, , 'x', undefined, [true]]", Array{1, nullptr, "x", nullptr, Array{true}},
         "JSON.stringify(v) === '[1,null,\"x\",null,[true]]'"},
        {"({b: 1, a: {c: [1]}, u: undefined, z: null})",
         Dictionary{{"b", 1}, {"a", Dictionary{{"c", Array{1}}}}, {"z", nullptr}},
         "JSON.stringify(v) === '{\"b\":1,\"a\":{\"c\":[1]},\"z\":null}'"},
        {"({['__proto__']: 5})", Dictionary{{"__proto__", 5}},
         "Object.keys(v).join() === '__proto__' && Object.getPrototypeOf(v) === Object.prototype"},
        // Own members only.
        {"Object.create({inherited: 1}, {own: {value: 2, enumerable: true}, hidden: {value: 3}})",
         Dictionary{{"own", 2}}, "Object.keys(v).join() === 'own'"},
        {"new Proxy({a: 1}, {get: (target, key) => key === 'a' ? 'trapped' : undefined})",
         Dictionary{{"a", "trapped"}}, "v.a === 'trapped'"},
        // The same object twice is not a cycle.
        {"(() => { const s = {k: 1}; return {a: s, b: s}; })()",
         Dictionary{{"a", Dictionary{{"k", 1}}}, {"b", Dictionary{{"k", 1}}}}, "v.a.k === 1 && v.b.k === 1"},
    };
    for (const auto& c : cases) {
        auto converted = toNativeValue(ctx_, evaluate(c.script));
        // On failure, prints the error's description next to the script that caused it.
        ASSERT_TRUE(converted.ok()) << c.script << ": " << converted.error().localizedDescription();
        EXPECT_EQ(converted.value(), c.expected) << c.script;
        EXPECT_TRUE(holdsBack(converted.value(), c.checkBack)) << c.script;
    }
}

TEST_F(ValueConversionTest, NumbersThatStayReal)
{
    // -0 must convert as a real rather than the integer 0, or its sign would be lost on the way
    // back. NaN likewise stays a real.
    auto negativeZero = toNativeValue(ctx_, evaluate("-0"));
    ASSERT_TRUE(negativeZero.ok());
    ASSERT_TRUE(negativeZero.value().asReal());
    EXPECT_TRUE(std::signbit(*negativeZero.value().asReal()));
    EXPECT_TRUE(holdsBack(negativeZero.value(), "Object.is(v, -0)"));

    auto notANumber = toNativeValue(ctx_, evaluate("NaN"));
    ASSERT_TRUE(notANumber.ok());
    ASSERT_TRUE(notANumber.value().asReal());
    EXPECT_TRUE(holdsBack(notANumber.value(), "Number.isNaN(v)"));
    // Infinity, given natively, goes back to the script as Infinity.
    EXPECT_TRUE(holdsBack(Value(INFINITY), "v === Infinity"));
}

TEST_F(ValueConversionTest, RefusesWhatNativeCodeCannotHold)
{
    struct Refusal {
        const char* script;
        const char* message;
        // Unless a row says otherwise, the refusal is expected as unsupported. Only the size
        // refusals use kConversionTooLarge.
        ConversionErrorCode code = kConversionUnsupported;
    };
    // Paths name keys as .a.b and indices as [1]. The length refusals happen before any element is
    // read. For the shared Float64Array, it is the second appearance, [1], that is named.
    const Refusal cases[] = {
        {"(function named() {})", "the value is a function"},
        {"({a: {b: () => 1}})", "the value at .a.b is a function"},
        {"Symbol('s')", "the value is a symbol"},
        {"10n", "the value is a BigInt"},
        {"new BigInt64Array(1)", "the value is a typed array of BigInts"},
        {"(() => { const o = {}; o.self = o; return o; })()", "the value at .self is part of a cycle"},
        {"(() => { const a = [0]; a.push({back: a}); return a; })()", "the value at [1].back is part of a cycle"},
        {"(() => { let v = 0; for (let i = 0; i < 600; i++) v = [v]; return v; })()", "is nested too deeply"},
        // Refused by their length, before a single element is read.
        {"(() => { const a = []; a.length = 2 ** 32 - 1; return a; })()",
         "the value has 4294967295 elements: the converted value would exceed 256 MiB", kConversionTooLarge},
        {"(() => { const list = []; list.length = 1e8; return {list}; })()",
         "the value at .list has 100000000 elements", kConversionTooLarge},
        // A shared array counts each time it appears.
        {"(() => { const f = new Float64Array(2 ** 22); return [f, f]; })()",
         "the value at [1] has 4194304 elements", kConversionTooLarge},
    };
    for (const auto& c : cases) {
        auto converted = toNativeValue(ctx_, evaluate(c.script));
        ASSERT_FALSE(converted.ok()) << c.script;
        EXPECT_EQ(converted.error().code(), c.code) << c.script;
        // Matches a substring, since a full message may add more; for example, the nesting row
        // gives no path.
        EXPECT_NE(converted.error().localizedDescription().find(c.message), std::string::npos)
            << c.script << ": " << converted.error().localizedDescription();
    }
}

TEST_F(ValueConversionTest, WhatTheScriptsOwnCodeThrowsIsHandedBack)
{
    struct Case {
        const char* script; // throws globalThis.thrown, when it is set
        const char* message;
    };
    const Case cases[] = {
        {"({a: {get x() { throw thrown; }}})", "the value at .a could not be read"},
        {"new Proxy({}, {ownKeys() { throw thrown; }})", "the value could not be read"},
        {"[new Proxy({}, {getOwnPropertyDescriptor() { throw thrown; }, ownKeys: () => ['k']})]",
         "the value at [0] could not be read"},
        {"(() => { const d = new Date(0); d.valueOf = () => { throw thrown; }; return {d}; })()",
         "the value at .d could not be read"},
        {"(() => { Object.defineProperty(Array.prototype, 1, {get() { throw thrown; }, configurable: true}); "
         "return [0, , 2]; })()",
         "the value at [1] could not be read"},
    };
    for (const auto& c : cases) {
        // A fresh Error for each case, so the strict-equality check below ties the handed-back
        // exception to this case's throw.
        JSValueRef thrown = evaluate("globalThis.thrown = new Error('from the script')");
        JSValueRef value = evaluate(c.script);
        JSValueRef exception = nullptr;
        auto converted = toNativeValue(ctx_, value, &exception);
        // Removes the Array.prototype[1] getter that the last case installs, right after its
        // conversion, so later cases and tests see a plain prototype. For the other cases there is
        // nothing to delete.
        evaluate("delete Array.prototype[1]");
        ASSERT_FALSE(converted.ok()) << c.script;
        EXPECT_EQ(converted.error().code(), kConversionThrew) << c.script;
        EXPECT_EQ(converted.error().localizedDescription(), c.message) << c.script;
        // The handed-back exception is the very object the script threw.
        EXPECT_TRUE(exception && JSValueIsStrictEqual(ctx_, exception, thrown)) << c.script;
    }

    // The engine's own exception, for a revoked Proxy.
    JSValueRef exception = nullptr;
    // A revoked proxy throws on any access, so this exception comes from the engine, not the
    // script, and is checked by its name.
    auto revoked = toNativeValue(ctx_, evaluate("(() => { const r = Proxy.revocable({}, {}); r.revoke(); "
                                                "return {inner: r.proxy}; })()"),
                                 &exception);
    ASSERT_FALSE(revoked.ok());
    EXPECT_EQ(revoked.error().localizedDescription(), "the value at .inner could not be read");
    ASSERT_TRUE(exception && JSValueIsObject(ctx_, exception));
    EXPECT_EQ(toUtf8(ctx_, getProperty(ctx_, const_cast<JSObjectRef>(exception), "name")), "TypeError");
}

} // namespace
} // namespace runtime
