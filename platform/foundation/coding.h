#pragma once
// Codable with JSON: a type says how it encodes into and decodes from keyed
// containers, and JSONEncoder / JSONDecoder turn it into JSON text and back.
//
//   struct Greeting {
//       std::string text;
//       static Result<Greeting> decode(const Decoder& decoder) {
//           Result<KeyedDecodingContainer> container = decoder.container();
//           if (!container) return container.error();
//           Result<std::string> text = container.value().decode<std::string>("text");
//           if (!text) return text.error();
//           return Greeting{std::move(text).value()};
//       }
//       void encode(Encoder& encoder) const { encoder.container().encode(text, "text"); }
//   };
//
// A type that reads nothing from its decoder decodes from any input; one that
// opens a keyed container and writes nothing encodes as an empty object.
// Containers hold text members and nested coded types, which is all the
// platform's users need.
//
// Failures are Errors: decoding ones in DecodingError::kDomain with the kind as
// code, encoding ones in EncodingError::kDomain; each description names the
// coding path ("data", "outer.inner", or the top level).
//
// Threading: encoders, decoders and containers are views over one value tree
// and belong to the thread that made them; JSONEncoder and JSONDecoder are
// stateless values usable from any thread.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

// The keys from the top level down to a value.
using CodingPath = std::vector<std::string>;

// "data", "outer.inner", or "the top level" for an empty path.
std::string describeCodingPath(const CodingPath& path);

struct DecodingError {
    static constexpr const char* kDomain = "DecodingError";
    enum class Kind : std::int64_t {
        TypeMismatch = 1,  // a value of another kind than the one asked for
        ValueNotFound = 2, // null where a value is required
        KeyNotFound = 3,   // a required member is missing
        DataCorrupted = 4, // the input is not JSON at all
    };

    static Error make(Kind kind, const CodingPath& path, std::string_view debugDescription);
    // The kind of a decoding error; none for an error of another domain.
    static std::optional<Kind> kindOf(const Error& error);
};

struct EncodingError {
    static constexpr const char* kDomain = "EncodingError";
    static constexpr std::int64_t kInvalidValue = 1;

    static Error invalidValue(const CodingPath& path, std::string_view debugDescription);
};

class Decoder;
class Encoder;

template <class T>
concept Decodable = requires(const Decoder& decoder) {
    { T::decode(decoder) } -> std::same_as<Result<T>>;
};

template <class T>
concept Encodable = requires(const T& value, Encoder& encoder) { value.encode(encoder); };

template <class T>
concept Codable = Decodable<T> && Encodable<T>;

// What a container member may hold.
template <class T>
concept CodableMember = std::same_as<T, std::string> || Codable<T>;

// The members of an object being decoded.
class KeyedDecodingContainer {
public:
    const CodingPath& codingPath() const { return path_; }
    bool contains(std::string_view key) const { return members_->contains(key); }

    // keyNotFound when missing, valueNotFound when null, typeMismatch for another kind.
    template <CodableMember T>
    Result<T> decode(std::string_view key) const;
    // None when missing or null; typeMismatch for another kind.
    template <CodableMember T>
    Result<std::optional<T>> decodeIfPresent(std::string_view key) const;

private:
    friend class Decoder;
    KeyedDecodingContainer(const Dictionary& members, CodingPath path)
        : members_(&members), path_(std::move(path))
    {
    }

    template <CodableMember T>
    Result<T> decodeMember(const Value& member, std::string_view key) const;
    CodingPath pathTo(std::string_view key) const;

    const Dictionary* members_;
    CodingPath path_;
};

// One value being decoded; views the tree it was made from, which must outlive it.
class Decoder {
public:
    explicit Decoder(const Value& value, CodingPath path = {})
        : value_(&value), path_(std::move(path))
    {
    }

    const CodingPath& codingPath() const { return path_; }
    // typeMismatch unless the value is an object.
    Result<KeyedDecodingContainer> container() const;

private:
    const Value* value_;
    CodingPath path_;
};

// The members of an object being encoded; writes into the tree it was made from.
class KeyedEncodingContainer {
public:
    const CodingPath& codingPath() const { return path_; }

    void encode(std::string value, std::string key);
    template <Encodable T>
    void encode(const T& value, std::string key);
    // Writes nothing for none.
    template <class T>
    void encodeIfPresent(const std::optional<T>& value, std::string key)
    {
        if (value)
            encode(*value, std::move(key));
    }

private:
    friend class Encoder;
    KeyedEncodingContainer(Dictionary& members, CodingPath path)
        : members_(&members), path_(std::move(path))
    {
    }

    Dictionary* members_;
    CodingPath path_;
};

// One value being encoded; none until the type writes something.
class Encoder {
public:
    explicit Encoder(CodingPath path = {})
        : path_(std::move(path))
    {
    }

    const CodingPath& codingPath() const { return path_; }
    // Makes the value an object (keeping members written before) and opens it.
    // The container writes into this encoder, which must outlive it.
    KeyedEncodingContainer container();

    // What was encoded; none when the type wrote nothing.
    std::optional<Value>& encoded() { return value_; }

private:
    CodingPath path_;
    std::optional<Value> value_;
};

class JSONEncoder {
public:
    // invalidValue when the type encoded nothing; the JSON writer's error for
    // text that is not UTF-8.
    template <Encodable T>
    Result<std::string> encode(const T& value) const
    {
        Encoder encoder;
        value.encode(encoder);
        return finish(encoder);
    }

private:
    static Result<std::string> finish(Encoder& encoder);
};

class JSONDecoder {
public:
    // dataCorrupted when the text is not JSON; otherwise whatever T's decode answers.
    template <Decodable T>
    Result<T> decode(std::string_view json) const
    {
        Result<Value> parsed = parse(json);
        if (!parsed)
            return parsed.error();
        return T::decode(Decoder(parsed.value()));
    }

private:
    static Result<Value> parse(std::string_view json);
};

namespace coding_detail {
// "a number", "text", "null"...: what the input held, for messages.
const char* describeKind(const Value& value);
} // namespace coding_detail

template <CodableMember T>
Result<T> KeyedDecodingContainer::decodeMember(const Value& member, std::string_view key) const
{
    if constexpr (std::same_as<T, std::string>) {
        if (const std::string* text = member.asString())
            return *text;
        return DecodingError::make(DecodingError::Kind::TypeMismatch, pathTo(key),
                                   std::string("expected text but found ") + coding_detail::describeKind(member));
    } else {
        return T::decode(Decoder(member, pathTo(key)));
    }
}

template <CodableMember T>
Result<T> KeyedDecodingContainer::decode(std::string_view key) const
{
    const Value* member = members_->find(key);
    if (!member)
        return DecodingError::make(DecodingError::Kind::KeyNotFound, pathTo(key), "no member for the key");
    if (member->isNull())
        return DecodingError::make(DecodingError::Kind::ValueNotFound, pathTo(key), "expected a value but found null");
    return decodeMember<T>(*member, key);
}

template <CodableMember T>
Result<std::optional<T>> KeyedDecodingContainer::decodeIfPresent(std::string_view key) const
{
    const Value* member = members_->find(key);
    if (!member || member->isNull())
        return std::optional<T>();
    Result<T> decoded = decodeMember<T>(*member, key);
    if (!decoded)
        return decoded.error();
    return std::optional<T>(std::move(decoded).value());
}

template <Encodable T>
void KeyedEncodingContainer::encode(const T& value, std::string key)
{
    CodingPath path = path_;
    path.push_back(key);
    Encoder nested(std::move(path));
    value.encode(nested);
    // A member that encoded nothing becomes an empty object, as a nested keyed
    // container would have made it.
    members_->set(std::move(key), std::move(nested.encoded()).value_or(Value(Dictionary{})));
}

} // namespace foundation
