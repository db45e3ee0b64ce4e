#include "platform/runtime/modules/promise.h"

#include "platform/foundation/system_log.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/engine/script_gate.h"
#include "platform/runtime/engine/value_conversion.h"
#include "platform/runtime/modules/promise_slots.h"

#include <atomic>

namespace runtime {

namespace detail {

// The state of one promise, shared by every copy of its two callbacks, and the
// item that carries its settlement (or, when the callbacks are all dropped
// unsettled, the release of its slot) to the script thread.
//
// References: one per SettlementRef, and one while queued on the gate. The last
// one to go frees it; unsettled, it first queues the slot's release.
class PromiseSettlement final : public ScriptGate::Item {
public:
    PromiseSettlement(std::shared_ptr<ScriptGate> gate, PromiseTable::Id slot,
                      std::shared_ptr<const std::string> callName)
        : gate_(std::move(gate)), slot_(slot), callName_(std::move(callName))
    {
    }

    PromiseCallbacks callbacks()
    {
        return PromiseCallbacks{PromiseResolve(SettlementRef(this)), PromiseReject(SettlementRef(this))};
    }

    void addReference() { references_.fetch_add(1, std::memory_order_relaxed); }
    void dropReference()
    {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            lastReferenceGone();
    }

    void resolve(foundation::Value value)
    {
        if (!claim("resolve"))
            return;
        outcome_ = Outcome::Resolved;
        value_ = std::move(value);
        queue();
    }

    void reject(std::string code, std::string message, std::optional<foundation::Error> error)
    {
        if (!claim("reject"))
            return;
        outcome_ = Outcome::Rejected;
        code_ = std::move(code);
        message_ = std::move(message);
        error_ = std::move(error);
        queue();
    }

    void run(ScriptContext& script) override
    {
        switch (outcome_) {
        case Outcome::Resolved:
            script.promises().settle(slot_, PromiseTable::Outcome::Resolve, toScriptValue(script.context(), value_));
            break;
        case Outcome::Rejected:
            script.promises().settle(slot_, PromiseTable::Outcome::Reject, rejection(script.context()));
            break;
        case Outcome::Abandoned:
            script.promises().settle(slot_, PromiseTable::Outcome::Release, nullptr);
            break;
        }
        dropReference();
    }

    void drop() override { dropReference(); }

private:
    enum class Outcome { Resolved, Rejected, Abandoned };

    bool claim(const char* how)
    {
        if (!claimed_.exchange(true, std::memory_order_acq_rel))
            return true;
        foundation::systemLog("Promise of " + *callName_ + " is already settled; the further " + how
                              + " is dropped");
        return false;
    }

    // Hands the gate a reference of its own. Once posted, this may be gone by
    // the time post() returns.
    void queue()
    {
        addReference();
        if (!gate_->post(*this)) // the runtime has ended: dropped
            dropReference();
    }

    void lastReferenceGone()
    {
        if (claimed_.exchange(true, std::memory_order_acq_rel)) {
            delete this;
            return;
        }
        // Never settled: the script thread releases the slot, then this goes.
        outcome_ = Outcome::Abandoned;
        queue();
    }

    JSObjectRef rejection(JSContextRef ctx) const
    {
        JSObjectRef object = makeError(ctx, "Error", message_);
        setProperty(ctx, object, "code", makeString(ctx, code_));
        if (error_) {
            setProperty(ctx, object, "domain", makeString(ctx, error_->domain()));
            setProperty(ctx, object, "nativeCode", JSValueMakeNumber(ctx, static_cast<double>(error_->code())));
            setProperty(ctx, object, "userInfo", toScriptObject(ctx, error_->userInfo()));
        }
        return object;
    }

    const std::shared_ptr<ScriptGate> gate_;
    const PromiseTable::Id slot_;
    const std::shared_ptr<const std::string> callName_;
    std::atomic<int> references_{0};
    std::atomic<bool> claimed_{false};
    // Written once by whoever claims, before queue(); read on the script thread.
    Outcome outcome_ = Outcome::Abandoned;
    foundation::Value value_;
    std::string code_;
    std::string message_;
    std::optional<foundation::Error> error_;
};

SettlementRef::SettlementRef(PromiseSettlement* settlement) noexcept : settlement_(settlement)
{
    if (settlement_)
        settlement_->addReference();
}

SettlementRef::SettlementRef(const SettlementRef& other) noexcept : SettlementRef(other.settlement_) {}

SettlementRef::~SettlementRef()
{
    if (settlement_)
        settlement_->dropReference();
}

} // namespace detail

void PromiseResolve::operator()(foundation::Value value) const
{
    if (!settlement_.get()) {
        foundation::systemLog("An empty promise resolver was called; nothing to settle");
        return;
    }
    settlement_.get()->resolve(std::move(value));
}

void PromiseReject::operator()(std::string code, std::string message, std::optional<foundation::Error> error) const
{
    if (!settlement_.get()) {
        foundation::systemLog("An empty promise rejecter was called; nothing to settle");
        return;
    }
    settlement_.get()->reject(std::move(code), std::move(message), std::move(error));
}

PromiseCallbacks makePromise(ScriptContext& script, PromiseTable::Id id, std::shared_ptr<const std::string> callName)
{
    auto* settlement = new detail::PromiseSettlement(script.gate(), id, std::move(callName));
    return settlement->callbacks();
}

} // namespace runtime
