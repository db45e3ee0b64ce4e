#pragma once
// An application bundle: a directory of resources with an Info.plist.
//
// Bundle::main() is the application directory of the current device::Device.
// Its Info.plist is read once, when the bundle is first asked for; a missing one
// is an empty dictionary, an unreadable one too, with a warning on the system log.
//
// Threading: a Bundle is immutable; every member may be called from any thread.
// main() may be called from any thread; the reference it answers stays valid
// for the life of the process.

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class Bundle {
public:
    explicit Bundle(std::filesystem::path path);

    static const Bundle& main();

    const std::filesystem::path& bundlePath() const { return path_; }
    // The file `name`.`extension` (just `name` when the extension is empty) at
    // the top of the bundle, or none when it is not there. Resource names are not
    // paths: a name or extension holding "/" or ".." answers none.
    std::optional<URL> urlForResource(std::string_view name, std::string_view extension) const;

    const Dictionary& infoDictionary() const { return info_; }
    std::optional<Value> objectForInfoDictionaryKey(std::string_view key) const;
    // "CFBundleIdentifier" when it is text.
    std::optional<std::string> bundleIdentifier() const;

private:
    std::filesystem::path path_;
    Dictionary info_;
};

} // namespace foundation
