#pragma once
// The classes of script modules known to the program. Each class registers
// itself while the program loads, before main() runs:
//
//   // in the class's .cpp, inside the class's namespace, with its plain name:
//   PV_REGISTER_MODULE(LiveActivityManager)
//
// The class declares its three static members itself (script_module.h); the
// ModuleClassContract concept refuses, when compiling, a class where one is
// missing, misspelt or of the wrong type. The registered name is the class
// name. Module code in a static library must be linked whole (CMake:
// pv_link_script_modules, platform/runtime/CMakeLists.txt), or the linker drops
// the registrar with the otherwise unreferenced object file.
//
// Threading: add() and the readers from any thread (guarded); registrars run
// during static initialisation.

#include "platform/runtime/modules/event_emitter.h"
#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/modules/script_module.h"

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

struct ModuleClass {
    std::string className;
    std::string moduleName; // the script's name: the class's moduleName(), else its class name
    bool requiresMainQueueSetup = false;
    std::function<std::shared_ptr<ScriptModule>()> create;
    // Read when a runtime sets the class up; includes what its bases export.
    std::function<std::vector<MethodExport>()> methods;
};

class ModuleRegistry {
public:
    // The program's registry, filled by the registrars.
    static ModuleRegistry& shared();

    // A second class under an already registered module name is refused with a log line.
    void add(ModuleClass moduleClass);
    // In registration order.
    std::vector<ModuleClass> classes() const;

private:
    mutable std::mutex mutex_;
    std::vector<ModuleClass> classes_;
};

// A module class: a ScriptModule with the three static members of the contract.
// ScriptModule declares them deleted, so a framework base between it and the
// class (ScriptEventEmitter, ViewManager) never stands in for the class's own.
template <class T>
concept ModuleClassContract = std::derived_from<T, ScriptModule> && std::default_initializable<T> && requires {
    { T::moduleName() } -> std::same_as<std::string>;
    { T::requiresMainQueueSetup() } -> std::same_as<bool>;
    { T::exportedMethods() } -> std::same_as<std::vector<MethodExport>>;
};

// The registration record of class T, registered under `className`.
template <ModuleClassContract T>
ModuleClass moduleClassOf(std::string className)
{
    ModuleClass record;
    record.className = className;
    record.moduleName = T::moduleName();
    if (record.moduleName.empty())
        record.moduleName = std::move(className);
    record.requiresMainQueueSetup = T::requiresMainQueueSetup();
    record.create = [] { return std::make_shared<T>(); };
    record.methods = [] {
        std::vector<MethodExport> methods = T::exportedMethods();
        if constexpr (std::is_base_of_v<ScriptEventEmitter, T>)
            for (auto& method : ScriptEventEmitter::emitterMethods())
                methods.push_back(std::move(method));
        return methods;
    };
    return record;
}

template <ModuleClassContract T>
struct ModuleRegistrar {
    explicit ModuleRegistrar(std::string_view className)
    {
        ModuleRegistry::shared().add(moduleClassOf<T>(std::string(className)));
    }
};

} // namespace runtime

#define PV_REGISTER_MODULE(Class) \
    [[maybe_unused]] static const ::runtime::ModuleRegistrar<Class> pvModuleRegistrar_##Class{#Class};
