#include "platform/runtime/modules/promise.h"

#include "platform/foundation/system_log.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/engine/script_gate.h"
#include "platform/runtime/engine/value_conversion.h"
#include "platform/runtime/modules/new_promise.h"

#include <atomic>

namespace runtime {

namespace detail {

class PromiseSettlement {
public:
    PromiseSettlement(std::shared_ptr<ScriptGate> gate, ScriptContext::HandleId resolve,
                      ScriptContext::HandleId reject, std::shared_ptr<const std::string> callName)
        : gate_(std::move(gate)), resolve_(resolve), reject_(reject), callName_(std::move(callName))
    {
    }

    ~PromiseSettlement()
    {
        if (!settled_.load(std::memory_order_acquire))
            gate_->post([resolve = resolve_, reject = reject_](ScriptContext& script) {
                script.release(resolve);
                script.release(reject);
            });
    }

    void resolve(foundation::Value value)
    {
        if (!claim("resolve"))
            return;
        gate_->post([resolve = resolve_, reject = reject_, value = std::move(value)](ScriptContext& script) {
            settle(script, resolve, reject, toScriptValue(script.context(), value));
        });
    }

    void reject(std::string code, std::string message, std::optional<foundation::Error> error)
    {
        if (!claim("reject"))
            return;
        gate_->post([resolve = resolve_, reject = reject_, code = std::move(code), message = std::move(message),
                     error = std::move(error)](ScriptContext& script) {
            JSContextRef ctx = script.context();
            JSObjectRef object = makeError(ctx, "Error", message);
            setProperty(ctx, object, "code", makeString(ctx, code));
            if (error) {
                setProperty(ctx, object, "domain", makeString(ctx, error->domain()));
                setProperty(ctx, object, "nativeCode", JSValueMakeNumber(ctx, static_cast<double>(error->code())));
                setProperty(ctx, object, "userInfo", toScriptObject(ctx, error->userInfo()));
            }
            settle(script, reject, resolve, object);
        });
    }

private:
    bool claim(const char* how)
    {
        if (!settled_.exchange(true, std::memory_order_acq_rel))
            return true;
        foundation::systemLog("Promise of " + *callName_ + " is already settled; the further " + how
                              + " is dropped");
        return false;
    }

    static void settle(ScriptContext& script, ScriptContext::HandleId use, ScriptContext::HandleId other,
                       JSValueRef value)
    {
        JSValueRef function = script.retained(use);
        script.release(other);
        if (function) {
            script.call(const_cast<JSObjectRef>(function), nullptr, std::span(&value, 1));
            script.release(use);
        }
    }

    std::shared_ptr<ScriptGate> gate_;
    ScriptContext::HandleId resolve_;
    ScriptContext::HandleId reject_;
    std::shared_ptr<const std::string> callName_;
    std::atomic<bool> settled_{false};
};

} // namespace detail

void PromiseResolve::operator()(foundation::Value value) const
{
    if (!settlement_) {
        foundation::systemLog("An empty promise resolver was called; nothing to settle");
        return;
    }
    settlement_->resolve(std::move(value));
}

void PromiseReject::operator()(std::string code, std::string message, std::optional<foundation::Error> error) const
{
    if (!settlement_) {
        foundation::systemLog("An empty promise rejecter was called; nothing to settle");
        return;
    }
    settlement_->reject(std::move(code), std::move(message), std::move(error));
}

PromiseCallbacks::NewPromise PromiseCallbacks::make(ScriptContext& script, std::shared_ptr<const std::string> callName)
{
    JSObjectRef resolve = nullptr;
    JSObjectRef reject = nullptr;
    JSObjectRef promise = JSObjectMakeDeferredPromise(script.context(), &resolve, &reject, nullptr);
    auto settlement = std::make_shared<detail::PromiseSettlement>(script.gate(), script.retain(resolve),
                                                                  script.retain(reject), std::move(callName));
    return {promise, PromiseCallbacks{PromiseResolve(settlement), PromiseReject(settlement)}};
}

} // namespace runtime
