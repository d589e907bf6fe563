#pragma once

#include "app/i18n/app_locale.h"
#include "app/i18n/text_args.h"
#include "app/i18n/text_data.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace zorvan::i18n {

// A text with named placeholders, split once into literal runs and parameters.
class TextTemplate
{
public:
    // "{name}" is a placeholder when `name` is one of `params`; anything else is literal.
    static TextTemplate parse(QStringView text, std::span<const ParamInfo> params);
    // Fills every placeholder in one pass; `args` in parameter order.
    QString render(std::span<const TextArg> args) const;

private:
    struct Segment
    {
        QString literal;
        int param = -1;
    };
    std::vector<Segment> m_segments;
    qsizetype m_literalSize = 0;
};

// The texts of one key in one locale.
struct TextEntry
{
    TextKey key;
    QString plain; // plain keys
    std::array<std::optional<TextTemplate>, kPluralFormCount> forms; // parameterised keys
    PluralForms given;
};

// The parsed texts of one locale: only those the locale has itself.
class TableUnit
{
public:
    TableUnit(AppLocale locale, std::span<const RawText> texts);
    const TextEntry *entry(TextKey key) const;
    std::size_t size() const { return m_entries.size(); }
    // The language code whose plural rule this unit's plural texts follow.
    const QString &language() const { return m_language; }
    const PluralRules &pluralRules() const { return m_pluralRules; }

private:
    QString m_language;
    PluralRules m_pluralRules;
    std::vector<TextEntry> m_entries; // table order
    std::vector<std::int32_t> m_index; // key -> entry, -1 when absent
};

class TranslationTable;
struct LocaleFormats;

// The value of a parameterised key from the key lookup: a function of the key's
// named parameters, bound to the table that returned it (and its plural rule).
class TextFunction
{
public:
    // Throws std::invalid_argument when a parameter of the key is missing.
    QString operator()(const TextArgs &args) const;
    std::span<const ParamInfo> parameters() const;
    TextKey key() const { return m_key; }

private:
    friend class TranslationTable;
    TextFunction(const TranslationTable *table, TextKey key, const TextEntry *entry)
        : m_table(table), m_key(key), m_entry(entry)
    {}
    const TranslationTable *m_table;
    TextKey m_key;
    const TextEntry *m_entry;
};

// A plain key's text or a parameterised key's function.
using TextValue = std::variant<QString, TextFunction>;

// The translation table of one locale. Its typed accessors (the generated
// `Translations`) read texts through it: a text the locale lacks shows the text
// of the locale it falls back to, in the end the base (English) text. The key
// lookup answers only from the locale's own texts. Immutable once built; read on
// the UI thread.
class TranslationTable : public QObject
{
    Q_OBJECT

public:
    ~TranslationTable() override;
    AppLocale locale() const { return m_locale; }
    // The formats the formatters (formatters.h) keep for this locale.
    LocaleFormats &formats() const { return *m_formats; }

    // The value of the key with exactly this dotted path among this locale's own
    // texts; nothing for an unknown key, a group path, or another letter case.
    std::optional<TextValue> lookup(QStringView key) const;
    std::optional<TextValue> operator[](QStringView key) const { return lookup(key); }

    // Accessor plumbing for the generated group classes.
    const QString &text(TextKey key) const;
    // `args` in the key's parameter order.
    QString format(TextKey key, std::initializer_list<TextArg> args) const;
    // Arguments by name, as scripts pass them; a missing one is thrown to the
    // calling script as an error and answers an empty text.
    QString formatForScript(const QObject *caller, TextKey key, const QVariantMap &args) const;

protected:
    // `layers`: this locale's own texts first, then those of the locales it falls
    // back to, the base texts last (which hold every key).
    TranslationTable(AppLocale locale, std::vector<const TableUnit *> layers);

private:
    friend class TextFunction;
    // A text and the unit that supplied it: a fallback text is counted by the
    // plural rule of its own language, not of the chosen locale.
    struct Resolved
    {
        const TextEntry *entry = nullptr;
        const TableUnit *unit = nullptr;
    };
    static QString render(const Resolved &text, std::span<const TextArg> args);
    const Resolved &resolved(TextKey key) const { return m_resolved[static_cast<std::size_t>(key)]; }

    AppLocale m_locale;
    const TableUnit *m_own;
    std::vector<Resolved> m_resolved; // per key
    const std::unique_ptr<LocaleFormats> m_formats;
};

} // namespace zorvan::i18n
