#pragma once
// Shared by the device services module's tests: a variant of the module whose
// media clock, task information, reload command and display-link frames the
// test drives, registries that offer a variant under the module's name, and a
// runtime whose script settles the calls the test hands it one at a time.

#include "modules/device_services/parvoxen_app.h"
#include "platform/runtime/modules/module_registry.h"
#include "tests/platform/runtime/script_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parvoxen::tests {

using runtime::tests::ScriptHarness;

// The module with its platform calls in the test's hands. Every member is
// used on the main thread, where the module runs and the test body waits.
class DrivenParvoxenApp : public ParvoxenApp {
public:
    // The media clock answers these, one a read, then the last for ever;
    // empty: the real clock.
    mutable std::deque<double> mediaTimes;
    mutable int mediaTimeReads = 0;

    // Task information: none uses the kernel's; failing answers a failure.
    std::optional<std::uint64_t> residentSize;
    bool taskInfoFails = false;

    // Each reload command: its reason and whether it ran on the main thread.
    struct Reload {
        std::string reason;
        bool onMainThread;
    };
    std::vector<Reload> reloads;

    // Frames of the real display link reach tick(); while ignored, they are
    // only counted, and driveFrames() stands in for them.
    bool ignoreDisplayFrames = false;
    int displayFrames = 0;

    void driveFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            ParvoxenApp::tick();
    }

protected:
    void tick() override
    {
        ++displayFrames;
        if (!ignoreDisplayFrames)
            ParvoxenApp::tick();
    }

    double currentMediaTime() const override
    {
        ++mediaTimeReads;
        if (mediaTimes.empty())
            return ParvoxenApp::currentMediaTime();
        const double now = mediaTimes.front();
        if (mediaTimes.size() > 1)
            mediaTimes.pop_front();
        return now;
    }

    kernel::KernReturn taskBasicInfo(kernel::MachTaskBasicInfo& info) const override
    {
        if (taskInfoFails)
            return kernel::KernReturn::Failure;
        if (!residentSize)
            return ParvoxenApp::taskBasicInfo(info);
        info.residentSize = *residentSize;
        return kernel::KernReturn::Success;
    }

    void runReloadCommand(const std::string& reason) override
    {
        reloads.push_back({reason, dispatch::isMainThread()});
    }
};

// A registry that offers only `Variant`, under the module's name.
template <class Variant>
const runtime::ModuleRegistry& registryOf()
{
    static runtime::ModuleRegistry* const registry = [] {
        auto* made = new runtime::ModuleRegistry;
        made->add(runtime::moduleClassOf<Variant>("ParvoxenApp"));
        return made;
    }();
    return *registry;
}

// A runtime whose script settles one call at a time and reports each outcome
// as {value: v} or {rejected: {name, code, message, domain, nativeCode, userInfo}}
// (members the error lacks are left out).
class AppScript {
public:
    explicit AppScript(const runtime::ModuleRegistry& registry = runtime::ModuleRegistry::shared())
        : harness_(kBundle, &registry)
    {
        next();
    }

    ScriptHarness& harness() { return harness_; }
    template <class Module = ParvoxenApp>
    std::shared_ptr<Module> module()
    {
        return harness_.module<Module>("ParvoxenApp");
    }

    // Starts `expression` (m is the module) without waiting; its outcome is the next report.
    void start(const std::string& expression) { evaluate("settle(() => " + expression + ");"); }
    // The next outcome.
    foundation::Dictionary next()
    {
        std::vector<foundation::Value> all = harness_.reports(seen_ + 1);
        if (all.size() <= seen_)
            return {};
        const foundation::Dictionary* report = all[seen_++].asDictionary();
        return report ? *report : foundation::Dictionary{};
    }
    foundation::Dictionary call(const std::string& expression)
    {
        start(expression);
        return next();
    }
    // What the call resolved with; anything else fails the test.
    foundation::Value resolved(const std::string& expression)
    {
        foundation::Dictionary outcome = call(expression);
        if (const foundation::Value* value = outcome.find("value"))
            return *value;
        ADD_FAILURE() << expression << " did not resolve";
        return foundation::Value("<not resolved>");
    }
    // For methods that settle nothing: what `expression` answered, once the
    // module's main queue has run the call (a later call settles behind it).
    foundation::Value resolvedOnceRun(const std::string& expression)
    {
        return resolved("((answer) => m.getMediaTime().then(() => answer))(" + expression + ")");
    }
    // The rejection of the call; a resolution fails the test.
    foundation::Dictionary rejected(const std::string& expression)
    {
        foundation::Dictionary outcome = call(expression);
        if (const foundation::Value* error = outcome.find("rejected"); error && error->asDictionary())
            return *error->asDictionary();
        ADD_FAILURE() << expression << " did not reject";
        return {};
    }

    void evaluate(const std::string& source) { harness_.evaluate(source); }

private:
    static constexpr const char* kBundle = R"JS(
        const m = NativeModules.ParvoxenApp;
        const settle = (call) => Promise.resolve().then(call).then(
            (value) => report({value: value === undefined ? '<undefined>' : value}),
            (e) => report({rejected: {name: e.name, code: e.code, message: e.message, domain: e.domain,
                                      nativeCode: e.nativeCode, userInfo: e.userInfo}}));
        report({value: 'ready'});
    )JS";

    ScriptHarness harness_;
    std::size_t seen_ = 0;
};

} // namespace parvoxen::tests
