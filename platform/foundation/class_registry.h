#pragma once
// Classes by name: what the phone's runtime offers as class lookup. A class
// registers under its name when the program is loaded; code that only knows a
// name (the application's delegate class, the principal class, modules found
// by name) creates an instance from it.
//
//   PV_REGISTER_CLASS(AppDelegate);     // in AppDelegate's namespace, in its .cpp
//   auto delegate = ClassRegistry::shared().createInstance<UIApplicationDelegate>("AppDelegate");
//   std::string name = classNameOf<AppDelegate>();   // "AppDelegate"
//
// A registered class is default-constructible; createInstance answers it as a
// shared_ptr of any public, unambiguous base, and none when the name is unknown
// or the class does not derive from that base. No instance is made in that
// case, so a constructor with side effects never runs for a refused lookup.
//
// Load-time registration: a registrar in a static library survives linking
// only when its object file is linked in. Put registering classes in the
// executable, an OBJECT library, or link the library with WHOLE_ARCHIVE.
//
// Threading: every member may be called from any thread; registration and
// lookups are serialised by the registry's lock. Factories run without it.

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

namespace foundation {

class ClassRegistry {
public:
    static ClassRegistry& shared()
    {
        static auto* registry = new ClassRegistry(); // never destroyed: lookups may come during exit
        return *registry;
    }

    // Registers `Class` under `name`. Registering the same class under the same
    // name again is harmless; a name or a class already taken by another
    // registration is refused (answers false) and the first one stays.
    template <class Class>
    bool registerClass(std::string name)
    {
        static_assert(std::is_default_constructible_v<Class>, "a registered class needs a default constructor");
        Entry entry{typeid(Class), &create<Class>, &throwPointer<Class>};
        std::lock_guard lock(mutex_);
        if (auto existing = byName_.find(name); existing != byName_.end())
            return existing->second.type == entry.type;
        if (byType_.contains(entry.type))
            return false;
        byType_.emplace(entry.type, name);
        byName_.emplace(std::move(name), entry);
        return true;
    }

    // A new instance of the class registered as `name`, as a `Base`; none when
    // no class has that name or the class is not a `Base`.
    template <class Base>
    std::shared_ptr<Base> createInstance(std::string_view name) const
    {
        std::optional<Entry> entry = find(name);
        if (!entry || !asBase<Base>(*entry, nullptr))
            return nullptr;
        std::shared_ptr<void> instance = entry->create();
        return std::shared_ptr<Base>(instance, *asBase<Base>(*entry, instance.get()));
    }

    bool contains(std::string_view name) const { return find(name).has_value(); }

    // The name `type` was registered under, if it was.
    std::optional<std::string> nameOf(const std::type_info& type) const
    {
        std::lock_guard lock(mutex_);
        if (auto found = byType_.find(type); found != byType_.end())
            return found->second;
        return std::nullopt;
    }

private:
    // The type of a class is checked, and its pointer converted to a base, the
    // way the language converts a thrown pointer for a handler: a `Base*`
    // handler catches a `Class*` exactly when `Base` is a public unambiguous
    // base, and receives the adjusted pointer. This needs no common root class.
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> (*create)();
        void (*throwPointer)(void* instance);
    };

    template <class Class>
    static std::shared_ptr<void> create()
    {
        return std::make_shared<Class>();
    }

    template <class Class>
    static void throwPointer(void* instance)
    {
        throw static_cast<Class*>(instance);
    }

    // `instance` as a `Base*` (a null instance stays null), or none when the
    // class is not a `Base`.
    template <class Base>
    static std::optional<Base*> asBase(const Entry& entry, void* instance)
    {
        try {
            entry.throwPointer(instance);
        } catch (Base* base) {
            return base;
        } catch (...) {
        }
        return std::nullopt;
    }

    std::optional<Entry> find(std::string_view name) const
    {
        std::lock_guard lock(mutex_);
        if (auto found = byName_.find(std::string(name)); found != byName_.end())
            return found->second;
        return std::nullopt;
    }

    ClassRegistry() = default;

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> byName_;
    std::unordered_map<std::type_index, std::string> byType_;
};

// The runtime name of a type: its registered name, else the compiler's name of
// it without namespace qualifiers ("uikit::UIView" becomes "UIView").
inline std::string classNameOf(const std::type_info& type)
{
    if (std::optional<std::string> registered = ClassRegistry::shared().nameOf(type))
        return *registered;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (name.find('<') == std::string::npos) {
        if (std::size_t colon = name.rfind("::"); colon != std::string::npos)
            name.erase(0, colon + 2);
    }
    return name;
}

// The name of class `T`, as the phone's NSStringFromClass answers it.
template <class T>
std::string classNameOf()
{
    return classNameOf(typeid(T));
}

// The name of the object's dynamic class (its most derived class when polymorphic).
template <class T>
std::string classNameOf(const T& object)
{
    return classNameOf(typeid(object));
}

namespace detail {

template <class Class>
bool registerClassAtLoad(const char* name)
{
    bool registered = ClassRegistry::shared().registerClass<Class>(name);
    if (!registered)
        std::fprintf(stderr, "class registry: \"%s\" clashes with an earlier registration; the earlier one stays\n",
                     name);
    return registered;
}

} // namespace detail
} // namespace foundation

#define PV_CLASS_REGISTRY_CONCAT_(a, b) a##b
#define PV_CLASS_REGISTRY_CONCAT(a, b) PV_CLASS_REGISTRY_CONCAT_(a, b)

// Registers `Class` under its own (unqualified) name when the program loads.
// Use it at namespace scope in the class's namespace, in one source file.
#define PV_REGISTER_CLASS(Class)                                                                                       \
    [[maybe_unused]] static const bool PV_CLASS_REGISTRY_CONCAT(pvClassRegistered_, __LINE__) =                        \
        ::foundation::detail::registerClassAtLoad<Class>(#Class)
