/*
 * Gives an application bundle its Info.plist dictionary and its top-level resource files, and
 * keeps one main bundle for each device. The constructor reads and parses Info.plist once, and any
 * failure becomes an empty dictionary. main() looks up the current device in a process-wide list
 * under a mutex and builds a bundle for a device it has not seen. urlForResource accepts only
 * single-component names, then checks that the file exists.
 */
#include "platform/foundation/bundle.h"

#include "platform/device/device.h"
#include "platform/foundation/file_reader.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/system_log.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

namespace foundation {
namespace {

Dictionary readInfoDictionary(const std::filesystem::path& bundle)
{
    std::filesystem::path file = bundle / "Info.plist";
    Result<std::string> bytes = readFile(file, FileKind::Settings);
    // A missing file (ENOENT) is expected and gives an empty dictionary without a log entry. Every
    // other read failure is logged first.
    if (!bytes) {
        if (bytes.error().code() != ENOENT)
            systemLog("bundle: " + bytes.error().localizedDescription() + "; using an empty info dictionary");
        return {};
    }
    Result<Value> parsed = parsePropertyList(bytes.value());
    if (!parsed) {
        systemLog("bundle: " + file.string() + " is not a property list (" + parsed.error().localizedDescription() +
                  "); using an empty info dictionary");
        return {};
    }
    // A list whose top level is not a dictionary, such as an array, is logged and replaced by an
    // empty dictionary.
    if (Dictionary* dictionary = parsed.value().asDictionary())
        return std::move(*dictionary);
    systemLog("bundle: " + file.string() + " does not hold a dictionary; using an empty info dictionary");
    return {};
}

// Keeps a name to one path component inside the bundle. For example, "a/b", "." and "x..y" are
// refused. An empty string passes here, which lets an empty extension through.
bool isResourceName(std::string_view text)
{
    return text != "." && text.find('/') == std::string_view::npos && text.find("..") == std::string_view::npos &&
           text.find('\0') == std::string_view::npos;
}

} // namespace

// info_ is built from path_, which works only because path_ is declared before info_.
Bundle::Bundle(std::filesystem::path path) : path_(std::move(path)), info_(readInfoDictionary(path_)) {}

const Bundle& Bundle::main()
{
    // One bundle per device ever installed, kept so that answered references stay valid.
    struct Entry {
        std::weak_ptr<const device::Device> device;
        std::unique_ptr<const Bundle> bundle;
    };
    static std::mutex mutex;
    // Allocated and never deleted, so bundles handed out stay reachable during static destruction
    // at exit.
    static auto* entries = new std::vector<Entry>();

    std::shared_ptr<const device::Device> device = device::Device::current();
    std::lock_guard lock(mutex);
    for (const Entry& entry : *entries) {
        // Owner comparison: a live weak pointer keeps its control block, so no
        // later device can be mistaken for an earlier one.
        if (!entry.device.owner_before(device) && !device.owner_before(entry.device))
            return *entry.bundle;
    }
    // Each Bundle lives on the heap, so the vector can reallocate without invalidating earlier
    // references.
    entries->push_back({device, std::make_unique<const Bundle>(device->applicationDirectory())});
    return *entries->back().bundle;
}

std::optional<URL> Bundle::urlForResource(std::string_view name, std::string_view extension) const
{
    if (name.empty() || !isResourceName(name) || !isResourceName(extension))
        return std::nullopt;
    std::string filename(name);
    // ("Icon", "png") gives "Icon.png"; ("Icon", "") gives "Icon" with no dot.
    if (!extension.empty()) {
        filename += '.';
        filename += extension;
    }
    std::filesystem::path file = path_ / filename;
    // With the error_code overload, a filesystem error answers none instead of throwing.
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;
    return URL::fileURLWithPath(file);
}

std::optional<Value> Bundle::objectForInfoDictionaryKey(std::string_view key) const
{
    if (const Value* value = info_.find(key))
        return *value;
    return std::nullopt;
}

std::optional<std::string> Bundle::bundleIdentifier() const
{
    if (const Value* value = info_.find("CFBundleIdentifier"); value && value->asString())
        return *value->asString();
    return std::nullopt;
}

} // namespace foundation
