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

// A list that is there and holds something.
inline bool nonEmpty(const std::optional<QStringList> &list)
{
    return list && !list->isEmpty();
}

} // namespace zorvan
