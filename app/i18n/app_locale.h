#pragma once

#include "app/utils/enum_names.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace zorvan::i18n {

// The user-interface locales, in their fixed order: the order of the language
// picker and the order in which tag matching tries candidates. Stored by name.
enum class AppLocale {
    en,
    az,
    bg,
    da,
    de,
    es,
    fr,
    hu,
    it,
    ja,
    kk,
    ko,
    nb,
    nl,
    pl,
    pt,
    ru,
    sv,
    tr,
    uz,
    zh,
    zhHant,
};

} // namespace zorvan::i18n

namespace zorvan {
template <>
struct EnumNames<i18n::AppLocale>
{
    static constexpr std::string_view type = "AppLocale";
    static constexpr std::array<std::string_view, 22> names = {"en", "az", "bg", "da", "de", "es",    "fr", "hu",
                                                               "it", "ja", "kk", "ko", "nb", "nl",    "pl", "pt",
                                                               "ru", "sv", "tr", "uz", "zh", "zhHant"};
};
} // namespace zorvan

namespace zorvan::i18n {

inline constexpr int kAppLocaleCount = int(enumCount<AppLocale>());

// The value's name ("zhHant"), which is also its stored form.
QString appLocaleName(AppLocale locale);
std::optional<AppLocale> appLocaleFromName(QStringView name);
// "AppLocale." followed by the name.
QString appLocaleToString(AppLocale locale);
QString languageCode(AppLocale locale);
// Set only for zhHant ("Hant").
std::optional<QString> scriptCode(AppLocale locale);
// No locale sets a country.
std::optional<QString> countryCode(AppLocale locale);
// The locale whose texts this one shows where it has none of its own:
// zh for zhHant, en for every other locale, nothing for en.
std::optional<AppLocale> fallbackLocale(AppLocale locale);
std::span<const AppLocale> allAppLocales();

// One of the device's preferred locales.
struct DeviceLocale
{
    QString languageCode;
    std::optional<QString> scriptCode;
    std::optional<QString> countryCode;

    // Splits a language tag such as "zh-Hant-TW" or "de_DE" into its parts as written.
    static DeviceLocale fromTag(QStringView tag);
    // Language, script and country joined by "-".
    QString tag() const;
    bool operator==(const DeviceLocale &) const = default;
};

// The supported locales and the parsing of language tags against them.
class AppLocaleUtils
{
public:
    AppLocaleUtils() = delete;

    static AppLocale baseLocale() { return AppLocale::en; }
    static std::span<const AppLocale> supportedLocales() { return allAppLocales(); }
    // The locale that best matches a language tag; a tag of another form, or of
    // an unsupported language, gives en. Never fails.
    static AppLocale parse(QStringView tag);
};

// zh, zhHant, or nothing when the locale's language is not Chinese.
std::optional<AppLocale> resolveChineseLocale(const DeviceLocale &locale);

// The locale to use for the device's preferred locales (in preference order):
// the first one that is English or maps to another supported locale; en when
// none does.
AppLocale resolvePreferredAppLocale(std::span<const DeviceLocale> locales);

// The platform's preferred user-interface languages, most preferred first.
std::vector<DeviceLocale> platformPreferredLocales();

} // namespace zorvan::i18n
