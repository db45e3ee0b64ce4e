#pragma once
// An error as the platform reports it: a domain, a code, user information and a
// localized description. A plain value.

#include "platform/foundation/value.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace foundation {

// The domain of the platform's own errors and the codes this layer reports in it.
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
enum CocoaErrorCode : std::int64_t {
    kFileReadInvalidFileNameError = 258,   // a file URL that names no file here
    kFileReadCorruptFileError = 259,       // contents that are not in their stated form
    kFileReadUnsupportedSchemeError = 262, // a URL whose scheme cannot be read
    kPropertyListReadCorruptError = 3840,  // text or bytes that do not parse
    kPropertyListWriteInvalidError = 3852, // a value the format cannot hold
};

class Error {
public:
    // The user-information key that carries the localized description.
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

    Error(std::string domain, std::int64_t code, Dictionary userInfo = {});
    // Shorthand for an error whose user information holds only a description.
    static Error withDescription(std::string domain, std::int64_t code, std::string description);

    const std::string& domain() const { return domain_; }
    std::int64_t code() const { return code_; }
    const Dictionary& userInfo() const { return userInfo_; }
    // The description from the user information, else one built from domain and code.
    std::string localizedDescription() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::string domain_;
    std::int64_t code_;
    Dictionary userInfo_;
};

// A value or the error that prevented it.
template <class T>
class Result {
public:
    Result(T value) : storage_(std::move(value)) {}
    Result(Error error) : storage_(std::move(error)) {}

    bool ok() const { return storage_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(storage_); }
    const T& value() const& { return std::get<0>(storage_); }
    T&& value() && { return std::get<0>(std::move(storage_)); }
    const Error& error() const { return std::get<1>(storage_); }

private:
    std::variant<T, Error> storage_;
};

// For operations that produce nothing but may fail.
struct Done {};
using Status = Result<Done>;

} // namespace foundation
