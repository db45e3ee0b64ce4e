#pragma once
// Direct-binding modules and view managers that exist only for the runtime's
// tests, linked from a static library through pv_link_script_modules like the
// application's modules.

#include "platform/foundation/value.h"
#include "platform/runtime/binding/direct_binding_module.h"
#include "platform/runtime/binding/generated_spec_base.h"
#include "platform/runtime/binding/native_module_binding.h"
#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/views/view_manager.h"
#include "platform/uikit/view.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace runtime::tests {

// The generated spec base of BindingProbe, as the code generator writes one.
class NativeBindingProbeSpecBase : public GeneratedSpecBase {
public:
    void emitOnPing(const foundation::Dictionary& body) { emitEvent("onPing", body); }
    // Any event name, to show that one without an emitter is dropped.
    using GeneratedSpecBase::emitEvent;
};

// Registered with the class registry only: reachable through TurboModuleRegistry.
class BindingProbe : public NativeBindingProbeSpecBase, public DirectBindingModule {
public:
    BindingProbe();
    std::shared_ptr<NativeModuleBinding> makeBinding(const BindingParameters& parameters) override;

    double add(double a, double b);
    foundation::Dictionary describe() const;
    void fail();
    // What the script's storedAsArray() and storedAsObject() answer; null at first.
    foundation::Value stored() const;
    void setStored(foundation::Value value);

    std::thread::id lastCallThread() const;
    const bool createdOnMain;
    const int serial; // 1 for the first instance of the process, then 2, ...

    // The instance whose binding was made last.
    static std::shared_ptr<BindingProbe> latest();
    static int instancesMade();

private:
    mutable std::mutex mutex_;
    std::thread::id lastCallThread_;
    foundation::Value stored_;
};

// A class in the class registry that is no direct-binding module.
class NotABinding {};

// Setters record what they receive, and whether they ran on the main thread.
class ProbeView : public uikit::UIView {
public:
    void setText(std::optional<std::string> value) { record(); text = std::move(value); }
    void setNumber(std::optional<double> value) { record(); number = value; }
    void setFlag(bool value) { record(); flag = value; }
    void setList(std::optional<foundation::Array> value) { record(); list = std::move(value); }
    void setSizes(std::optional<foundation::Array> value) { record(); sizes = std::move(value); }
    void setSlots(std::optional<foundation::Array> value) { record(); slots = std::move(value); }
    void setOptions(std::optional<foundation::Dictionary> value) { record(); options = std::move(value); }
    void setOnTap(DirectEventBlock value) { record(); onTap = std::move(value); }

    // The properties as values, absent ones as null; onTap as whether it is set.
    foundation::Dictionary snapshot() const;

    std::optional<std::string> text;
    std::optional<double> number;
    bool flag = false;
    std::optional<foundation::Array> list, sizes, slots;
    std::optional<foundation::Dictionary> options;
    DirectEventBlock onTap;
    std::optional<std::string> label; // set by the "mark" command
    bool setOnMainOnly = true;

private:
    void record();
};

// A view class of its own, for a setter that does not fit the manager's views.
class OtherView : public uikit::UIView {
public:
    void setEnabled(bool) {}
};

// Where a command's tag resolved.
struct Resolution {
    std::int64_t tag;
    std::string found; // "ProbeView", "other view" or "none"
    bool onMain;
};

// Commands and their resolutions, shared with the blocks that run on the main queue.
class CommandLog {
public:
    void add(Resolution resolution);
    std::vector<Resolution> resolutions() const;
    std::size_t count() const;
    bool commandsOnViewQueue() const { return onViewQueue_; }
    void noteQueue(bool onViewQueue);

private:
    mutable std::mutex mutex_;
    std::vector<Resolution> resolutions_;
    std::atomic<bool> onViewQueue_{true};
};

// View name "ProbeView" (the module name without "Manager").
class ProbeViewManager : public ViewManager {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods();
    std::shared_ptr<uikit::UIView> view() override { return std::make_shared<ProbeView>(); }
    std::vector<ViewProperty> viewProperties() const override;

    // Sets the view's label.
    void mark(std::int64_t tag, std::string label);
    // The view sends onTap with {"tag": tag}.
    void tap(std::int64_t tag);

    const std::shared_ptr<CommandLog> log = std::make_shared<CommandLog>();

private:
    void resolve(std::int64_t tag, std::function<void(ProbeView&)> command);
};

// Plain views under the module name "Box", with no properties or commands.
class BoxManager : public ViewManager {
public:
    static std::string moduleName() { return "Box"; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods() { return {}; }
    std::shared_ptr<uikit::UIView> view() override { return std::make_shared<uikit::UIView>(); }
};

} // namespace runtime::tests
