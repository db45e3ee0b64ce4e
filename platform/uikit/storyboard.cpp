#include "platform/uikit/storyboard.h"

#include "platform/dispatch/queue.h"
#include "platform/foundation/file_reader.h"
#include "platform/foundation/system_log.h"
#include "platform/uikit/screen.h"

#include <pugixml.hpp>

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <string>

namespace uikit {
namespace {

bool hasValue(const pugi::xml_node& node, const char* attribute, std::string_view value)
{
    return node.attribute(attribute).value() == value;
}

// A finite number written whole, such as "0.5"; none for anything else.
std::optional<double> component(const pugi::xml_node& color, const char* name)
{
    pugi::xml_attribute attribute = color.attribute(name);
    if (!attribute || *attribute.value() == '\0')
        return std::nullopt;
    char* end = nullptr;
    double number = std::strtod(attribute.value(), &end);
    if (*end != '\0' || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// <color key="backgroundColor" red=".." green=".." blue=".." alpha=".."/> or
// <color key="backgroundColor" systemColor="systemBackgroundColor"/>.
std::optional<UIColor> backgroundColorOf(const pugi::xml_node& view)
{
    pugi::xml_node color = view.find_child_by_attribute("color", "key", "backgroundColor");
    if (!color)
        return std::nullopt;
    if (hasValue(color, "systemColor", "systemBackgroundColor"))
        return UIColor::systemBackgroundColor();
    std::optional<double> red = component(color, "red");
    std::optional<double> green = component(color, "green");
    std::optional<double> blue = component(color, "blue");
    std::optional<double> alpha = color.attribute("alpha") ? component(color, "alpha") : 1.0;
    if (!red || !green || !blue || !alpha)
        return std::nullopt;
    return UIColor(*red, *green, *blue, *alpha);
}

// The view controller with `id` among the scenes' objects.
pugi::xml_node sceneViewController(const pugi::xml_node& document, std::string_view id)
{
    for (pugi::xml_node scene : document.child("scenes").children("scene")) {
        for (pugi::xml_node object : scene.child("objects").children()) {
            if (hasValue(object, "sceneMemberID", "viewController") && hasValue(object, "id", id))
                return object;
        }
    }
    return {};
}

} // namespace

std::optional<UIStoryboard> UIStoryboard::storyboardWithName(std::string_view name, const foundation::Bundle* bundle)
{
    const foundation::Bundle& source = bundle ? *bundle : foundation::Bundle::main();
    std::optional<foundation::URL> url = source.urlForResource(name, "storyboard");
    if (!url)
        return std::nullopt;

    foundation::Result<std::string> bytes = foundation::readFile(url->path(), foundation::FileKind::Document);
    if (!bytes) {
        foundation::systemLog("UIStoryboard: " + bytes.error().localizedDescription());
        return std::nullopt;
    }
    pugi::xml_document xml;
    pugi::xml_parse_result parsed = xml.load_buffer(bytes.value().data(), bytes.value().size());
    if (!parsed) {
        foundation::systemLog("UIStoryboard: cannot read " + url->path() + ": " + parsed.description() + " (at byte " +
                              std::to_string(parsed.offset) + ")");
        return std::nullopt;
    }
    pugi::xml_node document = xml.document_element();
    if (std::string_view(document.name()) != "document") {
        foundation::systemLog("UIStoryboard: " + url->path() + " is not a storyboard: its top element is <" +
                              document.name() + ">, not <document>");
        return std::nullopt;
    }

    std::optional<InitialScene> initialScene;
    if (pugi::xml_attribute initialId = document.attribute("initialViewController")) {
        if (pugi::xml_node controller = sceneViewController(document, initialId.value())) {
            pugi::xml_node view = controller.find_child_by_attribute("view", "key", "view");
            initialScene = InitialScene{backgroundColorOf(view)};
        }
    }
    return UIStoryboard(std::move(initialScene));
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController() const
{
    assert(dispatch::isMainThread());
    if (!initialScene_)
        return nullptr;
    auto view = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    view->setBackgroundColor(initialScene_->viewBackgroundColor);
    auto controller = std::make_shared<UIViewController>();
    controller->setView(std::move(view));
    return controller;
}

} // namespace uikit
