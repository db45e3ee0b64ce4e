/*
 * Defines the device profile: a dictionary of setting values that always holds every row of the
 * settings table, starting from each row's default. Each row gives a key, a type, a default, a
 * description and an optional validator. Loading runs from file to text, then JSON, then a
 * dictionary, and then checks each key in turn: it must be known, have the right type, have text
 * items if it is a list, and pass its validator. The first problem ends loading with an Error
 * naming the origin and the key. The accessors look up the row, throw std::logic_error when the
 * key and type do not match, and read the stored value.
 */
#include "platform/device/profile.h"

#include "platform/foundation/base64.h"
#include "platform/foundation/escaped_text.h"
#include "platform/foundation/file_reader.h"
#include "platform/foundation/json.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/operating_system_version.h"
#include "platform/foundation/uuid.h"

#include <cctype>
#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

namespace device {
namespace {

using foundation::Value;

// A text from the file, quoted for a message that reaches a terminal.
std::string inQuotes(std::string_view text)
{
    // Control characters and bytes from the file are escaped, so they never reach a terminal raw.
    return "\"" + foundation::escapingForTerminal(text) + "\"";
}

// Validators are called only after hasType(), and for lists after every item has been checked as
// text, so each dereference here only ever meets a value of the matching kind.
std::string validSystemVersion(const Value& value)
{
    if (foundation::OperatingSystemVersion::parse(*value.asString()))
        return {};
    return "must be a version such as \"17.5\" or \"17.5.1\"";
}

// Up to twice the fastest phone display's 120 Hz: a display link fires this
// often on the main thread.
std::string refreshRate(const Value& value)
{
    double rate = *value.asNumber();
    // 60 and 120 pass; 0.5 and 300 are refused. NaN fails both comparisons, so it is refused too.
    if (rate >= 1 && rate <= 240)
        return {};
    return "must be a number of frames per second from 1 to 240";
}

// Bytes, a whole number that a double holds exactly (up to 2^53); 0 stands for
// the machine's.
std::string memorySize(const Value& value)
{
    double bytes = *value.asNumber();
    // 0 and 4294967296 pass; 1.5 fails the trunc test and -1 fails the lower bound.
    if (bytes >= 0 && bytes <= 9007199254740992.0 && std::trunc(bytes) == bytes)
        return {};
    return "must be a whole number of bytes, 0 or more";
}

std::string localeIdentifier(const Value& value)
{
    // An identifier from which Locale yields no language code is refused.
    if (!foundation::Locale(*value.asString()).languageCode().empty())
        return {};
    return "must be a locale identifier such as \"en_US\" or \"fr-CA\"";
}

std::string positiveNumber(const Value& value)
{
    double number = *value.asNumber();
    // isfinite() shuts out infinity and NaN, and the strict comparison shuts out 0.
    if (std::isfinite(number) && number > 0)
        return {};
    return "must be a number above 0";
}

// RFC 3986: a letter, then letters, digits, "+", "-" or ".".
std::string urlSchemes(const Value& value)
{
    for (const Value& item : *value.asArray()) {
        const std::string& scheme = *item.asString();
        // The first character must be a letter and every character, the first included, must be
        // allowed: "tel" and "com.x+y" pass, while "2fa", "a b" and "" fail. An empty list passes.
        bool valid = !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme[0]));
        for (char c : scheme)
            valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
        if (!valid)
            return "holds " + inQuotes(scheme) + ", which is not a URL scheme";
    }
    return {};
}

// A status value as the platform numbers them: a whole number from 0, which a
// double holds exactly.
std::string statusValue(const Value& value)
{
    double number = *value.asNumber();
    // Any whole number from 0 passes, so 4 is kept as a status the app does not know.
    if (number >= 0 && number <= 9007199254740991.0 && number == std::floor(number))
        return {};
    return "must be a whole number from 0";
}

// What the user can pick at the tracking prompt.
std::string trackingPromptAnswer(const Value& value)
{
    double number = *value.asNumber();
    // 0 and 1 are valid statuses but are refused here, since the user cannot pick them at the
    // prompt.
    if (number == 2 || number == 3)
        return {};
    return "must be 2 (denied) or 3 (authorized)";
}

std::string uuidText(const Value& value)
{
    if (foundation::UUID::parse(*value.asString()))
        return {};
    return "must be a UUID such as \"0ABC9CFE-8715-4182-9233-365185D8C1ED\"";
}

std::string base64Text(const Value& value)
{
    if (foundation::base64Decode(*value.asString()))
        return {};
    return "must be Base64 text, padded to a multiple of four characters";
}

// Network interface names as the system gives them: up to 15 characters, none
// of them blank or "/", each name once.
std::string interfaceNames(const Value& value)
{
    std::set<std::string> seen;
    for (const Value& item : *value.asArray()) {
        const std::string& name = *item.asString();
        // The name must have 1 to 15 characters; isgraph() shuts out blanks and control
        // characters, so "en0" passes while "eth 0" and "a/b" fail.
        bool valid = !name.empty() && name.size() <= 15;
        for (char c : name)
            valid = valid && c != '/' && std::isgraph(static_cast<unsigned char>(c));
        if (!valid)
            return "holds \"" + name + "\", which is not a network interface name";
        // insert() reports false for a name already in the set, which catches a repeat.
        if (!seen.insert(name).second)
            return "names \"" + name + "\" twice";
    }
    return {};
}

// A failure code of the bidding client: an integer that fits an int.
std::string bidErrorCode(const Value& value)
{
    double code = *value.asNumber();
    // 0, the default, means bids succeed; 1.5 and 2147483648 are refused.
    if (std::trunc(code) == code && code >= -2147483648.0 && code <= 2147483647.0)
        return {};
    return "must be a whole number from -2147483648 to 2147483647";
}

// Targeting pairs: "KEY=VALUE", with a key.
std::string targetingPairs(const Value& value)
{
    for (const Value& item : *value.asArray()) {
        const std::string& pair = *item.asString();
        // An empty text has no '=', so it is refused before front() is reached. "=x" is refused
        // for its empty key, while "k=" passes with an empty value.
        if (pair.find('=') == std::string::npos || pair.front() == '=')
            return "holds " + inQuotes(pair) + ", which is not KEY=VALUE";
    }
    return {};
}

// The settings table. Adding a setting is adding a row.
const std::vector<Setting>& settingsTable()
{
    // A function-local static, built once on first use. Each row is key, type, default,
    // description and validator, and its position sets the order of knownKeys(). A null validator
    // means the type check is all there is.
    static const std::vector<Setting> table = {
        {"systemVersion", SettingType::Text, "17.5", "the operating system version the device reports", validSystemVersion},
        {"isiOSAppOnMac", SettingType::Boolean, false, "whether the phone app runs on a desktop computer", nullptr},
        {"screenWidth", SettingType::Number, 393.0, "main screen width in points", positiveNumber},
        {"screenHeight", SettingType::Number, 852.0, "main screen height in points", positiveNumber},
        {"screenRefreshRate", SettingType::Number, 60.0, "main screen refresh rate in frames per second", refreshRate},
        {"physicalMemory", SettingType::Number, 0.0, "physical memory in bytes (0: the machine's)", memorySize},
        {"locale", SettingType::Text, "en_US", "the user's locale, e.g. \"en_US\" or \"fr-CA\"", localeIdentifier},
        {"openableURLSchemes", SettingType::TextList,
         foundation::Array{"https", "http", "mailto", "sms", "tel", "instagram-stories"},
         "URL schemes that an installed application opens", urlSchemes},
        {"signInURLSchemes", SettingType::TextList, foundation::Array{"com.parvoxen.signin"},
         "URL schemes that come back to the account sign-in client", urlSchemes},
        {"liveActivitiesEnabled", SettingType::Boolean, true, "whether the user allows the app's Live Activities", nullptr},
        {"activityRequestError", SettingType::Text, "",
         "the description of an error refusing every Live Activity request (empty: none)", nullptr},
        {"pushTokenOnRequest", SettingType::Boolean, true,
         "whether a Live Activity requested for push updates gets its push token at once", nullptr},
        {"trackingAuthorizationStatus", SettingType::Number, 0.0,
         "the app's tracking authorization: 0 not determined, 1 restricted, 2 denied, 3 authorized; "
         "another whole number is a status the app does not know",
         statusValue},
        {"trackingPromptAnswer", SettingType::Number, 3.0,
         "the status the user picks when the tracking prompt shows: 2 denied or 3 authorized", trackingPromptAnswer},
        {"advertisingIdentifier", SettingType::Text, "0ABC9CFE-8715-4182-9233-365185D8C1ED",
         "the device's advertising identifier, a UUID", uuidText},
        {"deviceCheckSupported", SettingType::Boolean, true, "whether the device can make DeviceCheck tokens", nullptr},
        {"deviceCheckToken", SettingType::Text, "5yk+gAbz38rfcv8/Cy+Qw49FF9evEfQWhEI4ZmXBcOqsfgREf4Nm3SjGg4MtMx3m",
         "the bytes of every DeviceCheck token, as Base64 (empty: an empty token)", base64Text},
        {"deviceCheckError", SettingType::Text, "",
         "the description of an error every DeviceCheck token request ends with (empty: none)", nullptr},
        {"canSendText", SettingType::Boolean, true, "whether the device can send text messages", nullptr},
        {"proxySettingsAvailable", SettingType::Boolean, true,
         "whether the system answers proxy settings at all", nullptr},
        {"proxyInterfaces", SettingType::TextList, foundation::Array{},
         "the network interfaces the proxy settings list (empty: this machine's own)", interfaceNames},
        {"adLoadError", SettingType::Text, "",
         "the description of an error failing every banner ad request (empty: ads fill)", nullptr},
        {"bidErrorCode", SettingType::Number, 0.0,
         "the error code failing every header-bidding request (0: bids succeed)", bidErrorCode},
        {"bidTargeting", SettingType::TextList, foundation::Array{"bid_id=demo-1", "bid_price=0.50"},
         "the targeting pairs of a successful bid, each KEY=VALUE", targetingPairs},
    };
    return table;
}

// A linear search of the table; nullptr for a key not in it.
const Setting* findSetting(std::string_view key)
{
    for (const Setting& setting : settingsTable()) {
        if (setting.key == key)
            return &setting;
    }
    return nullptr;
}

const char* typeName(SettingType type)
{
    switch (type) {
    case SettingType::Text:
        return "text";
    case SettingType::Boolean:
        return "a boolean";
    case SettingType::Number:
        return "a number";
    case SettingType::TextList:
        return "a list of texts";
    }
    // Reached only by a value outside the enumerators handled above.
    return "?";
}

bool hasType(const Value& value, SettingType type)
{
    switch (type) {
    case SettingType::Text:
        return value.asString() != nullptr;
    case SettingType::Boolean:
        return value.asBool() != nullptr;
    case SettingType::Number:
        return value.asNumber().has_value();
    case SettingType::TextList:
        return value.asArray() != nullptr;
    }
    return false;
}

// Every message takes the form "device profile ORIGIN: DETAIL".
foundation::Error profileError(ProfileErrorCode code, std::string_view origin, const std::string& detail)
{
    return foundation::Error::withDescription(kProfileErrorDomain, static_cast<std::int64_t>(code),
                                              "device profile " + std::string(origin) + ": " + detail);
}

foundation::Error wrongType(std::string_view origin, std::string_view name, SettingType type, const Value& value)
{
    return profileError(ProfileErrorCode::WrongType, origin,
                        "setting " + inQuotes(name) + " must be " + typeName(type) + ", not " +
                            foundation::kindName(value.kind()));
}

// Comma-separated and in table order, for the unknown-key message.
std::string knownKeys()
{
    std::string keys;
    for (const Setting& setting : settingsTable()) {
        if (!keys.empty())
            keys += ", ";
        keys += setting.key;
    }
    return keys;
}

} // namespace

// Every table key gets its default, so valueOf() always finds a stored value for a key it accepts.
Profile::Profile()
{
    for (const Setting& setting : settingsTable())
        values_.set(std::string(setting.key), setting.defaultValue);
}

std::span<const Setting> Profile::knownSettings()
{
    // A span over the static vector, valid for the rest of the process.
    return settingsTable();
}

foundation::Result<Profile> Profile::fromJsonFile(const std::filesystem::path& file)
{
    // A read failure is reported as UnreadableFile with the reader's own description, not with the
    // JSON origin.
    foundation::Result<std::string> contents = foundation::readFile(file, foundation::FileKind::Settings);
    if (!contents)
        return foundation::Error::withDescription(kProfileErrorDomain,
                                                  static_cast<std::int64_t>(ProfileErrorCode::UnreadableFile),
                                                  "device profile: " + contents.error().localizedDescription());
    return fromJson(contents.value(), file.string());
}

foundation::Result<Profile> Profile::fromJson(std::string_view json, std::string_view origin)
{
    foundation::Result<Value> parsed = foundation::parseJson(json);
    // Invalid JSON is reported under the NotAnObject code as well.
    if (!parsed)
        return profileError(ProfileErrorCode::NotAnObject, origin,
                            "not valid JSON: " + parsed.error().localizedDescription());
    const foundation::Dictionary* object = parsed.value().asDictionary();
    if (!object)
        return profileError(ProfileErrorCode::NotAnObject, origin,
                            std::string("must be a JSON object, not ") + foundation::kindName(parsed.value().kind()));
    return fromDictionary(*object, origin);
}

foundation::Result<Profile> Profile::fromDictionary(const foundation::Dictionary& overrides, std::string_view origin)
{
    Profile profile;
    // Keys that are not given keep their defaults. The first bad key returns an Error, so no
    // partly loaded profile ever reaches the caller.
    for (const auto& [key, value] : overrides) {
        const Setting* setting = findSetting(key);
        if (!setting)
            return profileError(ProfileErrorCode::UnknownKey, origin,
                                "unknown setting " + inQuotes(key) + " (known: " + knownKeys() + ")");
        if (!hasType(value, setting->type))
            return wrongType(origin, key, setting->type, value);
        // A bad item is named by its index: ["https", 3] under openableURLSchemes fails as setting
        // "openableURLSchemes[1]" must be text.
        if (setting->type == SettingType::TextList) {
            const foundation::Array& items = *value.asArray();
            for (std::size_t index = 0; index < items.size(); ++index) {
                if (!items[index].asString())
                    return wrongType(origin, key + "[" + std::to_string(index) + "]", SettingType::Text, items[index]);
            }
        }
        if (setting->validate) {
            if (std::string problem = setting->validate(value); !problem.empty())
                return profileError(ProfileErrorCode::InvalidValue, origin, "setting " + inQuotes(key) + " " + problem);
        }
        // Numbers are kept as reals, whichever way the file wrote them.
        if (setting->type == SettingType::Number)
            profile.values_.set(key, *value.asNumber());
        else
            profile.values_.set(key, value);
    }
    return profile;
}

const Value& Profile::valueOf(std::string_view key, SettingType type) const
{
    const Setting* setting = findSetting(key);
    // A key missing from the table, or a call with the wrong type such as number("locale"), is a
    // programming error rather than an Error result.
    if (!setting || setting->type != type)
        throw std::logic_error("the device profile has no " + std::string(typeName(type)) + " setting \"" +
                               std::string(key) + "\"");
    // The constructor stored every table key, so find() has an entry to dereference here.
    return *values_.find(key);
}

const std::string& Profile::text(std::string_view key) const
{
    return *valueOf(key, SettingType::Text).asString();
}

bool Profile::boolean(std::string_view key) const
{
    return *valueOf(key, SettingType::Boolean).asBool();
}

double Profile::number(std::string_view key) const
{
    return *valueOf(key, SettingType::Number).asReal();
}

// Each item is copied into a new vector, so the caller holds no reference into the profile.
std::vector<std::string> Profile::textList(std::string_view key) const
{
    std::vector<std::string> texts;
    for (const Value& item : *valueOf(key, SettingType::TextList).asArray())
        texts.push_back(*item.asString());
    return texts;
}

} // namespace device
