#pragma once

#include "app/utils/enum_names.h"

#include <QStringView>
#include <QtGlobal>

#include <unicode/uversion.h>

#include <cstdint>
#include <memory>
#include <optional>

U_NAMESPACE_BEGIN
class PluralRules;
U_NAMESPACE_END

namespace zorvan::i18n {

enum class PluralForm : std::uint8_t { zero, one, two, few, many, other };

} // namespace zorvan::i18n

namespace zorvan {
template <>
struct EnumNames<i18n::PluralForm>
{
    static constexpr std::string_view type = "PluralForm";
    static constexpr std::array<std::string_view, 6> names = {"zero", "one", "two", "few", "many", "other"};
};
} // namespace zorvan

namespace zorvan::i18n {

inline constexpr int kPluralFormCount = int(enumCount<PluralForm>());

std::optional<PluralForm> pluralFormFromName(QStringView name);

// The set of forms a plural text gives.
class PluralForms
{
public:
    constexpr PluralForms() = default;
    constexpr void add(PluralForm form) { m_bits |= std::uint8_t(1u << static_cast<int>(form)); }
    constexpr bool has(PluralForm form) const { return m_bits & (1u << static_cast<int>(form)); }

private:
    std::uint8_t m_bits = 0;
};

// The plural rules of one language (ICU's), made once by their owner (the
// text unit of the language). A code ICU does not know follows English.
class PluralRules
{
public:
    explicit PluralRules(QStringView languageCode);
    ~PluralRules();
    PluralRules(PluralRules &&) noexcept;
    PluralRules &operator=(PluralRules &&) noexcept;

    // The form a plural text shows for the count `n`, among the forms the text
    // gives: the language's cardinal category, except that 0 shows the text's
    // zero form when it gives one; a form the text lacks falls back to `other`.
    // A language without plural forms (ja, ko, zh) always shows `other`.
    PluralForm select(qint64 n, PluralForms available) const;

private:
    std::unique_ptr<icu::PluralRules> m_rules;
    bool m_singleForm = false; // the language has no plural forms at all
};

// PluralRules(languageCode).select(n, available), the rules made for this call.
PluralForm selectPluralForm(QStringView languageCode, qint64 n, PluralForms available);

} // namespace zorvan::i18n
