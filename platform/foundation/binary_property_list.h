#pragma once
// Byte-level pieces of the binary property-list format that the parsing library
// (libplist 2.2) gets wrong or unsafe. Pure functions: any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation::binary_property_list {

// Checks an untrusted binary list before the library parses it. The library
// recurses once per nesting level, copies a shared object once per reference
// (so a few hundred bytes can expand to millions of values) and aborts on
// strings holding NUL characters, and it reads only the lower half of a
// 128-bit integer. Refused here: nesting deeper than maxDepth containers,
// references that loop, expansion beyond 1 << 22 values or eight for each
// object and reference stored (whichever is more), NUL characters in text,
// 128-bit integers whose upper half is not zero, and references or lengths that
// leave the data. Answers the problem, or none.
std::optional<std::string> check(std::string_view bytes, int maxDepth);

// The library trades dates as 32-bit whole seconds plus microseconds and loses
// the sign of instants less than a second before 2001. A one-object binary list
// carries the stored double (seconds since 2001) exactly, both ways.
std::string encodeDate(double secondsSince2001);
// The date of a one-object list as the library writes it; none for anything else.
std::optional<double> decodeDate(std::string_view bytes);

} // namespace foundation::binary_property_list
