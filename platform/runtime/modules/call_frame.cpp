/*
 * Turns a recorded call failure into what the script receives. The script's own thrown value is
 * passed on untouched; otherwise the result is a new error of failure.errorName, such as "Mod.fn:
 * argument 2 (name) must be a string, not a number".
 */
#include "platform/runtime/modules/call_frame.h"

#include "platform/runtime/engine/js_util.h"

namespace runtime {

JSValueRef CallFrame::throwFailure(std::string_view callName, const std::vector<std::string>* argumentNames,
                                   JSValueRef* exception) const
{
    // Precondition: failed() is true.
    const CallFailure& failure = *failure_;
    if (failure.exception) {
        *exception = failure.exception;
        return nullptr;
    }
    std::string message(callName);
    message += ": ";
    if (failure.argument) {
        std::size_t index = *failure.argument;
        // Indices count from 0 but are shown from 1.
        message += "argument " + std::to_string(index + 1);
        if (argumentNames && index < argumentNames->size() && !(*argumentNames)[index].empty())
            message += " (" + (*argumentNames)[index] + ")";
        message += ' ';
    }
    message += failure.reason;
    *exception = makeError(ctx_, failure.errorName, message);
    return nullptr;
}

} // namespace runtime
