/*
 * Connects native code to the script's Linking object: install() evaluates a prelude that defines
 * Linking and returns an emit function, which is retained along with the script's gate, and
 * deliver() later posts URLs through that gate so emit runs on the script thread. The prelude
 * reports its listener count back through setListenerCount, so hasListeners() answers without
 * entering the script. Registrations list the live channels in a process-wide vector for the
 * linking service.
 */
#include "platform/runtime/app/linking_channel.h"

#include "platform/dispatch/queue.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/engine/value_conversion.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <span>

namespace runtime {
namespace {

// function(native: {setListenerCount(n), reportError(error)}, initialURL): defines
// Linking; returns emit(url), which calls every "url" listener with {url}.
constexpr std::string_view kLinkingScript = R"JS((function (native, initialURL) {
'use strict';
const listeners = new Set();
const Linking = {
    addEventListener(type, listener) {
        if (type !== 'url')
            throw new TypeError('Linking.addEventListener: there is no "' + String(type) + '" event, only "url"');
        if (typeof listener !== 'function')
            throw new TypeError('Linking.addEventListener: the listener must be a function');
        // Each subscription is its own entry, so the same function may subscribe twice.
        const entry = (event) => listener(event);
        listeners.add(entry);
        native.setListenerCount(listeners.size);
        let removed = false;
        return {
            remove() {
                if (removed) return;
                removed = true;
                listeners.delete(entry);
                native.setListenerCount(listeners.size);
            },
        };
    },
    getInitialURL() { return Promise.resolve(initialURL); },
};
Object.defineProperty(globalThis, 'Linking', { value: Linking, writable: true, configurable: true });
return function emit(url) {
    for (const listener of [...listeners]) {
        try { listener({ url }); } catch (error) { native.reportError(error); }
    }
};
}))JS";

// Main thread only.
std::vector<std::shared_ptr<LinkingChannel>>& registry()
{
    // Allocated and never freed, so the list stays usable even while other static objects are
    // being destroyed.
    static auto* channels = new std::vector<std::shared_ptr<LinkingChannel>>();
    return *channels;
}

} // namespace

void LinkingChannel::install(const std::shared_ptr<LinkingChannel>& channel, ScriptContext& script)
{
    JSContextRef ctx = script.context();
    JSObjectRef native = JSObjectMake(ctx, nullptr, nullptr);
    setProperty(ctx, native, "setListenerCount",
                script.makeFunction("setListenerCount", [channel](JSContextRef ctx, JSObjectRef,
                                                                  std::span<const JSValueRef> arguments,
                                                                  JSValueRef*) -> JSValueRef {
                    // The count is clamped to a non-negative int: a missing argument, NaN,
                    // infinity or a negative number stores 0, and 2.7 stores 2.
                    double count = arguments.empty() ? 0 : JSValueToNumber(ctx, arguments[0], nullptr);
                    channel->listenerCount_.store(std::isfinite(count) && count > 0 ? static_cast<int>(count) : 0,
                                                  std::memory_order_release);
                    return nullptr;
                }));
    setProperty(ctx, native, "reportError",
                script.makeFunction("reportError", [&script](JSContextRef, JSObjectRef,
                                                             std::span<const JSValueRef> arguments,
                                                             JSValueRef*) -> JSValueRef {
                    if (!arguments.empty())
                        script.reportException(arguments[0]);
                    return nullptr;
                }));

    JSValueRef exception = nullptr;
    JSValueRef installer = script.evaluate(kLinkingScript, "parvoxen://prelude/linking.js", &exception);
    // A failed evaluation is fatal; the exception, if any, goes with the report.
    if (!installer || !JSValueIsObject(ctx, installer)) {
        script.fatal("the Linking prelude did not load", exception);
        return;
    }
    // The initial URL reaches the prelude as a string, or as null when there was none, which
    // getInitialURL() then resolves to.
    JSValueRef arguments[2] = {native, channel->initialURL_ ? makeString(ctx, *channel->initialURL_)
                                                            : JSValueMakeNull(ctx)};
    JSValueRef emit = script.call(const_cast<JSObjectRef>(installer), nullptr, arguments);
    if (!emit || !JSValueIsObject(ctx, emit)) {
        script.fatal("the Linking prelude did not install");
        return;
    }
    channel->emit_ = script.retain(emit);
    // The gate is published last and under the mutex, so deliver() finds none, and answers false,
    // until emit_ has been stored.
    std::lock_guard lock(channel->mutex_);
    channel->gate_ = script.gate();
}

bool LinkingChannel::deliver(std::string url)
{
    // A quick check without the lock: with no listener counted, nothing is queued.
    if (!hasListeners())
        return false;
    std::shared_ptr<ScriptGate> gate;
    {
        std::lock_guard lock(mutex_);
        gate = gate_;
    }
    // The posted task holds the channel, so it stays alive until the task runs; the answer is
    // false when there is no gate yet or post() answers false.
    return gate && gate->post([self = shared_from_this(), url = std::move(url)](ScriptContext& script) {
        JSContextRef ctx = script.context();
        JSValueRef emit = script.retained(self->emit_);
        // The emit handle is looked up on the script thread and checked again, returning quietly
        // if it no longer resolves to an object.
        if (!emit || !JSValueIsObject(ctx, emit))
            return;
        JSValueRef argument = makeString(ctx, url);
        script.call(const_cast<JSObjectRef>(emit), nullptr, std::span(&argument, 1));
    });
}

LinkingChannel::Registration::Registration(std::shared_ptr<LinkingChannel> channel) : channel_(std::move(channel))
{
    assert(dispatch::isMainThread());
    registry().push_back(channel_);
}

LinkingChannel::Registration::~Registration()
{
    assert(dispatch::isMainThread());
    auto& channels = registry();
    // Removes the first entry holding this channel, so a channel registered twice stays listed
    // once until its second Registration ends.
    channels.erase(std::find(channels.begin(), channels.end(), channel_));
}

std::vector<std::shared_ptr<LinkingChannel>> LinkingChannel::registered()
{
    assert(dispatch::isMainThread());
    // Returns a copy, so the caller may iterate it while Registrations are created or destroyed.
    return registry();
}

} // namespace runtime

