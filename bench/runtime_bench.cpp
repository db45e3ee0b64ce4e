// The UI runtime's costs, each per call or per event:
//   BM_HostFunctionCall      the floor: the script calls a bare engine host function
//   BM_SyncMethodCall        a synchronous module method (arguments converted both ways)
//   BM_DirectBindingCall     a synchronous method of a direct-binding module (TurboModuleRegistry)
//   BM_AsyncCallRoundTrip    script -> module queue -> resolve -> promise settled in the script
//   BM_EventToListener       native code sends events; a script listener receives them
//   BM_EventRoundTrip        one event at a time: send, the listener runs, native code hears back
// Each iteration runs kBatch operations inside the script; the per_op counter is
// the time of one.
//   BM_ObjectToNative/N      converting one script object of N keys to a native value

#include "platform/dispatch/queue.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/url.h"
#include "platform/runtime/binding/direct_binding_module.h"
#include "platform/runtime/binding/native_module_binding.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/engine/value_conversion.h"
#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/modules/module_registry.h"
#include "platform/runtime/runtime.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

using namespace runtime;

constexpr int kBatch = 1000;

class BenchModule : public ScriptEventEmitter {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods()
    {
        return {
            exportMethod("echo:(double)value resolver:(PromiseResolve)resolve rejecter:(PromiseReject)reject",
                         &BenchModule::echo),
            exportSyncMethod("add:(double)a to:(double)b", &BenchModule::add),
        };
    }
    std::vector<std::string> supportedEvents() const override { return {"onTick", "onPing"}; }

    void echo(double value, PromiseResolve resolve, PromiseReject) { resolve(value); }
    double add(double a, double b) const { return a + b; }
};
PV_REGISTER_MODULE(BenchModule)

class BenchBinding : public DirectBindingModule {
public:
    double add(double a, double b) const { return a + b; }
    std::shared_ptr<NativeModuleBinding> makeBinding(const BindingParameters& parameters) override;
};

class BenchBindingJSI : public NativeModuleBinding {
public:
    explicit BenchBindingJSI(const BindingParameters& parameters) : NativeModuleBinding(parameters)
    {
        addMethod<&BenchBinding::add>("add");
    }
};

std::shared_ptr<NativeModuleBinding> BenchBinding::makeBinding(const BindingParameters& parameters)
{
    return std::make_shared<BenchBindingJSI>(parameters);
}
PV_REGISTER_CLASS(BenchBinding);

// `done()` from the script wakes the benchmark thread.
class Completion {
public:
    void signal()
    {
        count_.fetch_add(1, std::memory_order_release);
        count_.notify_one();
    }
    // Waits until signal() has been called `target` times in all.
    void waitFor(std::uint64_t target)
    {
        for (auto seen = count_.load(std::memory_order_acquire); seen < target;
             seen = count_.load(std::memory_order_acquire))
            count_.wait(seen);
    }
    std::uint64_t count() const { return count_.load(std::memory_order_acquire); }

private:
    std::atomic<std::uint64_t> count_{0};
};

const char* kBundle = R"JS(
    const m = NativeModules.BenchModule;
    globalThis.syncCalls = (n) => { let s = 0; for (let i = 0; i < n; i++) s = m.add(s, 1); done(); };
    let binding;
    globalThis.loadBinding = () => { binding = TurboModuleRegistry.getEnforcing('BenchBinding'); done(); };
    globalThis.bindingCalls = (n) => { const b = binding; let s = 0; for (let i = 0; i < n; i++) s = b.add(s, 1); done(); };
    globalThis.roundTrips = async (n) => { for (let i = 0; i < n; i++) await m.echo(i); done(); };
    let received = 0;
    let expected = 0;
    new NativeEventEmitter(m).addListener('onTick', () => { if (++received === expected) done(); });
    globalThis.expectEvents = (n) => { received = 0; expected = n; done(); };
    new NativeEventEmitter(m).addListener('onPing', () => done());
    done();
)JS";

// A runtime on the bench bundle, with done() installed.
class BenchRuntime {
public:
    BenchRuntime()
    {
        char path[] = "/tmp/parvoxen-runtime-bench-XXXXXX.js";
        int fd = ::mkstemps(path, 3);
        ::close(fd);
        path_ = path;
        std::ofstream(path_) << kBundle;
        RuntimeOptions options;
        options.installGlobals = [this](ScriptContext& script) {
            script.setGlobal("done", script.makeFunction("done", [this](JSContextRef, JSObjectRef,
                                                                         std::span<const JSValueRef>,
                                                                         JSValueRef*) -> JSValueRef {
                completion.signal();
                return nullptr;
            }));
        };
        runtime.emplace(foundation::URL::fileURLWithPath(path_), std::move(options));
        runtime->start();
        completion.waitFor(1);
    }
    ~BenchRuntime()
    {
        runtime->invalidate();
        std::filesystem::remove(path_);
    }

    // Calls the global function `name(argument)` on the script thread and waits for its done().
    void runInScript(const char* name, double argument)
    {
        std::uint64_t target = completion.count() + 1;
        runtime->postToScript([name, argument](ScriptContext& script) {
            JSContextRef ctx = script.context();
            JSValueRef function = getProperty(ctx, script.global(), name);
            JSValueRef value = JSValueMakeNumber(ctx, argument);
            script.call(const_cast<JSObjectRef>(function), nullptr, std::span(&value, 1));
        });
        completion.waitFor(target);
    }

    // The module is made on the main thread, which this thread then serves meanwhile.
    void loadBinding()
    {
        std::uint64_t target = completion.count() + 1;
        runtime->postToScript([](ScriptContext& script) {
            JSValueRef function = getProperty(script.context(), script.global(), "loadBinding");
            script.call(const_cast<JSObjectRef>(function), nullptr, {});
        });
        dispatch::MainRunLoop::runUntil([&] { return completion.count() >= target; }, std::chrono::minutes(1));
    }

    std::shared_ptr<BenchModule> module() const
    {
        return std::dynamic_pointer_cast<BenchModule>(runtime->modules().find("BenchModule")->instance);
    }

    Completion completion;
    std::optional<Runtime> runtime;

private:
    std::filesystem::path path_;
};

void perOperation(benchmark::State& state)
{
    state.counters["per_op"] =
        benchmark::Counter(kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HostFunctionCall(benchmark::State& state)
{
    JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    JSObjectRef noop = JSObjectMakeFunctionWithCallback(
        ctx, nullptr, [](JSContextRef c, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
            return JSValueMakeUndefined(c);
        });
    setProperty(ctx, JSContextGetGlobalObject(ctx), "noop", noop);
    JSValueRef loop = JSEvaluateScript(
        ctx, JSString("(n) => { for (let i = 0; i < n; i++) noop(i); }"), nullptr, nullptr, 1, nullptr);
    JSValueRef count = JSValueMakeNumber(ctx, kBatch);
    for (auto _ : state)
        JSObjectCallAsFunction(ctx, const_cast<JSObjectRef>(loop), nullptr, 1, &count, nullptr);
    perOperation(state);
    JSGlobalContextRelease(ctx);
}
BENCHMARK(BM_HostFunctionCall);

void BM_SyncMethodCall(benchmark::State& state)
{
    BenchRuntime bench;
    for (auto _ : state)
        bench.runInScript("syncCalls", kBatch);
    perOperation(state);
}
BENCHMARK(BM_SyncMethodCall)->UseRealTime();

void BM_DirectBindingCall(benchmark::State& state)
{
    BenchRuntime bench;
    bench.loadBinding();
    for (auto _ : state)
        bench.runInScript("bindingCalls", kBatch);
    perOperation(state);
}
BENCHMARK(BM_DirectBindingCall)->UseRealTime();

void BM_AsyncCallRoundTrip(benchmark::State& state)
{
    BenchRuntime bench;
    for (auto _ : state)
        bench.runInScript("roundTrips", kBatch);
    perOperation(state);
}
BENCHMARK(BM_AsyncCallRoundTrip)->UseRealTime();

void BM_EventToListener(benchmark::State& state)
{
    BenchRuntime bench;
    auto module = bench.module();
    for (auto _ : state) {
        bench.runInScript("expectEvents", kBatch);
        std::uint64_t target = bench.completion.count() + 1;
        for (int i = 0; i < kBatch; ++i)
            module->sendEvent("onTick", foundation::Dictionary{{"i", i}});
        bench.completion.waitFor(target);
    }
    perOperation(state);
}
BENCHMARK(BM_EventToListener)->UseRealTime();

void BM_EventRoundTrip(benchmark::State& state)
{
    BenchRuntime bench;
    auto module = bench.module();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            std::uint64_t target = bench.completion.count() + 1;
            module->sendEvent("onPing", foundation::Dictionary{{"i", i}});
            bench.completion.waitFor(target);
        }
    }
    perOperation(state);
}
BENCHMARK(BM_EventRoundTrip)->UseRealTime();

void BM_ObjectToNative(benchmark::State& state)
{
    JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    JSValueRef count = JSValueMakeNumber(ctx, static_cast<double>(state.range(0)));
    JSValueRef make = JSEvaluateScript(
        ctx, JSString("(n) => { const o = {}; for (let i = 0; i < n; i++) o['key' + i] = i; return o; }"), nullptr,
        nullptr, 1, nullptr);
    JSValueRef object = JSObjectCallAsFunction(ctx, const_cast<JSObjectRef>(make), nullptr, 1, &count, nullptr);
    for (auto _ : state) {
        auto converted = toNativeValue(ctx, object);
        if (!converted)
            state.SkipWithError("the object did not convert");
        benchmark::DoNotOptimize(converted);
    }
    state.SetComplexityN(state.range(0));
    JSGlobalContextRelease(ctx);
}
BENCHMARK(BM_ObjectToNative)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
