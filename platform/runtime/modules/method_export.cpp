/*
 * Logs a failed asynchronous call with the exception's text and, when a reject callback is set,
 * rejects its promise with that text.
 */
#include "platform/runtime/modules/method_export.h"

#include "platform/foundation/system_log.h"

namespace runtime::detail {

void reportFailedCall(const std::string& callName, const std::exception& error, const PromiseReject& reject)
{
    foundation::systemLog(callName + " failed: " + error.what());
    if (reject)
        reject("native_exception", error.what());
}

} // namespace runtime::detail
