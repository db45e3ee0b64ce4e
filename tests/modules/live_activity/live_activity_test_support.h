#pragma once
// Shared by the Live Activity module's tests: a simulated device in a fresh
// directory, activities kept there as an earlier launch would have left them,
// the device log, and a variant of the module that monitors nothing.

#include "modules/live_activity/live_activity_manager.h"
#include "platform/activitykit/activity_center.h"
#include "platform/device/device.h"
#include "platform/foundation/json.h"
#include "platform/runtime/modules/module_registry.h"
#include "tests/platform/device/temporary_directory.h"
#include "tests/platform/runtime/script_harness.h"
#include "tests/support/device_log_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace parvoxen::tests {

using runtime::tests::ScriptHarness;

// An activity as an earlier launch kept it.
struct KeptActivity {
    std::string id;
    std::string data;
    std::optional<std::string> pushTokenHex;
};

// A device with a data directory and a device log in a directory of its own,
// installed for the object's life.
class TestDevice {
public:
    explicit TestDevice(const foundation::Dictionary& profile = {}, const std::vector<KeptActivity>& kept = {})
    {
        if (!kept.empty())
            keep(kept);
        foundation::Result<device::Profile> made = device::Profile::fromDictionary(profile, "test profile");
        if (!made)
            throw std::runtime_error(made.error().localizedDescription());
        foundation::Result<device::DeviceLog> log = device::DeviceLog::open(logFile());
        if (!log)
            throw std::runtime_error(log.error().localizedDescription());
        scope_.emplace(device::Device(std::move(made).value(), dataDirectory(), directory_.path(),
                                      std::move(log).value()));
    }

    std::filesystem::path dataDirectory() const { return directory_.path() / "data"; }
    std::filesystem::path logFile() const { return directory_.path() / "device.log"; }

    // The device log's entries of one event, in order.
    std::vector<foundation::Dictionary> logged(const std::string& event) const
    {
        return testing_support::eventsNamed(logFile(), event);
    }

private:
    // Writes the activity file of the data directory, as ActivityKit keeps it.
    void keep(const std::vector<KeptActivity>& kept)
    {
        foundation::Array list;
        for (const KeptActivity& activity : kept) {
            foundation::Result<std::string> state =
                foundation::JSONEncoder().encode(LiveActivityAttributes::ContentState{activity.data});
            list.push_back(foundation::Dictionary{
                {"id", activity.id},
                {"type", activitykit::attributesTypeName(typeid(LiveActivityAttributes))},
                {"attributes", "{}"},
                {"contentState", state.value()},
                {"staleDate", foundation::Value()},
                {"relevanceScore", 0.0},
                {"pushType", "token"},
                {"pushToken", activity.pushTokenHex ? foundation::Value(*activity.pushTokenHex) : foundation::Value()},
            });
        }
        const std::filesystem::path file = dataDirectory() / "ActivityKit" / "activities.json";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << foundation::toJson(foundation::Dictionary{{"version", 1}, {"activities", list}}).value();
    }

    testing_support::TemporaryDirectory directory_;
    std::optional<device::ScopedDevice> scope_;
};

// The module with its monitoring replaced by a record of the calls, so that
// only the events of startActivity itself reach the script.
class UnmonitoredLiveActivityManager : public LiveActivityManager {
public:
    void startTokenMonitoring(std::shared_ptr<LiveActivity>, const std::string& id) override
    {
        std::lock_guard lock(mutex_);
        monitored_.push_back(id);
    }
    std::vector<std::string> monitoredIds() const
    {
        std::lock_guard lock(mutex_);
        return monitored_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> monitored_;
};

// A registry that offers only that variant, under the module's own name.
inline const runtime::ModuleRegistry& unmonitoredRegistry()
{
    static runtime::ModuleRegistry* const registry = [] {
        auto* made = new runtime::ModuleRegistry;
        made->add(runtime::moduleClassOf<UnmonitoredLiveActivityManager>("LiveActivityManager"));
        return made;
    }();
    return *registry;
}

inline std::shared_ptr<LiveActivityManager> moduleOf(ScriptHarness& harness)
{
    return harness.module<LiveActivityManager>("LiveActivityManager");
}

// The current activities' ids, in ActivityKit's order.
inline std::vector<std::string> currentActivityIds()
{
    std::vector<std::string> ids;
    for (const auto& activity : LiveActivityManager::LiveActivity::activities())
        ids.push_back(activity->id());
    return ids;
}

inline std::shared_ptr<LiveActivityManager::LiveActivity> currentActivity(const std::string& id)
{
    for (auto& activity : LiveActivityManager::LiveActivity::activities()) {
        if (activity->id() == id)
            return activity;
    }
    return nullptr;
}

// A runtime whose script listens to "onPushTokenUpdate" and settles calls the
// test hands it one at a time. The script reports each event as {event: body}
// and each outcome as {value: v} or {rejected: {code, message, domain}}.
class ModuleScript {
public:
    explicit ModuleScript(const runtime::ModuleRegistry* registry = &runtime::ModuleRegistry::shared())
        : harness_(kBundle, registry)
    {
        next();
    }

    ScriptHarness& harness() { return harness_; }
    std::shared_ptr<LiveActivityManager> module() { return harness_.module<LiveActivityManager>("LiveActivityManager"); }

    // Evaluates `expression` (m is the module) and waits for its outcome; the
    // events that arrived meanwhile are in eventsDuringLastCall().
    foundation::Dictionary call(const std::string& expression)
    {
        eventsBeforeCall_ = events_.size();
        evaluate("settle(() => " + expression + ");");
        for (;;) {
            foundation::Dictionary report = next();
            if (!report.contains("event"))
                return report;
        }
    }

    // What the call resolved with; a rejection fails the test.
    foundation::Value resolved(const std::string& expression)
    {
        foundation::Dictionary outcome = call(expression);
        const foundation::Value* value = outcome.find("value");
        if (!value) {
            ADD_FAILURE() << expression << " did not resolve";
            return foundation::Value("<not resolved>");
        }
        return *value;
    }

    // Waits until `count` events arrived in all; answers them.
    const std::vector<foundation::Dictionary>& waitForEvents(std::size_t count)
    {
        while (events_.size() < count) {
            if (next().contains("value")) {
                ADD_FAILURE() << "an outcome arrived while only events were expected";
                break;
            }
        }
        return events_;
    }

    const std::vector<foundation::Dictionary>& events() const { return events_; }
    std::vector<foundation::Dictionary> eventsDuringLastCall() const
    {
        return {events_.begin() + static_cast<std::ptrdiff_t>(eventsBeforeCall_), events_.end()};
    }

    void evaluate(const std::string& source) { harness_.evaluate(source); }

private:
    static constexpr const char* kBundle = R"JS(
        const m = NativeModules.LiveActivityManager;
        new NativeEventEmitter(m).addListener('onPushTokenUpdate', (body) => report({event: body}));
        const settle = (call) => Promise.resolve().then(call).then(
            (value) => report({value: value === undefined ? '<undefined>' : value}),
            (e) => report({rejected: {code: e.code, message: e.message, domain: e.domain}}));
        report({value: 'ready'});
    )JS";

    // The next report; events are collected on the way.
    foundation::Dictionary next()
    {
        std::vector<foundation::Value> all = harness_.reports(seen_ + 1);
        if (all.size() <= seen_)
            return foundation::Dictionary{{"value", "<no report>"}};
        const foundation::Dictionary* report = all[seen_++].asDictionary();
        if (!report) {
            ADD_FAILURE() << "a report is not an object";
            return {};
        }
        if (const foundation::Value* event = report->find("event"); event && event->asDictionary())
            events_.push_back(*event->asDictionary());
        return *report;
    }

    ScriptHarness harness_;
    std::size_t seen_ = 0;
    std::vector<foundation::Dictionary> events_;
    std::size_t eventsBeforeCall_ = 0;
};

inline std::string text(const foundation::Dictionary& fields, const std::string& key)
{
    const foundation::Value* value = fields.find(key);
    return value && value->asString() ? *value->asString() : std::string("<not text>");
}

} // namespace parvoxen::tests
