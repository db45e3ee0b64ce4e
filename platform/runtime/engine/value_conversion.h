#pragma once
// Script values to foundation::Value and back.
//
//   script                      native
//   undefined, null             Null (an undefined object member is left out)
//   boolean                     Boolean
//   number                      Integer when integral within +-2^53 (not -0), else Real
//   string                      String (UTF-8)
//   Date                        Date
//   Uint8Array, ArrayBuffer     Bytes (back as a Uint8Array)
//   other typed arrays, Array   Array (holes become Null)
//   any other object            Dictionary of its own enumerable string keys, in order
//
// Functions, symbols, BigInts and BigInt typed arrays do not convert; neither do
// cycles or nesting deeper than kMaxDepth. Nor does a value whose native form
// would exceed kMaxConvertedBytes: each value, text and byte counts, a shared
// object each time it appears, and an array's length is checked before any of
// its elements is read, so a huge or sparse length costs nothing. The error's
// description names the path to the value: "the value at .items[2] is a function".
//
// Reading an object may run the script's own code (getters, Proxy traps,
// valueOf of a Date); what it throws ends the conversion and, when asked for,
// is handed back so that it can reach the script unchanged.
//
// Threading: script thread only.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace runtime {

inline constexpr int kMaxDepth = 512;
inline constexpr std::size_t kMaxConvertedBytes = std::size_t{256} << 20;

// The codes of conversion errors, in the domain kConversionErrorDomain.
inline constexpr const char* kConversionErrorDomain = "ScriptValueConversion";
enum ConversionErrorCode : std::int64_t {
    kConversionUnsupported = 1, // a kind, cycle or depth that does not convert
    kConversionTooLarge = 2,    // beyond kMaxConvertedBytes
    kConversionThrew = 3,       // the script's own code threw while the value was read
};

// What a script value is, as conversion and argument checks see it.
enum class ScriptKind {
    Undefined, Null, Boolean, Number, String, Symbol, BigInt, Function, Date, Bytes, Array, Object
};
ScriptKind scriptKindOf(JSContextRef ctx, JSValueRef value);
// "a string", "an array", "undefined", ...: for messages.
const char* describe(ScriptKind kind);

// When the conversion fails with kConversionThrew and `exception` is given, it
// receives what the script threw.
foundation::Result<foundation::Value> toNativeValue(JSContextRef ctx, JSValueRef value,
                                                    JSValueRef* exception = nullptr);
JSValueRef toScriptValue(JSContextRef ctx, const foundation::Value& value);
JSObjectRef toScriptObject(JSContextRef ctx, const foundation::Dictionary& dictionary);

} // namespace runtime
