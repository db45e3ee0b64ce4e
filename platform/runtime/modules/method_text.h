#pragma once
// Reading a registered method text, such as
//   "startActivity:(NSString *)data withResolver:(PromiseResolve)resolve withRejecter:(PromiseReject)reject"
// The script name is the text before the first colon, blanks trimmed, or the
// whole text (trimmed) where it has no colon. Each colon outside parentheses
// introduces one argument; its name is the word after the parenthesised type,
// where there is one.

#include <string>
#include <string_view>
#include <vector>

namespace runtime {

struct MethodText {
    std::string scriptName;
    // One per argument, in order; empty where the text names none.
    std::vector<std::string> argumentNames;
};

MethodText parseMethodText(std::string_view text);

} // namespace runtime
