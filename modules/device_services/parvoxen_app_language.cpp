// ParvoxenApp: the application's preferred language.

#include "modules/device_services/parvoxen_app.h"

#include "platform/foundation/escaped_text.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/user_defaults.h"

namespace parvoxen {
namespace {

constexpr const char* kLanguagesKey = "AppleLanguages";

} // namespace

void ParvoxenApp::language(const std::optional<std::string>& lang)
{
    setCurrentLanguage(lang.value_or(std::string()));
}

void ParvoxenApp::setCurrentLanguage(const std::string& lang)
{
    std::optional<std::string> tag = getLanguageTag(lang);
    if (!tag) {
        // Storing a tag without a language would leave the app with none it can use.
        foundation::systemLog("ParvoxenApp: setLanguage(\"" + foundation::escapingForTerminal(lang)
                              + "\") names no language; the preferred languages stay as they were");
        return;
    }
    const std::shared_ptr<foundation::UserDefaults> defaults = foundation::UserDefaults::standard();
    // A list of one tag, plain ASCII from the locale, always fits a property list.
    defaults->setObject(foundation::Array{*tag}, kLanguagesKey);
    defaults->synchronize();
}

std::optional<std::string> ParvoxenApp::getLanguageTag(const std::string& lang) const
{
    const foundation::Locale locale(lang);
    if (locale.languageCode().empty())
        return std::nullopt;
    if (locale.countryCode())
        return locale.localeIdentifier();
    const foundation::Locale current = foundation::Locale::currentLocale();
    // With no country anywhere, the language alone is still a tag.
    if (!current.countryCode())
        return locale.languageCode();
    return locale.languageCode() + "-" + *current.countryCode();
}

std::optional<std::string> ParvoxenApp::getUserLocale() const
{
    const std::optional<foundation::Array> languages = foundation::UserDefaults::standard()->arrayForKey(kLanguagesKey);
    if (!languages || languages->empty() || !languages->front().asString())
        return std::nullopt;
    return *languages->front().asString();
}

} // namespace parvoxen
