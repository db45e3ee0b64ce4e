#pragma once
// The UI manager of one runtime: it keeps tags to native views, creates views
// through their view managers, converts and applies their properties, and
// builds the hierarchy under the root views the embedder registers.
//
//   runtime.uiManager().registerRootView(1, rootView);   // main thread, by the embedder
//
// The script's UIManager (ui_manager_script.h) queues the view operations on the
// main queue in the order the script makes them. Problems there are log lines,
// never crashes: an unknown tag or view name, a property the manager does not
// declare, a value that does not convert to the declared type (the property is
// then not applied), a setter that throws.
//
// Threading: addViewManagers() on the runtime's owning thread during set-up,
// before the script runs; the view-manager table is read-only after that and
// managerModuleName() may be asked from any thread. Everything about views and
// tags, including registerRootView(), on the main thread only. invalidate() from
// any thread.

#include "platform/runtime/views/view_property.h"
#include "platform/uikit/view.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace runtime {

class ModuleTable;
class ViewManager;

class UIManager : public std::enable_shared_from_this<UIManager> {
public:
    // Managers are shared so that view managers hold them weakly.
    static std::shared_ptr<UIManager> make();
    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    // Takes the view managers among `modules`, reads their property declarations
    // (refusing, with a log line, a declaration with an unknown type text or a
    // setter of another type) and attaches them to this manager.
    void addViewManagers(const ModuleTable& modules);
    // The module name of the view manager of `viewName`; none when no manager makes such views.
    std::optional<std::string> managerModuleName(std::string_view viewName) const;

    // A root view the script may add children to, held weakly (the embedder owns
    // it); replaces an earlier one under the same tag.
    void registerRootView(std::int64_t rootTag, std::shared_ptr<uikit::UIView> view);
    // The managed or root view of `tag`; null when there is none.
    std::shared_ptr<uikit::UIView> viewForTag(std::int64_t tag) const;
    // False once invalidated: every operation is then dropped.
    bool isValid() const { return valid_; }

    // The script's operations.
    void createView(std::int64_t tag, const std::string& viewName, const std::vector<ScriptProperty>& properties);
    void updateView(std::int64_t tag, const std::vector<ScriptProperty>& properties);
    // Adds the children, in order, in front of the parent's present subviews.
    void setChildren(std::int64_t parentTag, const std::vector<std::int64_t>& childTags);
    // Takes the view out of its superview and forgets its tag and those of the
    // managed views beneath it.
    void removeView(std::int64_t tag);

    // The removal of a managed subview, for native views: takes `subview` out of
    // `parent` (nothing when it is not one of its subviews) and forgets the tags
    // of the managed views in it, in whichever runtime they belong to.
    static void removeManagedSubview(uikit::UIView& parent, const std::shared_ptr<uikit::UIView>& subview);

    // Forgets every view and root on the main thread (at once when called there)
    // and drops every later operation.
    void invalidate();

private:
    struct DeclaredProperty {
        PropertyType type;
        std::string typeText;
        std::function<bool(uikit::UIView&, PropertyValue)> set;
    };
    struct ViewClass {
        std::string viewName;
        std::string moduleName;
        std::shared_ptr<ViewManager> manager;
        std::map<std::string, DeclaredProperty, std::less<>> properties;
    };
    struct ManagedView {
        std::shared_ptr<uikit::UIView> view;
        const ViewClass* viewClass;
    };

    UIManager() = default;
    const ViewClass* viewClassNamed(std::string_view viewName) const;
    void applyProperties(std::int64_t tag, const ViewClass& viewClass, uikit::UIView& view,
                         const std::vector<ScriptProperty>& properties) const;
    // Forgets `view` and every managed view beneath it.
    void forget(uikit::UIView& view);

    std::vector<std::unique_ptr<ViewClass>> viewClasses_;
    // Main thread only.
    std::unordered_map<std::int64_t, ManagedView> views_;
    std::unordered_map<std::int64_t, std::weak_ptr<uikit::UIView>> roots_;
    bool valid_ = true;
};

} // namespace runtime
