#pragma once
// Finding and ordering activities by id, with ids compared as Unicode text
// (unicode_text.h): canonically equivalent ids are equal, and ids order by
// scalar values after NFC, so for ASCII ids by their bytes, capitals first.
// Works on any list of pointers to something with id(), such as
// ActivityKit's activities.
//
// Threading: free functions on the caller's lists; any thread.

#include "modules/live_activity/unicode_text.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parvoxen {

// Every activity whose id equals `id`, in the list's order.
template <class ActivityPointer>
std::vector<ActivityPointer> activitiesWithId(const std::vector<ActivityPointer>& activities, std::string_view id)
{
    const std::string wanted = canonicalText(id);
    std::vector<ActivityPointer> matches;
    for (const ActivityPointer& activity : activities) {
        if (canonicalText(activity->id()) == wanted)
            matches.push_back(activity);
    }
    return matches;
}

// Greatest id first; activities with equal ids keep their order.
template <class ActivityPointer>
void sortByIdDescending(std::vector<ActivityPointer>& activities)
{
    // Each id is normalised once, not at every comparison.
    std::vector<std::pair<std::string, ActivityPointer>> keyed;
    keyed.reserve(activities.size());
    for (ActivityPointer& activity : activities)
        keyed.emplace_back(canonicalText(activity->id()), std::move(activity));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        activities[i] = std::move(keyed[i].second);
}

} // namespace parvoxen
