/*
 * Implements the test-only modules. ProbeModule covers argument conversion, repeated and missing
 * settlements, rejections with and without an error, thrown exceptions, callbacks, synchronous
 * methods and thread checks. MainProbe and ViewProbe resolve with where their methods run, and
 * EventProbe sends events before resolving. Each exportMethod pairs signature text with a member
 * function, and the PV_REGISTER_MODULE lines at the end register all four classes. ProbeModule's
 * recorded_ list is the only state written from methods and read back by tests, and mutex_ guards
 * it.
 */
#include "test_modules.h"

#include "platform/dispatch/queue.h"
#include "platform/runtime/modules/module_registry.h"

#include <stdexcept>
#include <thread>

namespace runtime::tests {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

// Several entries exercise signature parsing: unnamed parts ("resolveThenReject:rejecter:",
// "setTCString::rejecter:"), surrounding spaces, no colon at all, and one extra third argument.
std::vector<MethodExport> ProbeModule::exportedMethods()
{
    using P = ProbeModule;
    return {
        exportMethod("echo:(id)value resolver:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &P::echo),
        exportMethod("typed:(NSString *)text number:(double)number flag:(BOOL)flag count:(NSInteger)count "
                     "object:(NSDictionary *)object list:(NSArray *)list resolver:(PromiseResolve)resolve "
                     "rejecter:(PromiseReject)reject",
                     &P::typed),
        exportMethod("optionals:(NSString *)text object:(NSDictionary *)object resolver:(PromiseResolve)resolve "
                     "rejecter:(PromiseReject)reject",
                     &P::optionals),
        exportMethod("resolveTwice:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &P::resolveTwice),
        exportMethod("resolveThenReject:rejecter:", &P::resolveThenReject),
        exportMethod("rejectWithError:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &P::rejectWithError),
        exportMethod("rejectPlain:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &P::rejectPlain),
        exportMethod("dropCallbacks:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &P::dropCallbacks),
        exportMethod("throwing:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &P::throwing),
        exportMethod("whereAmI:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &P::whereAmI),
        exportMethod("callBack:(ScriptCallback)callback times:(double)times", &P::callBack),
        exportMethod("settleFromPool:(double)racers resolver:(PromiseResolve)resolve rejecter:(PromiseReject)reject",
                     &P::settleFromPool),
        exportMethod("record:(NSString *)text", &P::record),
        exportMethod("language:(NSString *)lang", &P::language, "setLanguage"),
        exportMethod("setTCString::rejecter:", &P::tcString),
        exportMethod("  spaced  :(NSString *)text", &P::spaced),
        exportMethod("noColon", &P::noColon),
        exportSyncMethod("sum:(double)a with:(double)b", &P::sum),
        exportSyncMethod("names", &P::names),
        exportSyncMethod("askMainThread", &P::askMainThread),
        exportSyncMethod("explode:(BOOL)really", &P::explode),
        // Refused at set-up: the text has one argument, the member two.
        exportMethod("mismatched:(double)a", &P::sum),
    };
}

Dictionary ProbeModule::constantsToExport()
{
    // The nested dictionary and mixed-type array give constant conversion something recursive to
    // handle.
    return {{"ANSWER", 42}, {"NAME", "probe"}, {"NESTED", Dictionary{{"list", Array{1, "two"}}}}};
}

void ProbeModule::echo(Value value, PromiseResolve resolve, PromiseReject)
{
    resolve(std::move(value));
}

void ProbeModule::typed(std::string text, double number, bool flag, std::int64_t count, Dictionary object,
                        Array list, PromiseResolve resolve, PromiseReject)
{
    resolve(Array{text, number, flag, count, object, list});
}

void ProbeModule::optionals(std::optional<std::string> text, std::optional<Dictionary> object, PromiseResolve resolve,
                            PromiseReject)
{
    resolve(Dictionary{{"text", text ? Value(*text) : Value("<absent>")},
                       {"object", object ? Value(*object) : Value("<absent>")}});
}

void ProbeModule::resolveTwice(PromiseResolve resolve, PromiseReject)
{
    // The second resolve reaches a promise that is already settled.
    resolve("first");
    resolve("second");
}

void ProbeModule::resolveThenReject(PromiseResolve resolve, PromiseReject reject)
{
    resolve("resolved");
    // The reject comes after the promise has already resolved.
    reject("late", "too late");
}

void ProbeModule::rejectWithError(PromiseResolve, PromiseReject reject)
{
    // This rejection carries an error with a domain, a code and extra user info alongside the code
    // and message.
    reject("probe_error", "it failed",
           foundation::Error("ProbeDomain", 7, Dictionary{{"NSLocalizedDescription", "it failed"}, {"extra", 1}}));
}

void ProbeModule::rejectPlain(PromiseResolve, PromiseReject reject)
{
    // The rejection message is empty.
    reject("plain_error", "");
}

// Both callbacks go out of scope unsettled, so the promise never settles from here.
void ProbeModule::dropCallbacks(PromiseResolve, PromiseReject) {}

void ProbeModule::throwing(PromiseResolve, PromiseReject)
{
    // The exception escapes a method running on the module's queue.
    throw std::runtime_error("the probe threw");
}

void ProbeModule::whereAmI(PromiseResolve resolve, PromiseReject)
{
    // "own" tells whether the call is running on this module's own method queue.
    resolve(Dictionary{{"own", runtimeLink()->methodQueue().isCurrent()}, {"main", dispatch::isMainThread()}});
}

void ProbeModule::callBack(ScriptCallback callback, double times)
{
    // Because times is a double, the loop runs while i < times; for example, times 2.5 gives three
    // calls (i = 0, 1, 2).
    for (int i = 0; i < times; ++i)
        callback(Array{i, "call"});
}

// Each posted task holds its own copies of resolve and reject, so up to `racers` threads try to
// settle the same promise at once. With 8 racers, 0, 2, 4 and 6 resolve with their index, and 1,
// 3, 5 and 7 reject with it as the message. With 0 racers nothing is posted and the callbacks are
// dropped on return.
void ProbeModule::settleFromPool(double racers, PromiseResolve resolve, PromiseReject reject)
{
    for (int i = 0; i < racers; ++i)
        dispatch::Queue::global().async([i, resolve, reject] {
            if (i % 2)
                reject("racer", std::to_string(i));
            else
                resolve(i);
        });
}

void ProbeModule::record(const std::string& text)
{
    // The lock is needed because language, spaced and noColon write here while tests read through
    // recorded().
    std::lock_guard lock(mutex_);
    recorded_.push_back(text);
}

void ProbeModule::language(std::string lang)
{
    record("language " + lang);
}

void ProbeModule::tcString(std::string text, PromiseResolve resolve, PromiseReject)
{
    resolve(text);
}

void ProbeModule::spaced(std::string text)
{
    record("spaced " + text);
}

void ProbeModule::noColon()
{
    record("noColon");
}

double ProbeModule::sum(double a, double b) const
{
    return a + b;
}

bool ProbeModule::askMainThread() const
{
    // Blocks until the main thread runs the lambda, so the result is true only when that hop
    // actually reached the main thread.
    return dispatch::syncMainResult([] { return dispatch::isMainThread(); });
}

std::optional<std::string> ProbeModule::explode(bool really) const
{
    // The exception leaves a synchronous method and goes straight back to the calling script.
    if (really)
        throw std::runtime_error("exploded");
    return std::nullopt;
}

std::vector<std::string> ProbeModule::names() const
{
    return {"a", "b"};
}

std::vector<std::string> ProbeModule::recorded() const
{
    // Returns a copy taken under the lock, so callers never touch the list while a method is
    // appending to it.
    std::lock_guard lock(mutex_);
    return recorded_;
}

std::vector<MethodExport> MainProbe::exportedMethods()
{
    return {exportMethod("whereAmI:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &MainProbe::whereAmI)};
}

// Records whether construction ran on the main thread, since requiresMainQueueSetup asks for it
// there.
MainProbe::MainProbe() : createdOnMain(dispatch::isMainThread()) {}

Dictionary MainProbe::constantsToExport()
{
    // constantsOnMain is checked when constants are requested, separately from where construction
    // happened.
    return {{"createdOnMain", createdOnMain}, {"constantsOnMain", dispatch::isMainThread()}};
}

void MainProbe::whereAmI(PromiseResolve resolve, PromiseReject)
{
    resolve(Dictionary{{"main", dispatch::isMainThread()}});
}

std::vector<MethodExport> ViewProbe::exportedMethods()
{
    return {exportMethod("whereAmI:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &ViewProbe::whereAmI)};
}

void ViewProbe::whereAmI(PromiseResolve resolve, PromiseReject)
{
    // "view" tells whether the call is running on the runtime's view queue.
    resolve(Dictionary{{"view", runtimeLink()->viewQueue().isCurrent()}, {"main", dispatch::isMainThread()}});
}

std::vector<MethodExport> EventProbe::exportedMethods()
{
    return {exportMethod("ping:(double)count resolver:(PromiseResolve)resolve rejecter:(PromiseReject)reject",
                         &EventProbe::ping)};
}

void EventProbe::ping(double count, PromiseResolve resolve, PromiseReject)
{
    // As in callBack, a fractional count rounds up; for example, 1.5 sends i = 0 and 1.
    for (int i = 0; i < count; ++i)
        sendEvent("onPing", Dictionary{{"i", i}});
    // Resolves with null only after every sendEvent call has returned.
    resolve(nullptr);
}

// Each class needs one registration here for the module registry to find it.
PV_REGISTER_MODULE(ProbeModule)
PV_REGISTER_MODULE(MainProbe)
PV_REGISTER_MODULE(ViewProbe)
PV_REGISTER_MODULE(EventProbe)

} // namespace runtime::tests
