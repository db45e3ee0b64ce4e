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
//   any other object            Dictionary of its enumerable string keys, in order
//
// Functions, symbols and BigInts do not convert; neither do cycles or nesting
// deeper than kMaxDepth. The error's description names the path to the value:
// "the value at .items[2] is a function".
//
// Threading: script thread only.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <JavaScriptCore/JavaScript.h>

namespace runtime {

inline constexpr int kMaxDepth = 512;

foundation::Result<foundation::Value> toNativeValue(JSContextRef ctx, JSValueRef value);
JSValueRef toScriptValue(JSContextRef ctx, const foundation::Value& value);
JSObjectRef toScriptObject(JSContextRef ctx, const foundation::Dictionary& dictionary);

} // namespace runtime
