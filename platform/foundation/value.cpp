/*
 * Implements the out-of-line parts of the value types: the current date, the dictionary's ordered
 * entry vector with its linear lookups, order-insensitive dictionary equality, kind names and
 * UTF-8 validation. set() and the bulk constructor both replace a repeated key in place, so each
 * key stays at the position where it first appeared and keeps its last value.
 */
#include "platform/foundation/value.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>

namespace foundation {

Date Date::now()
{
    using namespace std::chrono;
    // A double of seconds keeps the clock's sub-second part.
    return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
}

Dictionary::Dictionary(std::initializer_list<Entry> entries)
    : Dictionary(std::vector<Entry>(entries))
{
}

Dictionary::Dictionary(std::vector<Entry> entries)
{
    // Parsers hand over whole objects at once; a hash index keeps that linear
    // where calling set() per entry would be quadratic.
    constexpr std::size_t kLinearLimit = 16;
    // Up to 16 entries the scan in set() costs little, and set() also settles repeated keys.
    if (entries.size() <= kLinearLimit) {
        for (auto& [key, value] : entries)
            set(std::move(key), std::move(value));
        return;
    }
    // The index holds views into entries_, which never reallocates: reserved.
    entries_.reserve(entries.size());
    std::unordered_map<std::string_view, std::size_t> positions;
    positions.reserve(entries.size());
    for (auto& [key, value] : entries) {
        // A repeated key overwrites the value at its first position: {a:1, b:2, a:3} becomes [a:3,
        // b:2].
        if (auto it = positions.find(key); it != positions.end()) {
            entries_[it->second].second = std::move(value);
            continue;
        }
        entries_.emplace_back(std::move(key), std::move(value));
        // The view is taken from the key now stored in entries_, because the source string was
        // just moved out.
        positions.emplace(entries_.back().first, entries_.size() - 1);
    }
}

const Value* Dictionary::find(std::string_view key) const
{
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    return it == entries_.end() ? nullptr : &it->second;
}

Value* Dictionary::find(std::string_view key)
{
    // Reuses the const scan; the const_cast only removes the constness this overload added.
    return const_cast<Value*>(std::as_const(*this).find(key));
}

void Dictionary::set(std::string key, Value value)
{
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

bool Dictionary::erase(std::string_view key)
{
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end())
        return false;
    // Later entries shift down, so the rest keep their insertion order.
    entries_.erase(it);
    return true;
}

bool operator==(const Dictionary& a, const Dictionary& b)
{
    if (a.size() != b.size())
        return false;
    // Copies and round trips keep the order, so the common case is one pass.
    if (a.entries_ == b.entries_)
        return true;
    // Sizes match and keys are unique, so finding every key of a with an equal value in b proves
    // equality: {a:1, b:2} equals {b:2, a:1}.
    return std::all_of(a.begin(), a.end(), [&](const Dictionary::Entry& e) {
        const Value* other = b.find(e.first);
        return other && *other == e.second;
    });
}

std::optional<double> Value::asNumber() const
{
    if (auto* i = asInteger())
        return static_cast<double>(*i);
    if (auto* r = asReal())
        return *r;
    return std::nullopt;
}

const char* kindName(Value::Kind kind)
{
    switch (kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Boolean: return "boolean";
    case Value::Kind::Integer: return "integer";
    case Value::Kind::Real: return "real";
    case Value::Kind::String: return "string";
    case Value::Kind::Bytes: return "bytes";
    case Value::Kind::Date: return "date";
    case Value::Kind::Array: return "array";
    case Value::Kind::Dictionary: return "dictionary";
    }
    // Reached only for a Kind outside the listed enumerators.
    return "unknown";
}

bool isValidUtf8(std::string_view text)
{
    // ICU counts in 32-bit offsets: a longer text is checked in slices, each
    // ended before a continuation byte so that no character is split.
    constexpr std::size_t kSliceLimit = INT32_MAX;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t end = std::min(text.size() - done, kSliceLimit);
        // When more text follows, the cut steps back over continuation bytes so that the next
        // slice starts on a lead byte; end > 1 keeps each slice nonempty.
        if (done + end < text.size())
            while (end > 1 && U8_IS_TRAIL(bytes[done + end]))
                --end;
        const auto slice = static_cast<std::int32_t>(end);
        for (std::int32_t i = 0; i < slice;) {
            UChar32 c;
            // U8_NEXT advances i past one character and yields a negative code point for an
            // ill-formed sequence.
            U8_NEXT(bytes + done, i, slice, c);
            if (c < 0)
                return false;
        }
        done += end;
    }
    return true;
}

} // namespace foundation
