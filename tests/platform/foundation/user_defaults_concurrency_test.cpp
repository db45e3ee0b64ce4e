/*
 * Runs three writer threads and three reader threads against one UserDefaults. Each writer, every
 * round, stores a two-element pair under its own key, sets and sometimes removes a shared key, and
 * synchronizes. Readers poll until the atomic counter shows that all writers have finished. A
 * fresh store loaded from the file must then match the in-memory one, and the directory must hold
 * only the plist.
 */
#include "platform/foundation/user_defaults.h"

#include "tests/platform/device/temporary_directory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

// Writers store {n, n} pairs and synchronize; readers must only ever see whole
// pairs, and the file must end as the store.
TEST(UserDefaultsConcurrencyTest, ReadersAndWritersStayConsistent)
{
    testing_support::TemporaryDirectory root;
    const std::filesystem::path file = root.path() / "Preferences" / "com.example.test.plist";
    UserDefaults defaults(file);

    constexpr int kWriters = 3;
    constexpr int kRounds = 60;
    // Readers keep looping while this is above zero; each writer decrements it once, after its
    // last round.
    std::atomic<int> writersLeft{kWriters};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < kWriters; ++writer) {
        // writer is captured by value because the loop variable changes before the thread runs.
        // Everything else is captured by reference, which holds because all threads are joined
        // before the locals go away.
        threads.emplace_back([&, writer] {
            const std::string key = "pair" + std::to_string(writer);
            for (int round = 0; round < kRounds; ++round) {
                EXPECT_TRUE(defaults.setObject(Array{round, round}, key));
                EXPECT_TRUE(defaults.setValue(round, "shared"));
                // Rounds 0, 3, 6 and so on remove the shared key right after setting it, so
                // readers see it come and go.
                if (round % 3 == 0)
                    defaults.removeObjectForKey("shared");
                EXPECT_TRUE(defaults.synchronize());
            }
            writersLeft.fetch_sub(1);
        });
    }
    for (int reader = 0; reader < 3; ++reader) {
        threads.emplace_back([&] {
            while (writersLeft.load() > 0) {
                for (int writer = 0; writer < kWriters; ++writer) {
                    std::optional<Array> pair = defaults.arrayForKey("pair" + std::to_string(writer));
                    if (pair) {
                        // A torn write would show as a pair of another size or with two unequal
                        // elements.
                        ASSERT_EQ(pair->size(), 2u);
                        EXPECT_EQ((*pair)[0], (*pair)[1]);
                    }
                }
                // The result is ignored; this only adds reads of a key that writers are setting
                // and removing at the same time.
                defaults.objectForKey("shared");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_TRUE(defaults.synchronize());
    UserDefaults reloaded(file);
    for (int writer = 0; writer < kWriters; ++writer) {
        const std::string key = "pair" + std::to_string(writer);
        EXPECT_EQ(reloaded.arrayForKey(key), defaults.arrayForKey(key));
        // Each writer's last round stores kRounds - 1, that is {59, 59}.
        EXPECT_EQ(reloaded.arrayForKey(key), (Array{kRounds - 1, kRounds - 1}));
    }
    EXPECT_EQ(reloaded.objectForKey("shared"), defaults.objectForKey("shared"));
    // Every temporary file was renamed or removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

} // namespace
} // namespace foundation
