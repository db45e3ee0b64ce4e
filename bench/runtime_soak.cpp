// Soak run of the UI runtime: a bundle makes a million asynchronous calls (each
// also sending an event to a script listener) and leaves a further 100,000 calls
// whose callbacks native code drops unsettled. Peak and current resident size
// are printed along the way: they must level off, not grow with the count.
//
//   runtime_soak [calls]      (default 1000000)

#include "platform/foundation/url.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/modules/module_registry.h"
#include "platform/runtime/runtime.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace runtime;

// Script-visible module with two promise methods. work sends one onTick event and then resolves,
// so each call yields one event and one settled promise. drop takes both callbacks and calls
// neither.
class SoakModule : public ScriptEventEmitter {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods()
    {
        return {
            exportMethod("work:(double)i resolver:(PromiseResolve)resolve rejecter:(PromiseReject)reject",
                         &SoakModule::work),
            exportMethod("drop:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &SoakModule::drop),
        };
    }
    std::vector<std::string> supportedEvents() const override { return {"onTick"}; }

    // Sends the event before resolving with the same index. The bundle's listener counts only
    // bodies whose text is "tick", so the events figure passed to checkpoint and finish rises by
    // one per work call.
    void work(double i, PromiseResolve resolve, PromiseReject)
    {
        sendEvent("onTick", foundation::Dictionary{{"i", i}, {"text", "tick"}});
        resolve(foundation::Dictionary{{"i", i}});
    }
    // Neither callback is ever invoked, so each m.drop() promise stays unsettled on the script
    // side. The held handles and pending promises printed at every checkpoint show whether these
    // unsettled calls pile up.
    void drop(PromiseResolve, PromiseReject) {}
};
PV_REGISTER_MODULE(SoakModule)

const char* kBundle = R"JS(
    const m = NativeModules.SoakModule;
    let events = 0;
    new NativeEventEmitter(m).addListener('onTick', (body) => { if (body.text === 'tick') events++; });
    globalThis.soak = async (total) => {
        const window = 1000;
        for (let done = 0; done < total; done += window) {
            const batch = [];
            for (let i = 0; i < window; i++) batch.push(m.work(done + i));
            for (let i = 0; i < window / 10; i++) m.drop();
            await Promise.all(batch);
            if ((done + window) % (total / 10) === 0) checkpoint(done + window, events);
        }
        finish(events);
    };
)JS";

// ru_maxrss is the peak resident size, in kilobytes on Linux. It never decreases, so it shows the
// highest point reached, not the present level.
long peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads the second field of /proc/self/statm, the resident page count, and converts it to
// kilobytes. With 4096-byte pages each page counts as 4 KB. Gives 0 when the file cannot be opened
// or both fields cannot be parsed.
long currentResidentKb()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    // A non-numeric argument makes atof return 0, which the check below rejects.
    double total = argc > 1 ? std::atof(argv[1]) : 1000000;
    // The bundle runs batches of 1000 calls and checkpoints when done + 1000 is a multiple of
    // total / 10, so total / 10 must be a multiple of 1000. With 1000000 that is every 100000
    // calls, ten checkpoints. The negated comparison also rejects NaN.
    if (!(total >= 10000) || std::fmod(total, 10000) != 0) {
        std::fprintf(stderr, "usage: runtime_soak [calls, a multiple of 10000]\n");
        return 2;
    }
    // mkstemps fills in the XXXXXX and keeps the 3-character ".js" suffix. The descriptor is
    // closed at once and the file is reopened by ofstream to write the bundle.
    char path[] = "/tmp/parvoxen-runtime-soak-XXXXXX.js";
    ::close(::mkstemps(path, 3));
    std::ofstream(path) << kBundle;

    // Set by the script's finish global on the script thread; main blocks on it through atomic
    // wait and notify.
    std::atomic<bool> finished{false};
    auto started = std::chrono::steady_clock::now();
    RuntimeOptions options;
    options.installGlobals = [&](ScriptContext& script) {
        // checkpoint receives the number of calls done and the events counted so far, and prints
        // them beside timing, resident sizes and the context's retained and pending counts.
        script.setGlobal("checkpoint", script.makeFunction("checkpoint", [&](JSContextRef ctx, JSObjectRef,
                                                                               std::span<const JSValueRef> arguments,
                                                                               JSValueRef*) -> JSValueRef {
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::printf("calls %8.0f  events %8.0f  %6.1f s  peak RSS %7ld KB  current RSS %7ld KB  held handles %zu  pending promises %zu\n",
                        JSValueToNumber(ctx, arguments[0], nullptr), JSValueToNumber(ctx, arguments[1], nullptr),
                        seconds, peakResidentKb(), currentResidentKb(), script.retainedCount(),
                        script.promises().pendingCount());
            std::fflush(stdout);
            return nullptr;
        }));
        script.setGlobal("finish", script.makeFunction("finish", [&](JSContextRef, JSObjectRef,
                                                                       std::span<const JSValueRef>,
                                                                       JSValueRef*) -> JSValueRef {
            finished = true;
            finished.notify_one();
            return nullptr;
        }));
    };

    std::printf("start: peak RSS %ld KB\n", peakResidentKb());
    {
        // The runtime lives in this block, so its teardown happens before the after-teardown sizes
        // are printed.
        Runtime runtime(foundation::URL::fileURLWithPath(path), std::move(options));
        runtime.start();
        // soak is async, so this call returns at its first await; completion is reported only
        // through finish.
        runtime.postToScript([total](ScriptContext& script) {
            JSContextRef ctx = script.context();
            JSValueRef count = JSValueMakeNumber(ctx, total);
            script.call(const_cast<JSObjectRef>(getProperty(ctx, script.global(), "soak")), nullptr,
                        std::span(&count, 1));
        });
        // Returns once finished is no longer false.
        finished.wait(false);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Per-call cost is seconds * 1e6 / total; for example, 50 s over 1000000 calls prints
        // 50.00 us.
        std::printf("done: %.0f calls and events in %.1f s (%.2f us per call and event)\n", total, seconds,
                    seconds * 1e6 / total);
    }
    // The peak cannot fall after teardown; only the current size shows what teardown released.
    std::printf("after teardown: peak RSS %ld KB, current RSS %ld KB\n", peakResidentKb(), currentResidentKb());
    std::filesystem::remove(path);
    return 0;
}
