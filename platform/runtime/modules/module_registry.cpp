/*
 * Holds the program's module classes in registration order behind a mutex. A class whose module
 * name is already taken is refused with a log line, so the first class registered under a name
 * keeps it.
 */
#include "platform/runtime/modules/module_registry.h"

#include "platform/foundation/system_log.h"

namespace runtime {

ModuleRegistry& ModuleRegistry::shared()
{
    // A function-local static is built on first use, so registrars running during static
    // initialisation find it whatever the order of object files.
    static ModuleRegistry registry;
    return registry;
}

void ModuleRegistry::add(ModuleClass moduleClass)
{
    std::lock_guard lock(mutex_);
    for (const auto& known : classes_) {
        if (known.moduleName == moduleClass.moduleName) {
            foundation::systemLog("Module class " + moduleClass.className + " is not registered: the module name "
                                  + moduleClass.moduleName + " already belongs to " + known.className);
            return;
        }
    }
    classes_.push_back(std::move(moduleClass));
}

std::vector<ModuleClass> ModuleRegistry::classes() const
{
    std::lock_guard lock(mutex_);
    // Answers a copy taken under the lock, so callers can read it while other threads register.
    return classes_;
}

} // namespace runtime
