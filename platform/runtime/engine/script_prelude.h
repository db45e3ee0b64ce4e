#pragma once
// The JavaScript that sets up the script's globals before the bundle runs. Each
// text evaluates to a function that takes an object of native functions, but
// kPromises, which defines no global.

#include <string_view>

namespace runtime::prelude {

// function(native: {write(stream, text), reportError(error)}): defines console,
// queueMicrotask and global.
extern const std::string_view kEngine;

// function(native: {reportError(error)}): defines NativeModules (empty, filled
// by the runtime), NativeEventEmitter and AppRegistry; returns
// {emit(moduleName, eventName, body), runApplication(name, parameters)}.
extern const std::string_view kRuntime;

// Evaluates to [makePromiseFunction(native, name), settle(id, outcome, value)]:
// the script side of the promise table (promise_table.h).
extern const std::string_view kPromises;

} // namespace runtime::prelude
