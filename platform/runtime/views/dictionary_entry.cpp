/*
 * Reads a single dictionary entry as a requested type, converting between strings, numbers and
 * booleans where the code defines a reading. Each accessor goes through present() first, so an
 * absent key and an explicit Null both give nullopt. Any kind without a listed conversion also
 * gives nullopt. Arrays and dictionaries are returned as copies.
 */
#include "platform/runtime/views/dictionary_entry.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace runtime {

using foundation::Value;

namespace {

// Treats an absent key and a Null value alike by returning null for both.
const Value* present(const foundation::Dictionary& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    return value && !value->isNull() ? value : nullptr;
}

std::string shortestText(double number)
{
    char buffer[32];
    // to_chars with no format writes the shortest text that reads back as the same double, for
    // example 2.5 as "2.5". 32 characters hold any double.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

std::optional<double> parseNumber(const std::string& text)
{
    double number = 0;
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, number);
    // The whole text must parse: "3x" fails because the parse stops early, " 3" and "+1" fail
    // because from_chars accepts neither, and "inf" parses but is rejected as not finite.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::filesystem::path expandHome(const std::string& path)
{
    // Only "~" and "~/…" are expanded, for example "~/docs" to HOME/docs. "~user" or an unset HOME
    // leaves the path unchanged.
    if (path == "~" || path.starts_with("~/")) {
        if (const char* home = std::getenv("HOME"))
            return std::filesystem::path(home) / path.substr(std::min<std::size_t>(2, path.size()));
    }
    return path;
}

} // namespace

std::optional<std::string> entryText(const foundation::Dictionary& dictionary, std::string_view key)
{
    const Value* value = present(dictionary, key);
    if (!value)
        return std::nullopt;
    if (const auto* text = value->asString())
        return *text;
    if (const auto* integer = value->asInteger())
        return std::to_string(*integer);
    if (const auto* real = value->asReal())
        return shortestText(*real);
    return std::nullopt;
}

std::optional<double> entryNumber(const foundation::Dictionary& dictionary, std::string_view key)
{
    const Value* value = present(dictionary, key);
    if (!value)
        return std::nullopt;
    if (auto number = value->asNumber())
        return number;
    if (const auto* flag = value->asBool())
        return *flag ? 1.0 : 0.0;
    if (const auto* text = value->asString())
        return parseNumber(*text);
    return std::nullopt;
}

std::optional<bool> entryBool(const foundation::Dictionary& dictionary, std::string_view key)
{
    const Value* value = present(dictionary, key);
    if (!value)
        return std::nullopt;
    if (const auto* flag = value->asBool())
        return *flag;
    // Any non-zero number is true, including 0.5.
    if (auto number = value->asNumber())
        return *number != 0;
    if (const auto* text = value->asString()) {
        // Only the exact lowercase words match; "True" or "1" give nullopt.
        if (*text == "true")
            return true;
        if (*text == "false")
            return false;
    }
    return std::nullopt;
}

std::optional<foundation::URL> entryURL(const foundation::Dictionary& dictionary, std::string_view key)
{
    const Value* value = present(dictionary, key);
    const std::string* text = value ? value->asString() : nullptr;
    if (!text || text->empty())
        return std::nullopt;
    // A string that parses with a non-empty scheme is used as is. Anything else, for example
    // "~/a.txt", is treated as a file path after home expansion.
    if (auto url = foundation::URL::parse(*text); url && !url->scheme().empty())
        return url;
    return foundation::URL::fileURLWithPath(expandHome(*text));
}

std::optional<foundation::Array> entryArray(const foundation::Dictionary& dictionary, std::string_view key)
{
    const Value* value = present(dictionary, key);
    if (!value || !value->asArray())
        return std::nullopt;
    return *value->asArray();
}

std::optional<foundation::Dictionary> entryDictionary(const foundation::Dictionary& dictionary, std::string_view key)
{
    const Value* value = present(dictionary, key);
    if (!value || !value->asDictionary())
        return std::nullopt;
    return *value->asDictionary();
}

} // namespace runtime
