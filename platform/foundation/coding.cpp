/*
 * Builds the text of decoding and encoding errors and recovers a decoding kind from an Error. It
 * also holds the parts of containers, encoders and the JSON front ends that are not templates.
 * Each error description names the kind and the coding path, so callers can tell where decoding
 * stopped. Decoder::container and Encoder::container hand out containers that point into a value
 * tree, so that tree must outlive them.
 */
#include "platform/foundation/coding.h"

#include "platform/foundation/json.h"
#include "platform/foundation/key_path.h"

#include <cmath>

namespace foundation {
namespace {

const char* kindTitle(DecodingError::Kind kind)
{
    switch (kind) {
    case DecodingError::Kind::TypeMismatch:
        return "type mismatch";
    case DecodingError::Kind::ValueNotFound:
        return "value not found";
    case DecodingError::Kind::KeyNotFound:
        return "key not found";
    case DecodingError::Kind::DataCorrupted:
        return "data corrupted";
    }
    // Reached only for a Kind value outside the four enumerators, for example one cast from an
    // arbitrary integer.
    return "decoding error";
}

} // namespace

std::string describeCodingPath(const CodingPath& path)
{
    if (path.empty())
        return "the top level";
    // Keys are joined with dots: {"outer", "inner"} becomes outer.inner, which is passed through
    // printableText and put in quotes.
    std::string text;
    for (const std::string& key : path) {
        if (!text.empty())
            text += '.';
        text += key;
    }
    return "\"" + printableText(text) + "\"";
}

Error DecodingError::make(Kind kind, const CodingPath& path, std::string_view debugDescription)
{
    // A TypeMismatch at {"data"} reads "The data couldn't be read (type mismatch at " followed by
    // the quoted path, then "): expected text but found a number."
    return Error::withDescription(kDomain, static_cast<std::int64_t>(kind),
                                  "The data couldn't be read (" + std::string(kindTitle(kind)) + " at " +
                                      describeCodingPath(path) + "): " + std::string(debugDescription) + ".");
}

std::optional<DecodingError::Kind> DecodingError::kindOf(const Error& error)
{
    // Only codes 1 through 4 of this domain map to a Kind. A DecodingError-domain error with code
    // 5 answers none.
    if (error.domain() != kDomain || error.code() < static_cast<std::int64_t>(Kind::TypeMismatch) ||
        error.code() > static_cast<std::int64_t>(Kind::DataCorrupted))
        return std::nullopt;
    return static_cast<Kind>(error.code());
}

Error EncodingError::invalidValue(const CodingPath& path, std::string_view debugDescription)
{
    return Error::withDescription(kDomain, kInvalidValue,
                                  "The data couldn't be written (invalid value at " + describeCodingPath(path) +
                                      "): " + std::string(debugDescription) + ".");
}

namespace coding_detail {

const char* describeKind(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return "null";
    case Value::Kind::Boolean:
        return "a boolean";
    case Value::Kind::Integer:
        return "a number";
    case Value::Kind::Real:
        // JSON text gives an infinite real for a number beyond the range of a double.
        return std::isfinite(*value.asReal()) ? "a number" : "a number beyond the range of a double";
    case Value::Kind::String:
        return "text";
    case Value::Kind::Bytes:
        return "bytes";
    case Value::Kind::Date:
        return "a date";
    case Value::Kind::Array:
        return "an array";
    case Value::Kind::Dictionary:
        return "an object";
    }
    return "an unknown value";
}

} // namespace coding_detail

CodingPath KeyedDecodingContainer::pathTo(std::string_view key) const
{
    // Works on a copy, so the container's own path never grows between calls.
    CodingPath path = path_;
    path.emplace_back(key);
    return path;
}

Result<KeyedDecodingContainer> Decoder::container() const
{
    // The container points into the decoder's tree and is valid only while that tree lives.
    if (const Dictionary* members = value_->asDictionary())
        return KeyedDecodingContainer(*members, path_);
    return DecodingError::make(DecodingError::Kind::TypeMismatch, path_,
                               std::string("expected an object but found ") + coding_detail::describeKind(*value_));
}

void KeyedEncodingContainer::encode(std::string value, std::string key)
{
    members_->set(std::move(key), Value(std::move(value)));
}

KeyedEncodingContainer Encoder::container()
{
    // An existing dictionary is kept, so repeated calls add to the same members. Any other value
    // written earlier is discarded.
    if (!value_ || !value_->asDictionary())
        value_.emplace(Dictionary{});
    return KeyedEncodingContainer(*value_->asDictionary(), path_);
}

Result<std::string> JSONEncoder::finish(Encoder& encoder)
{
    // A type that wrote nothing fails at the encoder's path, which for a top-level encoder is "the
    // top level".
    if (!encoder.encoded())
        return EncodingError::invalidValue(encoder.codingPath(), "the value encoded nothing");
    Result<std::string> json = toJson(*encoder.encoded());
    // The JSON writer's failure is rewrapped as invalidValue and keeps the writer's own
    // description.
    if (!json)
        return EncodingError::invalidValue(encoder.codingPath(), json.error().localizedDescription());
    return json;
}

Result<Value> JSONDecoder::parse(std::string_view json)
{
    Result<Value> parsed = parseJson(json);
    if (!parsed)
        return DecodingError::make(DecodingError::Kind::DataCorrupted, {},
                                   "the given data was not valid JSON: " + parsed.error().localizedDescription());
    return parsed;
}

} // namespace foundation
