#pragma once
// Runtime-internal: one script call of a native method, as the engine hands it
// over. The member's template (argument_conversion.h) reads the arguments and
// writes the result through it; the caller then answers the script:
//
//   CallFrame frame(script, ctx, arguments);
//   invoker.callSync(module, frame);
//   if (frame.failed())
//       return frame.throwFailure(callName, &argumentNames, exception);
//   return frame.result();
//
// Threading: script thread only, for the length of the call.

#include "platform/runtime/engine/script_context.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// Why the call was refused before or after the member ran. The script receives
// `exception` when its own code threw while an argument was read (a getter, a
// Proxy trap); otherwise a new error of the constructor `errorName` whose
// message ends in `reason`.
struct CallFailure {
    std::optional<std::size_t> argument; // from 0; none: the result
    std::string reason;
    const char* errorName = "TypeError";
    JSValueRef exception = nullptr;
};

class CallFrame {
public:
    CallFrame(ScriptContext& script, JSContextRef ctx, std::span<const JSValueRef> arguments)
        : script_(script), ctx_(ctx), arguments_(arguments)
    {
    }
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;

    ScriptContext& script() const { return script_; }
    JSContextRef context() const { return ctx_; }
    // The script's argument `index`; undefined past the last one.
    JSValueRef argument(std::size_t index) const
    {
        return index < arguments_.size() ? arguments_[index] : JSValueMakeUndefined(ctx_);
    }

    // The first failure counts; the member is not called after one.
    void fail(CallFailure failure)
    {
        if (!failure_)
            failure_ = std::move(failure);
    }
    bool failed() const { return failure_.has_value(); }
    // Sets *exception to what the script receives for the failure, naming the
    // call ("Module.method") and the argument (with its name when `argumentNames`
    // has one); answers null.
    JSValueRef throwFailure(std::string_view callName, const std::vector<std::string>* argumentNames,
                            JSValueRef* exception) const;

    void setResult(JSValueRef result) { result_ = result; }
    // Undefined when the member set none.
    JSValueRef result() const { return result_ ? result_ : JSValueMakeUndefined(ctx_); }

private:
    ScriptContext& script_;
    JSContextRef ctx_;
    std::span<const JSValueRef> arguments_;
    std::optional<CallFailure> failure_;
    JSValueRef result_ = nullptr;
};

} // namespace runtime
