#pragma once

// The text tables as compiled data. The definitions are generated at build time
// from the JSON tables in this folder (en.json is the base table; every other
// <locale>.json holds only the texts that locale translates).

#include "app/i18n/plural_rules.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zorvan::i18n {

// One value per key of the base table, in table order (generated: text_keys.h).
enum class TextKey : std::uint16_t;

enum class ParamType : std::uint8_t {
    text, // a text, inserted unchanged
    integer, // a whole number, written in plain decimal
    any, // either
};

struct ParamInfo
{
    std::u16string_view name;
    ParamType type;
};

struct KeyInfo
{
    std::u16string_view path; // "music.trackCount"
    bool plural; // chooses among forms by its count `n`
    bool typed; // reachable through the typed accessors
    bool baseOnly; // no other locale translates it
    std::span<const ParamInfo> params; // in the order of the accessor's arguments
};

// One text of one locale; non-plural texts are stored as the `other` form.
struct RawText
{
    TextKey key;
    PluralForm form;
    std::u16string_view text;
};

struct RawLocaleTable
{
    std::u16string_view locale; // AppLocale name
    std::span<const RawText> texts;
};

// Every key of the base table; the index is the key's value.
std::span<const KeyInfo> keyInfos();
// The texts of every locale, the base table included.
std::span<const RawLocaleTable> rawLocaleTables();

// The compiled texts and names as Qt strings.
inline QStringView viewOf(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

inline std::size_t textKeyCount()
{
    return keyInfos().size();
}
inline const KeyInfo &keyInfo(TextKey key)
{
    return keyInfos()[static_cast<std::size_t>(key)];
}
inline QString keyPath(TextKey key)
{
    return viewOf(keyInfo(key).path).toString();
}
// The key with this exact dotted path.
std::optional<TextKey> textKeyFromPath(QStringView path);

} // namespace zorvan::i18n
