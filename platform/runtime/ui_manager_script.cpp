/*
 * Builds the script side of the UI manager: a native object of host functions, handed to the UI
 * manager prelude. These functions turn the script's createView, updateView, setChildren and
 * removeView calls into work queued on the main queue for UIManager. Arguments are converted on
 * the script thread before anything is queued, so only native values reach the main thread. The
 * prelude returns a dispatcher, which is stored in a shared slot; the event blocks reach that slot
 * only through a weak pointer.
 */
#include "platform/runtime/ui_manager_script.h"

#include "platform/dispatch/queue.h"
#include "platform/runtime/js_util.h"
#include "platform/runtime/ui_prelude.h"
#include "platform/runtime/value_conversion.h"

#include <cmath>
#include <optional>
#include <vector>

namespace runtime {

namespace {

using Dispatcher = std::weak_ptr<const ProtectedValue>;

// The prelude checks the arguments; these conversions only keep a mistake there harmless.
std::int64_t tagOf(JSContextRef ctx, JSValueRef value)
{
    // Non-finite numbers and magnitudes of 2^53 or more become tag 0, which keeps the cast
    // defined. For example, 7.9 becomes 7, while NaN or 1e300 becomes 0. Conversion exceptions are
    // ignored.
    double number = JSValueToNumber(ctx, value, nullptr);
    return std::isfinite(number) && std::abs(number) < 0x1p53 ? static_cast<std::int64_t>(number) : 0;
}

std::size_t lengthOf(JSContextRef ctx, JSObjectRef array)
{
    // A missing or non-numeric length converts to NaN and gives 0. A fractional length such as 2.5
    // truncates to 2.
    double length = JSValueToNumber(ctx, getProperty(ctx, array, "length"), nullptr);
    return std::isfinite(length) && length > 0 ? static_cast<std::size_t>(length) : 0;
}

JSObjectRef asObject(JSContextRef ctx, JSValueRef value)
{
    // const is cast away only after the value has been checked to be an object.
    return JSValueIsObject(ctx, value) ? const_cast<JSObjectRef>(value) : nullptr;
}

// [[name, value], ...] as properties of the view with `tag`.
std::vector<ScriptProperty> readProperties(ScriptContext& script, JSValueRef entries, std::int64_t tag,
                                           const Dispatcher& dispatcher)
{
    JSContextRef ctx = script.context();
    std::vector<ScriptProperty> properties;
    JSObjectRef array = asObject(ctx, entries);
    if (!array)
        return properties;
    // Entries that are not objects are skipped. Each other entry yields one property, in array
    // order.
    for (std::size_t i = 0, count = lengthOf(ctx, array); i < count; ++i) {
        JSObjectRef pair = asObject(ctx, JSObjectGetPropertyAtIndex(ctx, array, static_cast<unsigned>(i), nullptr));
        if (!pair)
            continue;
        std::string name = toUtf8(ctx, JSObjectGetPropertyAtIndex(ctx, pair, 0, nullptr));
        JSValueRef value = JSObjectGetPropertyAtIndex(ctx, pair, 1, nullptr);
        JSObjectRef function = asObject(ctx, value);
        // A function value is not converted. It becomes a DirectEventBlock built from the gate,
        // the weak dispatcher, this tag and the property name, and the function object itself is
        // not carried over.
        if (function && JSObjectIsFunction(ctx, function)) {
            properties.push_back({name, DirectEventBlock(script.gate(), dispatcher, tag, name)});
            continue;
        }
        // A value that fails to convert is still passed on, as an UnconvertibleValue holding the
        // error text, so the property is not dropped.
        auto converted = toNativeValue(ctx, value);
        if (converted)
            properties.push_back({std::move(name), std::move(converted).value()});
        else
            properties.push_back({std::move(name), UnconvertibleValue{converted.error().localizedDescription()}});
    }
    return properties;
}

std::vector<std::int64_t> readTags(JSContextRef ctx, JSValueRef value)
{
    std::vector<std::int64_t> tags;
    // A non-object yields no tags. Each element goes through tagOf, so a bad element becomes 0
    // instead of being skipped, which keeps the positions of the others.
    if (JSObjectRef array = asObject(ctx, value)) {
        for (std::size_t i = 0, count = lengthOf(ctx, array); i < count; ++i)
            tags.push_back(tagOf(ctx, JSObjectGetPropertyAtIndex(ctx, array, static_cast<unsigned>(i), nullptr)));
    }
    return tags;
}

JSValueRef argument(JSContextRef ctx, std::span<const JSValueRef> arguments, std::size_t index)
{
    // Missing trailing arguments read as undefined, so each host function can index its arguments
    // without checking their count.
    return index < arguments.size() ? arguments[index] : JSValueMakeUndefined(ctx);
}

void onMain(std::function<void()> work)
{
    // The work is queued, not run, so each host function returns to the script before the UI
    // changes.
    dispatch::Queue::main().async(std::move(work));
}

} // namespace

std::unique_ptr<ScriptUIManager> ScriptUIManager::install(ScriptContext& script,
                                                          const std::shared_ptr<UIManager>& uiManager)
{
    JSContextRef ctx = script.context();
    // Filled once the prelude has answered it; the operations hand it to their callbacks.
    auto dispatcher = std::make_shared<ProtectedValue>();
    JSObjectRef native = JSObjectMake(ctx, nullptr, nullptr);
    auto define = [&](const char* name, HostFunction function) {
        setProperty(ctx, native, name, script.makeFunction(name, std::move(function)));
    };

    // Returns the module name of the view manager for a view name, or null when UIManager has
    // none.
    define("viewManagerModule", [uiManager](JSContextRef ctx, JSObjectRef, std::span<const JSValueRef> arguments,
                                            JSValueRef*) -> JSValueRef {
        std::optional<std::string> module = uiManager->managerModuleName(toUtf8(ctx, argument(ctx, arguments, 0)));
        return module ? makeString(ctx, *module) : JSValueMakeNull(ctx);
    });
    // Only a weak reference goes into the host functions and the event blocks; the strong one is
    // handed to the ScriptUIManager made below.
    Dispatcher eventDispatcher = dispatcher;
    // The script context is captured by reference for readProperties, which needs its gate.
    // Properties are read now, on the script thread, and only the converted result is moved into
    // the main-queue work.
    define("createView", [&script, uiManager, eventDispatcher](JSContextRef ctx, JSObjectRef,
                                                              std::span<const JSValueRef> arguments,
                                                              JSValueRef*) -> JSValueRef {
        std::int64_t tag = tagOf(ctx, argument(ctx, arguments, 0));
        std::string viewName = toUtf8(ctx, argument(ctx, arguments, 1));
        auto properties = readProperties(script, argument(ctx, arguments, 2), tag, eventDispatcher);
        onMain([uiManager, tag, viewName = std::move(viewName), properties = std::move(properties)] {
            uiManager->createView(tag, viewName, properties);
        });
        return nullptr;
    });
    define("updateView", [&script, uiManager, eventDispatcher](JSContextRef ctx, JSObjectRef,
                                                              std::span<const JSValueRef> arguments,
                                                              JSValueRef*) -> JSValueRef {
        std::int64_t tag = tagOf(ctx, argument(ctx, arguments, 0));
        auto properties = readProperties(script, argument(ctx, arguments, 1), tag, eventDispatcher);
        onMain([uiManager, tag, properties = std::move(properties)] { uiManager->updateView(tag, properties); });
        return nullptr;
    });
    define("setChildren", [uiManager](JSContextRef ctx, JSObjectRef, std::span<const JSValueRef> arguments,
                                      JSValueRef*) -> JSValueRef {
        std::int64_t parentTag = tagOf(ctx, argument(ctx, arguments, 0));
        // childTags is computed in the capture list, so the array is converted on the script
        // thread before the work is queued.
        onMain([uiManager, parentTag, childTags = readTags(ctx, argument(ctx, arguments, 1))] {
            uiManager->setChildren(parentTag, childTags);
        });
        return nullptr;
    });
    define("removeView", [uiManager](JSContextRef ctx, JSObjectRef, std::span<const JSValueRef> arguments,
                                     JSValueRef*) -> JSValueRef {
        std::int64_t tag = tagOf(ctx, argument(ctx, arguments, 0));
        onMain([uiManager, tag] { uiManager->removeView(tag); });
        return nullptr;
    });
    define("reportError", [&script](JSContextRef, JSObjectRef, std::span<const JSValueRef> arguments,
                                    JSValueRef*) -> JSValueRef {
        // As in the runtime's own native object, only the first argument is reported, and a call
        // with no arguments is ignored.
        if (!arguments.empty())
            script.reportException(arguments[0]);
        return nullptr;
    });

    JSValueRef exception = nullptr;
    // As with the runtime prelude, evaluation must give a function whose call returns an object,
    // here the event dispatcher. Anything else is fatal, and the null return makes boot() stop.
    JSValueRef install = script.evaluate(prelude::kUIManager, "parvoxen://prelude/ui-manager.js", &exception);
    JSValueRef nativeArgument = native;
    JSValueRef dispatch = install && JSValueIsObject(ctx, install)
                              ? script.call(const_cast<JSObjectRef>(install), nullptr, std::span(&nativeArgument, 1))
                              : nullptr;
    if (!dispatch || !JSValueIsObject(ctx, dispatch)) {
        script.fatal("the UIManager prelude did not load", exception);
        return nullptr;
    }
    *dispatcher = ProtectedValue(ctx, dispatch);
    // The dispatcher slot's strong reference moves into the ScriptUIManager. Once Runtime resets
    // that object in its script-thread teardown, the weak references held by the event blocks can
    // no longer reach the dispatcher through this slot.
    return std::unique_ptr<ScriptUIManager>(new ScriptUIManager(std::move(dispatcher)));
}

} // namespace runtime
