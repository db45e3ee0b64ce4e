/*
 * Exposes a runtime's UIManager to script: install builds an object of host functions, evaluates
 * the UIManager prelude with it, and keeps the dispatch function the prelude answers. Each view
 * operation reads its arguments on the script thread through ArgumentReader, which turns property
 * entries into ScriptProperty values. It then queues the UIManager call on the main queue, with
 * everything already copied out of the script. A function-valued property becomes a
 * DirectEventBlock that carries the view's tag, the property name and a weak reference to the
 * shared dispatcher, which install fills only after the prelude has answered.
 */
#include "platform/runtime/views/ui_manager_script.h"

#include "platform/dispatch/queue.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/engine/value_conversion.h"
#include "platform/runtime/views/ui_prelude.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

namespace {

using Dispatcher = std::weak_ptr<const ProtectedValue>;

constexpr double kMaxSafeInteger = 9007199254740991.0; // 2^53 - 1

// The prelude checks what the script passes and hands over arrays of its own;
// this checks them again, so that a script that replaced the builtins the
// prelude relies on meets an error as well, and nothing malformed is queued for
// the main thread. A reader that refuses has set the call's exception (a
// TypeError, or what the script's own code threw) and answers none or false.
class ArgumentReader {
public:
    ArgumentReader(JSContextRef ctx, std::string_view method, JSValueRef* exception)
        : ctx_(ctx), method_(method), exception_(exception)
    {
    }

    // Only a number primitive that is whole and no larger in magnitude than kMaxSafeInteger
    // passes, so the cast to int64 is exact. For example, 42 gives 42 and -7.0 gives -7. A Number
    // object, 4.5, NaN (trunc leaves it unequal to itself) and Infinity (too large) are all
    // refused.
    std::optional<std::int64_t> tag(JSValueRef value, const std::string& what)
    {
        if (JSValueIsNumber(ctx_, value)) {
            double number = JSValueToNumber(ctx_, value, nullptr); // a primitive: no script code runs
            if (std::trunc(number) == number && std::fabs(number) <= kMaxSafeInteger)
                return static_cast<std::int64_t>(number);
        }
        refuse(what + " must be an integer, not " + kindOf(value));
        return std::nullopt;
    }

    // Only a string primitive passes; nothing is converted with ToString, so 5 or a String object
    // is refused rather than read as text.
    std::optional<std::string> text(JSValueRef value, const std::string& what)
    {
        if (!JSValueIsString(ctx_, value)) {
            refuse(what + " must be a string, not " + kindOf(value));
            return std::nullopt;
        }
        return toUtf8(ctx_, value);
    }

    // Calls `each(index, element)` for the elements of the array `value` in
    // order, a hole as undefined, until one answers false.
    bool forEachElement(JSValueRef value, const std::string& what,
                        const std::function<bool(std::size_t, JSValueRef)>& each)
    {
        if (!JSValueIsArray(ctx_, value)) {
            refuse(what + " must be an array, not " + kindOf(value));
            return false;
        }
        // JSValueIsArray answered true, so the value is an object and may be used as one.
        auto* array = const_cast<JSObjectRef>(value);
        // One slot for what reading the length or an element throws; once it is set, the remaining
        // steps are skipped and rethrow hands it on.
        JSValueRef thrown = nullptr;
        JSValueRef length = JSObjectGetProperty(ctx_, array, JSString("length"), &thrown);
        double count = thrown ? 0 : JSValueToNumber(ctx_, length, &thrown);
        // An array's length is a whole number below 2^32.
        for (unsigned index = 0; !thrown && index < count; ++index) {
            JSValueRef element = JSObjectGetPropertyAtIndex(ctx_, array, index, &thrown);
            // A false answer means the callback has already set the exception, so this returns
            // without rethrow.
            if (!thrown && !each(index, element))
                return false;
        }
        rethrow(thrown);
        // True only when every element was read and accepted; an empty array gives true without
        // calling `each`.
        return !thrown;
    }

    // The message always starts with the method, as in "UIManager.setChildren: the parent tag must
    // be an integer, not …".
    void refuse(const std::string& message)
    {
        *exception_ = makeError(ctx_, "TypeError", "UIManager." + std::string(method_) + ": " + message);
    }

    // Hands on what the script's own code threw, if anything.
    void rethrow(JSValueRef thrown)
    {
        if (thrown)
            *exception_ = thrown;
    }

private:
    const char* kindOf(JSValueRef value) const { return describe(scriptKindOf(ctx_, value)); }

    JSContextRef ctx_;
    std::string_view method_;
    // The host function's exception slot; the reader writes into it, so it must not outlive that
    // call.
    JSValueRef* exception_;
};

// [[name, value], ...] as properties of the view with `tag`.
std::optional<std::vector<ScriptProperty>> readProperties(ScriptContext& script, ArgumentReader& reader,
                                                          JSValueRef entries, std::int64_t tag,
                                                          const Dispatcher& dispatcher)
{
    JSContextRef ctx = script.context();
    std::vector<ScriptProperty> properties;
    // Entries are numbered from 1 in messages, so a third entry that is not an array is refused as
    // property 3.
    bool read = reader.forEachElement(entries, "the props", [&](std::size_t index, JSValueRef entry) {
        std::string what = "property " + std::to_string(index + 1);
        if (!JSValueIsArray(ctx, entry)) {
            reader.refuse(what + " must be a [name, value] pair, not " + describe(scriptKindOf(ctx, entry)));
            return false;
        }
        auto* pair = const_cast<JSObjectRef>(entry);
        JSValueRef thrown = nullptr;
        // Reads element 0 and then element 1, skipping the second read after a throw; a pair with
        // one element reads its value as undefined.
        JSValueRef name = JSObjectGetPropertyAtIndex(ctx, pair, 0, &thrown);
        JSValueRef value = thrown ? nullptr : JSObjectGetPropertyAtIndex(ctx, pair, 1, &thrown);
        std::optional<std::string> text = thrown ? std::nullopt : reader.text(name, "the name of " + what);
        // No name means either a throw, handed on here, or a refusal that text has already set;
        // rethrow does nothing for a null thrown.
        if (!text) {
            reader.rethrow(thrown);
            return false;
        }
        // The function itself is not kept here. The block names only the tag and property, and an
        // event reaches the handler the prelude stored for them through the dispatcher.
        if (scriptKindOf(ctx, value) == ScriptKind::Function) {
            properties.push_back({*text, DirectEventBlock(script.gate(), dispatcher, tag, *text)});
            return true;
        }
        // A throw during conversion refuses the whole call. A conversion that merely fails keeps
        // its reason as an UnconvertibleValue, which convertProperty later answers for this
        // property alone.
        auto converted = toNativeValue(ctx, value, &thrown);
        if (thrown) {
            reader.rethrow(thrown);
            return false;
        }
        if (converted)
            properties.push_back({std::move(*text), std::move(converted).value()});
        else
            properties.push_back({std::move(*text), UnconvertibleValue{converted.error().localizedDescription()}});
        return true;
    });
    return read ? std::optional(std::move(properties)) : std::nullopt;
}

// Each element must pass tag; the first that does not ends the reading, so [3, "4"] is refused as
// child tag 2.
std::optional<std::vector<std::int64_t>> readTags(ArgumentReader& reader, JSValueRef value)
{
    std::vector<std::int64_t> tags;
    bool read = reader.forEachElement(value, "the child tags", [&](std::size_t index, JSValueRef element) {
        std::optional<std::int64_t> tag = reader.tag(element, "child tag " + std::to_string(index + 1));
        if (tag)
            tags.push_back(*tag);
        return tag.has_value();
    });
    return read ? std::optional(std::move(tags)) : std::nullopt;
}

// A missing argument reads as undefined, so a call with too few arguments is refused by kind like
// any other wrong value.
JSValueRef argument(JSContextRef ctx, std::span<const JSValueRef> arguments, std::size_t index)
{
    return index < arguments.size() ? arguments[index] : JSValueMakeUndefined(ctx);
}

void onMain(std::function<void()> work)
{
    dispatch::Queue::main().async(std::move(work));
}

} // namespace

// The host functions are defined before the prelude runs because the prelude receives them as its
// argument; the dispatcher is filled last, once the prelude has answered.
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

    // Reads its argument through toUtf8 without a type check. It answers null when the UIManager
    // knows no module for that view name, which the prelude treats as an unknown view.
    define("viewManagerModule", [uiManager](JSContextRef ctx, JSObjectRef, std::span<const JSValueRef> arguments,
                                            JSValueRef*) -> JSValueRef {
        std::optional<std::string> module = uiManager->managerModuleName(toUtf8(ctx, argument(ctx, arguments, 0)));
        return module ? makeString(ctx, *module) : JSValueMakeNull(ctx);
    });
    // A weak copy for the operations to capture, so neither they nor the blocks they make keep the
    // dispatcher alive; the ScriptUIManager returned below holds the strong reference.
    Dispatcher eventDispatcher = dispatcher;
    define("createView", [&script, uiManager, eventDispatcher](JSContextRef ctx, JSObjectRef,
                                                              std::span<const JSValueRef> arguments,
                                                              JSValueRef* exception) -> JSValueRef {
        ArgumentReader reader(ctx, "createView", exception);
        std::optional<std::int64_t> tag = reader.tag(argument(ctx, arguments, 0), "the tag");
        // Each read runs only when the one before it succeeded, so the first refusal's exception
        // is the one thrown.
        std::optional<std::string> viewName = tag ? reader.text(argument(ctx, arguments, 1), "the view name")
                                                  : std::nullopt;
        auto properties = viewName ? readProperties(script, reader, argument(ctx, arguments, 2), *tag, eventDispatcher)
                                   : std::nullopt;
        // Nothing is queued; the script sees the exception the reader set.
        if (!properties)
            return nullptr;
        // Everything the main thread needs is moved into the closure, so the UIManager call
        // touches no script value.
        onMain([uiManager, tag = *tag, viewName = std::move(*viewName), properties = std::move(*properties)] {
            uiManager->createView(tag, viewName, properties);
        });
        return nullptr;
    });
    define("updateView", [&script, uiManager, eventDispatcher](JSContextRef ctx, JSObjectRef,
                                                              std::span<const JSValueRef> arguments,
                                                              JSValueRef* exception) -> JSValueRef {
        ArgumentReader reader(ctx, "updateView", exception);
        std::optional<std::int64_t> tag = reader.tag(argument(ctx, arguments, 0), "the tag");
        auto properties = tag ? readProperties(script, reader, argument(ctx, arguments, 1), *tag, eventDispatcher)
                              : std::nullopt;
        if (!properties)
            return nullptr;
        onMain([uiManager, tag = *tag, properties = std::move(*properties)] {
            uiManager->updateView(tag, properties);
        });
        return nullptr;
    });
    define("setChildren", [uiManager](JSContextRef ctx, JSObjectRef, std::span<const JSValueRef> arguments,
                                      JSValueRef* exception) -> JSValueRef {
        ArgumentReader reader(ctx, "setChildren", exception);
        std::optional<std::int64_t> parentTag = reader.tag(argument(ctx, arguments, 0), "the parent tag");
        auto childTags = parentTag ? readTags(reader, argument(ctx, arguments, 1)) : std::nullopt;
        if (!childTags)
            return nullptr;
        onMain([uiManager, parentTag = *parentTag, childTags = std::move(*childTags)] {
            uiManager->setChildren(parentTag, childTags);
        });
        return nullptr;
    });
    define("removeView", [uiManager](JSContextRef ctx, JSObjectRef, std::span<const JSValueRef> arguments,
                                     JSValueRef* exception) -> JSValueRef {
        ArgumentReader reader(ctx, "removeView", exception);
        std::optional<std::int64_t> tag = reader.tag(argument(ctx, arguments, 0), "the tag");
        if (!tag)
            return nullptr;
        onMain([uiManager, tag = *tag] { uiManager->removeView(tag); });
        return nullptr;
    });
    // Passes the first argument, such as the error a handler threw in dispatchViewEvent, to the
    // context's exception report; with no argument it does nothing.
    define("reportError", [&script](JSContextRef, JSObjectRef, std::span<const JSValueRef> arguments,
                                    JSValueRef*) -> JSValueRef {
        if (!arguments.empty())
            script.reportException(arguments[0]);
        return nullptr;
    });

    JSValueRef exception = nullptr;
    // The prelude must evaluate to a function, which is called with the native object and must
    // answer the dispatch function as an object.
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
    // The constructor is private, so make_unique cannot reach it and new is used instead.
    return std::unique_ptr<ScriptUIManager>(new ScriptUIManager(std::move(dispatcher)));
}

} // namespace runtime
