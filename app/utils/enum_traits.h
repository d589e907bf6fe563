#pragma once

#include "app/utils/enum_names.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

// ZORVAN_ENUM(Name, a, b, c), used directly inside namespace zorvan, declares
// `enum class Name { a, b, c }` together with its EnumNames table, so the
// names are written once:
//   enumName(Name::b) -> "b", enumText(Name::b) -> "Name.b",
//   enumFromName<Name>(u"b") -> Name::b, enumValues<Name>() -> every value.
// A value spelt with a trailing underscore to dodge a keyword (auto_) is
// named without it ("auto").

namespace zorvan {

// Enumerations that have a name table.
template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires
{
    EnumNames<E>::names;
};

template <NamedEnum E>
constexpr std::string_view enumNameView(E value)
{
    return EnumNames<E>::names[std::size_t(value)];
}

namespace enum_detail {

constexpr bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr std::size_t countNames(std::string_view list)
{
    std::size_t n = list.empty() ? 0 : 1;
    for (char c : list)
        n += c == ',';
    return n;
}

template <std::size_t N>
constexpr std::array<std::string_view, N> splitNames(std::string_view list)
{
    std::array<std::string_view, N> out{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < N; ++i) {
        while (at < list.size() && !isNameChar(list[at]))
            ++at;
        std::size_t end = at;
        while (end < list.size() && isNameChar(list[end]))
            ++end;
        const std::size_t stop = end > at && list[end - 1] == '_' ? end - 1 : end;
        out[i] = list.substr(at, stop - at);
        while (end < list.size() && list[end] != ',')
            ++end;
        at = end + 1;
    }
    return out;
}

} // namespace enum_detail

} // namespace zorvan

#define ZORVAN_ENUM(Name, ...)                                                                                         \
    enum class Name { __VA_ARGS__ };                                                                                   \
    template <>                                                                                                        \
    struct EnumNames<Name>                                                                                             \
    {                                                                                                                  \
        static constexpr std::string_view type = #Name;                                                                \
        static constexpr auto names =                                                                                  \
                ::zorvan::enum_detail::splitNames<::zorvan::enum_detail::countNames(#__VA_ARGS__)>(#__VA_ARGS__);      \
    };
