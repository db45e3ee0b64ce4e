/*
 * Implements Error's constructor, its description-only shorthand and its description. The
 * description is the string stored under the description key; a missing entry, or a value there
 * that is not a string, falls back to a generic sentence built from domain and code.
 */
#include "platform/foundation/error.h"

namespace foundation {

Error::Error(std::string domain, std::int64_t code, Dictionary userInfo)
    : domain_(std::move(domain))
    , code_(code)
    , userInfo_(std::move(userInfo))
{
}

Error Error::withDescription(std::string domain, std::int64_t code, std::string description)
{
    return Error(std::move(domain), code, Dictionary{{kLocalizedDescriptionKey, std::move(description)}});
}

std::string Error::localizedDescription() const
{
    if (const Value* description = userInfo_.find(kLocalizedDescriptionKey))
        if (const std::string* text = description->asString())
            return *text;
    // For domain "D" and code 7 this reads "The operation couldn’t be completed. (D error 7.)".
    return "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

} // namespace foundation
