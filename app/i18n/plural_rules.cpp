#include "app/i18n/plural_rules.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <memory>

namespace zorvan::i18n {

namespace {

struct LanguageRules
{
    std::unique_ptr<icu::PluralRules> rules;
    bool singleForm = false; // the language has no plural forms at all (ja, ko, zh)
};

// The rules of a language; a code ICU does not know takes the English rules.
const LanguageRules &rulesFor(QStringView language)
{
    static QMutex lock;
    static QHash<QString, std::shared_ptr<const LanguageRules>> cache;
    QMutexLocker locker(&lock);
    const QString code = language.toString();
    if (const auto found = cache.constFind(code); found != cache.cend())
        return **found;
    icu::Locale locale(code.toLatin1().constData());
    if (code.isEmpty() || locale.isBogus() || !*locale.getISO3Language())
        locale = icu::Locale::getEnglish();
    auto made = std::make_shared<LanguageRules>();
    UErrorCode status = U_ZERO_ERROR;
    made->rules.reset(icu::PluralRules::forLocale(locale, status));
    if (U_FAILURE(status))
        made->rules.reset();
    if (made->rules) {
        status = U_ZERO_ERROR;
        const std::unique_ptr<icu::StringEnumeration> keywords(made->rules->getKeywords(status));
        made->singleForm = U_SUCCESS(status) && keywords && keywords->count(status) == 1;
    }
    return **cache.insert(code, std::move(made));
}

std::optional<PluralForm> formOfKeyword(const icu::UnicodeString &keyword)
{
    std::string name;
    keyword.toUTF8String(name);
    return enumFromName<PluralForm>(QString::fromStdString(name));
}

} // namespace

std::optional<PluralForm> pluralFormFromName(QStringView name)
{
    return enumFromName<PluralForm>(name);
}

PluralForm selectPluralForm(QStringView language, qint64 n, PluralForms available)
{
    const LanguageRules &rules = rulesFor(language);
    if (rules.singleForm)
        return PluralForm::other;
    // A text that gives a zero form shows it for 0, whatever the language's
    // own category for 0 is.
    if (n == 0 && available.has(PluralForm::zero))
        return PluralForm::zero;
    if (!rules.rules)
        return n == 1 && available.has(PluralForm::one) ? PluralForm::one : PluralForm::other;
    const std::optional<PluralForm> form = formOfKeyword(rules.rules->select(double(n)));
    return form && available.has(*form) ? *form : PluralForm::other;
}

} // namespace zorvan::i18n
