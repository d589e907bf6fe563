#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// A text that is there and holds something.
inline bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The text when it holds something; none when it is absent or empty.
inline std::optional<QString> nonEmptyOrNone(const std::optional<QString> &text)
{
    return nonEmpty(text) ? text : std::nullopt;
}

// `first` when it holds something, else `second`.
inline std::optional<QString> firstNonEmpty(const std::optional<QString> &first, const std::optional<QString> &second)
{
    return nonEmpty(first) ? first : second;
}

// The text trimmed; none when it is absent or nothing is left.
inline std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The text, or "null" when there is none: how a log line shows an absent value.
inline QString textOrNull(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("null"));
}

// A list that is there and holds something.
inline bool nonEmpty(const std::optional<QStringList> &list)
{
    return list && !list->isEmpty();
}

} // namespace zorvan
