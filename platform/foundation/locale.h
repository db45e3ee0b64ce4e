#pragma once
// A locale: a language, perhaps a script, region and variants, named by an
// identifier. ICU reads the identifier, in the locale form ("en_GB",
// "de_AT@calendar=buddhist") or as a BCP 47 tag ("en-GB", "zh-Hant-TW"), and
// localeIdentifier() answers the canonical locale form: "en-GB" gives "en_GB".
//
// An identifier ICU cannot read as a language (empty text, "root", "12",
// "garbage", "en GB") makes the locale of no language: empty language code and
// identifier, no country code. It is no error: a locale is only ever asked for
// its parts.
//
// currentLocale() is one of Foundation's services, which read the simulated
// device: it is built into pv_foundation_services, the rest into pv_foundation.
//
// Threading: a plain value, any thread. currentLocale() reads the current
// device's profile on every call.

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class Locale {
public:
    explicit Locale(std::string_view identifier);

    // The user's locale: the device profile's "locale".
    static Locale currentLocale();

    // Canonical: "en_GB", "zh_Hant_TW", "en_US@calendar=buddhist"; empty when unreadable.
    const std::string& localeIdentifier() const { return identifier_; }
    // ISO 639 in lower case: "en"; empty when unreadable.
    const std::string& languageCode() const { return languageCode_; }
    // ISO 3166 in upper case ("GB") or a UN M.49 area ("419"); none when the identifier names no region.
    const std::optional<std::string>& countryCode() const { return countryCode_; }

    friend bool operator==(const Locale&, const Locale&) = default;

private:
    std::string identifier_;
    std::string languageCode_;
    std::optional<std::string> countryCode_;
};

} // namespace foundation
