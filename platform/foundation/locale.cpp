#include "platform/foundation/locale.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cctype>

namespace foundation {
namespace {

// ASCII only: ICU passes other bytes through into its fields.
template <class Test>
bool allOf(std::string_view text, Test test)
{
    return std::all_of(text.begin(), text.end(), [&](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && test(byte);
    });
}

bool lower(int c) { return std::islower(c) != 0; }
bool upper(int c) { return std::isupper(c) != 0; }
bool letter(int c) { return std::isalpha(c) != 0; }
bool digit(int c) { return std::isdigit(c) != 0; }
bool variantCharacter(int c) { return c == '_' || std::isalnum(c) != 0; }

// ICU reads nearly anything as some language ("garbage", "12"); only the shapes
// of real subtags count as a language the user could mean.
bool wellFormed(const icu::Locale& locale)
{
    std::string_view language = locale.getLanguage();
    std::string_view script = locale.getScript();
    std::string_view country = locale.getCountry();
    return !locale.isBogus() && (language.size() == 2 || language.size() == 3) && allOf(language, lower)
        && (script.empty() || (script.size() == 4 && allOf(script, letter)))
        && (country.empty() || (country.size() == 2 && allOf(country, upper))
            || (country.size() == 3 && allOf(country, digit)))
        && allOf(locale.getVariant(), variantCharacter);
}

// ICU's name, less the empty fields it keeps for "en-" ("en__").
std::string canonicalName(const icu::Locale& locale)
{
    std::string name = locale.getName();
    std::size_t keywords = std::min(name.find('@'), name.size());
    std::size_t baseEnd = name.find_last_not_of('_', keywords - 1) + 1;
    return name.erase(baseEnd, keywords - baseEnd);
}

} // namespace

Locale::Locale(std::string_view identifier)
{
    // ICU reads a C string: an identifier with a NUL in it would be read short.
    if (identifier.find('\0') != std::string_view::npos)
        return;
    icu::Locale locale = icu::Locale::createCanonical(std::string(identifier).c_str());
    if (!wellFormed(locale))
        return;
    identifier_ = canonicalName(locale);
    languageCode_ = locale.getLanguage();
    if (*locale.getCountry())
        countryCode_ = locale.getCountry();
}

} // namespace foundation
