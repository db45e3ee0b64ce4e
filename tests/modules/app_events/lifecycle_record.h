#pragma once
// Reading a lifecycle record as the tests see it, in the module's tests and the
// end-to-end ones alike: its entries' types, whether an entry is whole, and the
// clock its timestamps come from.

#include "platform/foundation/value.h"

#include <set>
#include <string>
#include <vector>

namespace app_events_testing {

// Now, as the record's timestamps count it: milliseconds since 1970.
inline double millisecondsNow()
{
    return foundation::Date::now().secondsSince1970 * 1000.0;
}

// The entries' "type" members, in order; "<malformed>" for an entry without one.
inline std::vector<std::string> typesOf(const foundation::Array& record)
{
    std::vector<std::string> types;
    for (const foundation::Value& entry : record) {
        const foundation::Value* type = entry.asDictionary() ? entry.asDictionary()->find("type") : nullptr;
        types.push_back(type && type->asString() ? *type->asString() : "<malformed>");
    }
    return types;
}

// Exactly {"type": one of the four recorded types, "timestamp": a real}.
inline bool isWellFormedEntry(const foundation::Value& entry)
{
    static const std::set<std::string> types{"foreground", "background", "inactive", "terminated"};
    const foundation::Dictionary* fields = entry.asDictionary();
    if (!fields || fields->size() != 2)
        return false;
    const foundation::Value* type = fields->find("type");
    const foundation::Value* timestamp = fields->find("timestamp");
    return type && type->asString() && types.contains(*type->asString()) && timestamp && timestamp->asReal();
}

} // namespace app_events_testing
