#pragma once
// Prints foundation::Value in test failures as JSON instead of raw bytes.

#include "platform/foundation/json.h"
#include "platform/foundation/value.h"

#include <ostream>

namespace foundation {

inline void PrintTo(const Value& value, std::ostream* out)
{
    auto json = toJson(value);
    *out << (json ? json.value() : std::string("<a value JSON cannot show>"));
}

} // namespace foundation
