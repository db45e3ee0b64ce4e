#include "platform/foundation/json.h"

#include "platform/foundation/key_path.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>

namespace foundation {
namespace {

using Json = nlohmann::ordered_json;

Error readError(std::string description)
{
    return Error::withDescription(kCocoaErrorDomain, kPropertyListReadCorruptError, printableText(description));
}

Error writeError(std::string description)
{
    return Error::withDescription(kCocoaErrorDomain, kPropertyListWriteInvalidError, printableText(description));
}

// Where the parser stopped: the last character it read, not counting the blank
// it may have read past the bad token.
std::string describeStop(std::string_view text, std::size_t charsRead)
{
    std::string_view read = text.substr(0, std::min(charsRead, text.size()));
    while (!read.empty() && (read.back() == ' ' || read.back() == '\t' || read.back() == '\n' || read.back() == '\r'))
        read.remove_suffix(1);
    return describeTextPosition(text, read.empty() ? 0 : read.size() - 1);
}

// The library's message without its exception tag and its own position.
std::string parserReason(const std::exception& e)
{
    std::string_view reason = e.what();
    if (auto tagEnd = reason.find("] "); tagEnd != std::string_view::npos)
        reason.remove_prefix(tagEnd + 2);
    if (reason.starts_with("parse error"))
        if (auto colon = reason.find(": "); colon != std::string_view::npos)
            reason.remove_prefix(colon + 2);
    return std::string(reason);
}

// The library's error for a number beyond the range of a double.
constexpr int kNumberOverflow = 406;

// Infinities to put in place of numbers, by their place among the text's numbers.
using NumberOverrides = std::map<std::size_t, double>;

// The library stops at a number beyond the range of a double. This finds every
// such number outside strings, answers its infinity by its place among the
// numbers, and replaces it in `text` by 0 padded with blanks to the same
// length, so the positions of later errors stay right.
NumberOverrides replaceOverflowingNumbers(std::string& text)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto inNumber = [&](char c) { return isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; };
    NumberOverrides overrides;
    std::size_t ordinal = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            ++i;
            continue;
        }
        if (text[i] != '-' && !isDigit(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && inNumber(text[end]))
            ++end;
        const std::string token = text.substr(i, end - i);
        char* stop = nullptr;
        errno = 0;
        const double value = std::strtod(token.c_str(), &stop);
        if (stop == token.c_str() + token.size() && errno == ERANGE && std::isinf(value)) {
            overrides.emplace(ordinal, value);
            text.replace(i, token.size(), "0" + std::string(token.size() - 1, ' '));
        }
        ++ordinal;
        i = end;
    }
    return overrides;
}

// Builds the value straight from parser events: no intermediate document, and
// the nesting depth is checked before each container opens.
class ValueBuilder {
public:
    explicit ValueBuilder(std::string_view text, NumberOverrides overrides = {})
        : text_(text), overrides_(std::move(overrides))
    {
    }

    bool null() { return add(Value()); }
    bool boolean(bool b) { return add(Value(b)); }
    bool number_integer(Json::number_integer_t i) { return addNumber(Value(i)); }
    bool number_unsigned(Json::number_unsigned_t u)
    {
        // Above the signed range only a real can hold it, to 53 bits.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return addNumber(Value(static_cast<double>(u)));
        return addNumber(Value(static_cast<std::int64_t>(u)));
    }
    bool number_float(Json::number_float_t r, const Json::string_t&) { return addNumber(Value(r)); }
    bool string(Json::string_t& s) { return add(Value(std::move(s))); }
    // Part of the event interface; JSON text never produces it.
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(true); }
    bool key(Json::string_t& k)
    {
        stack_.back().key = std::move(k);
        return true;
    }
    bool end_object() { return add(Value(Dictionary(std::move(close().entries)))); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return add(Value(std::move(close().items))); }

    bool parse_error(std::size_t charsRead, const std::string&, const nlohmann::detail::exception& e)
    {
        numberOverflow_ = e.id == kNumberOverflow;
        std::string reason = parserReason(e);
        // What the library last read may hold a replaced number, which the caller never wrote.
        if (!overrides_.empty())
            if (auto lastRead = reason.find("; last read: "); lastRead != std::string::npos)
                reason.erase(lastRead);
        error_ = readError("The JSON text is not valid at " + describeStop(text_, charsRead) + ": " + reason);
        return false;
    }

    // Whether the parse stopped at a number beyond the range of a double.
    bool stoppedAtNumberOverflow() const { return numberOverflow_; }

    Result<Value> result() &&
    {
        if (error_)
            return std::move(*error_);
        if (!root_)
            return readError("The JSON text holds no value");
        return std::move(*root_);
    }

private:
    struct Container {
        bool isObject;
        Array items;
        std::vector<Dictionary::Entry> entries;
        std::string key;
    };

    bool open(bool isObject)
    {
        if (!stack_.empty())
            stepIntoCurrent();
        if (stack_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
            error_ = readError("The JSON text nests deeper than " + std::to_string(kMaxJsonDepth) + " levels "
                               + path_.describe());
            return false;
        }
        stack_.push_back(Container{isObject, {}, {}, {}});
        return true;
    }

    Container close()
    {
        Container done = std::move(stack_.back());
        stack_.pop_back();
        if (!stack_.empty())
            path_.pop();
        return done;
    }

    void stepIntoCurrent()
    {
        const Container& parent = stack_.back();
        if (parent.isObject)
            path_.pushKey(parent.key);
        else
            path_.pushIndex(parent.items.size());
    }

    bool addNumber(Value value)
    {
        auto override = overrides_.find(numbers_++);
        return add(override == overrides_.end() ? std::move(value) : Value(override->second));
    }

    bool add(Value value)
    {
        if (stack_.empty()) {
            root_ = std::move(value);
            return true;
        }
        Container& top = stack_.back();
        if (top.isObject)
            top.entries.emplace_back(std::move(top.key), std::move(value));
        else
            top.items.push_back(std::move(value));
        return true;
    }

    std::string_view text_;
    NumberOverrides overrides_;
    std::size_t numbers_ = 0;
    std::vector<Container> stack_;
    KeyPath path_;
    std::optional<Value> root_;
    std::optional<Error> error_;
    bool numberOverflow_ = false;
};

class JsonWriter {
public:
    bool convert(const Value& value, Json& out)
    {
        switch (value.kind()) {
        case Value::Kind::Null: out = nullptr; return true;
        case Value::Kind::Boolean: out = *value.asBool(); return true;
        case Value::Kind::Integer: out = *value.asInteger(); return true;
        case Value::Kind::Real:
            if (!std::isfinite(*value.asReal()))
                return refuse("a NaN or infinite real");
            out = *value.asReal();
            return true;
        case Value::Kind::String: out = *value.asString(); return true;
        case Value::Kind::Bytes: return refuse("bytes");
        case Value::Kind::Date: return refuse("a date");
        case Value::Kind::Array: return convertArray(*value.asArray(), out);
        case Value::Kind::Dictionary: return convertDictionary(*value.asDictionary(), out);
        }
        return refuse(kindName(value.kind()));
    }

    Error takeError() { return std::move(*error_); }

private:
    bool convertArray(const Array& array, Json& out)
    {
        out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        items.reserve(array.size());
        for (std::size_t i = 0; i < array.size(); ++i) {
            path_.pushIndex(i);
            if (!convert(array[i], items.emplace_back()))
                return false;
            path_.pop();
        }
        return true;
    }

    bool convertDictionary(const Dictionary& dictionary, Json& out)
    {
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        members.reserve(dictionary.size());
        for (const auto& [key, value] : dictionary) {
            path_.pushKey(key);
            Json member;
            if (!convert(value, member))
                return false;
            // Keys are unique already: append without the map's linear search.
            members.emplace_back(key, std::move(member));
            path_.pop();
        }
        return true;
    }

    bool refuse(const std::string& what)
    {
        error_ = writeError("JSON cannot hold " + what + " (" + path_.describe() + ")");
        return false;
    }

    KeyPath path_;
    std::optional<Error> error_;
};

// Where the first text that is not UTF-8 sits: a string value or a key.
std::optional<std::string> findInvalidText(const Value& value, KeyPath& path)
{
    if (const auto* s = value.asString())
        return isValidUtf8(*s) ? std::nullopt : std::optional("the text " + path.describe());
    if (const auto* array = value.asArray()) {
        for (std::size_t i = 0; i < array->size(); ++i) {
            path.pushIndex(i);
            if (auto found = findInvalidText((*array)[i], path))
                return found;
            path.pop();
        }
    }
    if (const auto* dictionary = value.asDictionary()) {
        for (const auto& [key, member] : *dictionary) {
            path.pushKey(key);
            if (!isValidUtf8(key))
                return "the key " + path.describe();
            if (auto found = findInvalidText(member, path))
                return found;
            path.pop();
        }
    }
    return std::nullopt;
}

} // namespace

Result<Value> parseJson(std::string_view text)
{
    ValueBuilder builder(text);
    Json::sax_parse(text.begin(), text.end(), &builder);
    if (!builder.stoppedAtNumberOverflow())
        return std::move(builder).result();
    // Once more, with every number beyond a double made infinite.
    std::string replaced(text);
    NumberOverrides overrides = replaceOverflowingNumbers(replaced);
    ValueBuilder again(replaced, std::move(overrides));
    Json::sax_parse(replaced.begin(), replaced.end(), &again);
    return std::move(again).result();
}

Result<std::string> toJson(const Value& value, bool pretty)
{
    JsonWriter writer;
    Json document;
    if (!writer.convert(value, document))
        return writer.takeError();
    try {
        return document.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::type_error& e) {
        // The dump is what checks the text; find where the bad text sits.
        KeyPath path;
        if (auto where = findInvalidText(value, path))
            return writeError("JSON cannot hold " + *where + ": it is not valid UTF-8");
        return writeError(parserReason(e));
    }
}

} // namespace foundation
