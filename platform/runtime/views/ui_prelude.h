#pragma once
// The JavaScript of the script's UIManager. It evaluates to a function taking
// an object of native functions:
//   viewManagerModule(viewName) -> module name or null
//   createView(tag, viewName, entries), updateView(tag, entries)   entries: [[name, value], ...]
//   setChildren(parentTag, childTags), removeView(tag), reportError(error)
// It defines the global UIManager (createView, updateView, setChildren,
// removeView, dispatchViewManagerCommand) and answers the function
// dispatchViewEvent(tag, propertyName, body), which calls the component's
// current handler of that property with {nativeEvent: body}.
//
// The script side checks what it can know at once (argument types, its own tags,
// view names, commands) and throws; what only the main thread knows (root tags,
// declared property types) is checked there.

#include <string_view>

namespace runtime::prelude {

extern const std::string_view kUIManager;

} // namespace runtime::prelude
