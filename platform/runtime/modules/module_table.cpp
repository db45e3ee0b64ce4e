/*
 * Builds the module entries of one runtime from the registered classes, and later lets them go.
 * setUp creates each instance, chooses its method queue, attaches a RuntimeLink, reads its
 * constants once and binds its exported methods. Modules on the same queue share one batched
 * queue, whose items run only while the gate is not closed. release hands each instance to its own
 * queue, so that it is destroyed behind the calls already queued there.
 */
#include "platform/runtime/modules/module_table.h"

#include "platform/foundation/system_log.h"
#include "platform/runtime/modules/method_text.h"

#include <algorithm>

namespace runtime {

namespace {

// Keeps methods in export order. A method is kept only if it has a name, its text's argument count
// equals the member's parameter count (resolve and reject included), and its script name is not
// yet bound. The first export of a name wins.
std::vector<BoundMethod> bindMethods(const std::string& moduleName, std::vector<MethodExport> exports)
{
    std::vector<BoundMethod> bound;
    for (auto& method : exports) {
        MethodText parsed = parseMethodText(method.text);
        // The remap wins over the text: ("language:(NSString *)lang", ..., "setLanguage") binds as
        // setLanguage.
        std::string scriptName = method.scriptName.empty() ? parsed.scriptName : method.scriptName;
        auto refuse = [&](const std::string& why) {
            foundation::systemLog("Method \"" + method.text + "\" of " + moduleName + " is not exported: " + why);
        };
        if (scriptName.empty()) {
            refuse("it has no name");
            continue;
        }
        // For example, "getIDFA:(PromiseResolve)resolve rejecter:(PromiseReject)reject" has two
        // colons and its member has two parameters, so it binds; its script arity is zero.
        if (parsed.argumentNames.size() != method.invoker->parameterCount()) {
            refuse("the text has " + std::to_string(parsed.argumentNames.size()) + " arguments, the member "
                   + std::to_string(method.invoker->parameterCount()));
            continue;
        }
        if (std::any_of(bound.begin(), bound.end(), [&](const BoundMethod& b) { return b.scriptName == scriptName; })) {
            refuse("the name " + scriptName + " is already exported");
            continue;
        }
        bound.push_back(BoundMethod{scriptName, std::make_shared<const std::string>(moduleName + '.' + scriptName),
                                    std::move(parsed.argumentNames), std::move(method.invoker)});
    }
    return bound;
}

dispatch::Queue queueFor(MethodQueue kind, const std::string& moduleName, const dispatch::Queue& viewQueue)
{
    switch (kind) {
    case MethodQueue::Main:
        return dispatch::Queue::main();
    case MethodQueue::View:
        return viewQueue;
    case MethodQueue::Own:
        break;
    }
    // Own gets a fresh serial queue per module, labelled "runtime.module." plus the module name.
    return dispatch::Queue::serial("runtime.module." + moduleName);
}

} // namespace

ModuleTable ModuleTable::setUp(const std::vector<ModuleClass>& classes, const std::shared_ptr<ScriptGate>& gate,
                               const dispatch::Queue& viewQueue)
{
    ModuleTable table;
    std::vector<dispatch::BatchedQueue> batches; // one per queue
    // Looks up the batch of an equal queue, so that every module on one queue feeds the same batch
    // and calls keep script order. A new batch runs an item only while the gate is not closed.
    auto batchFor = [&](const dispatch::Queue& queue) {
        for (const auto& batch : batches)
            if (batch.queue() == queue)
                return batch;
        return batches.emplace_back(queue, [gate] { return !gate->isClosed(); });
    };
    for (const auto& moduleClass : classes) {
        auto setUpOne = [&] {
            auto instance = moduleClass.create();
            dispatch::Queue queue = queueFor(instance->methodQueue(), moduleClass.moduleName, viewQueue);
            instance->attach(std::make_shared<const RuntimeLink>(moduleClass.moduleName, gate, queue, viewQueue));
            foundation::Dictionary constants = instance->constantsToExport();
            dispatch::BatchedQueue calls = batchFor(queue);
            return std::make_unique<ModuleEntry>(ModuleEntry{moduleClass.moduleName, std::move(instance),
                                                             std::move(queue), std::move(constants), {}, gate,
                                                             std::move(calls)});
        };
        // Creation, linking and the reading of constants move to the main thread only when the
        // class asks; binding always stays on the calling thread.
        std::unique_ptr<ModuleEntry> entry =
            moduleClass.requiresMainQueueSetup ? dispatch::syncMainResult(setUpOne) : setUpOne();
        // methods() also brings in the emitter methods for ScriptEventEmitter classes; they bind
        // under the same name and count checks.
        entry->methods = bindMethods(entry->name, moduleClass.methods());
        table.entries_.push_back(std::move(entry));
    }
    return table;
}

void ModuleEntry::enqueue(dispatch::Work call) const
{
    calls.async(std::move(call));
}

const ModuleEntry* ModuleTable::find(std::string_view name) const
{
    for (const auto& entry : entries_)
        if (entry->name == name)
            return entry.get();
    return nullptr;
}

void ModuleTable::release()
{
    for (auto& entry : entries_) {
        // Moving the reference out empties the entry, so an entry released before is skipped.
        std::shared_ptr<ScriptModule> instance = std::move(entry->instance);
        if (!instance)
            continue;
        // When already on the instance's queue, or on the main thread for the main queue, the
        // moved-out reference is dropped at the end of this iteration instead of being queued.
        bool here = entry->queue.isCurrent() || (entry->queue == dispatch::Queue::main() && dispatch::isMainThread());
        // Behind the calls even once the runtime has ended: a skipped item is
        // destroyed on the queue all the same.
        if (!here)
            entry->calls.async([instance = std::move(instance)]() mutable { instance.reset(); });
    }
    entries_.clear();
}

} // namespace runtime
