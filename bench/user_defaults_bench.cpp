// The cost of persisting user defaults: setObject plus synchronize of a
// 100-entry array (the lifecycle record's size), beside a bare atomic write
// (temporary file, fsync, rename, fsync of the directory) of the same bytes.
// The difference is what the store adds: copying, encoding, locking.

#include "platform/foundation/property_list.h"
#include "platform/foundation/user_defaults.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using namespace foundation;

// Builds 100 dictionaries with states alternating active (even index) and background (odd index),
// and timestamps one second apart from a fixed base.
Array hundredEntries()
{
    Array entries;
    for (int index = 0; index < 100; ++index)
        entries.push_back(Dictionary{{"state", index % 2 ? "background" : "active"}, {"timestamp", 1718000000.0 + index}});
    return entries;
}

// Gives each benchmark its own fresh directory and removes it with everything in it when
// destroyed. The constructor throws if the directory cannot be made.
class BenchDirectory {
public:
    BenchDirectory()
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the buffer must be writable.
        // Afterwards it holds the created path.
        std::string pattern = (std::filesystem::temp_directory_path() / "parvoxen-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~BenchDirectory() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void BM_UserDefaultsSetAndSynchronize(benchmark::State& state)
{
    BenchDirectory directory;
    UserDefaults defaults(directory.path() / "com.example.bench.plist");
    const Array entries = hundredEntries();
    for (auto _ : state) {
        // Stores and synchronizes the same array under the same key each iteration. A failure
        // marks the run as errored, but the loop still continues.
        if (!defaults.setObject(entries, "AppLifecycleTracker_Events") || !defaults.synchronize())
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_UserDefaultsSetAndSynchronize)->Unit(benchmark::kMicrosecond);

void BM_RawAtomicWrite(benchmark::State& state)
{
    BenchDirectory directory;
    const std::string target = (directory.path() / "com.example.bench.plist").string();
    // The same key and array are encoded once, outside the loop, so iterations time only the write
    // itself.
    Result<std::string> bytes =
        toPropertyList(Value(Dictionary{{"AppLifecycleTracker_Events", hundredEntries()}}), PropertyListFormat::XML);
    if (!bytes) {
        state.SkipWithError("encoding failed");
        return;
    }
    for (auto _ : state) {
        std::string temporary = (directory.path() / ".bench.tmp-XXXXXX").string();
        // The temporary file sits in the target's directory, so rename replaces the target within
        // one file system.
        int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        bool ok = fd >= 0 && ::write(fd, bytes.value().data(), bytes.value().size()) ==
                                 static_cast<ssize_t>(bytes.value().size());
        ok = ok && ::fsync(fd) == 0;
        // close runs whenever the descriptor is valid, even after a failed write or fsync, so it
        // is never left open.
        ok = (fd >= 0 && ::close(fd) == 0) && ok;
        ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
        // Syncing the directory makes the rename itself durable, not just the file's contents.
        int directoryFd = ::open(directory.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && directoryFd >= 0 && ::fsync(directoryFd) == 0;
        if (directoryFd >= 0)
            ::close(directoryFd);
        if (!ok)
            state.SkipWithError("write failed");
    }
    state.counters["bytes"] = static_cast<double>(bytes.value().size());
}
BENCHMARK(BM_RawAtomicWrite)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
