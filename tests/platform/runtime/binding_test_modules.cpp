/*
 * Implements the test-only modules. BindingProbe counts its instances for the whole process and
 * remembers the one whose binding was made last. Its binding exposes the probe's methods and two
 * event emitters to the script. ProbeView setters record their values and whether any of them ran
 * off the main thread. ProbeViewManager declares its view properties, some of them meant to be
 * refused, and resolves command tags on the view queue, logging each outcome in a CommandLog. The
 * macros at the end register these classes with the class and module registries.
 */
#include "binding_test_modules.h"

#include "platform/dispatch/queue.h"
#include "platform/foundation/class_registry.h"
#include "platform/runtime/modules/module_registry.h"

#include <stdexcept>

namespace runtime::tests {

using foundation::Dictionary;
using foundation::Value;

namespace {

// This counter is never reset. Tests read it before they start and compare against that starting
// value.
std::atomic<int> probesMade{0};
std::mutex latestMutex;
// The pointer is weak, so the probe still ends with its runtime. latest() returns null once that
// instance is gone.
std::weak_ptr<BindingProbe> latestProbe;

// The generated binding of BindingProbe.
class NativeBindingProbeSpecJSI : public NativeModuleBinding {
public:
    explicit NativeBindingProbeSpecJSI(const BindingParameters& parameters) : NativeModuleBinding(parameters)
    {
        addMethod<&BindingProbe::add>("add");
        addMethod<&BindingProbe::describe>("describe");
        addMethod<&BindingProbe::fail>("fail");
        // One native method is exposed twice with different declared result kinds. Tests show that
        // a result of the wrong kind throws a TypeError, while null passes both.
        addMethod<&BindingProbe::stored, SyncResult::Array>("storedAsArray");
        addMethod<&BindingProbe::stored, SyncResult::Object>("storedAsObject");
        addEventEmitter("onPing");
        addEventEmitter("onPong");
        // Events the probe emits reach the script only through this callback. The spec base drops
        // any emitted while no callback is set.
        installEventEmitterCallback();
    }
};

} // namespace

// serial is pre-incremented, so the first probe of the process gets 1 and the next gets 2.
// createdOnMain captures the constructing thread once.
BindingProbe::BindingProbe() : createdOnMain(dispatch::isMainThread()), serial(++probesMade) {}

std::shared_ptr<NativeModuleBinding> BindingProbe::makeBinding(const BindingParameters& parameters)
{
    {
        std::lock_guard lock(latestMutex);
        // The instance is recorded before its binding exists. latest() therefore points at it as
        // soon as the script's first lookup returns.
        latestProbe = std::static_pointer_cast<BindingProbe>(parameters.instance);
    }
    return std::make_shared<NativeBindingProbeSpecJSI>(parameters);
}

double BindingProbe::add(double a, double b)
{
    std::lock_guard lock(mutex_);
    // The calling thread is stored under the lock so tests can check that synchronous calls ran on
    // the script thread.
    lastCallThread_ = std::this_thread::get_id();
    return a + b;
}

Dictionary BindingProbe::describe() const
{
    return {{"createdOnMain", createdOnMain}, {"serial", serial}};
}

void BindingProbe::fail()
{
    // The binding wraps this as an Error with the message "BindingProbe.fail failed: the probe
    // failed".
    throw std::runtime_error("the probe failed");
}

foundation::Value BindingProbe::stored() const
{
    std::lock_guard lock(mutex_);
    return stored_;
}

void BindingProbe::setStored(foundation::Value value)
{
    std::lock_guard lock(mutex_);
    stored_ = std::move(value);
}

std::thread::id BindingProbe::lastCallThread() const
{
    std::lock_guard lock(mutex_);
    return lastCallThread_;
}

std::shared_ptr<BindingProbe> BindingProbe::latest()
{
    std::lock_guard lock(latestMutex);
    return latestProbe.lock();
}

int BindingProbe::instancesMade()
{
    return probesMade.load();
}

Dictionary ProbeView::snapshot() const
{
    // An empty optional becomes a null Value. For example, an unset text shows as null rather than
    // an empty string.
    auto orNull = [](const auto& value) { return value ? Value(*value) : Value(); };
    return {{"text", orNull(text)},       {"number", orNull(number)}, {"flag", flag},
            {"list", orNull(list)},       {"sizes", orNull(sizes)},   {"slots", orNull(slots)},
            {"options", orNull(options)}, {"onTap", bool(onTap)}};
}

void ProbeView::record()
{
    // This flag only ever goes from true to false. One setter run off the main thread clears it
    // for good.
    if (!dispatch::isMainThread())
        setOnMainOnly = false;
}

void CommandLog::add(Resolution resolution)
{
    std::lock_guard lock(mutex_);
    resolutions_.push_back(std::move(resolution));
}

std::vector<Resolution> CommandLog::resolutions() const
{
    std::lock_guard lock(mutex_);
    return resolutions_;
}

std::size_t CommandLog::count() const
{
    std::lock_guard lock(mutex_);
    return resolutions_.size();
}

void CommandLog::noteQueue(bool onViewQueue)
{
    // Same latch as ProbeView: one command noted off the view queue makes commandsOnViewQueue()
    // false from then on.
    if (!onViewQueue)
        onViewQueue_ = false;
}

std::vector<MethodExport> ProbeViewManager::exportedMethods()
{
    // Each entry pairs a script-facing signature with the member function that handles it.
    return {
        exportMethod("mark:(nonnull NSNumber *)node label:(NSString *)label", &ProbeViewManager::mark),
        exportMethod("tap:(nonnull NSNumber *)node", &ProbeViewManager::tap),
    };
}

std::vector<ViewProperty> ProbeViewManager::viewProperties() const
{
    // The last three entries are wrong on purpose. One has an unknown type name, one has a type
    // that does not fit its text setter, and one has a setter of another view class.
    return {
        viewProperty("text", "NSString", &ProbeView::setText),
        viewProperty("number", "NSNumber", &ProbeView::setNumber),
        viewProperty("flag", "BOOL", &ProbeView::setFlag),
        viewProperty("list", "NSArray", &ProbeView::setList),
        viewProperty("sizes", "NSArray<NSArray>", &ProbeView::setSizes),
        viewProperty("slots", "NSArray<NSDictionary>", &ProbeView::setSlots),
        viewProperty("options", "NSDictionary", &ProbeView::setOptions),
        viewProperty("onTap", "RCTDirectEventBlock", &ProbeView::setOnTap),
        // Refused at set-up:
        viewProperty("broken", "NSWhatever", &ProbeView::setText),
        viewProperty("mismatched", "NSNumber", &ProbeView::setText),
        // Declared, but no ProbeView is an OtherView:
        viewProperty("foreign", "BOOL", &OtherView::setEnabled),
    };
}

void ProbeViewManager::resolve(std::int64_t tag, std::function<void(ProbeView&)> command)
{
    // The queue is checked here, when the command arrives, and not inside the resolution block
    // below.
    log->noteQueue(runtimeLink()->viewQueue().isCurrent());
    // The log is captured as a shared_ptr by value, so the block can still record after the
    // manager itself is gone.
    resolveView(tag, [log = log, tag, command = std::move(command)](const std::shared_ptr<uikit::UIView>& view) {
        auto probe = std::dynamic_pointer_cast<ProbeView>(view);
        if (probe)
            command(*probe);
        // found tells apart a ProbeView, another view class under the tag, and no view at all.
        // onMain records the thread the block ran on.
        log->add({tag, probe ? "ProbeView" : view ? "other view" : "none", dispatch::isMainThread()});
    });
}

void ProbeViewManager::mark(std::int64_t tag, std::string label)
{
    resolve(tag, [label = std::move(label)](ProbeView& view) { view.label = label; });
}

void ProbeViewManager::tap(std::int64_t tag)
{
    resolve(tag, [tag](ProbeView& view) {
        // A tap on a view with no onTap does nothing, but resolve still logs its resolution.
        if (view.onTap)
            view.onTap(Dictionary{{"tag", tag}});
    });
}

PV_REGISTER_CLASS(BindingProbe);
PV_REGISTER_CLASS(NotABinding);
PV_REGISTER_MODULE(ProbeViewManager)
PV_REGISTER_MODULE(BoxManager)

} // namespace runtime::tests
