/*
 * Maps language tags and device preferences to one of the app's fixed locales, and gives each
 * locale its language, script and fallback. A table with one row per locale, indexed by enum
 * value, backs both the lookups and the tag matching. Device tags are split loosely into parts,
 * then tried against the Chinese rules first and the strict tag pattern second. English is the
 * base result when nothing matches.
 */
#include "app/i18n/app_locale.h"

#include <QLocale>
#include <QRegularExpression>

namespace zorvan::i18n {

namespace {

struct LocaleInfo
{
    AppLocale locale;
    const char16_t *language;
    const char16_t *script; // nullptr: none
};

// Rows must follow the enum's order, because info() uses the locale's value as the index. zh also
// has to stay before zhHant, since parse() takes the first row of a language when there is no
// exact match.
constexpr std::array<LocaleInfo, kAppLocaleCount> kLocaleInfos{{
        {AppLocale::en, u"en", nullptr},     {AppLocale::az, u"az", nullptr}, {AppLocale::bg, u"bg", nullptr},
        {AppLocale::da, u"da", nullptr},     {AppLocale::de, u"de", nullptr}, {AppLocale::es, u"es", nullptr},
        {AppLocale::fr, u"fr", nullptr},     {AppLocale::hu, u"hu", nullptr}, {AppLocale::it, u"it", nullptr},
        {AppLocale::ja, u"ja", nullptr},     {AppLocale::kk, u"kk", nullptr}, {AppLocale::ko, u"ko", nullptr},
        {AppLocale::nb, u"nb", nullptr},     {AppLocale::nl, u"nl", nullptr}, {AppLocale::pl, u"pl", nullptr},
        {AppLocale::pt, u"pt", nullptr},     {AppLocale::ru, u"ru", nullptr}, {AppLocale::sv, u"sv", nullptr},
        {AppLocale::tr, u"tr", nullptr},     {AppLocale::uz, u"uz", nullptr}, {AppLocale::zh, u"zh", nullptr},
        {AppLocale::zhHant, u"zh", u"Hant"},
}};

static_assert(enumCount<AppLocale>() == std::size_t(AppLocale::zhHant) + 1);
constexpr auto kAll = enumValues<AppLocale>();

const LocaleInfo &info(AppLocale locale)
{
    return kLocaleInfos[static_cast<int>(locale)];
}

struct ParsedTag
{
    QString language;
    std::optional<QString> script;
    std::optional<QString> country;
};

// language (2-3 lower-case letters), then optionally a script (4 letters), then
// optionally a country (2 upper-case letters or 3 digits; one in square brackets
// counts as absent), separated by "-" or "_".
std::optional<ParsedTag> parseTag(QStringView tag)
{
    static const QRegularExpression re(
            QStringLiteral("^([a-z]{2,3})(?:[-_]([A-Za-z]{4}))?(?:[-_](?:([A-Z]{2}|[0-9]{3})|\\[[^\\[\\]]*\\]))?$"));
    // The pattern covers the whole tag and minds case: "pt-BR" gives language pt and country BR,
    // while "PT-br" gives nothing.
    const auto m = re.match(tag);
    if (!m.hasMatch())
        return std::nullopt;
    ParsedTag parsed{m.captured(1), std::nullopt, std::nullopt};
    if (m.hasCaptured(2))
        parsed.script = m.captured(2);
    if (m.hasCaptured(3))
        parsed.country = m.captured(3);
    return parsed;
}

} // namespace

QString appLocaleName(AppLocale locale)
{
    return enumName(locale);
}

std::optional<AppLocale> appLocaleFromName(QStringView name)
{
    return enumFromName<AppLocale>(name);
}

QString appLocaleToString(AppLocale locale)
{
    return enumText(locale);
}

QString languageCode(AppLocale locale)
{
    return QString::fromUtf16(info(locale).language);
}

std::optional<QString> scriptCode(AppLocale locale)
{
    const auto *script = info(locale).script;
    return script ? std::optional(QString::fromUtf16(script)) : std::nullopt;
}

std::optional<QString> countryCode(AppLocale)
{
    return std::nullopt;
}

// Following the fallbacks comes to an end: zhHant goes to zh, zh to en, and en to nothing.
std::optional<AppLocale> fallbackLocale(AppLocale locale)
{
    switch (locale) {
    case AppLocale::en:
        return std::nullopt;
    case AppLocale::zhHant:
        return AppLocale::zh;
    default:
        return AppLocale::en;
    }
}

std::span<const AppLocale> allAppLocales()
{
    return kAll;
}

DeviceLocale DeviceLocale::fromTag(QStringView tag)
{
    DeviceLocale locale;
    int index = 0;
    // The index runs on across both separators, so only the very first part is the language.
    // "zh-Hant_TW" gives zh, Hant and TW; "ca-ES-valencia" gives ca and ES, and the longer part is
    // dropped.
    for (const auto part : tag.tokenize(u'-', Qt::SkipEmptyParts)) {
        for (const auto sub : part.tokenize(u'_', Qt::SkipEmptyParts)) {
            if (index++ == 0)
                locale.languageCode = sub.toString();
            else if (sub.size() == 4 && !locale.scriptCode && !locale.countryCode)
                locale.scriptCode = sub.toString();
            else if (!locale.countryCode && (sub.size() == 2 || sub.size() == 3))
                locale.countryCode = sub.toString();
        }
    }
    return locale;
}

QString DeviceLocale::tag() const
{
    QString tag = languageCode;
    if (scriptCode)
        tag += u'-' + *scriptCode;
    if (countryCode)
        tag += u'-' + *countryCode;
    return tag;
}

AppLocale AppLocaleUtils::parse(QStringView tag)
{
    const auto parsed = parseTag(tag);
    if (!parsed)
        return baseLocale();

    // Exact match; no locale has a country, so only a tag without one matches.
    for (const auto &l : kLocaleInfos) {
        // A locale without a script needs a tag without one: "zh-Hans" matches neither Chinese row
        // here and gets zh from the candidates below.
        const bool sameScript = l.script ? parsed->script && *parsed->script == QStringView(l.script) : !parsed->script;
        if (parsed->language == QStringView(l.language) && sameScript && !parsed->country)
            return l.locale;
    }

    std::vector<AppLocale> candidates;
    for (const auto &l : kLocaleInfos)
        if (parsed->language == QStringView(l.language))
            candidates.push_back(l.locale);
    if (candidates.empty())
        return baseLocale();
    // Several candidates (Chinese only): none of them has a country, so a tag with
    // a country finds no better match than the first.
    return candidates.front();
}

// An explicit script wins over the country: "zh-Hans-HK" gives zh, "zh-HK" gives zhHant. With no
// script, or another one, the country decides, and plain "zh" gives zh.
std::optional<AppLocale> resolveChineseLocale(const DeviceLocale &locale)
{
    if (locale.languageCode.toLower() != u"zh")
        return std::nullopt;
    if (locale.scriptCode) {
        const QString script = locale.scriptCode->toLower();
        if (script == u"hant")
            return AppLocale::zhHant;
        if (script == u"hans")
            return AppLocale::zh;
    }
    const QString country = locale.countryCode.value_or(QString()).toUpper();
    if (country == u"TW" || country == u"HK" || country == u"MO")
        return AppLocale::zhHant;
    return AppLocale::zh;
}

AppLocale resolvePreferredAppLocale(std::span<const DeviceLocale> locales)
{
    for (const auto &device : locales) {
        // The Chinese rules come first because parse() would give zh for "zh-Hant-TW": its country
        // rules out an exact match, and zh is the first candidate.
        const AppLocale locale = resolveChineseLocale(device).value_or(AppLocaleUtils::parse(device.tag()));
        if (locale != AppLocale::en)
            return locale;
        // parse() also gives en for an unsupported language, so en counts only when the device
        // language is English. With "fi-FI", "de-DE" the first is passed over and de is chosen.
        if (device.languageCode == u"en")
            return AppLocale::en;
    }
    return AppLocale::en;
}

std::vector<DeviceLocale> platformPreferredLocales()
{
    std::vector<DeviceLocale> locales;
    for (const QString &tag : QLocale::system().uiLanguages())
        locales.push_back(DeviceLocale::fromTag(tag));
    return locales;
}

} // namespace zorvan::i18n
