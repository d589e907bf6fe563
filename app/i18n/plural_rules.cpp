/*
 * Picks the plural form of a text for a count, using ICU's cardinal rules. The constructor loads
 * the rules of a language and notes whether it has a single category; select then weighs that, the
 * forms the text offers and ICU's answer, ending at `other` when nothing else fits.
 */
#include "app/i18n/plural_rules.h"

#include <QString>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <memory>

namespace zorvan::i18n {

namespace {

std::optional<PluralForm> formOfKeyword(const icu::UnicodeString &keyword)
{
    std::string name;
    keyword.toUTF8String(name);
    // Works because the PluralForm names are spelled exactly like ICU's category keywords.
    return enumFromName<PluralForm>(QString::fromStdString(name));
}

} // namespace

std::optional<PluralForm> pluralFormFromName(QStringView name)
{
    return enumFromName<PluralForm>(name);
}

PluralRules::PluralRules(QStringView languageCode)
{
    const QString code = languageCode.toString();
    icu::Locale locale(code.toLatin1().constData());
    // ICU accepts an unknown code without marking the locale bogus; the empty three-letter code
    // reveals it.
    if (code.isEmpty() || locale.isBogus() || !*locale.getISO3Language())
        locale = icu::Locale::getEnglish();
    UErrorCode status = U_ZERO_ERROR;
    m_rules.reset(icu::PluralRules::forLocale(locale, status));
    if (U_FAILURE(status))
        m_rules.reset();
    if (m_rules) {
        status = U_ZERO_ERROR;
        const std::unique_ptr<icu::StringEnumeration> keywords(m_rules->getKeywords(status));
        // Every ICU rule set has `other`, so a single keyword means there is nothing to choose.
        m_singleForm = U_SUCCESS(status) && keywords && keywords->count(status) == 1;
    }
}

PluralRules::~PluralRules() = default;
PluralRules::PluralRules(PluralRules &&) noexcept = default;
PluralRules &PluralRules::operator=(PluralRules &&) noexcept = default;

PluralForm PluralRules::select(qint64 n, PluralForms available) const
{
    if (m_singleForm)
        return PluralForm::other;
    // A text that gives a zero form shows it for 0, whatever the language's
    // own category for 0 is.
    if (n == 0 && available.has(PluralForm::zero))
        return PluralForm::zero;
    if (!m_rules)
        return n == 1 && available.has(PluralForm::one) ? PluralForm::one : PluralForm::other;
    // In Russian 3 is `few`; a text without that form shows `other`.
    const std::optional<PluralForm> form = formOfKeyword(m_rules->select(double(n)));
    return form && available.has(*form) ? *form : PluralForm::other;
}

PluralForm selectPluralForm(QStringView languageCode, qint64 n, PluralForms available)
{
    return PluralRules(languageCode).select(n, available);
}

} // namespace zorvan::i18n
