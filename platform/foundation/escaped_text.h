#pragma once
// Text from outside the program, shown safely: bytes that are not part of valid
// UTF-8 are written as "\xNN" (two uppercase hexadecimal digits), so that what
// was there stays visible in a document or message that must be UTF-8.
//
// Threading: free functions on values; any thread.

#include <string>
#include <string_view>

namespace foundation {

// `text` with each byte that is not part of valid UTF-8 written as "\xNN";
// everything else as it is.
std::string escapingInvalidUtf8(std::string_view text);

// `text` fit for one line on a terminal: a backslash as "\\", a line feed,
// carriage return or tab as "\n", "\r", "\t", the bytes of every other control
// character (U+0000 to U+001F, U+007F to U+009F) and of what is not valid UTF-8
// as "\xNN"; printable UTF-8 as it is. It can neither break the line nor reach
// the terminal as a command.
std::string escapingForTerminal(std::string_view text);

} // namespace foundation
