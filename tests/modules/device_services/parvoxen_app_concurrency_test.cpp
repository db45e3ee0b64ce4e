// Tracking and DeviceCheck completions settle on pool threads while the main
// thread runs the module's methods, other threads read the status map and
// status text, and one restarts the script. The module's constants are left
// out, so the status map is first built in the middle of it all: no race, every
// promise settles once, the prompt appears once and the reload runs once, on
// the main thread.

#include "tests/modules/device_services/device_services_test_support.h"

#include "tests/platform/uikit/uikit_test_support.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace parvoxen::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using ::testing::SizeIs;

constexpr int kCalls = 40;
constexpr int kReaders = 3;

// The module without its constants, which would build the status map at set-up.
class LateStatusMapApp : public DrivenParvoxenApp {
public:
    foundation::Dictionary constantsToExport() override { return {}; }
};

std::set<std::string> texts(const Value& list)
{
    std::set<std::string> result;
    if (const Array* array = list.asArray()) {
        for (const Value& item : *array)
            result.insert(item.asString() ? *item.asString() : "<not text>");
    }
    return result;
}

TEST(ParvoxenAppConcurrencyTest, CompletionsOnThePoolRaceTheMainThreadAndTheFirstStatusMap)
{
    uikit::tests::SimulatedDevice device(R"({"deviceCheckToken": "AQIDBA=="})");
    AppScript script(registryOf<LateStatusMapApp>());
    std::shared_ptr<LateStatusMapApp> module = script.module<LateStatusMapApp>();
    ASSERT_TRUE(module);

    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            while (!stop) {
                if (ParvoxenApp::attStatusMap().size() != 6 || module->currentAttStatusString().empty())
                    ADD_FAILURE() << "a reader saw no status";
                ++reads;
            }
        });
    }

    readers.emplace_back([&] {
        while (!go)
            std::this_thread::yield();
        module->restart("from a worker");
    });
    go = true;
    script.evaluate(R"JS(
        const calls = (n, make) => Promise.all(Array.from({length: n}, make));
        Promise.all([
            calls()JS" + std::to_string(kCalls) + R"JS(, () => m.requestTrackingPermission()),
            calls()JS" + std::to_string(kCalls) + R"JS(, () => m.getDeviceCheckToken()),
            calls()JS" + std::to_string(kCalls) + R"JS(, () => m.getAttStatus()),
            calls()JS" + std::to_string(kCalls) + R"JS(, () => m.getMediaTime()),
        ]).then(([statuses, tokens, seen, times]) => report({value: {statuses, tokens, seen, times: times.length}}),
                (e) => report({rejected: e.message}));
    )JS");
    const Dictionary outcome = script.next();
    // The restarting thread waits for the main thread, which the joins below would block.
    ASSERT_TRUE(testing_support::serveMainUntil([&] { return !module->reloads.empty(); }));
    stop = true;
    for (std::thread& reader : readers)
        reader.join();

    const Value* value = outcome.find("value");
    ASSERT_TRUE(value && value->asDictionary()) << "every call settled";
    const Dictionary& answers = *value->asDictionary();
    EXPECT_EQ(texts(*answers.find("statuses")), std::set<std::string>{"authorized"});
    EXPECT_THAT(*answers.find("statuses")->asArray(), SizeIs(kCalls));
    EXPECT_EQ(texts(*answers.find("tokens")), std::set<std::string>{"AQIDBA=="});
    EXPECT_THAT(*answers.find("tokens")->asArray(), SizeIs(kCalls));
    // Each getAttStatus ran before or after the first request had decided.
    for (const std::string& status : texts(*answers.find("seen")))
        EXPECT_TRUE(status == "not-determined" || status == "authorized") << status;
    EXPECT_EQ(*answers.find("times"), Value(kCalls));
    EXPECT_GT(reads.load(), 0);
    ASSERT_THAT(module->reloads, SizeIs(1));
    EXPECT_TRUE(module->reloads[0].onMainThread);

    const std::vector<Dictionary> requests = device.events("trackingAuthorization.request");
    ASSERT_THAT(requests, SizeIs(kCalls));
    int prompts = 0;
    for (const Dictionary& request : requests)
        prompts += *request.find("prompted") == Value(true) ? 1 : 0;
    EXPECT_EQ(prompts, 1);
    EXPECT_THAT(device.events("deviceCheck.generateToken"), SizeIs(kCalls));
}

} // namespace
} // namespace parvoxen::tests
