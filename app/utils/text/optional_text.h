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

// A list that is there and holds something.
inline bool nonEmpty(const std::optional<QStringList> &list)
{
    return list && !list->isEmpty();
}

} // namespace zorvan
