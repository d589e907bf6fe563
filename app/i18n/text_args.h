#pragma once

#include <QString>
#include <QStringView>

#include <concepts>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>

namespace zorvan::i18n {

// A member of a text's named-argument struct that the caller must give:
// `music()->trackCount({.n = 3})` compiles, `trackCount({})` does not.
template <typename T>
class Required
{
public:
    template <typename U>
    requires std::constructible_from<T, U &&> Required(U &&value)
        : m_value(std::forward<U>(value)) {} // NOLINT: implicit by design

    const T &get() const { return m_value; }

private:
    T m_value;
};

// The value of one text parameter: its text form, and the number when it is a
// whole number (plural texts choose their form by it). Whole numbers are written
// in plain decimal, without grouping.
class TextArg
{
public:
    TextArg(QString text) : m_text(std::move(text)) {}
    TextArg(QStringView text) : m_text(text.toString()) {}
    TextArg(const char16_t *text) : m_text(QString::fromUtf16(text)) {}
    TextArg(const char *text) : m_text(QString::fromUtf8(text)) {}
    template <typename N>
    requires(std::integral<N> && !std::same_as<N, bool> && !std::same_as<N, char>) TextArg(N number)
        : m_text(QString::number(static_cast<qint64>(number))), m_number(static_cast<qint64>(number))
    {}

    const QString &text() const { return m_text; }
    std::optional<qint64> number() const { return m_number; }

private:
    QString m_text;
    std::optional<qint64> m_number;
};

// Arguments by parameter name, for texts reached through the key lookup.
using TextArgs = std::map<QString, TextArg, std::less<>>;

} // namespace zorvan::i18n
