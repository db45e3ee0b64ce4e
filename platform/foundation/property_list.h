#pragma once
// Property lists, XML or binary, to and from the dynamic value. Free functions
// on values: callable from any thread.
//
// Every kind but null maps to a property-list kind: booleans, integers (the
// whole signed 64-bit range), reals (NaN and infinities too), strings, bytes,
// dates, arrays and dictionaries (key order kept both ways).
//
// Dates: a binary list stores seconds since 2001 as a double, for any finite
// date; shifting between the 1970 and 2001 epochs may round the last bit, under
// half a microsecond for dates within a century of now. An XML list writes
// whole seconds (the second the instant falls in), for the years 1 to 9999.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <string>
#include <string_view>

namespace foundation {

enum class PropertyListFormat { XML, Binary };

// Nesting deeper than this is refused rather than risking the stack.
inline constexpr int kMaxPropertyListDepth = 512;

// Reads either format (told apart by the binary header). Both are checked
// strictly before the library parses them, so a number that does not parse, a
// key without a value, nesting deeper than the limit, or a binary list whose
// shared objects would expand beyond reason are errors, never a guess or a
// crash. Errors (kCocoaErrorDomain, kPropertyListReadCorruptError) say what is
// wrong and where: a key path or a line and column. An integer above the signed
// 64-bit range becomes a real. Text that is not UTF-8 and keyed-archive UIDs
// are refused.
Result<Value> parsePropertyList(std::string_view bytes);

// Refuses (kPropertyListWriteInvalidError, naming the kind and its key path)
// null, text that is not UTF-8 or holds a NUL character, and dates the format
// cannot write; nothing is written then.
Result<std::string> toPropertyList(const Value& value, PropertyListFormat format = PropertyListFormat::XML);

} // namespace foundation
