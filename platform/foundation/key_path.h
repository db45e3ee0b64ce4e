#pragma once
// Where something sits inside a document, for error messages: a key path such
// as "items[2].name", or a line and column in the text.

#include "platform/foundation/value.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// Text fit for a message: when it is not UTF-8, bytes from 0x80 up show as \xNN,
// so that an error about bad text is itself good text.
inline std::string printableText(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x80) {
            shown += static_cast<char>(c);
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        shown += escaped;
    }
    return shown;
}

// "line 3, column 7" for the byte at offset in text (counted from 1).
inline std::string describeTextPosition(std::string_view text, std::size_t offset)
{
    const std::string_view before = text.substr(0, std::min(offset, text.size()));
    const std::size_t lastBreak = before.rfind('\n');
    std::size_t line = 1;
    for (char c : before)
        line += c == '\n';
    const std::size_t column = lastBreak == std::string_view::npos ? before.size() + 1 : before.size() - lastBreak;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Converters push a step on the way down and pop it on the way back up.
class KeyPath {
public:
    void pushKey(std::string_view key)
    {
        marks_.push_back(text_.size());
        if (!text_.empty())
            text_ += '.';
        text_ += key;
    }
    void pushIndex(std::size_t index)
    {
        marks_.push_back(text_.size());
        text_ += '[' + std::to_string(index) + ']';
    }
    void pop()
    {
        text_.resize(marks_.back());
        marks_.pop_back();
    }
    std::size_t depth() const { return marks_.size(); }
    // "at items[2].name", or "at the top level".
    std::string describe() const { return text_.empty() ? "at the top level" : "at " + printableText(text_); }

private:
    std::string text_;
    std::vector<std::size_t> marks_;
};

} // namespace foundation
