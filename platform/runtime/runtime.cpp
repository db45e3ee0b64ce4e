/*
 * Drives one runtime's life across two threads. start() on the owning thread makes the script
 * thread, its gate and the module table, then queues boot(). boot() builds the script context,
 * loads the runtime and UI manager preludes, installs the module objects and evaluates the bundle.
 * runApplication() reaches the script only through the gate. invalidate() closes the gate, tears
 * down the script-side state on the script thread and joins it, then releases views and modules.
 */
#include "platform/runtime/runtime.h"

#include "platform/foundation/file_reader.h"
#include "platform/foundation/system_log.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/engine/script_prelude.h"
#include "platform/runtime/engine/script_thread.h"
#include "platform/runtime/engine/value_conversion.h"
#include "platform/runtime/modules/native_modules.h"
#include "platform/runtime/views/ui_manager_script.h"

#include <chrono>

namespace runtime {


Runtime::Runtime(foundation::URL bundleURL, RuntimeOptions options)
    : bundleURL_(std::move(bundleURL))
    , options_(std::move(options))
    , viewQueue_(dispatch::Queue::serial("runtime.view"))
    , uiManager_(UIManager::make())
    , directModules_(options_.directBindingModules)
{
}

Runtime::~Runtime()
{
    invalidate();
}

void Runtime::start()
{
    // Neither flag is ever cleared, so a Runtime starts at most once and cannot be restarted after
    // invalidate().
    if (started_ || invalidated_) {
        foundation::systemLog("Runtime: start() ignored, the runtime has already been started or ended");
        return;
    }
    started_ = true;
    // The gate wraps the thread and the module table is given the gate, so this order is needed.
    // boot() reads modules_, so it is posted only after the table and the view managers are set
    // up.
    thread_ = std::make_unique<ScriptThread>("script");
    gate_ = std::make_shared<ScriptGate>(*thread_);
    modules_ = ModuleTable::setUp(options_.registry->classes(), gate_, viewQueue_);
    uiManager_->addViewManagers(modules_);
    thread_->post([this] { boot(); });
}

void Runtime::boot()
{
    // The context is created here on the script thread, and invalidate() destroys it there too, in
    // its teardown item.
    script_ = std::make_unique<ScriptContext>(*thread_, gate_, options_.onFatalError);
    JSContextRef ctx = script_->context();

    JSObjectRef native = JSObjectMake(ctx, nullptr, nullptr);
    // The runtime prelude receives this object. Its reportError passes the first argument to the
    // context's exception reporting and does nothing when called with no arguments.
    setProperty(ctx, native, "reportError",
                script_->makeFunction("reportError", [this](JSContextRef, JSObjectRef,
                                                            std::span<const JSValueRef> arguments,
                                                            JSValueRef*) -> JSValueRef {
                    if (!arguments.empty())
                        script_->reportException(arguments[0]);
                    return nullptr;
                }));
    JSValueRef exception = nullptr;
    // The prelude must evaluate to a function, and calling it with the native object must return
    // an object of hooks. Anything else ends boot() as fatal, passing the evaluation exception if
    // one was thrown.
    JSValueRef install = script_->evaluate(prelude::kRuntime, "parvoxen://prelude/runtime.js", &exception);
    JSValueRef argument = native;
    JSValueRef hooks = install && JSValueIsObject(ctx, install)
                           ? script_->call(const_cast<JSObjectRef>(install), nullptr, std::span(&argument, 1))
                           : nullptr;
    if (!hooks || !JSValueIsObject(ctx, hooks)) {
        script_->fatal("the runtime prelude did not load", exception);
        return;
    }
    auto* hookObject = const_cast<JSObjectRef>(hooks);
    // emit becomes the context's event dispatcher, and runApplication is held as a ProtectedValue
    // so that runApplication() can call it later from queued work.
    script_->setEventDispatcher(JSValueToObject(ctx, getProperty(ctx, hookObject, "emit"), nullptr));
    runApplication_ = ProtectedValue(ctx, getProperty(ctx, hookObject, "runApplication"));

    JSValueRef nativeModules = getProperty(ctx, script_->global(), "NativeModules");
    // Module objects are installed before the bundle is evaluated, so the bundle's top-level code
    // can already reach them.
    installNativeModules(*script_, const_cast<JSObjectRef>(nativeModules), modules_);
    installTurboModuleRegistry(*script_, directModules_);
    scriptUIManager_ = ScriptUIManager::install(*script_, uiManager_);
    // install() reports its own fatal error and returns null, so boot stops here without loading
    // the bundle.
    if (!scriptUIManager_)
        return;
    // Embedder globals are installed after the runtime's own objects exist and before the bundle
    // runs.
    if (options_.installGlobals)
        options_.installGlobals(*script_);
    loadBundle();
}

void Runtime::loadBundle()
{
    const std::string& url = bundleURL_.absoluteString();
    // Only file URLs are loaded. A non-file URL, for example an http one, is fatal here and is
    // never fetched.
    if (!bundleURL_.isFileURL()) {
        script_->fatal("the bundle " + url + " is not a file");
        return;
    }
    foundation::Result<std::string> source = foundation::readFile(bundleURL_.path(), foundation::FileKind::Script);
    if (!source) {
        script_->fatal("cannot load the bundle: " + source.error().localizedDescription());
        return;
    }
    JSValueRef exception = nullptr;
    // The bundle's result value is ignored; only an exception thrown by its top-level code
    // matters, and that is fatal.
    script_->evaluate(source.value(), url, &exception);
    if (exception)
        script_->fatal("exception while loading the bundle " + url, exception);
}

void Runtime::runApplication(std::string name, std::int64_t rootTag, foundation::Dictionary initialProps)
{
    // gate_ is null before start(). Posting then, or after the gate has been closed, gives false,
    // and the call only logs.
    bool queued = gate_ && gate_->post([this, name = std::move(name), rootTag,
                                        initialProps = std::move(initialProps)](ScriptContext& script) {
        // runApplication_ stays empty when boot() stopped early, so this queued work then does
        // nothing.
        JSObjectRef run = runApplication_.object();
        if (!run)
            return; // the prelude failed, which was fatal already
        JSContextRef ctx = script.context();
        JSValueRef arguments[2];
        arguments[0] = makeString(ctx, name);
        // The runnable receives the name and one object, for example {rootTag: 1, initialProps:
        // {...}}.
        arguments[1] = toScriptObject(ctx, foundation::Dictionary{{"rootTag", rootTag}, {"initialProps", initialProps}});
        JSValueRef exception = nullptr;
        JSObjectCallAsFunction(ctx, run, nullptr, 2, arguments, &exception);
        if (exception)
            script.fatal("cannot run the application \"" + name + "\"", exception);
    });
    if (!queued)
        foundation::systemLog("Runtime: runApplication() ignored, the runtime is not running");
}

void Runtime::invalidate()
{
    if (invalidated_)
        return;
    // The flag is set first, so a second call, including the one from the destructor, returns at
    // once.
    invalidated_ = true;
    if (thread_) {
        // Closing the gate stops new posts. finish() then runs the teardown after the work already
        // queued, releasing the script-side objects on the thread that created them.
        gate_->close();
        thread_->finish([this] {
            runApplication_.reset();
            scriptUIManager_.reset();
            script_.reset();
        });
        // Work still queued on the script thread may wait for the main thread
        // (a synchronous hop to it); serve the main queue until the thread is done.
        if (dispatch::isMainThread())
            dispatch::MainRunLoop::runUntil([this] { return thread_->hasEnded(); }, std::chrono::hours(24));
        // The UI manager and the modules are released only after the join, when the script can no
        // longer call into them.
        thread_->join();
        thread_.reset();
    }
    uiManager_->invalidate();
    directModules_.release();
    modules_.release();
}

bool Runtime::postToScript(ScriptGate::Work work) const
{
    return gate_ && gate_->post(std::move(work));
}

} // namespace runtime
