/*
 * Tests the shared ClassRegistry: creating a registered class by name as any of its public bases,
 * refusing unknown names, unrelated or private bases without constructing anything, naming classes
 * and objects, and keeping the first registration when a later one clashes. The fixture types are
 * registered once with PV_REGISTER_CLASS and reused across tests.
 */
#include "platform/foundation/class_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace foundation {
namespace {

struct Greeter {
    virtual ~Greeter() = default;
    virtual std::string greet() const = 0;
};

struct Counter {
    virtual ~Counter() = default;
    // 41 is an arbitrary value that shows a Counter pointer reaches the real Counter part of the
    // object.
    int count = 41;
};

// Counter comes second, so a Counter* points into the middle of the object.
struct FriendlyCounter : Greeter, Counter {
    FriendlyCounter() { ++constructed; }
    std::string greet() const override { return "hello"; }
    // Counts constructions so a test can prove that a refused request built nothing.
    static inline int constructed = 0;
};
PV_REGISTER_CLASS(FriendlyCounter);

struct Unrelated {
    virtual ~Unrelated() = default;
};

// Greeter is a private base here, so creating Hidden as a Greeter must fail.
struct Hidden : private Greeter {
    std::string greet() const override { return "hidden"; }
};
PV_REGISTER_CLASS(Hidden);

struct NeverRegistered {};

TEST(ClassRegistryTest, CreatesARegisteredClassAsAnyOfItsBases)
{
    std::shared_ptr<Greeter> greeter = ClassRegistry::shared().createInstance<Greeter>("FriendlyCounter");
    ASSERT_NE(greeter, nullptr);
    EXPECT_EQ(greeter->greet(), "hello");

    std::shared_ptr<Counter> counter = ClassRegistry::shared().createInstance<Counter>("FriendlyCounter");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->count, 41);
    // dynamic_cast reaches back to the whole object from the base subobject, which shows the
    // pointer was adjusted and not reinterpreted.
    EXPECT_EQ(dynamic_cast<FriendlyCounter*>(counter.get())->greet(), "hello");
    EXPECT_NE(counter, ClassRegistry::shared().createInstance<Counter>("FriendlyCounter"))
        << "a new instance each time";
}

TEST(ClassRegistryTest, AnUnknownNameOrAForeignBaseGivesNothingAndConstructsNothing)
{
    int before = FriendlyCounter::constructed;
    EXPECT_EQ(ClassRegistry::shared().createInstance<Greeter>("NoSuchClass"), nullptr);
    EXPECT_EQ(ClassRegistry::shared().createInstance<Greeter>(""), nullptr);
    EXPECT_EQ(ClassRegistry::shared().createInstance<Unrelated>("FriendlyCounter"), nullptr);
    EXPECT_EQ(FriendlyCounter::constructed, before);
    EXPECT_EQ(ClassRegistry::shared().createInstance<Greeter>("Hidden"), nullptr) << "a private base is not a base";
}

TEST(ClassRegistryTest, NamesClassesAndObjectsByTheirRegisteredOrUnqualifiedName)
{
    EXPECT_EQ(classNameOf<FriendlyCounter>(), "FriendlyCounter");
    std::shared_ptr<Counter> counter = ClassRegistry::shared().createInstance<Counter>("FriendlyCounter");
    EXPECT_EQ(classNameOf(*counter), "FriendlyCounter") << "the dynamic class";
    // An unregistered class is still named, without its namespace, though the registry has no
    // entry for it.
    EXPECT_EQ(classNameOf<NeverRegistered>(), "NeverRegistered");
    EXPECT_FALSE(ClassRegistry::shared().nameOf(typeid(NeverRegistered)));
}

TEST(ClassRegistryTest, AClashingRegistrationIsRefusedAndTheFirstStays)
{
    ClassRegistry& registry = ClassRegistry::shared();
    // Repeating an identical registration succeeds; reusing either the name or the class for a
    // different pairing fails and leaves the first one in place.
    EXPECT_TRUE(registry.registerClass<FriendlyCounter>("FriendlyCounter")) << "the same registration again";
    EXPECT_FALSE(registry.registerClass<Unrelated>("FriendlyCounter")) << "the name is taken";
    EXPECT_FALSE(registry.registerClass<FriendlyCounter>("AnotherName")) << "the class is taken";
    EXPECT_FALSE(registry.contains("AnotherName"));
    EXPECT_NE(registry.createInstance<Greeter>("FriendlyCounter"), nullptr);
}

} // namespace
} // namespace foundation
