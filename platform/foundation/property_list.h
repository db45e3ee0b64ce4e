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
//
// What the reader accepts, the writer writes back in the same format: a file
// that loads can always be saved again.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace foundation {

enum class PropertyListFormat { XML, Binary };

// Nesting deeper than this is refused rather than risking the stack.
inline constexpr int kMaxPropertyListDepth = 512;

// Reads either format (told apart by the binary header). Both are checked
// strictly before the library parses them, so a number that does not parse, a
// key without a value, nesting deeper than the limit, or a binary list whose
// shared objects would expand beyond reason are errors, never a guess or a
// crash. Errors (kCocoaErrorDomain, kPropertyListReadCorruptError) say what is
// wrong and where: a key path or a line and column. Refused values: integers
// above the signed 64-bit range (a real would round them), dates that are not
// a finite time or, in XML, outside the years 1 to 9999, text that is not
// UTF-8, and keyed-archive UIDs.
Result<Value> parsePropertyList(std::string_view bytes);

// A top-level dictionary read entry by entry, for stores that would rather lose
// one setting than all: an entry whose value parsePropertyList() would refuse is
// left out, and its error (naming its key path) kept. Damage to the list
// itself, or no dictionary at its top, is an error for the whole.
struct PropertyListEntries {
    Dictionary entries;
    std::vector<Error> leftOut;
};
Result<PropertyListEntries> parsePropertyListEntries(std::string_view bytes);

// Refuses (kPropertyListWriteInvalidError, naming the kind and its key path)
// null, text that is not UTF-8 or holds a NUL character, and dates the format
// cannot write; nothing is written then.
Result<std::string> toPropertyList(const Value& value, PropertyListFormat format = PropertyListFormat::XML);

} // namespace foundation
