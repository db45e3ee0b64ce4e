#pragma once
// A strict check of XML property-list text before the parsing library (libplist
// 2.2) reads it. The library reads leniently, turning "12a" into 12 and "abc"
// into 0, dropping a key without a value and any second top-level value, and
// frees its tree recursively, so nesting must be bounded before it parses.
// Pure function: any thread.

#include <optional>
#include <string>
#include <string_view>

namespace foundation::xml_property_list {

// Well-formed XML whose top element is <plist> holding one value (or the value
// itself); dictionaries of alternating <key> and value; integers in decimal or
// 0x hexadecimal within 64 bits; reals as decimal numbers, nan or infinities;
// dates as YYYY-MM-DDTHH:MM:SSZ (fewer year digits and a fraction allowed);
// data as padded base64; containers nested at most maxDepth deep. Answers the
// problem with its place, or none. A decimal integer with a leading zero is
// refused: the library would read it as octal.
std::optional<std::string> check(std::string_view text, int maxDepth);

} // namespace foundation::xml_property_list
