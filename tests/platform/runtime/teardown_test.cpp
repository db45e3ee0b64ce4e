// Ending a runtime: calls of its modules still queued on their method queues
// are dropped, not run for a script that is gone.

#include "script_harness.h"

#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/modules/module_registry.h"
#include "platform/runtime/modules/script_module.h"
#include "tests/support/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace runtime::tests {
namespace {

using testing_support::serveMainUntil;

// hold() holds the method queue until the test lets it go.
class BacklogModule : public ScriptModule {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods()
    {
        return {exportMethod("hold", &BacklogModule::hold), exportMethod("count", &BacklogModule::count)};
    }
    ~BacklogModule() override { gone = true; }

    void hold() { holdQueue(); }
    static void holdQueue()
    {
        held = true;
        held.notify_one();
        released.wait(false);
    }
    void count() { ++counted; }

    static inline std::atomic<bool> held{false};
    static inline std::atomic<bool> released{false};
    static inline std::atomic<bool> gone{false};
    static inline std::atomic<int> counted{0};
};

// Calls are queued in batches: the runtime ends while the batch holding them
// runs (its first call holds the queue), or before it has started (the queue
// is held from outside). Either way the calls left are dropped.
TEST(TeardownTest, CallsStillQueuedWhenTheRuntimeEndsAreDropped)
{
    ModuleRegistry registry;
    registry.add(moduleClassOf<BacklogModule>("BacklogModule"));
    for (bool heldByACall : {true, false}) {
        SCOPED_TRACE(heldByACall ? "held by a call of the batch" : "held before the batch was posted");
        BacklogModule::held = BacklogModule::released = BacklogModule::gone = false;
        BacklogModule::counted = 0;
        {
            ScriptHarness harness(R"JS(
                const m = NativeModules.BacklogModule;
                globalThis.queueCalls = (holdFirst) => {
                    if (holdFirst)
                        m.hold();
                    for (let i = 0; i < 100; ++i)
                        m.count();
                };
                report('loaded');
            )JS", &registry);
            harness.reports(1);
            if (!heldByACall)
                harness.runtime().modules().find("BacklogModule")->queue.async(&BacklogModule::holdQueue);
            harness.onScriptThread([&](ScriptContext& script) {
                JSValueRef exception = nullptr;
                script.evaluate(heldByACall ? "queueCalls(true)" : "queueCalls(false)", "test.js", &exception);
                EXPECT_EQ(exception, nullptr);
            });
            BacklogModule::held.wait(false);
            harness.runtime().invalidate();
        }
        BacklogModule::released = true;
        BacklogModule::released.notify_one();
        // The instance goes on its method queue, behind the calls that were queued.
        ASSERT_TRUE(serveMainUntil([] { return BacklogModule::gone.load(); }));
        EXPECT_EQ(BacklogModule::counted, 0);
    }
}

} // namespace
} // namespace runtime::tests
