// The static members of a module class: declared by the class itself, with the
// right names and types, or the class does not register.

#include "platform/runtime/modules/module_registry.h"
#include "test_modules.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace runtime::tests {
namespace {

// All three static members, declared with the exact names and types, on a ScriptModule subclass:
// the one shape that satisfies the contract here.
class Complete : public ScriptModule {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods() { return {}; }
};

// exportedMethod is missing its final s, so the required exportedMethods is absent.
class Misspelt : public ScriptModule {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethod() { return {}; }
};

// The right name, but it returns strings instead of MethodExport entries.
class WrongResult : public ScriptModule {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<std::string> exportedMethods() { return {}; }
};

// The name is returned as const char* where std::string is required.
class NameAsText : public ScriptModule {
public:
    static const char* moduleName() { return "Named"; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods() { return {}; }
};

// requiresMainQueueSetup is not declared.
class NoSetUpAnswer : public ScriptModule {
public:
    static std::string moduleName() { return {}; }
    static std::vector<MethodExport> exportedMethods() { return {}; }
};

// The emitter base contributes its own methods, but stands in for none of the class's.
class EmitterWithoutOwnMethods : public ScriptEventEmitter {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    std::vector<std::string> supportedEvents() const override { return {}; }
};

// Has every static member but does not derive from ScriptModule.
class NotAModule {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods() { return {}; }
};

// These are checked at compile time: a change to the contract that flips any of them stops the
// build.
static_assert(ModuleClassContract<Complete>);
static_assert(ModuleClassContract<EventProbe>);
static_assert(!ModuleClassContract<Misspelt>);
static_assert(!ModuleClassContract<WrongResult>);
static_assert(!ModuleClassContract<NameAsText>);
static_assert(!ModuleClassContract<NoSetUpAnswer>);
static_assert(!ModuleClassContract<EmitterWithoutOwnMethods>);
static_assert(!ModuleClassContract<NotAModule>);

TEST(ModuleClassContractTest, AnEmitterExportsItsOwnMethodsAndTheEmittersAfterThem)
{
    std::vector<std::string> texts;
    // Keeps each method's text up to its first colon, in the order the class lists them.
    for (const auto& method : moduleClassOf<EventProbe>("EventProbe").methods())
        texts.push_back(method.text.substr(0, method.text.find(':')));
    // EventProbe's own method comes first, followed by the two emitter methods inherited from the
    // base.
    EXPECT_EQ(texts, (std::vector<std::string>{"ping", "addListener", "removeListeners"}));
}

} // namespace
} // namespace runtime::tests
