/*
 * Checks the lookups between language or country codes and their names, mostly through inputs that
 * differ in case, blanks, separators or code length. Lookups that cannot resolve an input return
 * nothing, while the display and normalizing helpers fall back to text derived from the input, so
 * a caller has something to show.
 */
#include "app/utils/text/country_codes.h"
#include "app/utils/text/language_codes.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

TEST(LanguageCodes, ResolvesTwoLetterTerminologyAndBibliographicCodes)
{
    for (const char *code : {"ger", "deu", "de", " GER "})
        EXPECT_EQ(LanguageCodes::getLanguageName(QString::fromLatin1(code)), QStringLiteral("German")) << code;
    // Only codes are looked up here; a language's name is not accepted in place of one.
    EXPECT_EQ(LanguageCodes::getLanguageName(QStringLiteral("English")), std::nullopt);
    EXPECT_EQ(LanguageCodes::getLanguageName(QStringLiteral("mri")), QStringLiteral("Māori"));
}

TEST(LanguageCodes, DisplayNames)
{
    // The region is shown for "pt-BR" but not for lower-case "pt-br", and "en-US" is plain
    // English. An unknown language falls back to the part before the hyphen, so "xx-YY" gives
    // "xx".
    const std::pair<const char *, const char *> cases[] = {
            {"pt-BR", "Portuguese (Brazil)"},
            {"pt-br", "Portuguese"},
            {"en-US", "English"},
            {"xx-YY", "xx"},
            {"", ""},
            {"fre", "French"},
            {"klingon", "klingon"},
            {"zh-TW-x", "Chinese (Taiwan)"},
    };
    for (const auto &[code, expected] : cases)
        EXPECT_EQ(LanguageCodes::getDisplayName(QString::fromUtf8(code)), QString::fromUtf8(expected)) << code;
}

TEST(LanguageCodes, VariationsAndTwoLetterCodes)
{
    // The requested code comes first in lower case, then the other codes of the same language; an
    // unknown code yields only itself.
    EXPECT_EQ(LanguageCodes::getVariations(QStringLiteral("FRE")),
              (QStringList{QStringLiteral("fre"), QStringLiteral("fr"), QStringLiteral("fra")}));
    EXPECT_EQ(LanguageCodes::getVariations(QStringLiteral("en")),
              (QStringList{QStringLiteral("en"), QStringLiteral("eng")}));
    EXPECT_EQ(LanguageCodes::getVariations(QStringLiteral("qq")), QStringList{QStringLiteral("qq")});
    EXPECT_EQ(LanguageCodes::getIso6391Code(QStringLiteral("pt_BR")), QStringLiteral("pt"));
    EXPECT_EQ(LanguageCodes::getIso6391Code(QStringLiteral("zh-Hant")), QStringLiteral("zh"));
    EXPECT_EQ(LanguageCodes::getIso6391Code(QStringLiteral("English")), std::nullopt);
    // Nothing stands before the hyphen, so there is no language to look up.
    EXPECT_EQ(LanguageCodes::getIso6391Code(QStringLiteral("-x")), std::nullopt);
}

TEST(LanguageCodes, AllLanguagesSortedByNameCodeUnits)
{
    const auto all = LanguageCodes::getAllLanguages();
    // The exact count means that adding or removing a language must change this number too.
    ASSERT_EQ(all.size(), 184);
    // Sorting by code unit puts "(" before the letters, so this name comes first.
    EXPECT_EQ(all.first().second, QStringLiteral("(Eastern) Punjabi"));
    for (int i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].second, all[i].second);
}

TEST(CountryCodes, CodesNamesAndAliases)
{
    EXPECT_EQ(CountryCodes::getCountryCode(QStringLiteral("gb")), QStringLiteral("GB"));
    EXPECT_EQ(CountryCodes::getCountryCode(QStringLiteral("GB")), QStringLiteral("GB"));
    // An alias: "uk" resolves to GB, the same as the code itself.
    EXPECT_EQ(CountryCodes::getCountryCode(QStringLiteral("uk")), QStringLiteral("GB"));
    EXPECT_EQ(CountryCodes::getCountryCode(QStringLiteral(" United States of AMERICA ")), QStringLiteral("US"));
    EXPECT_EQ(CountryCodes::getCountryCode(QStringLiteral("türkiye")), QStringLiteral("TR"));
    EXPECT_EQ(CountryCodes::getCountryCode(QStringLiteral("Narnia")), std::nullopt);
    EXPECT_EQ(CountryCodes::getCountryCode(QStringLiteral("  ")), std::nullopt);
    // An unknown name comes back trimmed and upper-cased, where getCountryCode gives nothing.
    EXPECT_EQ(CountryCodes::normalizeCode(QStringLiteral(" narnia ")), QStringLiteral("NARNIA"));
    EXPECT_EQ(CountryCodes::getCountryName(QStringLiteral("USA")), std::nullopt);
    EXPECT_EQ(CountryCodes::getCountryName(QStringLiteral(" nl")), QStringLiteral("Netherlands, Kingdom of the"));
    EXPECT_EQ(CountryCodes::getDisplayName(QStringLiteral("xk")), QStringLiteral("XK"));
}

} // namespace
