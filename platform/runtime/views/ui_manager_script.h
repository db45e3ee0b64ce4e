#pragma once
// The script side of the UI manager: the global UIManager (ui_prelude.h) over a
// runtime's UIManager. The view operations convert the script's properties on
// the script thread (a function becomes a DirectEventBlock) and run on the main
// queue, in the order the script made them. This object holds the script
// function that hands native events to their handlers.
//
// Threading: script thread, including destruction, which must come before the
// script context goes; `uiManager` is used from the main queue afterwards.

#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/views/ui_manager.h"

#include <memory>

namespace runtime {

class ScriptUIManager {
public:
    // Defines the global UIManager. A prelude that does not load is fatal, and answers null.
    static std::unique_ptr<ScriptUIManager> install(ScriptContext& script, const std::shared_ptr<UIManager>& uiManager);

    ScriptUIManager(const ScriptUIManager&) = delete;
    ScriptUIManager& operator=(const ScriptUIManager&) = delete;

private:
    explicit ScriptUIManager(std::shared_ptr<ProtectedValue> dispatcher) : dispatcher_(std::move(dispatcher)) {}

    // Direct-event callbacks refer to it weakly, from any thread.
    std::shared_ptr<ProtectedValue> dispatcher_;
};

} // namespace runtime
