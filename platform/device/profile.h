#pragma once
// The simulated device's settings: what the phone would report about itself.
//
// Every setting is a row of the table in profile.cpp: key, type, default (a
// plausible current phone) and a one-line meaning. A profile file is a JSON
// object that overrides some of them; an unknown key, a wrong type, an invalid
// value or a file that is not a JSON object is an Error naming the file and the
// key ("openableURLSchemes[1]" for an item of a list); texts from the file are
// quoted escaped (foundation::escapingForTerminal). Asking an accessor for a key the table does not hold, or for the wrong
// type, is a programming error (std::logic_error).
//
// Threading: a plain value; const members may be called from any thread.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace device {

inline constexpr const char* kProfileErrorDomain = "DeviceProfileErrorDomain";

enum class ProfileErrorCode : std::int64_t {
    UnreadableFile = 1,
    NotAnObject = 2,
    UnknownKey = 3,
    WrongType = 4,
    InvalidValue = 5,
};

enum class SettingType { Text, Boolean, Number, TextList };

struct Setting {
    std::string_view key;
    SettingType type;
    foundation::Value defaultValue;
    std::string_view meaning;
    // Checks a value of the right type; answers why it is invalid, or empty.
    std::string (*validate)(const foundation::Value&) = nullptr;
};

class Profile {
public:
    // Every setting at its default.
    Profile();

    static foundation::Result<Profile> fromJsonFile(const std::filesystem::path& file);
    // `origin` names the source in error messages.
    static foundation::Result<Profile> fromJson(std::string_view json, std::string_view origin);
    static foundation::Result<Profile> fromDictionary(const foundation::Dictionary& overrides,
                                                      std::string_view origin);

    static std::span<const Setting> knownSettings();

    const std::string& text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    double number(std::string_view key) const;
    std::vector<std::string> textList(std::string_view key) const;

    // Every setting, defaults included.
    const foundation::Dictionary& values() const { return values_; }

    friend bool operator==(const Profile&, const Profile&) = default;

private:
    const foundation::Value& valueOf(std::string_view key, SettingType type) const;

    foundation::Dictionary values_;
};

} // namespace device
