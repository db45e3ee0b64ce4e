#pragma once
// Reading one entry of a dictionary the script handed over as a given type. Each
// answers none when the key is absent, null, or holds a value that does not
// convert:
//
//   entryText        a string; a number as its shortest decimal text
//   entryNumber      a number; a boolean as 0 or 1; a string that is wholly a finite number
//   entryBool        a boolean; a number (non-zero is true); the strings "true" and "false"
//   entryURL         a string with a scheme as that URL; any other non-empty string is a
//                    file path ("~/" for the home directory) made into a file URL
//   entryArray       an array
//   entryDictionary  a dictionary
//
// Threading: pure functions, any thread.

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace runtime {

std::optional<std::string> entryText(const foundation::Dictionary& dictionary, std::string_view key);
std::optional<double> entryNumber(const foundation::Dictionary& dictionary, std::string_view key);
std::optional<bool> entryBool(const foundation::Dictionary& dictionary, std::string_view key);
std::optional<foundation::URL> entryURL(const foundation::Dictionary& dictionary, std::string_view key);
std::optional<foundation::Array> entryArray(const foundation::Dictionary& dictionary, std::string_view key);
std::optional<foundation::Dictionary> entryDictionary(const foundation::Dictionary& dictionary, std::string_view key);

} // namespace runtime
