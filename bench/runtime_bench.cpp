// The UI runtime's costs, each per call or per event:
//   BM_HostFunctionCall      the floor of a synchronous call: the script calls a bare engine host function
//   BM_SyncMethodCall        a synchronous module method (arguments converted both ways)
//   BM_DirectBindingCall     a synchronous method of a direct-binding module (TurboModuleRegistry)
//   BM_TwoBareHops           the floor of an asynchronous call: a thread serving an io_context
//                            posts to a pool strand, which posts back
//   BM_AsyncCallRoundTrip    script -> module queue -> resolve -> promise settled in the script,
//                            one call at a time
//   BM_AsyncCallsInFlight/N  the script issues N calls, then awaits Promise.all
//   BM_AsyncCallWindow       a steady kWindow calls in flight, each settled call replaced by the next
//   BM_FireAndForgetCall     calls of a method without a promise, until the module has run them all
//   BM_EventToListener       native code sends events; a script listener receives them
//   BM_EventRoundTrip        one event at a time: send, the listener runs, native code hears back
// Each iteration runs a batch of operations (kBatch, or N); the per_op counter is
// the time of one, and the ratio counter divides it by the time of one operation
// of its floor (BM_HostFunctionCall for synchronous calls, BM_TwoBareHops for the
// rest), measured between the iterations. Asynchronous calls also show calls_per_s
// and script_cpu, the script thread's processor time for one call.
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

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using namespace runtime;

constexpr int kBatch = 1000;
constexpr int kWindowCalls = 100000; // the bundle keeps 1,000 of them in flight
constexpr int kFireAndForgetCalls = 10000;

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
            exportMethod("tick:(double)value", &BenchModule::tick),
        };
    }
    std::vector<std::string> supportedEvents() const override { return {"onTick", "onPing"}; }

    void echo(double value, PromiseResolve resolve, PromiseReject) { resolve(value); }
    double add(double a, double b) const { return a + b; }
    void tick(double)
    {
        ticks.fetch_add(1, std::memory_order_release);
        ticks.notify_one();
    }

    // Waits until tick() has run `target` times in all.
    void waitForTicks(std::uint64_t target)
    {
        for (auto seen = ticks.load(std::memory_order_acquire); seen < target; seen = ticks.load(std::memory_order_acquire))
            ticks.wait(seen);
    }
    std::atomic<std::uint64_t> ticks{0};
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
    const kWindow = 1000;
    globalThis.syncCalls = (n) => { let s = 0; for (let i = 0; i < n; i++) s = m.add(s, 1); done(); };
    let binding;
    globalThis.loadBinding = () => { binding = TurboModuleRegistry.getEnforcing('BenchBinding'); done(); };
    globalThis.bindingCalls = (n) => { const b = binding; let s = 0; for (let i = 0; i < n; i++) s = b.add(s, 1); done(); };
    globalThis.roundTrips = async (n) => { for (let i = 0; i < n; i++) await m.echo(i); done(); };
    globalThis.inFlight = (n) => {
        const calls = new Array(n);
        for (let i = 0; i < n; i++) calls[i] = m.echo(i);
        Promise.all(calls).then(() => done());
    };
    // kWindow calls in flight until `total` have settled.
    globalThis.windowed = (total) => {
        let issued = 0;
        let settled = 0;
        const next = () => {
            if (++settled === total) done();
            else if (issued < total) m.echo(issued++).then(next);
        };
        for (; issued < Math.min(total, kWindow);) m.echo(issued++).then(next);
    };
    globalThis.fireAndForget = (n) => { for (let i = 0; i < n; i++) m.tick(i); };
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

    // The processor time the script thread has used so far, in seconds.
    double scriptThreadSeconds()
    {
        std::atomic<double> seconds{-1};
        runtime->postToScript([&](ScriptContext&) {
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
            seconds.notify_one();
        });
        seconds.wait(-1);
        return seconds;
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

// The script calls a bare host function kBatch times per batch.
class BareHostCalls {
public:
    BareHostCalls() : ctx_(JSGlobalContextCreate(nullptr))
    {
        JSObjectRef noop = JSObjectMakeFunctionWithCallback(
            ctx_, nullptr, [](JSContextRef c, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
                return JSValueMakeUndefined(c);
            });
        setProperty(ctx_, JSContextGetGlobalObject(ctx_), "noop", noop);
        loop_ = JSEvaluateScript(ctx_, JSString("(n) => { for (let i = 0; i < n; i++) noop(i); }"), nullptr, nullptr,
                                 1, nullptr);
    }
    ~BareHostCalls() { JSGlobalContextRelease(ctx_); }

    void runBatch()
    {
        JSValueRef count = JSValueMakeNumber(ctx_, kBatch);
        JSObjectCallAsFunction(ctx_, const_cast<JSObjectRef>(loop_), nullptr, 1, &count, nullptr);
    }

private:
    JSGlobalContextRef ctx_;
    JSValueRef loop_;
};

// Two bare Asio hops, kBatch times one after the other per batch: a thread
// serving an io_context, as the script thread does, posts to a strand of a pool
// as large as the dispatch pool, which posts back.
class BareHops {
public:
    BareHops()
        : keepAlive_(asio::make_work_guard(io_))
        , pool_(std::max(2u, std::thread::hardware_concurrency()))
        , strand_(asio::make_strand(pool_.get_executor()))
        , thread_([this] { io_.run(); })
    {
    }
    ~BareHops()
    {
        keepAlive_.reset();
        thread_.join();
        pool_.join();
    }

    void runBatch()
    {
        std::uint64_t target = completion_.count() + 1;
        asio::post(io_, [this] { hop(kBatch); });
        completion_.waitFor(target);
    }

private:
    void hop(int left)
    {
        if (left == 0) {
            completion_.signal();
            return;
        }
        asio::post(strand_, [this, left] { asio::post(io_, [this, left] { hop(left - 1); }); });
    }

    Completion completion_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> keepAlive_;
    asio::thread_pool pool_;
    asio::strand<asio::thread_pool::executor_type> strand_;
    std::thread thread_;
};

// Runs `batch` once an iteration, each running `perIteration` operations, and
// after each iteration, with the clock paused, a batch of kBatch operations of
// `Floor`: paired so, the ratio holds while the load of a shared machine drifts.
// per_op: the time of one operation; ratio: that time over the time of one
// operation of the floor; calls_per_s (when asked for): operations a second;
// script_cpu (given the runtime): the script thread's processor time for one
// operation, which the load of other processes hardly changes.
enum class Throughput { Omit, Show };
template <class Floor, class Batch>
void measure(benchmark::State& state, int perIteration, Batch&& batch, Throughput throughput = Throughput::Omit,
             BenchRuntime* bench = nullptr)
{
    using Clock = std::chrono::steady_clock;
    const double scriptStart = bench ? bench->scriptThreadSeconds() : 0;
    Floor floor;
    floor.runBatch(); // warms it up
    Clock::duration measured{};
    Clock::duration floorTime{};
    for (auto _ : state) {
        auto start = Clock::now();
        batch();
        auto end = Clock::now();
        measured += end - start;
        state.PauseTiming();
        floor.runBatch();
        floorTime += Clock::now() - end;
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    const double perOperation = std::chrono::duration<double>(measured).count() / (iterations * perIteration);
    const double floorPerOperation = std::chrono::duration<double>(floorTime).count() / (iterations * kBatch);
    state.counters["per_op"] =
        benchmark::Counter(perIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ratio"] = perOperation / floorPerOperation;
    if (throughput == Throughput::Show)
        state.counters["calls_per_s"] = benchmark::Counter(perIteration, benchmark::Counter::kIsIterationInvariantRate);
    if (bench)
        state.counters["script_cpu"] = benchmark::Counter((bench->scriptThreadSeconds() - scriptStart) / (iterations * perIteration));
}

void BM_HostFunctionCall(benchmark::State& state)
{
    BareHostCalls calls;
    measure<BareHostCalls>(state, kBatch, [&] { calls.runBatch(); });
}
BENCHMARK(BM_HostFunctionCall);

void BM_TwoBareHops(benchmark::State& state)
{
    BareHops hops;
    measure<BareHops>(state, kBatch, [&] { hops.runBatch(); });
}
BENCHMARK(BM_TwoBareHops)->UseRealTime();

void BM_SyncMethodCall(benchmark::State& state)
{
    BenchRuntime bench;
    measure<BareHostCalls>(state, kBatch, [&] { bench.runInScript("syncCalls", kBatch); });
}
BENCHMARK(BM_SyncMethodCall)->UseRealTime();

void BM_DirectBindingCall(benchmark::State& state)
{
    BenchRuntime bench;
    bench.loadBinding();
    measure<BareHostCalls>(state, kBatch, [&] { bench.runInScript("bindingCalls", kBatch); });
}
BENCHMARK(BM_DirectBindingCall)->UseRealTime();

void BM_AsyncCallRoundTrip(benchmark::State& state)
{
    BenchRuntime bench;
    measure<BareHops>(
        state, kBatch, [&] { bench.runInScript("roundTrips", kBatch); }, Throughput::Omit, &bench);
}
BENCHMARK(BM_AsyncCallRoundTrip)->UseRealTime();

void BM_AsyncCallsInFlight(benchmark::State& state)
{
    const int calls = static_cast<int>(state.range(0));
    BenchRuntime bench;
    measure<BareHops>(
        state, calls, [&] { bench.runInScript("inFlight", calls); }, Throughput::Show, &bench);
}
BENCHMARK(BM_AsyncCallsInFlight)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

void BM_AsyncCallWindow(benchmark::State& state)
{
    BenchRuntime bench;
    measure<BareHops>(
        state, kWindowCalls, [&] { bench.runInScript("windowed", kWindowCalls); }, Throughput::Show, &bench);
}
BENCHMARK(BM_AsyncCallWindow)->UseRealTime();

void BM_FireAndForgetCall(benchmark::State& state)
{
    BenchRuntime bench;
    auto module = bench.module();
    auto batch = [&] {
        std::uint64_t target = module->ticks.load() + kFireAndForgetCalls;
        // fireAndForget() calls no done(): the module's count is the finish line.
        bench.runtime->postToScript([](ScriptContext& script) {
            JSContextRef ctx = script.context();
            JSValueRef function = getProperty(ctx, script.global(), "fireAndForget");
            JSValueRef value = JSValueMakeNumber(ctx, kFireAndForgetCalls);
            script.call(const_cast<JSObjectRef>(function), nullptr, std::span(&value, 1));
        });
        module->waitForTicks(target);
    };
    measure<BareHops>(state, kFireAndForgetCalls, batch, Throughput::Show, &bench);
}
BENCHMARK(BM_FireAndForgetCall)->UseRealTime();

void BM_EventToListener(benchmark::State& state)
{
    BenchRuntime bench;
    auto module = bench.module();
    measure<BareHops>(state, kBatch, [&] {
        bench.runInScript("expectEvents", kBatch);
        std::uint64_t target = bench.completion.count() + 1;
        for (int i = 0; i < kBatch; ++i)
            module->sendEvent("onTick", foundation::Dictionary{{"i", i}});
        bench.completion.waitFor(target);
    });
}
BENCHMARK(BM_EventToListener)->UseRealTime();

void BM_EventRoundTrip(benchmark::State& state)
{
    BenchRuntime bench;
    auto module = bench.module();
    measure<BareHops>(state, kBatch, [&] {
        for (int i = 0; i < kBatch; ++i) {
            std::uint64_t target = bench.completion.count() + 1;
            module->sendEvent("onPing", foundation::Dictionary{{"i", i}});
            bench.completion.waitFor(target);
        }
    });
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
