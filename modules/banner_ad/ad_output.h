#pragma once
// The banner ad subsystem's diagnostic lines: "RNGoogleAdManager: " and the
// message, one line on standard output, written whole.
//
// Threading: any thread.

#include <string_view>

namespace parvoxen {

void writeAdLine(std::string_view message);

} // namespace parvoxen
