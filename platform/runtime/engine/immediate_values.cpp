#include "platform/runtime/engine/immediate_values.h"

#include "platform/runtime/engine/js_util.h"

#include <limits>

namespace runtime {

namespace {

using Limits = std::numeric_limits<double>;

// Numbers at each edge of the encoding: the int32 range and just past it, the
// signed zeros, doubles large and tiny, denormals, exact integers past int32,
// infinities, and NaNs of both signs and kinds, up to one with every bit set,
// which a maker must not box as it is.
constexpr double kProbeNumbers[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    1.5,
    -1.5,
    2147483647.0,
    -2147483648.0,
    2147483648.0,
    -2147483649.0,
    2147483647.5,
    4294967295.0,
    9007199254740992.0,
    -9007199254740994.0,
    1e300,
    Limits::max(),
    Limits::lowest(),
    Limits::min(),
    Limits::denorm_min(),
    -Limits::denorm_min(),
    Limits::infinity(),
    -Limits::infinity(),
    Limits::quiet_NaN(),
    -Limits::quiet_NaN(),
    Limits::signaling_NaN(),
    std::bit_cast<double>(~std::uint64_t{0}),
};

bool sameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

const ImmediateValues* ImmediateValues::verified(JSContextRef ctx)
{
    static constexpr ImmediateValues kEngine(Encoding{
        .numberTag = 0xfffe000000000000,
        .doubleOffset = std::uint64_t{1} << 49,
        .falseValue = 0x06,
        .trueValue = 0x07,
    });
    static const ImmediateValues* const fast = sizeof(JSValueRef) == sizeof(std::uint64_t) && kEngine.matchesEngine(ctx)
                                                   ? &kEngine
                                                   : nullptr;
    return fast;
}

bool ImmediateValues::matchesEngine(JSContextRef ctx) const
{
    // Each value is checked as soon as it is made, while the stack still holds
    // it for the collector.
    auto readsAgree = [&](JSValueRef value) {
        const std::optional<double> number = readNumber(value);
        if (number.has_value() != JSValueIsNumber(ctx, value))
            return false;
        if (number && !sameNumber(*number, JSValueToNumber(ctx, value, nullptr)))
            return false;
        const std::optional<bool> boolean = readBoolean(value);
        if (boolean.has_value() != JSValueIsBoolean(ctx, value))
            return false;
        return !boolean || *boolean == JSValueToBoolean(ctx, value);
    };

    for (double number : kProbeNumbers) {
        JSValueRef made = JSValueMakeNumber(ctx, number);
        if (!readsAgree(made))
            return false;
        JSValueRef fast = makeNumber(number);
        if (std::isnan(number)) {
            // The engine may keep any NaN; what counts is that both are one.
            const std::optional<double> back = readNumber(fast);
            if (!back || !std::isnan(*back) || !std::isnan(JSValueToNumber(ctx, made, nullptr)))
                return false;
        } else if (fast != made) {
            return false;
        }
    }
    for (bool boolean : {false, true})
        if (!readsAgree(JSValueMakeBoolean(ctx, boolean)) || makeBoolean(boolean) != JSValueMakeBoolean(ctx, boolean))
            return false;

    JSString text("1");
    JSString empty("");
    return readsAgree(JSValueMakeUndefined(ctx)) && readsAgree(JSValueMakeNull(ctx))
        && readsAgree(JSValueMakeString(ctx, text)) && readsAgree(JSValueMakeString(ctx, empty))
        && readsAgree(JSObjectMake(ctx, nullptr, nullptr)) && readsAgree(JSObjectMakeArray(ctx, 0, nullptr, nullptr))
        && readsAgree(JSValueMakeSymbol(ctx, text)) && readsAgree(JSBigIntCreateWithInt64(ctx, 1, nullptr))
        && readsAgree(JSBigIntCreateWithInt64(ctx, -1, nullptr))
        && readsAgree(JSBigIntCreateWithDouble(ctx, 1e30, nullptr));
}

} // namespace runtime
