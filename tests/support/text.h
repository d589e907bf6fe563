#pragma once

#include <QString>

#include <optional>

namespace zorvan::test {

// A text of the test's own, written as UTF-8.
inline QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The text, or none for a null pointer.
inline std::optional<QString> optionalText(const char *text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

} // namespace zorvan::test
