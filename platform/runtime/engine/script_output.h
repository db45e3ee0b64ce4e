#pragma once
// The script's output streams: console.log/info to standard output,
// console.warn/error and exception reports to standard error. Each text is
// written whole and flushed at once, so lines from several sources interleave
// only between lines.
//
// Threading: any thread.

#include <string_view>

namespace runtime {

enum class OutputStream { Standard = 1, Error = 2 };

// Writes `text` and a line feed.
void writeLine(OutputStream stream, std::string_view text);

} // namespace runtime
