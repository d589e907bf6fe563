#pragma once

#include "app/media/media_hub.h"
#include "app/utils/debouncer.h"

#include <QList>
#include <QString>

#include <QObject>
#include <QSizeF>

#include <optional>

namespace zorvan {

// A spotlight page's selection: the item focused in its rail, taken 150 ms
// after the last focus move so a held key does not rebuild the backdrop for
// every card it passes. One per page state, made and disposed with it.
class TvSpotlightController : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 debounceMs = 150;

    explicit TvSpotlightController(QObject *parent = nullptr);
    ~TvSpotlightController() override;

    const std::optional<MediaItem> &value() const { return m_value; }
    // The last call within 150 ms wins; an item with the current value's
    // global key changes nothing and notifies no one.
    void select(const MediaItem &item);
    // The item of `hubs` to show: the one with the selected item's global key,
    // else the first item of the first hub that has one (none when all are
    // empty). Always an item of the given lists, so reloaded data shows.
    std::optional<MediaItem> resolve(const QList<MediaHub> &hubs) const;
    // Cancels a pending selection and stops notifying.
    void dispose();

Q_SIGNALS:
    void valueChanged();

private:
    std::optional<MediaItem> m_value;
    Debouncer m_debouncer{debounceMs};
    bool m_disposed = false;
};

// The bands of a spotlight page: the toolbar's band at the top, where the
// information block starts, the rail's area at the bottom, where it ends, and
// the left inset it shares with the rail.
struct TvSpotlightGeometry
{
    double topBand = 0;
    double railArea = 0;
    double inset = 0;
    bool operator==(const TvSpotlightGeometry &) const = default;
};

// The bands for a screen of `screen` at TV scale `scale`, with the rail's
// estimated height (0 without hubs).
TvSpotlightGeometry tvSpotlightGeometry(QSizeF screen, double scale, double railEstimate);

namespace i18n {
class Translations;
}

// One part of the spotlight's metadata line. While the line is too wide, the
// part with the highest priority (the later one on a tie) steps down first.
struct SpotlightMetadataPart
{
    enum class Kind { text, ratings };
    Kind kind = Kind::text;
    QString text;
    int priority = 0;
    bool operator==(const SpotlightMetadataPart &) const = default;
};

// What the spotlight's information block says about an item.
struct TvSpotlightInfo
{
    // The show's title for episodes, else the item's own.
    QString title;
    // Season and episode, kind, ratings, content rating, duration, date or year.
    QList<SpotlightMetadataPart> metadata;
    // Empty when hidden or absent.
    QString summary;
    // In place of a hidden summary: the episode's own title.
    std::optional<QString> episodeTitle;
};

// `hideSpoilers` hides the summary of an unwatched episode; `hasRatings`
// says whether the item (or its fallback) has rating badges to show.
TvSpotlightInfo tvSpotlightInfo(const i18n::Translations &texts, const MediaItem &item, bool hideSpoilers,
                                bool hasRatings);

} // namespace zorvan
