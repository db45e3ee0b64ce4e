/*
 * Maps script tags to native views for one runtime. addViewManagers builds one ViewClass per view
 * name, holding its validated property setters. createView and updateView look these up to convert
 * and apply ScriptProperty values, and setChildren and removeView edit the hierarchy. views_ holds
 * managed views strongly and roots_ holds embedder views weakly; both are main-thread state, and
 * valid_ stops every script operation once invalidate() has run. A process-wide registry of live
 * managers lets removeManagedSubview forget tags without knowing which runtime owns the subview.
 */
#include "platform/runtime/views/ui_manager.h"

#include "platform/dispatch/queue.h"
#include "platform/foundation/system_log.h"
#include "platform/runtime/modules/module_table.h"
#include "platform/runtime/views/view_manager.h"

#include <cassert>
#include <exception>
#include <mutex>

namespace runtime {

namespace {

void log(const std::string& message)
{
    foundation::systemLog("UIManager: " + message);
}

std::string viewLabel(const std::string& viewName, std::int64_t tag)
{
    return viewName + " (tag " + std::to_string(tag) + ")";
}

// Every UI manager of the process, for the removal of managed subviews, which
// starts from a view and not from a runtime.
struct LiveManagers {
    std::mutex mutex;
    std::vector<std::weak_ptr<UIManager>> managers;

    static LiveManagers& shared()
    {
        static auto* live = new LiveManagers(); // never destroyed: views may go during exit
        return *live;
    }

    void add(std::weak_ptr<UIManager> manager)
    {
        std::lock_guard lock(mutex);
        // Expired entries are pruned on each add, so the list does not grow with dead managers.
        std::erase_if(managers, [](const auto& known) { return known.expired(); });
        managers.push_back(std::move(manager));
    }

    // Returns strong references so each manager stays alive while the caller uses it outside the
    // lock.
    std::vector<std::shared_ptr<UIManager>> all()
    {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<UIManager>> alive;
        for (const auto& known : managers) {
            if (auto manager = known.lock())
                alive.push_back(std::move(manager));
        }
        return alive;
    }
};

// "ImageManager" gives "Image". A name that is exactly "Manager", or that lacks the suffix, is
// returned unchanged.
std::string viewNameOf(const std::string& moduleName)
{
    constexpr std::string_view suffix = "Manager";
    if (moduleName.size() > suffix.size() && moduleName.ends_with(suffix))
        return moduleName.substr(0, moduleName.size() - suffix.size());
    return moduleName;
}

} // namespace

std::shared_ptr<UIManager> UIManager::make()
{
    // The constructor is private, so make_shared cannot be used. Registering here lets
    // removeManagedSubview reach this manager.
    std::shared_ptr<UIManager> manager(new UIManager());
    LiveManagers::shared().add(manager);
    return manager;
}

void UIManager::addViewManagers(const ModuleTable& modules)
{
    for (const auto& entry : modules.entries()) {
        auto manager = std::dynamic_pointer_cast<ViewManager>(entry->instance);
        if (!manager)
            continue;
        auto viewClass = std::make_unique<ViewClass>(ViewClass{viewNameOf(entry->name), entry->name, manager, {}});
        // The first manager for a view name wins; later ones are logged and skipped.
        if (viewClassNamed(viewClass->viewName)) {
            log("the view manager " + entry->name + " is not used: another one already makes "
                + viewClass->viewName + " views");
            continue;
        }
        for (auto& property : manager->viewProperties()) {
            auto refuse = [&](const std::string& why) {
                log("property \"" + property.name + "\" of " + viewClass->viewName + " is not declared: " + why);
            };
            std::optional<PropertyType> type = propertyTypeNamed(property.typeText);
            if (!type) {
                refuse("the type \"" + property.typeText + "\" is unknown");
                continue;
            }
            // The setter's parameter type must equal the one the declared type converts to, so
            // convertProperty's output always suits the setter.
            if (parameterTypeOf(*type) != property.parameterType) {
                refuse("its setter does not take a " + property.typeText);
                continue;
            }
            if (viewClass->properties.contains(property.name)) {
                refuse("it is declared twice");
                continue;
            }
            viewClass->properties.emplace(property.name,
                                          DeclaredProperty{*type, property.typeText, std::move(property.set)});
        }
        // weak_from_this() works because make() is the only way to build a manager, and it always
        // owns it through a shared_ptr.
        manager->attachUIManager(weak_from_this());
        // Held by unique_ptr so each ViewClass keeps its address as the vector grows; ManagedView
        // stores a raw pointer to it.
        viewClasses_.push_back(std::move(viewClass));
    }
}

const UIManager::ViewClass* UIManager::viewClassNamed(std::string_view viewName) const
{
    for (const auto& viewClass : viewClasses_) {
        if (viewClass->viewName == viewName)
            return viewClass.get();
    }
    return nullptr;
}

std::optional<std::string> UIManager::managerModuleName(std::string_view viewName) const
{
    const ViewClass* viewClass = viewClassNamed(viewName);
    return viewClass ? std::optional(viewClass->moduleName) : std::nullopt;
}

void UIManager::registerRootView(std::int64_t rootTag, std::shared_ptr<uikit::UIView> view)
{
    assert(dispatch::isMainThread());
    if (!valid_ || !view) {
        log("the root view " + std::to_string(rootTag) + " is not registered: "
            + (view ? "the runtime has ended" : "there is no view"));
        return;
    }
    // Root and managed tags must not collide, since viewForTag searches both tables. An existing
    // root under the same tag is replaced.
    if (views_.contains(rootTag)) {
        log("the root view " + std::to_string(rootTag) + " is not registered: a managed view has that tag");
        return;
    }
    roots_.insert_or_assign(rootTag, std::move(view));
}

std::shared_ptr<uikit::UIView> UIManager::viewForTag(std::int64_t tag) const
{
    assert(dispatch::isMainThread());
    if (auto found = views_.find(tag); found != views_.end())
        return found->second.view;
    // Roots are held weakly, so this is null once the embedder has released the view.
    if (auto found = roots_.find(tag); found != roots_.end())
        return found->second.lock();
    return nullptr;
}

void UIManager::createView(std::int64_t tag, const std::string& viewName,
                           const std::vector<ScriptProperty>& properties)
{
    assert(dispatch::isMainThread());
    if (!valid_)
        return;
    // A tag must be unused in both tables.
    if (views_.contains(tag) || roots_.contains(tag)) {
        log("no " + viewName + " is created: the tag " + std::to_string(tag) + " is already in use");
        return;
    }
    const ViewClass* viewClass = viewClassNamed(viewName);
    if (!viewClass) {
        log("no view is created for the tag " + std::to_string(tag) + ": no view manager makes " + viewName
            + " views");
        return;
    }
    std::shared_ptr<uikit::UIView> view;
    try {
        view = viewClass->manager->view();
    } catch (const std::exception& error) {
        log("no view is created for the tag " + std::to_string(tag) + ": " + viewClass->moduleName
            + " failed to make one: " + error.what());
        return;
    }
    if (!view) {
        log("no view is created for the tag " + std::to_string(tag) + ": " + viewClass->moduleName
            + " made none");
        return;
    }
    // The tag is stored on the view so that forget() can find its entry starting from the view
    // itself.
    view->setTag(tag);
    // Registered before its properties are applied, so the view stays managed even when some
    // properties fail.
    views_.emplace(tag, ManagedView{view, viewClass});
    applyProperties(tag, *viewClass, *view, properties);
}

void UIManager::updateView(std::int64_t tag, const std::vector<ScriptProperty>& properties)
{
    assert(dispatch::isMainThread());
    if (!valid_)
        return;
    auto found = views_.find(tag);
    if (found == views_.end()) {
        log("no view is updated: no managed view has the tag " + std::to_string(tag));
        return;
    }
    // Held: a setter may take the view out of the hierarchy.
    std::shared_ptr<uikit::UIView> view = found->second.view;
    applyProperties(tag, *found->second.viewClass, *view, properties);
}

void UIManager::applyProperties(std::int64_t tag, const ViewClass& viewClass, uikit::UIView& view,
                                const std::vector<ScriptProperty>& properties) const
{
    // Each property is independent. An unknown name, a failed conversion, a setter returning false
    // or a setter that throws is logged, and the loop moves on.
    for (const auto& property : properties) {
        auto declared = viewClass.properties.find(property.name);
        if (declared == viewClass.properties.end()) {
            log(viewLabel(viewClass.viewName, tag) + " has no property \"" + property.name + "\"; it is ignored");
            continue;
        }
        const DeclaredProperty& target = declared->second;
        auto notApplied = [&](const std::string& why) {
            log("property \"" + property.name + "\" (" + target.typeText + ") of " + viewLabel(viewClass.viewName, tag)
                + " is not applied: " + why);
        };
        auto converted = convertProperty(target.type, property);
        // convertProperty yields either a reason string or the converted PropertyValue.
        if (auto* reason = std::get_if<std::string>(&converted)) {
            notApplied(*reason);
            continue;
        }
        try {
            if (!target.set(view, std::get<PropertyValue>(std::move(converted))))
                notApplied("the view is not of the class its setter belongs to");
        } catch (const std::exception& error) {
            notApplied(std::string("the setter failed: ") + error.what());
        }
    }
}

void UIManager::setChildren(std::int64_t parentTag, const std::vector<std::int64_t>& childTags)
{
    assert(dispatch::isMainThread());
    if (!valid_)
        return;
    // The parent may be a managed view or a registered root.
    std::shared_ptr<uikit::UIView> parent = viewForTag(parentTag);
    if (!parent) {
        log("no children are added: no view has the tag " + std::to_string(parentTag));
        return;
    }
    for (std::int64_t childTag : childTags) {
        auto child = views_.find(childTag);
        if (child == views_.end()) {
            log("the child " + std::to_string(childTag) + " is not added to " + std::to_string(parentTag)
                + ": no managed view has that tag");
            continue;
        }
        parent->addSubview(child->second.view);
    }
}

void UIManager::removeView(std::int64_t tag)
{
    assert(dispatch::isMainThread());
    if (!valid_)
        return;
    auto found = views_.find(tag);
    if (found == views_.end()) {
        log("no view is removed: no managed view has the tag " + std::to_string(tag));
        return;
    }
    // Held strongly because forget() erases the table entry, which may drop the last reference
    // while the view is still in use.
    std::shared_ptr<uikit::UIView> view = found->second.view;
    view->removeFromSuperview();
    forget(*view);
}

void UIManager::forget(uikit::UIView& view)
{
    // The entry is erased only if it holds this very view. removeManagedSubview calls forget on
    // every manager, and another runtime may use the same tag number for a different view.
    if (auto found = views_.find(view.tag()); found != views_.end() && found->second.view.get() == &view)
        views_.erase(found);
    // Iterates over a copy of the subview list, so the recursion walks a fixed snapshot.
    for (const auto& subview : std::vector(view.subviews()))
        forget(*subview);
}

void UIManager::removeManagedSubview(uikit::UIView& parent, const std::shared_ptr<uikit::UIView>& subview)
{
    assert(dispatch::isMainThread());
    // Only a direct subview of `parent` is removed.
    if (!subview || subview->superview().get() != &parent)
        return;
    subview->removeFromSuperview();
    // The owning runtime is unknown, so every live manager is asked; forget's identity check
    // leaves the others unaffected.
    for (const auto& manager : LiveManagers::shared().all())
        manager->forget(*subview);
}

void UIManager::invalidate()
{
    // Captures a strong reference so the manager stays alive until a posted teardown runs.
    auto teardown = [self = shared_from_this()] {
        self->valid_ = false;
        // Taken out first: a view's destructor must find the tables consistent.
        auto views = std::move(self->views_);
        auto roots = std::move(self->roots_);
        // Leaves the moved-from maps empty. The moved-out views are destroyed when the lambda
        // ends, by which time the tables are already empty.
        self->views_.clear();
        self->roots_.clear();
    };
    // Runs immediately on the main thread. Otherwise it is posted, so valid_ stays true until the
    // main queue reaches it.
    if (dispatch::isMainThread())
        teardown();
    else
        dispatch::Queue::main().async(teardown);
}

} // namespace runtime
