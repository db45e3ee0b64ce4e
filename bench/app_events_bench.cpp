// One lifecycle transition with a full record (read, append, trim, store,
// synchronise), beside a bare atomic write of the same file's bytes
// (foundation::writeFileAtomically: temporary file, fsync, rename, fsync of the
// directory). The transition should cost at most 1.5 times the bare write; the
// difference is what the tracker and user defaults add: copying the record,
// checking and encoding it.
//
// Both write into a directory under $TMPDIR (or /tmp): the figures are only as
// good as that file system's fsync.

#include "modules/app_events/app_lifecycle_tracker.h"
#include "platform/device/device.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_reader.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/application.h"
#include "platform/uikit/application_notifications.h"
#include "tests/platform/device/temporary_directory.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace foundation;

// A device whose data directory is a fresh temporary directory, with a full
// lifecycle record in its standard user defaults.
class FullRecordDevice {
public:
    FullRecordDevice()
    {
        Result<device::Profile> profile = device::Profile::fromJson("{}", "bench profile");
        if (!profile)
            throw std::runtime_error(profile.error().localizedDescription());
        scope_ = std::make_unique<device::ScopedDevice>(
            device::Device(profile.value(), directory_.path() / "data", directory_.path() / "App"));
        Array entries;
        for (int index = 0; index < 100; ++index)
            entries.push_back(Dictionary{{"type", index % 2 ? "background" : "foreground"},
                                         {"timestamp", 1.75e12 + index * 1000.5}});
        auto defaults = UserDefaults::standard();
        if (!defaults->setObject(entries, parvoxen::AppLifecycleTracker::kEventsKey) || !defaults->synchronize())
            throw std::runtime_error("cannot store the record");
    }

    const std::filesystem::path& directory() const { return directory_.path(); }

private:
    testing_support::TemporaryDirectory directory_;
    std::unique_ptr<device::ScopedDevice> scope_;
};

// On the main thread, as UIKit posts it.
void BM_LifecycleTransitionWithAFullRecord(benchmark::State& state)
{
    FullRecordDevice device;
    uikit::UIApplication::sharedApplication().setApplicationState(uikit::UIApplicationState::Active);
    parvoxen::AppLifecycleTracker tracker;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (auto _ : state)
        center.post(uikit::UIApplicationWillResignActiveNotification, &uikit::UIApplication::sharedApplication());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(UserDefaults::standard()->file()));
}
BENCHMARK(BM_LifecycleTransitionWithAFullRecord)->Unit(benchmark::kMicrosecond);

void BM_RawAtomicWriteOfTheSameBytes(benchmark::State& state)
{
    FullRecordDevice device;
    const std::filesystem::path file = UserDefaults::standard()->file();
    Result<std::string> bytes = readFile(file, FileKind::Store);
    if (!bytes) {
        state.SkipWithError("cannot read the record's file");
        return;
    }
    for (auto _ : state) {
        if (!writeFileAtomically(file, bytes.value()))
            state.SkipWithError("write failed");
    }
    state.counters["bytes"] = static_cast<double>(bytes.value().size());
}
BENCHMARK(BM_RawAtomicWriteOfTheSameBytes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
