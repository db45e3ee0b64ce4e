#pragma once
// The module instances of one runtime: one per registered class, with its
// method queue, its constants (read once) and its exported methods by script name.
//
// Threading: built by setUp() on the runtime's owning thread; read-only after
// that, from any thread (enqueue() included). release() from the owning thread.

#include "platform/dispatch/batched_queue.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/value.h"
#include "platform/runtime/engine/script_gate.h"
#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/modules/module_registry.h"
#include "platform/runtime/modules/script_module.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

struct BoundMethod {
    std::string scriptName;
    std::shared_ptr<const std::string> callName; // "Module.method", for messages
    std::vector<std::string> argumentNames;
    std::shared_ptr<const MethodInvoker> invoker;
};

struct ModuleEntry {
    std::string name;
    std::shared_ptr<ScriptModule> instance;
    dispatch::Queue queue; // where asynchronous methods run
    foundation::Dictionary constants;
    std::vector<BoundMethod> methods;
    std::shared_ptr<ScriptGate> gate; // the runtime's
    // `queue` in batches, shared by every module of this table on that queue, so
    // that their calls keep the order the script made them in.
    dispatch::BatchedQueue calls;

    // Queues a method call on `queue`; calls that arrive while the queue has not
    // started the pending batch join it. Dropped unrun when the runtime has ended
    // by the time its turn comes: nothing it does could reach the script, and a
    // backlog must not outlive the runtime (its promise never settles).
    void enqueue(dispatch::Work call) const;
};

class ModuleTable {
public:
    ModuleTable() = default;
    ModuleTable(ModuleTable&&) = default;
    ModuleTable& operator=(ModuleTable&&) = default;
    ~ModuleTable() { release(); }

    // Creates, links and reads the constants of an instance of every class: on the
    // main thread (waiting for the main queue) where the class requires it, else
    // on the calling thread. A method whose text and member disagree on the number
    // of arguments, or whose script name is taken, is left out with a log line.
    static ModuleTable setUp(const std::vector<ModuleClass>& classes, const std::shared_ptr<ScriptGate>& gate,
                             const dispatch::Queue& viewQueue);

    const ModuleEntry* find(std::string_view name) const;
    const std::vector<std::unique_ptr<ModuleEntry>>& entries() const { return entries_; }

    // Drops the table's references. Each instance goes on its method queue, behind
    // the calls already queued there (at once when the caller is on that queue).
    void release();

private:
    std::vector<std::unique_ptr<ModuleEntry>> entries_;
};

} // namespace runtime
