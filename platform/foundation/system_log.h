#pragma once
// The system log: diagnostics for whoever runs the program, on standard error.
// Each call writes one line, "<UTC time> <process>[<pid>]: <message>", in a
// single write. The message is copied as it is; it is never a format string.
//
// Threading: any thread, at once; lines never interleave within the process.

#include <string_view>

namespace foundation {

void systemLog(std::string_view message);

} // namespace foundation
