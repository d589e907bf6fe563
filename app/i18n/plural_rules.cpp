#include "app/i18n/plural_rules.h"

#include <initializer_list>

namespace zorvan::i18n {

namespace {

// Modulo that stays non-negative for negative counts.
qint64 mod(qint64 n, qint64 m)
{
    const qint64 r = n % m;
    return r < 0 ? r + m : r;
}

PluralForm firstGiven(std::initializer_list<PluralForm> preferred, PluralForms available)
{
    for (const PluralForm form : preferred)
        if (available.has(form))
            return form;
    return PluralForm::other;
}

} // namespace

std::optional<PluralForm> pluralFormFromName(QStringView name) { return enumFromName<PluralForm>(name); }

PluralForm selectPluralForm(QStringView language, qint64 n, PluralForms available)
{
    using enum PluralForm;
    const qint64 last = mod(n, 10);
    const qint64 lastTwo = mod(n, 100);

    if (language == u"ja")
        return other;
    if (language == u"fr") {
        if (n == 0)
            return firstGiven({zero, one}, available);
        if (n == 1)
            return firstGiven({one}, available);
        if (mod(n, 1'000'000) == 0)
            return firstGiven({many}, available);
        return other;
    }
    if (language == u"pl" || language == u"ru") {
        if (n == 0)
            return firstGiven({zero}, available);
        // Polish: exactly 1; Russian: a last digit 1, except 11.
        if (language == u"pl" ? n == 1 : (last == 1 && lastTwo != 11))
            return firstGiven({one}, available);
        if (last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14))
            return firstGiven({few}, available);
        return firstGiven({many}, available);
    }
    if (language == u"sv") {
        if (n == 0)
            return firstGiven({zero}, available);
        if (n == 1 || n == -1)
            return firstGiven({one}, available);
        return other;
    }
    // en, de, es, it and every language without a rule of its own.
    if (n == 0)
        return firstGiven({zero}, available);
    if (n == 1)
        return firstGiven({one}, available);
    return other;
}

} // namespace zorvan::i18n
