// Classic module calls: names, constants, argument conversion, promises, queues.

#include "script_harness.h"
#include "test_modules.h"
#include "value_printer.h"

#include <gmock/gmock.h>

namespace runtime::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using ::testing::HasSubstr;

// The shared registry lists every class registered at load. IsSupersetOf allows other classes
// besides these four. ViewProbe shows that a class's module name can differ from its class name.
TEST(ModuleRegistryTest, ModulesInAStaticLibraryRegisterAtLoad)
{
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& moduleClass : ModuleRegistry::shared().classes())
        names.emplace_back(moduleClass.className, moduleClass.moduleName);
    EXPECT_THAT(names, ::testing::IsSupersetOf({std::pair<std::string, std::string>{"ProbeModule", "ProbeModule"},
                                                {"MainProbe", "MainProbe"},
                                                {"ViewProbe", "ViewProbeRenamed"},
                                                {"EventProbe", "EventProbe"}}));
}

// The object the script sees mixes constants and methods under their script names. setLanguage,
// spaced and noColon return nothing to wait for, so only setTCString's promise reports.
TEST(ModuleCallTest, ScriptSeesMethodsByScriptNameAndConstantsAsProperties)
{
    ScriptHarness harness(R"JS(
        const m = NativeModules.ProbeModule;
        report(Object.keys(m).sort());
        report([m.ANSWER, m.NAME, m.NESTED]);
        m.setLanguage('fr');
        m.spaced('x');
        m.noColon();
        m.setTCString('tc').then(report);
    )JS");
    auto reports = harness.reports(3);
    // Sorted keys: the three constants, then every exported method by script name.
    EXPECT_EQ(reports[0], Value(Array{"ANSWER", "NAME", "NESTED", "askMainThread", "callBack", "dropCallbacks", "echo",
                                      "explode", "names", "noColon", "optionals", "record", "rejectPlain", "rejectWithError",
                                      "resolveThenReject", "resolveTwice", "setLanguage", "setTCString",
                                      "settleFromPool", "spaced", "sum", "throwing", "typed", "whereAmI"}));
    // Constants keep their structure: a nested dictionary holding a mixed array comes through
    // intact.
    EXPECT_EQ(reports[1], Value(Array{42, "probe", Dictionary{{"list", Array{1, "two"}}}}));
    EXPECT_EQ(reports[2], Value("tc"));
    // Same serial queue, so the earlier calls have run.
    EXPECT_EQ(harness.module<ProbeModule>("ProbeModule")->recorded(),
              (std::vector<std::string>{"language fr", "spaced x", "noColon"}));
}

// The largest safe integer, 2**53-1 = 9007199254740991, must arrive exact as a 64-bit integer.
// Both null and undefined count as absent for optional parameters. A Date goes through echo and
// comes back as a Date with the same time.
TEST(ModuleCallTest, ArgumentsConvertToTheDeclaredTypes)
{
    ScriptHarness harness(R"JS(
        const m = NativeModules.ProbeModule;
        m.typed('t', 1.5, true, 2 ** 53 - 1, {k: [1]}, [1, 'x', null]).then(report);
        m.optionals(null, undefined).then(report);
        m.optionals('t', {a: 1}).then(report);
        m.echo(new Date(1000)).then((v) => report(v instanceof Date && v.getTime() === 1000));
        report(m.sum(2, 3));
        report(m.names());
        m.callBack((i, s) => report([i, s]), 2);
    )JS");
    // Eight reports: the two synchronous results, four promise results and two callback calls.
    auto reports = harness.reports(8);
    std::vector<Value> expected{
        Array{"t", 1.5, true, (std::int64_t{1} << 53) - 1, Dictionary{{"k", Array{1}}}, Array{1, "x", nullptr}},
        Dictionary{{"text", "<absent>"}, {"object", "<absent>"}},
        Dictionary{{"text", "t"}, {"object", Dictionary{{"a", 1}}}},
        true,
    };
    // The synchronous results come first: they are reported while the bundle loads.
    EXPECT_EQ(reports[0], Value(5));
    EXPECT_EQ(reports[1], Value(Array{"a", "b"}));
    // The asynchronous results may arrive in any order, so they are compared as sets after the
    // first two.
    EXPECT_THAT(std::vector<Value>(reports.begin() + 2, reports.end()),
                ::testing::IsSupersetOf(expected));
    EXPECT_THAT(std::vector<Value>(reports.begin() + 2, reports.end()),
                ::testing::IsSupersetOf({Value(Array{0, "call"}), Value(Array{1, "call"})}));
    // The harness counted no reports made off the thread it expects.
    EXPECT_EQ(harness.offThreadReports(), 0);
}

// Calls reach the module's queue in batches; they still run, and their promises
// settle, in the order the script made them.
TEST(ModuleCallTest, CallsRunAndSettleInTheOrderTheScriptMadeThem)
{
    // 2000 record calls are interleaved with 2000 echo calls. The final report is the count only
    // if every echo settled in index order; otherwise it is the array itself, so a failure shows
    // where the order broke.
    ScriptHarness harness(R"JS(
        const m = NativeModules.ProbeModule;
        const settled = [];
        const calls = [];
        for (let i = 0; i < 2000; i++) {
            m.record('call ' + i);
            calls.push(m.echo(i).then((v) => settled.push(v)));
        }
        Promise.all(calls).then(() => report(settled.every((v, i) => v === i) ? settled.length : settled));
    )JS");
    EXPECT_EQ(harness.reports(1), std::vector<Value>{2000});
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i)
        expected.push_back("call " + std::to_string(i));
    // The recorded texts match the order of the calls exactly, across every batch.
    EXPECT_EQ(harness.module<ProbeModule>("ProbeModule")->recorded(), expected);
}

TEST(ModuleCallTest, BadArgumentsThrowATypeErrorAndTheMethodIsNotCalled)
{
    // Each attempt reports either its error or 'no error'. The huge array's length is 4294967295.
    // echo converts any value and refuses it by size; record and typed refuse by kind before
    // reading any element. 2**63 is one past the largest 64-bit integer. explode(false) returns
    // undefined, so it reports that and then 'no error'.
    ScriptHarness harness(R"JS(
        const m = NativeModules.ProbeModule;
        const cycle = {}; cycle.self = cycle;
        const huge = []; huge.length = 2 ** 32 - 1;
        const attempts = [
            () => m.record(5),
            () => m.record(null),
            () => m.record(),
            () => m.record('a', 'b'),
            () => m.typed('t', 'one', true, 1, {}, []),
            () => m.typed('t', 1, true, 1.5, {}, []),
            () => m.typed('t', 1, true, 1, [], []),
            () => m.echo(() => 1),
            () => m.echo(cycle),
            () => m.callBack('not a function', 1),
            () => m.sum(1, 'two'),
            () => m.setTCString(7),
            () => m.record(() => 1),
            () => m.echo(huge),
            // Refused by kind: not one element is read.
            () => m.record(huge),
            () => m.typed('t', 1, true, 1, {}, {length: 2 ** 32 - 1}),
            () => m.typed('t', 1, true, 2 ** 63, {}, []),
            () => m.typed('t', 1, 'yes', 1, {}, []),
            () => m.explode(0),
            () => m.explode(true),
            () => report(m.explode(false)),
        ];
        for (const attempt of attempts) {
            try { attempt(); report('no error'); } catch (e) { report(e.name + ': ' + e.message); }
        }
        m.echo('done').then(report);
    )JS");
    // Twenty-three reports: one error for each of the first twenty attempts, then the undefined
    // result, 'no error' and the final 'done'.
    auto reports = harness.reports(23);
    std::vector<Value> expected{
        "TypeError: ProbeModule.record: argument 1 (text) must be a string, not a number",
        "TypeError: ProbeModule.record: argument 1 (text) must not be null",
        "TypeError: ProbeModule.record: expected 1 arguments, got 0",
        "TypeError: ProbeModule.record: expected 1 arguments, got 2",
        "TypeError: ProbeModule.typed: argument 2 (number) must be a number, not a string",
        "TypeError: ProbeModule.typed: argument 4 (count) must be an integer, not a number",
        "TypeError: ProbeModule.typed: argument 5 (object) must be an object, not an array",
        "TypeError: ProbeModule.echo: argument 1 (value) cannot convert: the value is a function",
        "TypeError: ProbeModule.echo: argument 1 (value) cannot convert: the value at .self is part of a cycle",
        "TypeError: ProbeModule.callBack: argument 1 (callback) must be a function",
        "TypeError: ProbeModule.sum: argument 2 (b) must be a number, not a string",
        "TypeError: ProbeModule.setTCString: argument 1 must be a string, not a number",
        "TypeError: ProbeModule.record: argument 1 (text) must be a string, not a function",
        "RangeError: ProbeModule.echo: argument 1 (value) cannot convert: the value has 4294967295 elements: the "
        "converted value would exceed 256 MiB",
        "TypeError: ProbeModule.record: argument 1 (text) must be a string, not an array",
        "TypeError: ProbeModule.typed: argument 6 (list) must be an array, not an object",
        "TypeError: ProbeModule.typed: argument 4 (count) is out of range",
        "TypeError: ProbeModule.typed: argument 3 (flag) must be a boolean, not a string",
        "TypeError: ProbeModule.explode: argument 1 (really) must be a boolean, not a number",
        "Error: ProbeModule.explode failed: exploded",
        Value(),
        "no error",
        "done",
    };
    // The order must match exactly, since every attempt here throws or returns synchronously.
    EXPECT_EQ(reports, expected);
    // Every record call failed its argument check, so none of them reached the module.
    EXPECT_TRUE(harness.module<ProbeModule>("ProbeModule")->recorded().empty());
}

TEST(ModuleCallTest, WhatTheScriptThrowsWhileAnArgumentIsReadReachesIt)
{
    // A throw from a proxy trap, a getter or valueOf during conversion reaches the caller as the
    // very same object, not a wrapped error. The record attempt shows that a string parameter
    // rejects an object without reading it, so trapped stays false. A revoked proxy gives a
    // TypeError that mentions revocation.
    ScriptHarness harness(R"JS(
        const m = NativeModules.ProbeModule;
        const thrown = new Error('from the script');
        let trapped = false;
        const attempts = [
            () => m.echo(new Proxy({}, {ownKeys() { throw thrown; }})),
            () => m.echo({nested: {get x() { throw thrown; }}}),
            () => m.optionals(null, new Proxy({}, {ownKeys() { throw thrown; }})),
            () => m.echo([Object.assign(new Date(0), {valueOf() { throw thrown; }})]),
            // A string parameter reads only a string: the trap never runs.
            () => m.record(new Proxy({}, {ownKeys() { trapped = true; throw thrown; }})),
        ];
        for (const attempt of attempts) {
            try { attempt(); report('no error'); } catch (e) { report(e === thrown ? 'the script\'s own' : e.message); }
        }
        report(trapped);
        try {
            const revocable = Proxy.revocable({}, {});
            revocable.revoke();
            m.echo(revocable.proxy);
        } catch (e) { report(e instanceof TypeError && /revoked/.test(e.message)); }
    )JS");
    // Seven reports: five attempts, the trapped flag, and the revoked-proxy check.
    EXPECT_EQ(harness.reports(7), (std::vector<Value>{
                                      "the script's own",
                                      "the script's own",
                                      "the script's own",
                                      "the script's own",
                                      "ProbeModule.record: argument 1 (text) must be a string, not an object",
                                      false,
                                      true,
                                  }));
    // No attempt got as far as calling record.
    EXPECT_TRUE(harness.module<ProbeModule>("ProbeModule")->recorded().empty());
}

TEST(ModuleCallTest, APromiseSettlesOnce)
{
    // Captures standard error for the whole test. The harness lives in the inner scope, so it has
    // ended before the capture is restored.
    CapturedOutput output;
    std::vector<Value> reports;
    {
        ScriptHarness harness(R"JS(
            const m = NativeModules.ProbeModule;
            m.resolveTwice().then(report, (e) => report('rejected ' + e.message));
            m.resolveThenReject().then(report, (e) => report('rejected ' + e.message));
            // Behind both on the module's serial queue: nothing else arrives after it.
            m.echo('last').then(report);
        )JS");
        reports = harness.reports(3);
    }
    output.restore();
    // Only the first settlement counts: resolveTwice delivers "first" and resolveThenReject
    // delivers "resolved". The later attempts go only to the log checked below.
    EXPECT_EQ(reports, (std::vector<Value>{"first", "resolved", "last"}));
    EXPECT_THAT(output.standardError(),
                HasSubstr("Promise of ProbeModule.resolveTwice is already settled; the further resolve is dropped"));
    EXPECT_THAT(output.standardError(),
                HasSubstr("Promise of ProbeModule.resolveThenReject is already settled; the further reject is dropped"));
}

TEST(ModuleCallTest, RejectionsCarryCodeAndError)
{
    // The fields helper copies the error's properties into a plain object. Properties that are
    // undefined drop out of the reported dictionary.
    ScriptHarness harness(R"JS(
        const m = NativeModules.ProbeModule;
        const fields = (e) => ({isError: e instanceof Error, message: e.message, code: e.code,
                                domain: e.domain, nativeCode: e.nativeCode, userInfo: e.userInfo});
        m.rejectWithError().catch((e) => report(fields(e)));
        m.rejectPlain().catch((e) => report(fields(e)));
        m.throwing().catch((e) => report(fields(e)));
    )JS");
    auto reports = harness.reports(3);
    // A rejection with a native error carries its domain, numeric code and user info as well as
    // the message and code.
    EXPECT_EQ(reports[0], Value(Dictionary{{"isError", true},
                                           {"message", "it failed"},
                                           {"code", "probe_error"},
                                           {"domain", "ProbeDomain"},
                                           {"nativeCode", 7},
                                           {"userInfo", Dictionary{{"NSLocalizedDescription", "it failed"},
                                                                   {"extra", 1}}}}));
    // A plain rejection has an empty message and only a code.
    EXPECT_EQ(reports[1], Value(Dictionary{{"isError", true}, {"message", ""}, {"code", "plain_error"}}));
    // An exception thrown by the method rejects the promise with the code native_exception and the
    // exception's message.
    EXPECT_EQ(reports[2], Value(Dictionary{{"isError", true}, {"message", "the probe threw"},
                                           {"code", "native_exception"}}));
}

TEST(ModuleCallTest, MethodsRunOnTheirQueues)
{
    ScriptHarness harness(R"JS(
        Promise.all([NativeModules.ProbeModule.whereAmI(), NativeModules.MainProbe.whereAmI(),
                     NativeModules.ViewProbeRenamed.whereAmI()]).then(report);
        report([NativeModules.MainProbe.createdOnMain, NativeModules.MainProbe.constantsOnMain]);
    )JS");
    // The constants report is made while the bundle loads, so it comes before the Promise.all
    // result.
    auto reports = harness.reports(2);
    EXPECT_EQ(reports[0], Value(Array{true, true}));
    EXPECT_EQ(reports[1], Value(Array{Dictionary{{"own", true}, {"main", false}}, Dictionary{{"main", true}},
                                      Dictionary{{"view", true}, {"main", false}}}));
    EXPECT_EQ(harness.offThreadReports(), 0);
    // The module table confirms the queues. ProbeModule has its own labelled queue, MainProbe uses
    // the main queue, and the renamed view module shares the runtime's view queue.
    const ModuleTable& modules = harness.runtime().modules();
    EXPECT_EQ(modules.find("ProbeModule")->queue.label(), "runtime.module.ProbeModule");
    EXPECT_EQ(modules.find("MainProbe")->queue, dispatch::Queue::main());
    EXPECT_EQ(modules.find("ViewProbeRenamed")->queue, harness.runtime().viewQueue());
}

TEST(ModuleCallTest, DroppedCallbacksReleaseTheirPromise)
{
    // A hundred calls drop their callbacks. The echo after them on the same serial queue marks the
    // point by which all of them have run.
    ScriptHarness harness(R"JS(
        const m = NativeModules.ProbeModule;
        for (let i = 0; i < 100; i++) m.dropCallbacks();
        m.echo('after').then(report);
    )JS");
    EXPECT_EQ(harness.reports(1), std::vector<Value>{"after"});
    // The drops ran first on the serial queue and posted their releases before
    // the echo settled; nothing the script handed over is held any more.
    std::size_t retained = 1;
    // The retained count is read on the script thread, where the script's values live.
    harness.onScriptThread([&](ScriptContext& script) { retained = script.retainedCount(); });
    EXPECT_EQ(retained, 0u);
}

// The script thread keeps waiting for the main thread while the main thread ends
// the runtime: ending serves the main queue, so neither waits for ever.
TEST(ModuleCallTest, EndingWhileTheScriptWaitsForTheMainThread)
{
    // askMainThread blocks the script until the main thread answers. The interval keeps making
    // that call, so the script is likely waiting when invalidate runs.
    ScriptHarness harness(R"JS(
        report(NativeModules.ProbeModule.askMainThread());
        setInterval(() => NativeModules.ProbeModule.askMainThread(), 0);
    )JS");
    EXPECT_EQ(harness.reports(1), std::vector<Value>{true});
    // Called from the test's thread; this returns only because ending the runtime keeps serving
    // the main queue.
    harness.runtime().invalidate();
    EXPECT_FALSE(harness.runtime().isValid());
}

} // namespace
} // namespace runtime::tests
