#pragma once

#include <QString>

#include <optional>

namespace zorvan {

// One chapter of an item, as the backend mapper built it.
struct MediaChapter {
    int id = 0;
    std::optional<int> index;
    std::optional<qint64> startTimeOffset; // milliseconds
    std::optional<qint64> endTimeOffset;   // milliseconds
    std::optional<QString> title;
    std::optional<QString> thumb;
};

} // namespace zorvan
