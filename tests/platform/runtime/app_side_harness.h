/*
 * Sets up the application side of the runtime tests. writeApplication writes the Info.plist and
 * the bundle into the device's application directory. TestDelegate passes each factory question on
 * to the base delegate, counts it, and records root-view creation. ScriptReports builds factory
 * options that gather report() values and fatal errors under one mutex. evaluate posts source to
 * the script thread. Each wait serves the main queue while it polls, so blocks the factory posts
 * there run during the wait.
 */
#pragma once
// The application side under test: a simulated device whose application
// directory holds an Info.plist (with the runtime-mode entry, or none) and the
// test's bundle, a delegate that records what the factory asks of it, and
// factory options through which the script reports values (report(value)) and
// fatal errors arrive. Test bodies run on the main thread.

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/runtime/app/app_factory.h"
#include "platform/runtime/app/app_factory_delegate.h"
#include "platform/runtime/engine/host_function.h"
#include "platform/runtime/engine/value_conversion.h"
#include "platform/uikit/geometry.h"
#include "platform/uikit/window.h"
#include "tests/platform/runtime/script_harness.h"
#include "tests/platform/uikit/uikit_test_support.h"
#include "tests/support/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace runtime::tests {

// The Info.plist's runtime-mode entry: none, or this value.
inline void writeApplication(const std::filesystem::path& directory, const std::optional<foundation::Value>& modeEntry,
                             const std::optional<std::string>& bundle)
{
    // The bundle identifier is written every time; only the runtime-mode entry and the bundle file
    // change from call to call.
    foundation::Dictionary info{{"CFBundleIdentifier", "com.parvoxen.test"}};
    if (modeEntry)
        info.set(kRuntimeBridgelessKey, *modeEntry);
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the function goes on. value() assumes the dictionary converts to a property
    // list.
    std::ofstream(directory / "Info.plist") << foundation::toPropertyList(info).value();
    // With no bundle, main.jsbundle is not written at all, so the delegate's bundleURL lookup
    // finds no file of that name.
    if (bundle)
        std::ofstream(directory / "main.jsbundle") << *bundle;
}

// Each override returns exactly what the base delegate returns. The only differences are the
// counts and records it keeps, so tests see the default factory behaviour.
class TestDelegate : public AppFactoryDelegate {
public:
    bool bridgelessEnabled() const override
    {
        // The counters are mutable atomics so that const overrides can bump them. switchQuestions
        // adds up all three feature switches rather than keeping one count per switch.
        ++switchQuestions;
        return AppFactoryDelegate::bridgelessEnabled();
    }
    bool newRendererEnabled() const override
    {
        ++switchQuestions;
        return AppFactoryDelegate::newRendererEnabled();
    }
    bool directBindingModulesEnabled() const override
    {
        ++switchQuestions;
        return AppFactoryDelegate::directBindingModulesEnabled();
    }

    // This looks for main.jsbundle in the main bundle, which is the file writeApplication writes.
    std::optional<foundation::URL> bundleURL() const override
    {
        ++bundleURLQuestions;
        return foundation::Bundle::main().urlForResource("main", "jsbundle");
    }
    // The bridge is ignored and the call goes through bundleURL(). Each source-URL question
    // therefore also raises bundleURLQuestions by one.
    std::optional<foundation::URL> sourceURLForBridge(const Bridge&) const override
    {
        ++sourceURLQuestions;
        return bundleURL();
    }

    // The call is recorded before the base delegate builds the view. decorate then runs before the
    // view goes back to the factory, so a test can set up the view, for example its loading view,
    // before it is shown.
    std::shared_ptr<uikit::UIView> createRootViewWithBridge(
        const Bridge& bridge, const std::string& moduleName,
        const std::optional<foundation::Dictionary>& initProps) override
    {
        hookCalls.push_back({moduleName, initProps});
        auto view = AppFactoryDelegate::createRootViewWithBridge(bridge, moduleName, initProps);
        // An empty decorate function is skipped.
        if (decorate)
            decorate(*view);
        hookViews.push_back(view);
        return view;
    }
    // Only the address is kept. Tests can compare it against hookViews, which holds the views the
    // hook created.
    void customizeRootView(uikit::UIView& view) override { customized.push_back(&view); }

    struct HookCall {
        std::string moduleName;
        std::optional<foundation::Dictionary> initProps;
    };
    mutable std::atomic<int> switchQuestions{0};
    mutable std::atomic<int> bundleURLQuestions{0};
    mutable std::atomic<int> sourceURLQuestions{0};
    std::vector<HookCall> hookCalls;
    std::vector<std::shared_ptr<uikit::UIView>> hookViews;
    std::vector<uikit::UIView*> customized;
    std::function<void(uikit::UIView&)> decorate;
};

// What the script hands back, and the fatal errors; report(value) also goes to
// the device log as "script.report", so that it can be ordered among the effects.
class ScriptReports {
public:
    // The callbacks capture this, so the ScriptReports object must outlive any factory built from
    // these options.
    AppFactoryOptions options()
    {
        AppFactoryOptions options;
        // Only the latest fatal error is kept: a second one overwrites the first.
        options.onFatalError = [this](const std::string& report) {
            std::lock_guard lock(mutex_);
            fatal_ = report;
        };
        options.installGlobals = [this](ScriptContext& script) {
            script.setGlobal("report", script.makeFunction("report", [this](JSContextRef ctx, JSObjectRef,
                                                                             std::span<const JSValueRef> arguments,
                                                                             JSValueRef*) -> JSValueRef {
                // A call with no arguments is treated as report(undefined). A value that does not
                // convert to a native value is recorded as the string "unconvertible".
                auto value = toNativeValue(ctx, arguments.empty() ? JSValueMakeUndefined(ctx) : arguments[0]);
                foundation::Value reported = value ? value.value() : foundation::Value("unconvertible");
                // The device-log entry is written before the value joins reports_. A waiter that
                // sees the report therefore also finds its log line.
                device::Device::current()->log().record("script.report", {{"value", reported}});
                std::lock_guard lock(mutex_);
                reports_.push_back(std::move(reported));
                return nullptr;
            }));
        };
        return options;
    }

    // Waits for `count` reports in all; answers every report so far.
    std::vector<foundation::Value> waitFor(std::size_t count)
    {
        // The predicate takes the lock on every poll, because reports are pushed from the script
        // thread.
        bool arrived = testing_support::serveMainUntil([&] {
            std::lock_guard lock(mutex_);
            return reports_.size() >= count;
        });
        std::lock_guard lock(mutex_);
        // The expectation does not stop the test. The partial list is still returned, so the
        // caller's comparison shows which reports did arrive.
        EXPECT_TRUE(arrived) << "only " << reports_.size() << " of " << count << " reports arrived";
        return reports_;
    }

    // Unlike waitFor, a missing fatal error is not flagged here. The caller gets nullopt if none
    // came before serveMainUntil gave up.
    std::optional<std::string> waitForFatal()
    {
        testing_support::serveMainUntil([&] {
            std::lock_guard lock(mutex_);
            return fatal_.has_value();
        });
        std::lock_guard lock(mutex_);
        return fatal_;
    }

    // This reads the current state without serving the main queue.
    std::optional<std::string> fatal()
    {
        std::lock_guard lock(mutex_);
        return fatal_;
    }

private:
    std::mutex mutex_;
    std::vector<foundation::Value> reports_;
    std::optional<std::string> fatal_;
};

// Runs `source` in the factory's script and waits for it; answers its value.
inline foundation::Value evaluate(AppFactory& factory, const std::string& source)
{
    // done is set on the script thread and read on the main thread, hence the atomic.
    std::atomic<bool> done{false};
    foundation::Value result;
    // The block captures locals by reference. This is why evaluate waits for done before
    // returning.
    bool posted = factory.runtime()->postToScript([&](ScriptContext& script) {
        // On an exception, or a value that does not convert, result stays a default-constructed
        // Value.
        if (JSValueRef value = evaluateOrFail(script, source)) {
            if (auto converted = toNativeValue(script.context(), value))
                result = converted.value();
        }
        done = true;
    });
    EXPECT_TRUE(posted);
    EXPECT_TRUE(testing_support::serveMainUntil([&] { return done.load(); }));
    return result;
}

inline std::shared_ptr<uikit::UIWindow> makeWindow()
{
    // The window is 390 by 844 points with its origin at 0,0.
    return std::make_shared<uikit::UIWindow>(uikit::CGRect{{0, 0}, {390, 844}});
}

} // namespace runtime::tests
