#pragma once
// The registries of the packages linked into the program, which the factory
// hands to each runtime it starts: the classic module classes (view managers
// included: a component is reached through its manager's module).
//
// A provider is immutable; any thread. It refers to its registry, which must
// outlive it (the program's registry lives for the whole process).

#include "platform/runtime/modules/module_registry.h"

namespace runtime {

class AppDependencyProvider {
public:
    // The program's registry, which the modules' registrars fill at load.
    AppDependencyProvider() : AppDependencyProvider(ModuleRegistry::shared()) {}
    explicit AppDependencyProvider(const ModuleRegistry& modules) : modules_(&modules) {}

    const ModuleRegistry& moduleRegistry() const { return *modules_; }

private:
    const ModuleRegistry* modules_;
};

} // namespace runtime
