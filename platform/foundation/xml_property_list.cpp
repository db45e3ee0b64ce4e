/*
 * Validates XML property-list text in two stages: pugixml first checks that it is well-formed,
 * then Checker walks the element tree from the top, recursing through dictionaries and arrays and
 * testing each scalar's text with the string predicates above it. Checker tracks the current
 * nesting depth and a key path of keys and indices, pushing before it descends and popping after a
 * child passes. The first problem found ends the walk and is returned as a phrase naming its key
 * path; none means the text passed. A new Checker is built for each call, so its state never
 * carries over.
 */
#include "platform/foundation/xml_property_list.h"

#include "platform/foundation/key_path.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace foundation::xml_property_list {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trimmed(std::string_view s)
{
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // first was found, so find_last_not_of cannot be npos here.
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// The digits of an integer, without blanks and sign.
std::string_view unsignedDigits(std::string_view s)
{
    s = trimmed(s);
    // Only one sign is removed: "+-5" leaves "-5", which isInteger then refuses.
    if (!s.empty() && (s[0] == '+' || s[0] == '-'))
        s.remove_prefix(1);
    return s;
}

// The library reads "012" as octal 10.
bool hasLeadingZero(std::string_view s)
{
    s = unsignedDigits(s);
    // "0" and "0x1F" pass, because the second character must be a digit; "-012" is refused.
    return s.size() > 1 && s[0] == '0' && s[1] >= '0' && s[1] <= '9';
}

bool isInteger(std::string_view s)
{
    s = trimmed(s);
    const bool negative = s.starts_with('-');
    s = unsignedDigits(s);
    int base = 10;
    // The size must exceed 2 so that a bare "0x" stays decimal and fails at the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty() || s[0] == '+' || s[0] == '-')
        return false;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (error != std::errc() || end != s.data() + s.size())
        return false;
    // Positive values may use the full unsigned 64-bit range; negative ones reach down to
    // -9223372036854775808, so "-9223372036854775809" is refused.
    return !negative || magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
}

// Decimal or scientific notation, nan, inf or infinity, with an optional sign.
bool isReal(std::string_view s)
{
    s = trimmed(s);
    // from_chars for doubles takes a leading '-' but not '+', so one '+' is dropped here and a
    // second is refused.
    if (s.starts_with('+'))
        s.remove_prefix(1);
    if (s.empty() || s[0] == '+')
        return false;
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size();
}

bool isDate(std::string_view s)
{
    s = trimmed(s);
    std::size_t at = 0;
    // Reads from least to most digits holding a number within [low, high].
    auto number = [&](std::size_t least, std::size_t most, int low, int high) {
        int value = 0;
        std::size_t digits = 0;
        // Stops after most digits, so a longer run leaves a digit that the next literal refuses:
        // "10000-01-01..." fails at the fifth digit.
        while (digits < most && at < s.size() && s[at] >= '0' && s[at] <= '9') {
            value = value * 10 + (s[at++] - '0');
            ++digits;
        }
        return digits >= least && value >= low && value <= high;
    };
    auto literal = [&](char c) { return at < s.size() && s[at++] == c; };
    // Seconds up to 60 allow a leap second; the day is not checked against the length of the
    // month.
    if (!(number(1, 4, 0, 9999) && literal('-') && number(2, 2, 1, 12) && literal('-') && number(2, 2, 1, 31)
          && literal('T') && number(2, 2, 0, 23) && literal(':') && number(2, 2, 0, 59) && literal(':')
          && number(2, 2, 0, 60)))
        return false;
    // A fraction, when present, needs at least one digit: "...:00.Z" is refused.
    if (at < s.size() && s[at] == '.') {
        const std::size_t fraction = ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9')
            ++at;
        if (at == fraction)
            return false;
    }
    return literal('Z') && at == s.size();
}

bool isBase64(std::string_view s)
{
    std::size_t symbols = 0;
    std::size_t padding = 0;
    for (char c : s) {
        // Blanks may appear anywhere and are not counted.
        if (kBlanks.find(c) != std::string_view::npos)
            continue;
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                              || c == '/';
        // Each '=' counts as a symbol, and after the first '=' only '=' may follow: "QQ==" passes
        // with 4 symbols, while "QQ=" fails the multiple of 4.
        if (c == '=')
            ++padding;
        else if (!alphabet || padding > 0)
            return false;
        ++symbols;
    }
    return padding <= 2 && symbols % 4 == 0;
}

std::string quoted(std::string_view text)
{
    constexpr std::size_t kShown = 40;
    text = trimmed(text);
    // At most 40 characters of the trimmed text are shown, and "..." marks a cut.
    std::string shown(text.substr(0, kShown));
    return "\"" + printableText(shown) + (text.size() > kShown ? "...\"" : "\"");
}

bool isBlank(std::string_view s) { return s.find_first_not_of(kBlanks) == std::string_view::npos; }

bool isText(const pugi::xml_node& node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

class Checker {
public:
    explicit Checker(int maxDepth)
        : maxDepth_(maxDepth)
    {
    }

    std::optional<std::string> top(const pugi::xml_document& document)
    {
        const pugi::xml_node root = document.document_element();
        if (!root)
            return std::string("holds no element");
        // A document whose top element is not <plist> is checked as the value itself.
        if (std::strcmp(root.name(), "plist") != 0)
            return value(root);
        std::optional<pugi::xml_node> only;
        for (const pugi::xml_node& child : root.children()) {
            if (isText(child) && !isBlank(child.value()))
                return "has text outside any value: " + quoted(child.value());
            if (child.type() != pugi::node_element)
                continue;
            if (only)
                return std::string("holds more than one top-level value");
            only = child;
        }
        if (!only)
            return std::string("holds no value");
        return value(*only);
    }

private:
    std::optional<std::string> value(const pugi::xml_node& node)
    {
        const std::string_view name = node.name();
        if (name == "dict")
            return dictionary(node);
        if (name == "array")
            return array(node);
        if (name == "string" || name == "integer" || name == "real" || name == "date" || name == "data"
            || name == "true" || name == "false")
            return scalar(node, name);
        return problem("an unknown element <" + printableText(name) + ">");
    }

    std::optional<std::string> scalar(const pugi::xml_node& node, std::string_view name)
    {
        std::string text;
        for (const pugi::xml_node& child : node.children()) {
            if (child.type() == pugi::node_element)
                return problem("an element inside <" + std::string(name) + ">");
            // Text and CDATA pieces are joined and comments are skipped, so "1<!-- -->2" reads as
            // "12".
            if (isText(child))
                text += child.value();
        }
        // An integer must pass both checks: the 64-bit parse and the leading-zero rule.
        if (name == "integer" && !isInteger(text))
            return problem("an integer that is not a 64-bit number: " + quoted(text));
        if (name == "integer" && hasLeadingZero(text))
            return problem("an integer with a leading zero: " + quoted(text));
        if (name == "real" && !isReal(text))
            return problem("a real that is not a number: " + quoted(text));
        if (name == "date" && !isDate(text))
            return problem("a date not written YYYY-MM-DDTHH:MM:SSZ: " + quoted(text));
        if (name == "data" && !isBase64(text))
            return problem("data that is not base64: " + quoted(text));
        if ((name == "true" || name == "false") && !isBlank(text))
            return problem("text inside <" + std::string(name) + "/>");
        return std::nullopt;
    }

    std::optional<std::string> array(const pugi::xml_node& node)
    {
        // Depth is counted before any child is read, so a top-level container already counts as
        // level 1.
        if (auto tooDeep = enter())
            return tooDeep;
        std::size_t index = 0;
        for (const pugi::xml_node& child : node.children()) {
            if (isText(child) && !isBlank(child.value()))
                return problem("text between values: " + quoted(child.value()));
            if (child.type() != pugi::node_element)
                continue;
            // The index counts element children only; the path is pushed first so that a problem
            // below names this place, and it is popped once the child passes.
            path_.pushIndex(index++);
            if (auto found = value(child))
                return found;
            path_.pop();
        }
        // Depth is restored only on success; any failure ends the whole walk.
        --depth_;
        return std::nullopt;
    }

    std::optional<std::string> dictionary(const pugi::xml_node& node)
    {
        if (auto tooDeep = enter())
            return tooDeep;
        std::optional<std::string> key;
        for (const pugi::xml_node& child : node.children()) {
            if (isText(child) && !isBlank(child.value()))
                return problem("text between entries: " + quoted(child.value()));
            if (child.type() != pugi::node_element)
                continue;
            const bool isKey = std::strcmp(child.name(), "key") == 0;
            // With no key pending, a <key> must come next; with one pending, the next element is
            // its value.
            if (!key) {
                if (!isKey)
                    return problem("a <" + printableText(child.name()) + "> where a <key> belongs");
                if (child.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; }))
                    return problem("an element inside <key>");
                key = child.text().get();
                continue;
            }
            path_.pushKey(*key);
            // Two keys in a row: the path names the first.
            if (isKey)
                return problem("a key without a value");
            if (auto found = value(child))
                return found;
            path_.pop();
            key.reset();
        }
        // A key still pending at the end had no value.
        if (key) {
            path_.pushKey(*key);
            return problem("a key without a value");
        }
        --depth_;
        return std::nullopt;
    }

    std::optional<std::string> enter()
    {
        // With maxDepth 2, a dictionary inside a dictionary passes, but a third nested container
        // is refused.
        if (++depth_ <= maxDepth_)
            return std::nullopt;
        return problem("nesting deeper than " + std::to_string(maxDepth_) + " levels");
    }

    // Every message starts with a verb, because the caller supplies the subject: "has a key
    // without a value" followed by the path in parentheses.
    std::string problem(const std::string& what) const { return "has " + what + " (" + path_.describe() + ")"; }

    int maxDepth_;
    int depth_ = 0;
    KeyPath path_;
};

} // namespace

std::optional<std::string> check(std::string_view text, int maxDepth)
{
    pugi::xml_document document;
    // The encoding is forced to UTF-8 rather than detected from the text.
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    // The byte offset where parsing failed is passed to describeTextPosition together with the
    // text.
    if (!parsed)
        return std::string("is not well-formed XML at ")
               + describeTextPosition(text, static_cast<std::size_t>(parsed.offset)) + ": " + parsed.description();
    return Checker(maxDepth).top(document);
}

} // namespace foundation::xml_property_list
