#pragma once
// The script's view of the classic modules: NativeModules.<Name> for every
// module of the table, with its exported methods and, as properties, its
// constants. A call checks the argument count and converts each argument on
// the script thread; a failure throws a TypeError naming module, method and
// argument, and the method is not called. An asynchronous call then runs on the
// module's queue (returning a Promise when the method settles one); a
// synchronous call runs at once and returns its value.
//
// Threading: script thread only. The table must outlive the script context.

#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/modules/module_table.h"


namespace runtime {

// Fills `nativeModules` (the global NativeModules object) from `table`.
void installNativeModules(ScriptContext& script, JSObjectRef nativeModules, const ModuleTable& table);

// The script object of one module; the event emitter finds the module's name
// on it (property "__moduleName").
JSObjectRef makeModuleObject(ScriptContext& script, const ModuleEntry& entry);

} // namespace runtime
