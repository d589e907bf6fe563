#pragma once

#include "app/media/items/episode_options.h"
#include "app/media/items/field_table.h"
#include "app/media/items/media_kind.h"
#include "app/media/items/media_version.h"
#include "app/media/media_backend.h"
#include "app/media/media_browser_dialect.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace zorvan {

// The fields of both item variants, in declaration order; the one place where a
// field is declared. Each row is one of
//   JF(name, Type)              Jellyfin variant only
//   BOTH(name, Type)            both variants, same type, readable on any MediaItem
//   PLEX(name, Type)            Plex variant only
//   SPLIT(name, Plex, Jellyfin) both variants, typed per variant
// Times are whole seconds since 1970-01-01 UTC, durations and positions whole
// milliseconds. Everything but dialect, id and kind is optional.
#define ZORVAN_MEDIA_ITEM_FIELDS(JF, BOTH, PLEX, SPLIT)                                                                \
    JF(dialect, MediaBrowserDialect)                                                                                   \
    BOTH(id, QString)                                                                                                  \
    BOTH(kind, MediaKind)                                                                                              \
    BOTH(guid, std::optional<QString>)                                                                                 \
    BOTH(tmdbId, std::optional<int>)                                                                                   \
    BOTH(title, std::optional<QString>)                                                                                \
    BOTH(titleSort, std::optional<QString>)                                                                            \
    BOTH(summary, std::optional<QString>)                                                                              \
    BOTH(tagline, std::optional<QString>)                                                                              \
    BOTH(originalTitle, std::optional<QString>)                                                                        \
    PLEX(editionTitle, std::optional<QString>)                                                                         \
    BOTH(studio, std::optional<QString>)                                                                               \
    BOTH(year, std::optional<int>)                                                                                     \
    BOTH(originallyAvailableAt, std::optional<QString>)                                                                \
    BOTH(contentRating, std::optional<QString>)                                                                        \
    BOTH(parentId, std::optional<QString>)                                                                             \
    BOTH(parentTitle, std::optional<QString>)                                                                          \
    BOTH(parentThumbPath, std::optional<QString>)                                                                      \
    BOTH(parentIndex, std::optional<int>)                                                                              \
    BOTH(index, std::optional<int>)                                                                                    \
    BOTH(grandparentId, std::optional<QString>)                                                                        \
    BOTH(grandparentTitle, std::optional<QString>)                                                                     \
    BOTH(grandparentThumbPath, std::optional<QString>)                                                                 \
    BOTH(grandparentArtPath, std::optional<QString>)                                                                   \
    BOTH(grandparentBackdropPaths, std::optional<QStringList>)                                                         \
    BOTH(thumbPath, std::optional<QString>)                                                                            \
    BOTH(artPath, std::optional<QString>)                                                                              \
    BOTH(backdropPaths, std::optional<QStringList>)                                                                    \
    BOTH(clearLogoPath, std::optional<QString>)                                                                        \
    BOTH(backgroundSquarePath, std::optional<QString>)                                                                 \
    BOTH(durationMs, std::optional<qint64>)                                                                            \
    BOTH(viewOffsetMs, std::optional<qint64>)                                                                          \
    BOTH(viewCount, std::optional<int>)                                                                                \
    BOTH(lastViewedAt, std::optional<qint64>)                                                                          \
    BOTH(leafCount, std::optional<int>)                                                                                \
    BOTH(viewedLeafCount, std::optional<int>)                                                                          \
    BOTH(childCount, std::optional<int>)                                                                               \
    BOTH(addedAt, std::optional<qint64>)                                                                               \
    BOTH(updatedAt, std::optional<qint64>)                                                                             \
    BOTH(rating, std::optional<double>)                                                                                \
    BOTH(userRating, std::optional<double>)                                                                            \
    BOTH(ratings, std::optional<QList<MediaRatingSource>>)                                                             \
    BOTH(isFavorite, std::optional<bool>)                                                                              \
    BOTH(genres, std::optional<QStringList>)                                                                           \
    BOTH(directors, std::optional<QStringList>)                                                                        \
    BOTH(writers, std::optional<QStringList>)                                                                          \
    BOTH(producers, std::optional<QStringList>)                                                                        \
    BOTH(countries, std::optional<QStringList>)                                                                        \
    BOTH(collections, std::optional<QStringList>)                                                                      \
    BOTH(labels, std::optional<QStringList>)                                                                           \
    BOTH(styles, std::optional<QStringList>)                                                                           \
    BOTH(moods, std::optional<QStringList>)                                                                            \
    BOTH(roles, std::optional<QList<MediaRole>>)                                                                       \
    BOTH(mediaVersions, std::optional<QList<MediaVersion>>)                                                            \
    BOTH(libraryId, std::optional<QString>)                                                                            \
    BOTH(libraryTitle, std::optional<QString>)                                                                         \
    BOTH(audioLanguage, std::optional<QString>)                                                                        \
    PLEX(subtitleLanguage, std::optional<QString>)                                                                     \
    PLEX(trailerKey, std::optional<QString>)                                                                           \
    SPLIT(playlistItemId, std::optional<qint64>, std::optional<QString>)                                               \
    PLEX(playQueueItemId, std::optional<qint64>)                                                                       \
    PLEX(subtype, std::optional<QString>)                                                                              \
    BOTH(serverId, std::optional<QString>)                                                                             \
    BOTH(serverName, std::optional<QString>)                                                                           \
    BOTH(backendFolderKey, std::optional<QString>)                                                                     \
    BOTH(raw, std::optional<SharedJson>)

namespace media_item_detail {

template <typename T>
struct Unwrap
{
    using type = T;
};
template <typename T>
struct Unwrap<std::optional<T>>
{
    using type = T;
};
// The copy-with argument of a field of type T (optional or required).
template <typename T>
using ChangeOf = Change<typename Unwrap<T>::type>;

template <typename Tuple, std::size_t... I>
constexpr auto tail(const Tuple &t, std::index_sequence<I...>)
{
    return std::make_tuple(std::get<I + 1>(t)...);
}
template <typename... T>
constexpr auto tupleTail(const std::tuple<T...> &t)
{
    return tail(t, std::make_index_sequence<sizeof...(T) - 1>());
}

} // namespace media_item_detail

#define ZORVAN_MI_MEMBER(name, T) T name{};
#define ZORVAN_MI_SPLIT_PLEX(name, P, J) P name{};
#define ZORVAN_MI_SPLIT_JF(name, P, J) J name{};
#define ZORVAN_MI_NONE(...)
#define ZORVAN_MI_CHANGE(name, T) media_item_detail::ChangeOf<T> name;
#define ZORVAN_MI_SPLIT_CHANGE_PLEX(name, P, J) media_item_detail::ChangeOf<P> name;
#define ZORVAN_MI_SPLIT_CHANGE_JF(name, P, J) media_item_detail::ChangeOf<J> name;
#define ZORVAN_MI_FIELD(name, T) , field(#name, &Self::name)
#define ZORVAN_MI_TEXT_FIELD(name, T) , textOnlyField(#name, &Self::name)
#define ZORVAN_MI_SPLIT_FIELD(name, P, J) , field(#name, &Self::name)

// An item of a Plex server (also the variant catalogue entries become).
struct PlexMediaItem
{
    ZORVAN_MEDIA_ITEM_FIELDS(ZORVAN_MI_NONE, ZORVAN_MI_MEMBER, ZORVAN_MI_MEMBER, ZORVAN_MI_SPLIT_PLEX)

    // copy-with: a field left out keeps its value, one given as `absent` is
    // cleared (a required field given as absent keeps its value).
    struct Changes
    {
        ZORVAN_MEDIA_ITEM_FIELDS(ZORVAN_MI_NONE, ZORVAN_MI_CHANGE, ZORVAN_MI_CHANGE, ZORVAN_MI_SPLIT_CHANGE_PLEX)
    };
    PlexMediaItem copyWith(const Changes &changes) const;

    using Self = PlexMediaItem;
    static constexpr auto fields = media_item_detail::tupleTail(std::make_tuple(
            0 ZORVAN_MEDIA_ITEM_FIELDS(ZORVAN_MI_NONE, ZORVAN_MI_FIELD, ZORVAN_MI_FIELD, ZORVAN_MI_SPLIT_FIELD)));
    static constexpr std::u16string_view typeName = u"MediaItem.plex";
};

// An item of a Jellyfin or an Emby server; `dialect` says which.
struct JellyfinMediaItem
{
    ZORVAN_MEDIA_ITEM_FIELDS(ZORVAN_MI_MEMBER, ZORVAN_MI_MEMBER, ZORVAN_MI_NONE, ZORVAN_MI_SPLIT_JF)

    struct Changes
    {
        ZORVAN_MEDIA_ITEM_FIELDS(ZORVAN_MI_NONE, ZORVAN_MI_CHANGE, ZORVAN_MI_NONE, ZORVAN_MI_SPLIT_CHANGE_JF)
    };
    // The copy keeps the dialect.
    JellyfinMediaItem copyWith(const Changes &changes) const;

    using Self = JellyfinMediaItem;
    // The dialect shows in the text form; JSON writes the backend instead.
    static constexpr auto fields = media_item_detail::tupleTail(std::make_tuple(
            0 ZORVAN_MEDIA_ITEM_FIELDS(ZORVAN_MI_TEXT_FIELD, ZORVAN_MI_FIELD, ZORVAN_MI_NONE, ZORVAN_MI_SPLIT_FIELD)));
    static constexpr std::u16string_view typeName = u"MediaItem.jellyfin";
};

// An item as the program keeps what a server answered: the texts a screen
// shows cut to their bounds, the lists in it to theirs
// (app/utils/answer_bounds.h), and times and durations no clock reaches
// dropped (app/utils/outside_time.h). Both servers' mappers end with it.
void boundAnsweredItem(PlexMediaItem &item);
void boundAnsweredItem(JellyfinMediaItem &item);

ZORVAN_ENUM(CardShape, poster, wide, square)

// The backend-neutral item: a closed union of the Plex and the Jellyfin variant.
// Immutable; changed through copy-with. Items have no field-wise equality:
// they are matched by their global keys.
class MediaItem
{
public:
    using Variant = std::variant<PlexMediaItem, JellyfinMediaItem>;

    MediaItem(PlexMediaItem item) : m_item(std::make_shared<const Variant>(std::move(item))) {}
    MediaItem(JellyfinMediaItem item) : m_item(std::make_shared<const Variant>(std::move(item))) {}

    // An item of variant T filled where it is kept: fill(T &) sets the fields
    // of a fresh value and says whether there is an item. An item is large,
    // and a move of it into its shared value is a walk over all its fields.
    template <typename T, typename Fill>
    static std::optional<MediaItem> filled(Fill &&fill)
    {
        auto value = std::make_shared<Variant>(std::in_place_type<T>);
        if (!fill(std::get<T>(*value)))
            return std::nullopt;
        return MediaItem(std::shared_ptr<const Variant>(std::move(value)));
    }

    // The fields both variants have, by name (also the factory's named fields).
    struct Changes
    {
        ZORVAN_MEDIA_ITEM_FIELDS(ZORVAN_MI_NONE, ZORVAN_MI_CHANGE, ZORVAN_MI_NONE, ZORVAN_MI_NONE)
    };

    // Builds a Plex item for plex, a Jellyfin item of the matching dialect for
    // jellyfin and emby; every field not given stays absent.
    static MediaItem create(MediaBackend backend, const QString &id, MediaKind kind, const Changes &fields = {});

    const Variant &variant() const { return *m_item; }
    bool isPlex() const { return m_item->index() == 0; }
    const PlexMediaItem *asPlex() const { return std::get_if<PlexMediaItem>(m_item.get()); }
    const JellyfinMediaItem *asJellyfin() const { return std::get_if<JellyfinMediaItem>(m_item.get()); }

    MediaBackend backend() const;

#define ZORVAN_MI_GETTER(name, T)                                                                                      \
    const T &name() const                                                                                              \
    {                                                                                                                  \
        if (const auto *p = std::get_if<PlexMediaItem>(m_item.get()))                                                  \
            return p->name;                                                                                            \
        return std::get_if<JellyfinMediaItem>(m_item.get())->name;                                                     \
    }
    ZORVAN_MEDIA_ITEM_FIELDS(ZORVAN_MI_NONE, ZORVAN_MI_GETTER, ZORVAN_MI_NONE, ZORVAN_MI_NONE)
#undef ZORVAN_MI_GETTER

    // A copy of the same variant (and dialect) with the given fields replaced.
    MediaItem copyWith(const Changes &changes) const;

    // "backend" first, then "id", "kind" and every present field in table order.
    Json toJson() const;
    // "MediaItem.plex(id: 42, kind: MediaKind.episode, guid: null, ...)".
    QString toString() const;

    // ---- keys ----
    // "<serverId>:<id>", or the bare id without a server id. A blank server
    // id raises the ServerId error.
    QString globalKey() const;
    std::optional<QString> seriesGlobalKey() const;
    std::optional<QString> libraryGlobalKey() const;
    // parentId then grandparentId, each only when present.
    QStringList parentChain() const;

    // ---- kind tests ----
    bool isMovie() const
    {
        return kind() == MediaKind::movie;
    }
    bool isShow() const
    {
        return kind() == MediaKind::show;
    }
    bool isSeason() const
    {
        return kind() == MediaKind::season;
    }
    bool isEpisode() const
    {
        return kind() == MediaKind::episode;
    }
    bool isVideoContent() const
    {
        return isMovie() || isShow() || isSeason() || isEpisode();
    }
    bool shouldHideSpoiler() const
    {
        return isEpisode() && !isWatched();
    }

    // ---- titles ----
    QString displayTitle() const;
    std::optional<QString> displaySubtitle() const;
    std::optional<QString> albumTitle() const;
    std::optional<QString> albumArtistTitle() const;
    std::optional<QString> trackArtistTitle() const;
    std::optional<int> trackNumber() const;
    std::optional<int> discNumber() const;
    std::optional<int> albumYear() const;

    // ---- watch state ----
    bool hasActiveProgress() const;
    std::optional<int> leafWatchTotal() const;
    std::optional<double> leafWatchFraction() const;
    bool isWatched() const;
    bool isPartiallyWatched() const;
    std::optional<int> unwatchedCount() const;
    // A copy that records a watch mark (viewCount, and the viewed leaves).
    MediaItem withWatchedFlag(bool watched) const
    {
        return copyWith(watchedFlagChanges(watched));
    }
    // The copy-with arguments of that watch mark.
    Changes watchedFlagChanges(bool watched) const;

    // ---- cards and art ----
    CardShape cardShape(EpisodePosterMode mode, bool mixedHubContext = false) const;
    bool usesWideAspectRatio(EpisodePosterMode mode, bool mixedHubContext = false) const;
    std::optional<QString> posterThumb(bool mixedHubContext = false,
                                       EpisodePosterMode mode = EpisodePosterMode::seriesPoster) const;
    std::optional<QString> posterThumbFallback(bool mixedHubContext = false,
                                               EpisodePosterMode mode = EpisodePosterMode::seriesPoster) const;
    QStringList resolvedBackdropPaths() const;
    QStringList resolvedGrandparentBackdropPaths() const;
    QStringList heroBackdropPaths() const;
    QStringList heroRotationPaths(double aspectRatio) const;
    QStringList heroArtCandidates(double aspectRatio) const;

    // lastViewedAt, else addedAt, else 0.
    qint64 recencySortKey() const;

    // ---- files ----
    // The distinct non-empty files of every part of every version, in order met.
    QStringList allPartFiles() const;
    bool sharesFileWith(const MediaItem &other, const std::optional<QString> &playedPartId = std::nullopt) const;

    // ---- catalogue link ----
    // Whether the raw item holds a catalogue entry under "quilbyCatalog"
    // (read by CatalogItem::fromMediaItem).
    bool isCatalogItem() const;

private:
    explicit MediaItem(std::shared_ptr<const Variant> item) : m_item(std::move(item)) {}

    // Items are immutable: copies share one value.
    std::shared_ptr<const Variant> m_item;
};

} // namespace zorvan
