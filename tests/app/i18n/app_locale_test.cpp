/*
 * Pins how language tags, device languages and a stored preference turn into an AppLocale. One
 * table drives the tag parser, a second drives the choice from a device's ordered language list,
 * and the two follow different rules: the parser sends zh-Hant-TW to zh, while the device resolver
 * sends zh-TW to zhHant. The preference tests at the end join the parts, with the device resolver
 * answering as long as nothing is stored.
 */
#include "app/i18n/app_locale.h"
#include "app/services/settings/preference_keys.h"
#include "tests/app/services/prefs_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorvan::i18n;
using namespace Qt::StringLiterals;

namespace {

// Keeps the order of the tags, which matters because the resolver stops at the first entry that
// decides.
std::vector<DeviceLocale> devices(std::initializer_list<const char16_t *> tags)
{
    std::vector<DeviceLocale> list;
    for (const auto *tag : tags)
        list.push_back(DeviceLocale::fromTag(QStringView(tag)));
    return list;
}

} // namespace

TEST(AppLocale, NamesCodesAndOrder)
{
    ASSERT_EQ(allAppLocales().size(), std::size_t(kAppLocaleCount));
    EXPECT_EQ(allAppLocales().front(), AppLocale::en);
    EXPECT_EQ(allAppLocales().back(), AppLocale::zhHant);
    EXPECT_EQ(appLocaleName(AppLocale::zhHant), u"zhHant"_s);
    EXPECT_EQ(appLocaleToString(AppLocale::nb), u"AppLocale.nb"_s);
    EXPECT_EQ(languageCode(AppLocale::zhHant), u"zh"_s);
    EXPECT_EQ(scriptCode(AppLocale::zhHant), u"Hant"_s);
    EXPECT_EQ(scriptCode(AppLocale::zh), std::nullopt);
    EXPECT_EQ(countryCode(AppLocale::de), std::nullopt);
    // Each name must lead back to its own locale. The lookup is case-sensitive, so "ZhHant" below
    // finds nothing.
    for (const AppLocale locale : allAppLocales())
        EXPECT_EQ(appLocaleFromName(appLocaleName(locale)), locale);
    EXPECT_EQ(appLocaleFromName(u"ZhHant"), std::nullopt);
    // Traditional Chinese falls back to zh, not straight to English, and English ends the chain
    // with nullopt.
    EXPECT_EQ(fallbackLocale(AppLocale::zhHant), AppLocale::zh);
    EXPECT_EQ(fallbackLocale(AppLocale::de), AppLocale::en);
    EXPECT_EQ(fallbackLocale(AppLocale::en), std::nullopt);
}

struct ParseCase
{
    const char16_t *tag;
    AppLocale expected;
    // Lets gtest show the tag itself when a case fails.
    friend void PrintTo(const ParseCase &c, std::ostream *os) { *os << QString::fromUtf16(c.tag).toStdString(); }
};

class AppLocaleParse : public ::testing::TestWithParam<ParseCase>
{};

TEST_P(AppLocaleParse, MatchesTheTag)
{
    EXPECT_EQ(AppLocaleUtils::parse(QStringView(GetParam().tag)), GetParam().expected)
            << QString::fromUtf16(GetParam().tag).toStdString();
}

// A region is dropped when the language is known: de-AT gives de. Anything that does not match
// ends at English, which covers unknown languages (sr-RS), the empty tag and a lower-case region
// (de-de). Norwegian is reached through nb alone, so no-NO gives English too.
INSTANTIATE_TEST_SUITE_P(Tags, AppLocaleParse,
                         ::testing::Values(ParseCase{u"de", AppLocale::de}, ParseCase{u"zh-Hant", AppLocale::zhHant},
                                           ParseCase{u"zh_Hant", AppLocale::zhHant}, ParseCase{u"de-AT", AppLocale::de},
                                           ParseCase{u"pt-BR", AppLocale::pt}, ParseCase{u"nb-NO", AppLocale::nb},
                                           ParseCase{u"es-419", AppLocale::es}, ParseCase{u"fr-[FR]", AppLocale::fr},
                                           ParseCase{u"sr-RS", AppLocale::en}, ParseCase{u"no-NO", AppLocale::en},
                                           ParseCase{u"zh-Hant-TW", AppLocale::zh}, ParseCase{u"EN-us", AppLocale::en},
                                           ParseCase{u"de-de", AppLocale::en}, ParseCase{u"", AppLocale::en},
                                           ParseCase{u"de-DE-x", AppLocale::en}, ParseCase{u"german", AppLocale::en}));

struct PreferredCase
{
    std::vector<const char16_t *> tags;
    AppLocale expected;
    friend void PrintTo(const PreferredCase &c, std::ostream *os)
    {
        for (const auto *tag : c.tags)
            *os << QString::fromUtf16(tag).toStdString() << ' ';
    }
};

class PreferredLocale : public ::testing::TestWithParam<PreferredCase>
{};

TEST_P(PreferredLocale, FirstEnglishOrSupportedEntryDecides)
{
    std::vector<DeviceLocale> list;
    for (const auto *tag : GetParam().tags)
        list.push_back(DeviceLocale::fromTag(QStringView(tag)));
    EXPECT_EQ(resolvePreferredAppLocale(list), GetParam().expected);
}

// Unsupported entries are skipped: sr-RS, no-NO, ja-JP gives ja. An English entry ends the search,
// so en-GB before de-DE gives en, and an empty list gives en as well. For Chinese the script
// outranks the region: zh-Hant-CN is zhHant and zh-Hans-TW is zh. Without a script, TW, HK and MO
// mean zhHant, and the other Chinese cases give zh.
INSTANTIATE_TEST_SUITE_P(
        Devices, PreferredLocale,
        ::testing::Values(PreferredCase{{u"de-DE"}, AppLocale::de}, PreferredCase{{u"sr-RS", u"de-DE"}, AppLocale::de},
                          PreferredCase{{u"en-GB", u"de-DE"}, AppLocale::en}, PreferredCase{{u"sr-RS"}, AppLocale::en},
                          PreferredCase{{}, AppLocale::en}, PreferredCase{{u"EN-us"}, AppLocale::en},
                          PreferredCase{{u"zh-TW"}, AppLocale::zhHant}, PreferredCase{{u"zh-HK"}, AppLocale::zhHant},
                          PreferredCase{{u"zh-MO"}, AppLocale::zhHant},
                          PreferredCase{{u"zh-Hant-CN"}, AppLocale::zhHant}, PreferredCase{{u"zh-CN"}, AppLocale::zh},
                          PreferredCase{{u"zh-Hans-TW"}, AppLocale::zh}, PreferredCase{{u"zh-SG"}, AppLocale::zh},
                          PreferredCase{{u"zh"}, AppLocale::zh},
                          PreferredCase{{u"sr-RS", u"no-NO", u"ja-JP"}, AppLocale::ja}));

TEST(AppLocale, ChineseResolutionIgnoresLetterCase)
{
    EXPECT_EQ(resolveChineseLocale({u"ZH"_s, u"hant"_s, std::nullopt}), AppLocale::zhHant);
    EXPECT_EQ(resolveChineseLocale({u"zh"_s, std::nullopt, u"tw"_s}), AppLocale::zhHant);
    // Script and region count only when the language is Chinese; for any other language the result
    // is nullopt.
    EXPECT_EQ(resolveChineseLocale({u"ja"_s, u"Hant"_s, u"TW"_s}), std::nullopt);
}

TEST(AppLocale, DeviceLocaleFromTag)
{
    EXPECT_EQ(DeviceLocale::fromTag(u"zh-Hant-TW"), (DeviceLocale{u"zh"_s, u"Hant"_s, u"TW"_s}));
    // With two parts, the second may be a region, as here, and the script then stays empty. An
    // underscore separates as well as a hyphen does, while tag() writes hyphens.
    EXPECT_EQ(DeviceLocale::fromTag(u"de_DE"), (DeviceLocale{u"de"_s, std::nullopt, u"DE"_s}));
    EXPECT_EQ(DeviceLocale::fromTag(u"en"), (DeviceLocale{u"en"_s, std::nullopt, std::nullopt}));
    EXPECT_EQ(DeviceLocale::fromTag(u"zh-Hant-TW").tag(), u"zh-Hant-TW"_s);
}

class AppLocalePrefTest : public zorvan::test::PrefsFixture
{};

TEST_F(AppLocalePrefTest, StoredChoiceWinsOverTheDevice)
{
    using zorvan::test::runTask;
    const auto german = devices({u"de-DE"});
    // The resolver captures the device list by reference, so the list has to outlive the
    // preference.
    const zorvan::AppLocalePref<AppLocale> pref(
            std::vector(allAppLocales().begin(), allAppLocales().end()), AppLocale::en,
            [&] { return resolvePreferredAppLocale(german); }, &appLocaleName);
    const auto service = settings();
    auto &store = *service;
    // Nothing is stored yet, so the device's German is the answer.
    EXPECT_EQ(pref.readFrom(store), AppLocale::de);
    runTask(store.writeString(pref.key(), QString()));
    EXPECT_EQ(pref.readFrom(store), AppLocale::de); // empty counts as none

    runTask(pref.writeTo(store, AppLocale::zhHant));
    // Reads by the literal key and value, so renaming either, which would lose the choices users
    // have already saved, fails here.
    EXPECT_EQ(store.readNullableString(u"app_locale"_s), u"zhHant"_s);
    EXPECT_EQ(pref.readFrom(store), AppLocale::zhHant);

    // An unknown stored name gives the default, English, and not the device's German: the device
    // is asked only when there is no stored text.
    runTask(store.writeString(pref.key(), u"klingon"_s));
    EXPECT_EQ(pref.readFrom(store), AppLocale::en);
}
