#pragma once
// Numbers and booleans read out of engine values, and made into them, without
// calling the engine. Each C API call on a value takes the engine's API lock
// (a lock holder and atomic reference counting of the VM): for a synchronous
// module method with two number arguments and a number result, those five calls
// cost more than the rest of the call. On 64-bit builds the engine hands out a
// number or a boolean as its encoded bits, NaN-boxed, so its JSValueRef can be
// read and made here directly.
//
// That encoding is the engine's own and no promise of its API, so it is checked
// before it is used: the first verified() of the process makes a probe set of
// values with the C API (numbers at every edge of their encoding, booleans,
// null, undefined, strings, objects, symbols, BigInts) and compares each fast
// read and make with the engine's own answer. When any differs, or the build is
// not 64-bit, verified() answers null for the whole process and callers use the
// C API.
//
//   if (const ImmediateValues* fast = ImmediateValues::verified(ctx))
//       if (auto number = fast->readNumber(value)) ...
//
// Threading: the first verified() runs the probe in the caller's context, so it
// must be called on that context's script thread; concurrent first callers wait
// for it. The readers and makers only turn bits over and touch no engine state;
// the values they take and give belong to the script thread as ever.

#include <JavaScriptCore/JavaScript.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace runtime {

class ImmediateValues {
public:
    // The fast path when the probe found it agrees with the engine; null when it does not.
    static const ImmediateValues* verified(JSContextRef ctx);

    // The number `value` holds, as JSValueToNumber gives it; none when it is not
    // a number (then the C API tells what it is).
    std::optional<double> readNumber(JSValueRef value) const
    {
        const std::uint64_t bits = bitsOf(value);
        if ((bits & encoding_.numberTag) == encoding_.numberTag)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        if (bits & encoding_.numberTag)
            return std::bit_cast<double>(bits - encoding_.doubleOffset);
        return std::nullopt;
    }

    // The boolean `value` is; none when it is not a boolean.
    std::optional<bool> readBoolean(JSValueRef value) const
    {
        const std::uint64_t bits = bitsOf(value);
        if (bits == encoding_.trueValue)
            return true;
        if (bits == encoding_.falseValue)
            return false;
        return std::nullopt;
    }

    // The same value JSValueMakeNumber makes: an int32 where the number is one
    // (not -0), every NaN as the one quiet NaN the engine keeps.
    JSValueRef makeNumber(double number) const
    {
        if (number >= -2147483648.0 && number <= 2147483647.0) {
            const auto integer = static_cast<std::int32_t>(number);
            if (integer == number && (integer != 0 || !std::signbit(number)))
                return valueOf(encoding_.numberTag | static_cast<std::uint32_t>(integer));
        }
        const std::uint64_t bits = std::isnan(number) ? kQuietNaN : std::bit_cast<std::uint64_t>(number);
        return valueOf(bits + encoding_.doubleOffset);
    }

    JSValueRef makeBoolean(bool value) const { return valueOf(value ? encoding_.trueValue : encoding_.falseValue); }

protected:
    // Where the engine keeps numbers and booleans in a 64-bit value.
    struct Encoding {
        std::uint64_t numberTag;    // all set: an int32 in the low half; some set: a double
        std::uint64_t doubleOffset; // added to a double's bits
        std::uint64_t falseValue;
        std::uint64_t trueValue;
    };

    explicit constexpr ImmediateValues(const Encoding& encoding) : encoding_(encoding) {}

    // Whether every read and make agrees with the C API on the probe values,
    // which it makes in `ctx`. It hands the engine only values the engine made.
    bool matchesEngine(JSContextRef ctx) const;

private:
    static constexpr std::uint64_t kQuietNaN = 0x7ff8000000000000;

    static std::uint64_t bitsOf(JSValueRef value) { return reinterpret_cast<std::uintptr_t>(value); }
    static JSValueRef valueOf(std::uint64_t bits) { return reinterpret_cast<JSValueRef>(static_cast<std::uintptr_t>(bits)); }

    Encoding encoding_;
};

// What JSValueMakeNumber and JSValueMakeBoolean make, without an engine call
// where the encoding was verified.
inline JSValueRef makeNumber(JSContextRef ctx, double number)
{
    const ImmediateValues* fast = ImmediateValues::verified(ctx);
    return fast ? fast->makeNumber(number) : JSValueMakeNumber(ctx, number);
}

inline JSValueRef makeBoolean(JSContextRef ctx, bool value)
{
    const ImmediateValues* fast = ImmediateValues::verified(ctx);
    return fast ? fast->makeBoolean(value) : JSValueMakeBoolean(ctx, value);
}

} // namespace runtime
