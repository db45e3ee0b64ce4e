#pragma once
// Shared by the ActivityKit tests and its benchmark: attributes types of the
// tests' own, a device with a data directory and a device log in a fresh
// directory, and helpers that wait for a request or await a coroutine from the
// main thread.

#include "platform/activitykit/activity.h"
#include "platform/device/device.h"
#include "platform/dispatch/task.h"
#include "platform/foundation/coding.h"
#include "tests/platform/device/temporary_directory.h"
#include "tests/support/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace activitykit::tests {

// An attributes type with a text member and a content state with one required text member.
struct TripAttributes {
    std::string route;

    struct ContentState {
        std::string data;

        static foundation::Result<ContentState> decode(const foundation::Decoder& decoder)
        {
            foundation::Result<foundation::KeyedDecodingContainer> container = decoder.container();
            if (!container)
                return container.error();
            foundation::Result<std::string> data = container.value().decode<std::string>("data");
            if (!data)
                return data.error();
            return ContentState{std::move(data).value()};
        }
        void encode(foundation::Encoder& encoder) const { encoder.container().encode(data, "data"); }
    };

    static foundation::Result<TripAttributes> decode(const foundation::Decoder& decoder)
    {
        foundation::Result<foundation::KeyedDecodingContainer> container = decoder.container();
        if (!container)
            return container.error();
        foundation::Result<std::string> route = container.value().decode<std::string>("route");
        if (!route)
            return route.error();
        return TripAttributes{std::move(route).value()};
    }
    void encode(foundation::Encoder& encoder) const { encoder.container().encode(route, "route"); }
};

// Another attributes type: its activities are listed apart.
struct ScoreAttributes {
    struct ContentState {
        std::string score;

        static foundation::Result<ContentState> decode(const foundation::Decoder& decoder)
        {
            foundation::Result<foundation::KeyedDecodingContainer> container = decoder.container();
            if (!container)
                return container.error();
            foundation::Result<std::string> score = container.value().decode<std::string>("score");
            if (!score)
                return score.error();
            return ContentState{std::move(score).value()};
        }
        void encode(foundation::Encoder& encoder) const { encoder.container().encode(score, "score"); }
    };

    static foundation::Result<ScoreAttributes> decode(const foundation::Decoder&) { return ScoreAttributes{}; }
    void encode(foundation::Encoder& encoder) const { encoder.container(); }
};

using Trip = Activity<TripAttributes>;
using Score = Activity<ScoreAttributes>;

inline ActivityContent<TripAttributes::ContentState> tripContent(std::string data,
                                                                 std::optional<foundation::Date> staleDate = {},
                                                                 double relevanceScore = 0)
{
    return {TripAttributes::ContentState{std::move(data)}, staleDate, relevanceScore};
}

// A device whose data directory and log live in `directory`.
inline device::Device makeDevice(const std::filesystem::path& directory, const foundation::Dictionary& overrides = {},
                                 const std::string& logName = "device.log")
{
    foundation::Result<device::Profile> profile = device::Profile::fromDictionary(overrides, "test profile");
    if (!profile)
        throw std::runtime_error(profile.error().localizedDescription());
    foundation::Result<device::DeviceLog> log = device::DeviceLog::open(directory / logName);
    if (!log)
        throw std::runtime_error(log.error().localizedDescription());
    return device::Device(std::move(profile).value(), directory / "data", directory, std::move(log).value());
}

inline std::string text(const foundation::Dictionary& fields, const std::string& key)
{
    const foundation::Value* value = fields.find(key);
    return value && value->asString() ? *value->asString() : std::string("<not text>");
}

// Requests an activity and waits for the request's completion.
template <ActivityAttributes Attributes>
foundation::Result<std::shared_ptr<Activity<Attributes>>> requestAndWait(
    const Attributes& attributes, const ActivityContent<typename Attributes::ContentState>& content,
    std::optional<PushType> pushType = PushType::token)
{
    using Outcome = foundation::Result<std::shared_ptr<Activity<Attributes>>>;
    auto outcome = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> done = outcome->get_future();
    Activity<Attributes>::request(attributes, content, pushType,
                                  [outcome](Outcome requested) { outcome->set_value(std::move(requested)); });
    return done.get();
}

// Runs the coroutine in a task on the pool and waits, serving the main queue, until it returns.
inline void await(std::function<asio::awaitable<void>()> body)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    dispatch::Task::detached([body = std::move(body), done]() -> asio::awaitable<void> {
        co_await body();
        done->store(true);
    });
    ASSERT_TRUE(testing_support::serveMainUntil([&] { return done->load(); }));
}

} // namespace activitykit::tests
