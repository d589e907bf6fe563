#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace zorvan {

// Name table of an enumeration, specialised next to each enumeration:
//   template <> struct EnumNames<ViewMode> {
//       static constexpr std::string_view type = "ViewMode";
//       static constexpr std::array<std::string_view, 2> names = {"grid", "list"};
//   };
// The names are the values' identifiers in declaration order; values are
// stored by these names.
template <typename E>
struct EnumNames;

template <typename E>
constexpr size_t enumCount()
{
    return EnumNames<E>::names.size();
}

// Every value of E in declaration order.
template <typename E>
constexpr std::array<E, enumCount<E>()> enumValues()
{
    std::array<E, enumCount<E>()> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = E(i);
    return values;
}

template <typename E>
QString enumName(E value)
{
    const auto name = EnumNames<E>::names[size_t(value)];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The value whose name equals `name` exactly, or none.
template <typename E>
std::optional<E> enumFromName(QStringView name)
{
    const auto &names = EnumNames<E>::names;
    for (size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i].data(), qsizetype(names[i].size())))
            return E(i);
    }
    return std::nullopt;
}

// "Type.name", the text form of a value (for example "ViewMode.grid").
template <typename E>
QString enumText(E value)
{
    const auto type = EnumNames<E>::type;
    return QString::fromLatin1(type.data(), qsizetype(type.size())) + QLatin1Char('.') + enumName(value);
}

} // namespace zorvan
