#pragma once
// JSON text to and from the dynamic value. Free functions on values: callable
// from any thread.
//
// Kinds map one to one where JSON has them: null, booleans, numbers, text,
// arrays and objects (member order kept). A number written without fraction or
// exponent that fits 64 bits signed parses as an integer; every other number,
// including an integer above the signed 64-bit maximum, parses as a real, so
// 1.0 stays a real and is written back as 1.0. A number beyond the range of a
// double parses as an infinite real of its sign, so that it fails only a reader
// that uses it (toJson refuses it).

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <string>
#include <string_view>

namespace foundation {

// Nesting deeper than this is refused rather than risking the stack.
inline constexpr int kMaxJsonDepth = 512;

// Errors (kCocoaErrorDomain, kPropertyListReadCorruptError) say what is wrong and
// where: line and column for bad syntax, the key path for refused content.
// An object naming a key twice keeps the first place and the last value.
Result<Value> parseJson(std::string_view text);

// Refuses (kPropertyListWriteInvalidError, naming the kind and its key path)
// bytes, dates, NaN and infinite reals and text that is not UTF-8; nothing is
// written then. Pretty output indents by two spaces.
Result<std::string> toJson(const Value& value, bool pretty = false);

} // namespace foundation
