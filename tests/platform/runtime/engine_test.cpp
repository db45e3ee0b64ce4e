// The script engine as a bundle sees it: timers, microtasks, console, errors,
// the bundle's load and the application's start.

#include "script_harness.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>

#include <new>
#include <stdexcept>

namespace runtime::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::serveMainUntil;

// No modules: these tests are about the engine alone.
const ModuleRegistry kNoModules;

// Tests run small scripts through ScriptHarness with no modules. Each checks what the script
// passes to report, what lands in captured standard output and error, or what the runtime reports
// as fatal. They cover the order of timers and microtasks, argument checks on timers, and C++
// exceptions from native functions surfacing as script errors. They also cover callback functions
// surviving garbage collection, console formatting and stream choice, uncaught errors after load
// against errors during load, starting a registered application, and making one runtime after
// another.
TEST(EngineTest, TimersAndMicrotasksRunInOrder)
{
    // Expected order: synchronous code first, then the promise and queueMicrotask callbacks in the
    // order queued, then the two 0 ms timers in creation order. The cleared 5 ms timer and
    // clearing an id that was never issued must both leave no trace in the array.
    ScriptHarness harness(R"JS(
        const order = [];
        setTimeout(() => order.push('t0'), 0);
        setTimeout((a, b) => order.push('args ' + a + b), 0, 'x', 'y');
        // Made after the 0 ms timers, so its deadline is later however slowly this runs.
        setTimeout(() => order.push('t20'), 20);
        const cleared = setTimeout(() => order.push('cleared'), 5);
        clearTimeout(cleared);
        clearTimeout(12345);
        Promise.resolve().then(() => order.push('promise'));
        queueMicrotask(() => order.push('microtask'));
        order.push('sync');
        let n = 0;
        const interval = setInterval(() => {
            order.push('interval ' + n);
            if (++n === 3) {
                clearInterval(interval);
                setTimeout(() => report(order), 30);
            }
        }, 1);
    )JS", &kNoModules);

    // The script reports once, with the whole order array, 30 ms after the third interval tick has
    // cleared the interval.
    auto reports = harness.reports(1);
    ASSERT_EQ(reports.size(), 1u);
    const Array& order = *reports[0].asArray();
    // Nine entries are expected: five fixed ones, three interval ticks and t20.
    // UnorderedElementsAre below then pins the tail to exactly those four.
    ASSERT_GE(order.size(), 9u);
    EXPECT_EQ(Array(order.begin(), order.begin() + 5), (Array{"sync", "promise", "microtask", "t0", "args xy"}));
    // The intervals and the 20 ms timer interleave by time; each keeps its own order.
    Array rest(order.begin() + 5, order.end());
    EXPECT_THAT(rest, ::testing::UnorderedElementsAre("interval 0", "interval 1", "interval 2", "t20"));
    // Dropping t20 leaves only the interval entries, which must read 0, 1, 2 wherever t20 fell
    // among them.
    Array intervals;
    for (const auto& entry : rest)
        if (entry != Value("t20"))
            intervals.push_back(entry);
    EXPECT_EQ(intervals, (Array{"interval 0", "interval 1", "interval 2"}));
}

// Each attempt reports 'accepted' or the thrown error's name. A string callback, a missing
// callback, a non-function microtask and a Symbol delay must each throw TypeError. A delay whose
// valueOf throws must let that very error through unchanged.
TEST(EngineTest, TimersRefuseWhatIsNotAFunctionOrADelay)
{
    ScriptHarness harness(R"JS(
        const thrown = new Error('from valueOf');
        const attempts = [
            () => setTimeout('code', 0),
            () => setInterval(),
            () => queueMicrotask(1),
            () => setTimeout(() => report('fired'), {valueOf() { throw thrown; }}),
            () => setInterval(() => report('fired'), Symbol('delay')),
        ];
        for (const attempt of attempts) {
            try { attempt(); report('accepted'); } catch (e) { report(e === thrown ? 'the script\'s own' : e.name); }
        }
        setTimeout(() => report('later'), 5);
    )JS", &kNoModules);
    // The sixth report, 'later', shows the timer queue still works after the refusals. A refused
    // timer that fired anyway would report 'fired' and shift this list.
    EXPECT_EQ(harness.reports(6),
              (std::vector<Value>{"TypeError", "TypeError", "TypeError", "the script's own", "TypeError", "later"}));
}

// Throws bad_alloc without arguments, another exception with them.
JSValueRef failingBody(std::span<const JSValueRef> arguments)
{
    // The two branches let a test tell the out-of-memory path, expected as RangeError, apart from
    // any other exception, expected as Error carrying the what() text.
    if (arguments.empty())
        throw std::bad_alloc();
    throw std::runtime_error("the native side failed");
}

// Routes every call to failingBody, so callback functions are checked the same way as host
// functions.
class FailingCallee final : public NativeCallee {
public:
    JSValueRef call(JSContextRef, JSObjectRef, std::span<const JSValueRef> arguments, JSValueRef*) override
    {
        return failingBody(arguments);
    }
};

// Answers its number, or the `this` it was called with when asked.
class NumberCallee final : public NativeCallee {
public:
    explicit NumberCallee(double number) : number_(number) {}
    // With any argument it returns the receiver, which lets the script check that call() passes
    // its this. Without arguments it returns number_, which tells each callee apart.
    JSValueRef call(JSContextRef ctx, JSObjectRef thisObject, std::span<const JSValueRef> arguments,
                    JSValueRef*) override
    {
        if (!arguments.empty())
            return thisObject;
        return JSValueMakeNumber(ctx, number_);
    }

private:
    double number_;
};

// Native functions are added on the script thread after the bundle has run, then called from a
// script evaluated there. Each of the four calls must throw into the script, where the catch
// blocks report it.
TEST(EngineTest, AnExceptionEscapingNativeCodeBecomesAScriptError)
{
    // Both kinds of native function: host functions and callback functions.
    ScriptHarness harness("report('loaded');", &kNoModules);
    // The first report, 'loaded', comes from the bundle itself and leads the list checked at the
    // end.
    harness.reports(1);
    harness.onScriptThread([](ScriptContext& script) {
        script.setGlobal("failingHost",
                         script.makeFunction("failingHost", [](JSContextRef, JSObjectRef,
                                                               std::span<const JSValueRef> arguments,
                                                               JSValueRef*) { return failingBody(arguments); }));
        script.setGlobal("failingCallback",
                         script.makeCallbackFunction("failingCallback", std::make_unique<FailingCallee>()));
        JSValueRef exception = nullptr;
        script.evaluate(R"JS(
            for (const failing of [failingHost, failingCallback]) {
                for (const attempt of [() => failing(), () => failing(1)]) {
                    try { attempt(); report('no error'); } catch (e) { report(e.name + ': ' + e.message); }
                }
            }
        )JS", "test.js", &exception);
        // Every call sits in a try block, so no exception may come out of evaluate.
        EXPECT_EQ(exception, nullptr);
    });
    // Each message starts with the function's name, so the test can tell which native function
    // failed and how.
    EXPECT_EQ(harness.reports(5), (std::vector<Value>{"loaded", "RangeError: failingHost: out of memory",
                                                      "Error: failingHost failed: the native side failed",
                                                      "RangeError: failingCallback: out of memory",
                                                      "Error: failingCallback failed: the native side failed"}));
}

TEST(EngineTest, CallbackFunctionsAreFunctionsThatFindTheirOwnCallee)
{
    ScriptHarness harness("report('loaded');", &kNoModules);
    harness.reports(1);
    harness.onScriptThread([](ScriptContext& script) {
        JSContextRef ctx = script.context();
        // The callee object is handed over by unique_ptr, and the function alone is what the
        // script can reach.
        script.setGlobal("seven", script.makeCallbackFunction("seven", std::make_unique<NumberCallee>(7)));
        // Functions the engine collects leave their addresses to new ones, which
        // must reach their own callee, not a collected one's.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 200; ++i)
                script.makeCallbackFunction("dropped", std::make_unique<NumberCallee>(-1));
            // Three rounds of 200 unreachable callback functions, each ended by a forced
            // collection, leave freed space for the kept functions made next.
            JSGarbageCollect(ctx);
        }
        // The 200 kept functions each answer their own index. A mix-up with a collected callee,
        // which answers -1, or with a neighbour shows as a mismatch.
        JSObjectRef kept = JSObjectMake(ctx, nullptr, nullptr);
        for (int i = 0; i < 200; ++i)
            setProperty(ctx, kept, std::to_string(i),
                        script.makeCallbackFunction("kept", std::make_unique<NumberCallee>(i)));
        script.setGlobal("kept", kept);
        JSValueRef exception = nullptr;
        // Expected: name 'seven', an instance of Function, 7 without arguments, and the 'self'
        // receiver back with one argument. Loose equality is used because the receiver arrives as
        // a JSObjectRef, an object, and is compared with a string primitive.
        script.evaluate(R"JS(
            report([seven.name, seven instanceof Function, seven(), seven.call('self', 1) == 'self']);
            report(Object.keys(kept).every((key) => kept[key]() === Number(key)));
        )JS", "test.js", &exception);
        EXPECT_EQ(exception, nullptr);
    });
    EXPECT_EQ(harness.reports(3), (std::vector<Value>{"loaded", Array{"seven", true, 7, true}, true}));
}

TEST(EngineTest, ConsoleWritesToTheRightStreams)
{
    CapturedOutput output;
    {
        ScriptHarness harness(R"JS(
            console.log('plain', 1, {a: [1, 'x'], 'odd key': null}, undefined);
            console.info('info line');
            console.warn('warn line');
            console.error(new TypeError('boom'));
            const cycle = {name: 'c'}; cycle.self = cycle;
            console.log(cycle, [new Date(0)], new Uint8Array([1, 2]));
            report('done');
        )JS", &kNoModules);
        harness.reports(1);
    }
    output.restore();
    std::string out = output.standardOutput();
    std::string err = output.standardError();
    // String values and keys that are not identifiers are quoted, and undefined prints bare.
    EXPECT_THAT(out, HasSubstr("plain 1 { a: [ 1, \"x\" ], \"odd key\": null } undefined\n"));
    EXPECT_THAT(out, HasSubstr("info line\n"));
    // A cycle prints as [Circular], a Date in ISO form, and a typed array with its type name and
    // length.
    EXPECT_THAT(out, HasSubstr("{ name: \"c\", self: [Circular] } [ 1970-01-01T00:00:00.000Z ] Uint8Array(2) [ 1, 2 ]\n"));
    EXPECT_THAT(out, Not(HasSubstr("warn line")));
    EXPECT_THAT(err, HasSubstr("warn line\n"));
    EXPECT_THAT(err, HasSubstr("TypeError: boom"));
    EXPECT_THAT(err, Not(HasSubstr("info line")));
}

// Errors thrown from a timer and from a microtask after load are only logged. The later timer
// still reports, and no fatal error is recorded.
TEST(EngineTest, LaterExceptionIsReportedAndTheScriptRunsOn)
{
    CapturedOutput output;
    std::optional<std::string> fatal;
    {
        ScriptHarness harness(R"JS(
            function failInTimer() { throw new TypeError('timer failure'); }
            setTimeout(failInTimer, 0);
            queueMicrotask(() => { throw new Error('microtask failure'); });
            setTimeout(() => report('still running'), 5);
        )JS", &kNoModules);
        EXPECT_EQ(harness.reports(1), std::vector<Value>{"still running"});
        fatal = harness.fatal();
    }
    output.restore();
    EXPECT_EQ(fatal, std::nullopt);
    // The log line carries a stack frame naming the function that threw.
    EXPECT_THAT(output.standardError(), HasSubstr("Uncaught TypeError: timer failure\n    at failInTimer@"));
    EXPECT_THAT(output.standardError(), HasSubstr("Uncaught Error: microtask failure"));
}

// An error thrown while the bundle first runs is fatal. The report names the bundle's file URL and
// the stack frame of the throwing function.
TEST(EngineTest, ExceptionWhileLoadingIsFatal)
{
    CapturedOutput output;
    std::optional<std::string> fatal;
    {
        ScriptHarness harness(R"JS(
            function loadStep() { throw new Error('load failure'); }
            loadStep();
        )JS", &kNoModules);
        fatal = harness.waitForFatal();
    }
    output.restore();
    ASSERT_TRUE(fatal);
    EXPECT_THAT(*fatal, HasSubstr("Fatal error: exception while loading the bundle file://"));
    EXPECT_THAT(*fatal, HasSubstr("Error: load failure\n    at loadStep@file://"));
    // The whole fatal text must also appear on standard error.
    EXPECT_THAT(output.standardError(), HasSubstr(*fatal));
}

// Two fatal load paths are checked: a bundle that fails to parse, and a runtime built directly on
// a bundle path that does not exist.
TEST(EngineTest, SyntaxErrorAndMissingBundleAreFatal)
{
    CapturedOutput output;
    {
        ScriptHarness harness("function (", &kNoModules);
        auto fatal = harness.waitForFatal();
        ASSERT_TRUE(fatal);
        EXPECT_THAT(*fatal, HasSubstr("SyntaxError"));
    }
    {
        // The runtime is built by hand so the bundle URL can point nowhere. The mutex guards
        // fatal, which the callback sets and the wait loop below reads.
        RuntimeOptions options;
        options.registry = &kNoModules;
        std::mutex mutex;
        std::optional<std::string> fatal;
        options.onFatalError = [&](const std::string& report) {
            std::lock_guard lock(mutex);
            fatal = report;
        };
        Runtime runtime(foundation::URL::fileURLWithPath("/nonexistent/parvoxen/main.jsbundle"), std::move(options));
        runtime.start();
        serveMainUntil([&] {
            std::lock_guard lock(mutex);
            return fatal.has_value();
        });
        // The runtime is invalidated before the checks, whatever they find.
        runtime.invalidate();
        ASSERT_TRUE(fatal);
        EXPECT_THAT(*fatal, HasSubstr("cannot load the bundle: cannot read /nonexistent/parvoxen/main.jsbundle: No such file"));
    }
}

// runApplication must call the registered runnable with an object holding rootTag and
// initialProps, the latter equal to the dictionary passed in.
TEST(EngineTest, RunsARegisteredApplication)
{
    ScriptHarness harness(R"JS(
        AppRegistry.registerRunnable('Parvoxen', (parameters) => report(parameters));
    )JS", &kNoModules);
    harness.runtime().runApplication("Parvoxen", 11, Dictionary{{"user", "ada"}, {"count", 2}});
    auto reports = harness.reports(1);
    EXPECT_EQ(reports[0], Value(Dictionary{{"rootTag", 11}, {"initialProps", Dictionary{{"user", "ada"}, {"count", 2}}}}));
    EXPECT_EQ(harness.fatal(), std::nullopt);
}

TEST(EngineTest, UnknownOrFailingApplicationIsFatal)
{
    CapturedOutput output;
    ScriptHarness harness(R"JS(
        AppRegistry.registerRunnable('Broken', () => { throw new Error('start failure'); });
    )JS", &kNoModules);
    // Nothing is registered as Nobody, so this start must fail with a message naming it.
    harness.runtime().runApplication("Nobody", 1);
    auto fatal = harness.waitForFatal();
    ASSERT_TRUE(fatal);
    EXPECT_THAT(*fatal, HasSubstr("cannot run the application \"Nobody\""));
    EXPECT_THAT(*fatal, HasSubstr("No application is registered under the name \"Nobody\""));

    // A fresh harness runs the runnable that throws on start, whose error text must reach the
    // fatal report.
    ScriptHarness broken(R"JS(
        AppRegistry.registerRunnable('Broken', () => { throw new Error('start failure'); });
    )JS", &kNoModules);
    broken.runtime().runApplication("Broken", 1);
    auto brokenFatal = broken.waitForFatal();
    ASSERT_TRUE(brokenFatal);
    EXPECT_THAT(*brokenFatal, HasSubstr("Error: start failure"));
}

// A reload: the runtime is destroyed and a new one made, again and again.
TEST(EngineTest, RuntimesFollowOneAnother)
{
    // Each round leaves a 1 ms interval running when the harness goes out of scope, so every
    // teardown happens with a timer still pending before the next runtime is made.
    for (int round = 0; round < 3; ++round) {
        ScriptHarness harness(R"JS(
            setInterval(() => {}, 1);
            setTimeout(() => report('loaded'), 0);
        )JS", &kNoModules);
        EXPECT_EQ(harness.reports(1), std::vector<Value>{"loaded"});
    }
}

} // namespace
} // namespace runtime::tests
