#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// One chapter of an item, as the backend mapper built it.
struct MediaChapter
{
    int id = 0;
    std::optional<int> index;
    std::optional<qint64> startTimeOffset; // milliseconds
    std::optional<qint64> endTimeOffset; // milliseconds
    std::optional<QString> title;
    std::optional<QString> thumb;

    bool operator==(const MediaChapter &) const = default;

    // The title when there is one (an empty one included), else "Chapter <index + 1>".
    QString label(const i18n::Translations &texts) const;
    // The start, 0 when the server gave none.
    std::chrono::milliseconds startTime() const { return std::chrono::milliseconds(startTimeOffset.value_or(0)); }

    // The first chapter with start <= position < end, where a chapter without
    // an end ends at the next one's start (the last one never ends); none when
    // no chapter holds the position.
    static std::optional<int> indexAtPosition(std::chrono::milliseconds position, const QList<MediaChapter> &chapters);
    // Forward: the first chapter starting after the position. Backward: the
    // last chapter starting more than 3 s before it, so "previous" within a
    // chapter's first 3 s goes to the one before. None when no chapter qualifies.
    static std::optional<int> seekTargetIndex(std::chrono::milliseconds position, const QList<MediaChapter> &chapters,
                                              bool forward);
    // Every chapter but the last without an end ends at the next one's start
    // (absent when that is); the last one without an end ends at `runtimeMs`
    // when it has a start below it.
    static QList<MediaChapter> backfillEndOffsets(QList<MediaChapter> chapters,
                                                  std::optional<qint64> runtimeMs = std::nullopt);
};

} // namespace zorvan
