/*
 * Parses a registered method text into a script name and one argument name per colon outside
 * parentheses. A bracket depth is counted so that colons inside a type do not count. For example,
 * "a:(std::string)x" has three colons but gives script name "a" and one argument, "x".
 */
#include "platform/runtime/modules/method_text.h"

#include <cctype>

namespace runtime {

namespace {

bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The argument name after the colon at `colon`: "(Type) name" gives "name".
std::string argumentNameAfter(std::string_view text, std::size_t colon)
{
    // The name is the word after the type's closing parenthesis; blanks may stand on either side
    // of it.
    std::size_t at = colon + 1;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    // Empty name: the argument keeps its slot but has no name.
    if (at >= text.size() || text[at] != '(')
        return {}; // no type: what follows is the next selector piece
    int depth = 0;
    for (; at < text.size(); ++at) {
        if (text[at] == '(')
            ++depth;
        else if (text[at] == ')' && --depth == 0)
            break;
    }
    ++at;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    std::size_t end = at;
    while (end < text.size() && isWordCharacter(text[end]))
        ++end;
    return std::string(text.substr(at, end - at));
}

} // namespace

MethodText parseMethodText(std::string_view text)
{
    MethodText parsed;
    // With no colon, find gives npos and substr(0, npos) keeps the whole text as the name.
    std::size_t firstColon = text.find(':');
    parsed.scriptName = std::string(trim(text.substr(0, firstColon)));

    int depth = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (c == '(')
            ++depth;
        else if (c == ')')
            depth = depth > 0 ? depth - 1 : 0;
        else if (c == ':' && depth == 0)
            parsed.argumentNames.push_back(argumentNameAfter(text, at));
    }
    return parsed;
}

} // namespace runtime
