#pragma once
// The dynamic value: what property lists, JSON, user defaults and the script
// exchange. A plain value type; copies share nothing, so it may cross threads
// freely, but one instance must not be changed by two threads at once.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace foundation {

class Value;

struct Null {
    friend bool operator==(Null, Null) { return true; }
};

struct Bytes {
    std::vector<std::uint8_t> data;
    friend bool operator==(const Bytes&, const Bytes&) = default;
};

// A point in time: seconds since 1970-01-01T00:00:00Z, sub-second precision kept.
struct Date {
    double secondsSince1970 = 0;
    static Date now();
    friend bool operator==(const Date&, const Date&) = default;
};

using Array = std::vector<Value>;

// Keys are unique and keep the order in which they were first inserted.
// Lookups are linear scans: the dictionaries exchanged here are small.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    // A key given twice keeps the place of its first entry and the last value.
    Dictionary(std::initializer_list<Entry> entries);
    explicit Dictionary(std::vector<Entry> entries);

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place; appends a new key.
    void set(std::string key, Value value);
    bool erase(std::string_view key);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // Equal when both hold the same keys with equal values, in any order.
    friend bool operator==(const Dictionary&, const Dictionary&);

private:
    std::vector<Entry> entries_;
};

class Value {
public:
    enum class Kind { Null, Boolean, Integer, Real, String, Bytes, Date, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(Null) {}
    Value(bool b) : storage_(b) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    Value(I i) : storage_(static_cast<std::int64_t>(i)) {}
    Value(double d) : storage_(d) {}
    Value(const char* s) : storage_(std::string(s)) {}
    Value(std::string s) : storage_(std::move(s)) {}
    Value(std::string_view s) : storage_(std::string(s)) {}
    Value(Bytes b) : storage_(std::move(b)) {}
    Value(Date d) : storage_(d) {}
    Value(Array a) : storage_(std::move(a)) {}
    Value(Dictionary d) : storage_(std::move(d)) {}

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Each accessor answers nullptr when the value holds another kind.
    const bool* asBool() const { return std::get_if<bool>(&storage_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage_); }
    const double* asReal() const { return std::get_if<double>(&storage_); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const Bytes* asBytes() const { return std::get_if<Bytes>(&storage_); }
    const Date* asDate() const { return std::get_if<Date>(&storage_); }
    const Array* asArray() const { return std::get_if<Array>(&storage_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage_); }
    std::string* asString() { return std::get_if<std::string>(&storage_); }
    Bytes* asBytes() { return std::get_if<Bytes>(&storage_); }
    Array* asArray() { return std::get_if<Array>(&storage_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&storage_); }
    // Integer or real as a double; none for every other kind.
    std::optional<double> asNumber() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<Null, bool, std::int64_t, double, std::string, Bytes, Date, Array, Dictionary> storage_;
};

const char* kindName(Value::Kind kind);

// True when the text is well-formed UTF-8, which every string value should be.
bool isValidUtf8(std::string_view text);

} // namespace foundation
