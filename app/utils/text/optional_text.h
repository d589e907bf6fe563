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

// A list that is there and holds something.
inline bool nonEmpty(const std::optional<QStringList> &list)
{
    return list && !list->isEmpty();
}

} // namespace zorvan
