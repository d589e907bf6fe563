/*
 * Checks which plural form a count selects in each language. Every table case is tried twice, once
 * against a text that offers all six forms and once against a text with just one and other, so
 * both the rule and its fallback are covered. A sweep over the supported locales then makes sure
 * that none is left to a wrong default.
 */
#include "app/i18n/app_locale.h"
#include "app/i18n/plural_rules.h"

#include <QString>
#include <gtest/gtest.h>

using namespace zorvan::i18n;
using enum PluralForm;

namespace {

// Builds the set of forms that a text offers, which the selector needs besides the language and
// the count.
PluralForms forms(std::initializer_list<PluralForm> list)
{
    PluralForms f;
    for (const PluralForm form : list)
        f.add(form);
    return f;
}

const PluralForms kAll = forms({zero, one, two, few, many, other});
const PluralForms kOneOther = forms({one, other});

} // namespace

// One count in one language, with the form expected for each of the two sets above.
struct RuleCase
{
    const char16_t *language;
    qint64 n;
    PluralForm withAllForms;
    PluralForm withOneAndOther;
    friend void PrintTo(const RuleCase &c, std::ostream *os)
    {
        *os << QString::fromUtf16(c.language).toStdString() << ' ' << c.n;
    }
};

class PluralRule : public ::testing::TestWithParam<RuleCase>
{};

TEST_P(PluralRule, PicksTheLanguagesFormAndFallsBackToOther)
{
    const auto &c = GetParam();
    EXPECT_EQ(selectPluralForm(QStringView(c.language), c.n, kAll), c.withAllForms) << c.n;
    EXPECT_EQ(selectPluralForm(QStringView(c.language), c.n, kOneOther), c.withOneAndOther) << c.n;
}

// In Russian the last two digits go before the last one: 21 is one, but 11 and 111 are many.
// Polish keeps one for 1 itself, so 21 is many while 22 is few. Zero takes the zero form where the
// text has it, except in Japanese and Korean, and otherwise becomes other, or one in French and
// Portuguese. The sign does not matter in Swedish: -1 is one.
INSTANTIATE_TEST_SUITE_P(
        Languages, PluralRule,
        ::testing::Values(
                // English, and languages without a rule of their own.
                RuleCase{u"en", 0, zero, other}, RuleCase{u"en", 1, one, one}, RuleCase{u"en", 2, other, other},
                RuleCase{u"en", 21, other, other}, RuleCase{u"de", 0, zero, other}, RuleCase{u"it", 0, zero, other},
                RuleCase{u"xx", 1, one, one}, RuleCase{u"xx", 2, other, other}, RuleCase{u"", 1, one, one},
                // Italian and Spanish whole millions are many; Portuguese counts 0 as one.
                RuleCase{u"it", 1'000'000, many, other}, RuleCase{u"es", 2'000'000, many, other},
                RuleCase{u"pt", 0, zero, one}, RuleCase{u"pt", 2, other, other},
                // French: zero falls back to one before other; whole millions are many.
                RuleCase{u"fr", 0, zero, one}, RuleCase{u"fr", 1, one, one}, RuleCase{u"fr", 2, other, other},
                RuleCase{u"fr", 1'000'000, many, other}, RuleCase{u"fr", 2'000'000, many, other},
                RuleCase{u"fr", 1'000'001, other, other},
                // Japanese, Korean and Chinese have one form, also for 0.
                RuleCase{u"ja", 1, other, other}, RuleCase{u"ja", 0, other, other}, RuleCase{u"zh", 1, other, other},
                RuleCase{u"ko", 5, other, other}, RuleCase{u"ko", 0, other, other},
                // Polish.
                RuleCase{u"pl", 0, zero, other}, RuleCase{u"pl", 1, one, one}, RuleCase{u"pl", 3, few, other},
                RuleCase{u"pl", 12, many, other}, RuleCase{u"pl", 22, few, other}, RuleCase{u"pl", 21, many, other},
                RuleCase{u"pl", 5, many, other},
                // Russian.
                RuleCase{u"ru", 0, zero, other}, RuleCase{u"ru", 1, one, one}, RuleCase{u"ru", 21, one, one},
                RuleCase{u"ru", 11, many, other}, RuleCase{u"ru", 3, few, other}, RuleCase{u"ru", 13, many, other},
                RuleCase{u"ru", 25, many, other}, RuleCase{u"ru", 111, many, other},
                // Swedish.
                RuleCase{u"sv", 0, zero, other}, RuleCase{u"sv", -1, one, one}, RuleCase{u"sv", 2, other, other}));

// Every language the program offers has rules of its own: 1 is its one form
// but where the language has no plural forms.
TEST(PluralRule, EveryOfferedLanguageHasItsRules)
{
    for (const AppLocale locale : AppLocaleUtils::supportedLocales()) {
        const QString language = languageCode(locale);
        // These lists are written out by hand, so a newly supported language with a single form,
        // or with many for 7, has to be added here.
        const bool singleForm = language == u"ja" || language == u"ko" || language == u"zh";
        EXPECT_EQ(selectPluralForm(language, 1, kAll), singleForm ? other : one) << language.toStdString();
        const bool sevenIsMany = language == u"pl" || language == u"ru";
        // 7 tells the languages with a many form for small counts from the rest, where it is plain
        // other.
        EXPECT_EQ(selectPluralForm(language, 7, kAll), sevenIsMany ? many : other) << language.toStdString();
    }
}

TEST(PluralForms, NamesRoundTrip)
{
    EXPECT_EQ(pluralFormFromName(u"few"), few);
    EXPECT_EQ(pluralFormFromName(u"other"), other);
    // Names are matched by exact case, so a capital letter gives no form.
    EXPECT_EQ(pluralFormFromName(u"Other"), std::nullopt);
}
