/*
 * Tests NotificationCenter. Handlers register for a name, optionally tied to an observer pointer,
 * and get an Observation token back; post calls that name's handlers in registration order on the
 * posting thread. A registration ends when its token is reset, destroyed or overwritten, or when
 * its observer is removed. Handlers may register, post and end their own observation while
 * running. Ending an observation from another thread waits for a running call of its handler to
 * return, so concurrent posts never reach a freed target.
 */
#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

TEST(NotificationCenterTest, DeliversToObserversOfTheNameInOrderOnThePostingThread)
{
    NotificationCenter center;
    std::vector<std::string> heard;
    int sender = 0;
    const std::thread::id poster = std::this_thread::get_id();

    Observation first = center.addObserver(nullptr, "Ping", [&](const Notification& notification) {
        EXPECT_EQ(std::this_thread::get_id(), poster);
        EXPECT_EQ(notification.sender, &sender);
        EXPECT_EQ(notification.userInfo, (Dictionary{{"n", 1}}));
        heard.push_back("first " + notification.name);
    });
    Observation other = center.addObserver(nullptr, "Pong", [&](const Notification&) { heard.push_back("other"); });
    // Registered after the Pong handler, so delivery is shown to go by name: the Pong handler is
    // skipped and the two Ping handlers run in the order added.
    Observation second = center.addObserver(nullptr, "Ping", [&](const Notification&) { heard.push_back("second"); });

    center.post("Ping", &sender, {{"n", 1}});
    EXPECT_EQ(heard, (std::vector<std::string>{"first Ping", "second"}));
}

TEST(NotificationCenterTest, RemovedAndDestroyedObserversAreNeverCalled)
{
    NotificationCenter center;
    int observer = 0;
    int calls = 0;
    // Only this handler may run, so calls must end at exactly 100; any other handler would add 1
    // and show.
    Observation kept = center.addObserver(nullptr, "Ping", [&](const Notification&) { calls += 100; });
    {
        Observation destroyed = center.addObserver(nullptr, "Ping", [&](const Notification&) { ++calls; });
    }
    Observation reset = center.addObserver(nullptr, "Ping", [&](const Notification&) { ++calls; });
    reset.reset();
    Observation a = center.addObserver(&observer, "Ping", [&](const Notification&) { ++calls; });
    Observation b = center.addObserver(&observer, "Pong", [&](const Notification&) { ++calls; });
    // One call ends both of the observer's registrations, the Ping one and the Pong one.
    center.removeObserver(&observer);

    center.post("Ping");
    center.post("Pong");
    EXPECT_EQ(calls, 100);
    // Tokens of removed registrations end harmlessly.
    a.reset();
}

TEST(NotificationCenterTest, MovedTokensKeepTheRegistration)
{
    NotificationCenter center;
    int calls = 0;
    Observation moved;
    {
        Observation original = center.addObserver(nullptr, "Ping", [&](const Notification&) { ++calls; });
        // Moving passes the registration on, so destroying the emptied original at the end of the
        // block leaves it alive; assigning an empty token later ends it.
        moved = std::move(original);
    }
    center.post("Ping");
    EXPECT_EQ(calls, 1);
    moved = Observation();
    center.post("Ping");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, HandlersMayUseTheCentreAndEndTheirOwnObservation)
{
    NotificationCenter center;
    int calls = 0;
    Observation later;
    Observation self;
    // On the first Ping, calls goes to 1. The Pong handler registered inside it fires on the
    // nested post, making 11, and then the handler ends itself. The second Ping therefore finds no
    // handler, and calls stays 11.
    self = center.addObserver(nullptr, "Ping", [&](const Notification&) {
        ++calls;
        later = center.addObserver(nullptr, "Pong", [&](const Notification&) { calls += 10; });
        center.post("Pong");
        self.reset(); // Must not wait for itself.
    });
    center.post("Ping");
    center.post("Ping");
    EXPECT_EQ(calls, 11);
}

TEST(NotificationCenterTest, EndingAnObservationWaitsForItsHandlerOnAnotherThread)
{
    NotificationCenter center;
    std::latch entered(1);
    std::atomic<bool> release{false};
    std::atomic<bool> handlerFinished{false};
    Observation observation = center.addObserver(nullptr, "Ping", [&](const Notification&) {
        entered.count_down();
        while (!release.load())
            std::this_thread::yield();
        handlerFinished = true;
    });

    std::thread poster([&] { center.post("Ping"); });
    entered.wait();
    std::latch resetting(1);
    // Reset begins while the handler is still spinning, and it may only return after release lets
    // the handler finish, so handlerFinished must already be true.
    std::thread remover([&] {
        resetting.count_down();
        observation.reset();
        EXPECT_TRUE(handlerFinished.load());
    });
    resetting.wait();
    release = true;
    remover.join();
    poster.join();
}

TEST(NotificationCenterTest, ConcurrentPostsNeverReachADestroyedObserver)
{
    NotificationCenter center;
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int index = 0; index < 4; ++index) {
        posters.emplace_back([&] {
            while (!stop.load())
                center.post("Tick");
        });
    }

    struct Target {
        std::atomic<bool> alive{true};
        std::atomic<int> calls{0};
    };
    // Each round registers two handlers on a fresh target while four threads post nonstop. The
    // round then ends them by token reset or by removeObserver in turn, and only after that clears
    // alive and frees the target. Any call arriving late would fail its alive check or touch freed
    // memory.
    for (int round = 0; round < 2000; ++round) {
        auto target = std::make_unique<Target>();
        Observation observation = center.addObserver(target.get(), "Tick", [target = target.get()](const Notification&) {
            EXPECT_TRUE(target->alive.load());
            target->calls.fetch_add(1);
        });
        Observation second = center.addObserver(target.get(), "Tick", [target = target.get()](const Notification&) {
            EXPECT_TRUE(target->alive.load());
        });
        while (round % 100 == 0 && target->calls.load() == 0)
            std::this_thread::yield(); // Now and then make sure posts are really landing.
        if (round % 2 == 0) {
            observation.reset();
            second.reset();
        } else {
            center.removeObserver(target.get());
        }
        target->alive = false;
        target.reset(); // Freed: a later call would be a use after free.
    }
    stop = true;
    for (std::thread& poster : posters)
        poster.join();
}

} // namespace
} // namespace foundation
