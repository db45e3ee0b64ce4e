#pragma once
// Runs a bundle written for one test in a Runtime and collects what the script
// hands back through the global report(value). The test body runs on the main
// thread, so waiting serves the main queue (main-queue modules need it).

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/runtime/engine/host_function.h"
#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/engine/value_conversion.h"
#include "platform/runtime/runtime.h"
#include "tests/platform/foundation/file_contents.h"
#include "tests/support/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace runtime::tests {

// Evaluates `source` in `script`, on the script thread; an exception fails the
// test and answers null.
inline JSValueRef evaluateOrFail(ScriptContext& script, const std::string& source)
{
    JSValueRef exception = nullptr;
    JSValueRef value = script.evaluate(source, "test.js", &exception);
    if (exception)
        ADD_FAILURE() << script.describe(exception);
    return value;
}

// A file under $TMPDIR (or /tmp), removed with the object.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& contents, const std::string& suffix = ".js")
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/parvoxen-runtime-XXXXXX" + suffix;
        int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
        if (fd < 0)
            throw std::runtime_error("cannot create a temporary file");
        ::close(fd);
        path_ = pattern;
        std::ofstream(path_, std::ios::binary) << contents;
    }
    ~TemporaryFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    foundation::URL url() const { return foundation::URL::fileURLWithPath(path_); }

private:
    std::filesystem::path path_;
};

class ScriptHarness {
public:
    // Starts a runtime on `bundle`. `registry` chooses the module classes.
    explicit ScriptHarness(const std::string& bundle, const ModuleRegistry* registry = &ModuleRegistry::shared())
        : file_(bundle)
    {
        RuntimeOptions options;
        options.registry = registry;
        options.onFatalError = [this](const std::string& report) {
            std::lock_guard lock(mutex_);
            fatal_ = report;
        };
        options.installGlobals = [this](ScriptContext& script) {
            {
                std::lock_guard lock(mutex_);
                scriptThread_ = std::this_thread::get_id();
            }
            script.setGlobal("report", script.makeFunction("report", [this](JSContextRef ctx, JSObjectRef,
                                                                             std::span<const JSValueRef> arguments,
                                                                             JSValueRef*) -> JSValueRef {
                auto value = toNativeValue(ctx, arguments.empty() ? JSValueMakeUndefined(ctx) : arguments[0]);
                std::lock_guard lock(mutex_);
                if (std::this_thread::get_id() != scriptThread_)
                    ++offThreadReports_;
                reports_.push_back(value ? value.value()
                                         : foundation::Value("unconvertible: " + value.error().localizedDescription()));
                return nullptr;
            }));
        };
        runtime_.emplace(file_.url(), std::move(options));
        runtime_->start();
    }

    ~ScriptHarness() { runtime_->invalidate(); }

    Runtime& runtime() { return *runtime_; }
    // Reports that did not come from the script thread: always none.
    int offThreadReports()
    {
        std::lock_guard lock(mutex_);
        return offThreadReports_;
    }

    // Waits for `count` reports in all; answers every report so far.
    std::vector<foundation::Value> reports(std::size_t count)
    {
        bool arrived = testing_support::serveMainUntil([&] {
            std::lock_guard lock(mutex_);
            return reports_.size() >= count;
        });
        std::lock_guard lock(mutex_);
        EXPECT_TRUE(arrived) << "only " << reports_.size() << " of " << count << " reports arrived";
        return reports_;
    }

    std::optional<std::string> waitForFatal()
    {
        testing_support::serveMainUntil([&] {
            std::lock_guard lock(mutex_);
            return fatal_.has_value();
        });
        std::lock_guard lock(mutex_);
        return fatal_;
    }

    std::optional<std::string> fatal()
    {
        std::lock_guard lock(mutex_);
        return fatal_;
    }

    // Runs `work` on the script thread and waits for it.
    void onScriptThread(const std::function<void(ScriptContext&)>& work)
    {
        std::atomic<bool> done{false};
        ASSERT_TRUE(runtime_->postToScript([&](ScriptContext& script) {
            work(script);
            done = true;
        }));
        ASSERT_TRUE(testing_support::serveMainUntil([&] { return done.load(); }));
    }

    // Evaluates `source` on the script thread and waits for it; an exception
    // fails the test.
    void evaluate(const std::string& source)
    {
        onScriptThread([&](ScriptContext& script) { evaluateOrFail(script, source); });
    }

    template <class Module>
    std::shared_ptr<Module> module(std::string_view name)
    {
        const ModuleEntry* entry = runtime_->modules().find(name);
        return entry ? std::dynamic_pointer_cast<Module>(entry->instance) : nullptr;
    }

private:
    TemporaryFile file_;
    std::mutex mutex_;
    std::vector<foundation::Value> reports_;
    std::optional<std::string> fatal_;
    std::thread::id scriptThread_;
    int offThreadReports_ = 0;
    std::optional<Runtime> runtime_;
};

// Sends standard output and standard error (or standard output alone) to files while it lives.
class CapturedOutput {
public:
    // Standard output alone leaves standard error, where sanitizers report, to the test's own.
    enum class Streams { Both, StandardOutputOnly };

    explicit CapturedOutput(Streams streams = Streams::Both) : out_(""), err_("")
    {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        redirect(1, out_);
        if (streams == Streams::Both)
            redirect(2, err_);
    }
    ~CapturedOutput() { restore(); }

    // Stops capturing; answers what was written.
    void restore()
    {
        if (savedOut_ < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut_, 1);
        ::dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }
    std::string standardOutput() const { return read(out_); }
    std::string standardError() const { return read(err_); }

private:
    static void redirect(int fd, const TemporaryFile& file)
    {
        FILE* target = std::fopen(file.path().c_str(), "w");
        ::dup2(::fileno(target), fd);
        std::fclose(target);
    }
    static std::string read(const TemporaryFile& file)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        return testing_support::fileContents(file.path());
    }

    TemporaryFile out_;
    TemporaryFile err_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

} // namespace runtime::tests
