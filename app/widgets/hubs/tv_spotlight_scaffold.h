#pragma once

#include "app/media/items/media_hub.h"
#include "app/utils/async/debouncer.h"
#include "app/widgets/cards/media_card_content.h"
#include "app/widgets/media_parts/tmdb_logo_resolver.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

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

// What the spotlight shows of an item that may carry a catalogue entry.
struct TvSpotlightProjection
{
    // With an entry: a copy whose art and only backdrop are the entry's
    // banner, else its backdrop for the screen's width (the item's own art
    // when it has neither), and whose clear logo is the entry's logo (none
    // when it has none). Without one: the item itself.
    MediaItem item;
    // The entry's "#rrggbb" accent as opaque 0xAARRGGBB; none for any other form.
    std::optional<quint32> accent;
    // "Ep 5 in 2h" or "Next in 2h" when the entry knows its next episode.
    std::optional<QString> nextEpisode;
    // The entry's TMDB id, for the clear-logo lookup.
    std::optional<int> tmdbId;
};

// `physicalWidth` is the screen's width in device pixels, for the backdrop
// variant; `now` dates the next episode. An entry that cannot be decoded
// counts as none.
TvSpotlightProjection projectTvSpotlight(const i18n::Translations &texts, const MediaItem &item, int physicalWidth,
                                         const QDateTime &now);

struct TvSpotlightScaffoldInputs
{
    // The hubs the page's rail shows.
    QList<MediaHub> hubs;
    // The page's selection; outlives the scaffold.
    TvSpotlightController *controller = nullptr;
    // None reads the "hide_spoilers" setting (hideSpoilersSetting).
    std::optional<bool> hideSpoilers;
    // Where clear logos the servers lack come from (none: the server's
    // logos only), and the server client of an item for its TMDB id.
    TmdbLogoService *logos = nullptr;
    std::function<std::shared_ptr<MediaServerClient>(const MediaItem &)> clientFor;
    // The cards' settings the page's rail is laid out with ("library_density",
    // "episode_poster_mode", "tv_full_card_layout"), for its height estimate;
    // none keeps the values set on the scaffold.
    std::optional<MediaCardSettings> cardSettings;
    // "tv_corner_spotlight_backdrop": the backdrop in the top-right corner,
    // not over the whole screen.
    bool cornerBackdrop = false;
};

// The frame of a spotlight page: its bands, and the backdrop and information
// block of the item the page's rail has focused (through the controller's
// debounced selection), drawn behind the host's own content.
// TvSpotlightScaffold.qml draws it. UI thread only.
class TvSpotlightScaffoldState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::i18n::Translations *texts READ texts WRITE setTexts NOTIFY spotlightChanged)
    // The screen, the foreground's left offset beside the side navigation,
    // and the settings the bands and the information read.
    Q_PROPERTY(QSizeF screenSize READ screenSize WRITE setScreenSize NOTIFY geometryChanged)
    Q_PROPERTY(double foregroundLeft READ foregroundLeft WRITE setForegroundLeft NOTIFY geometryChanged)
    Q_PROPERTY(double foregroundWidth READ foregroundWidth WRITE setForegroundWidth NOTIFY geometryChanged)
    Q_PROPERTY(int density READ density WRITE setDensity NOTIFY geometryChanged)
    Q_PROPERTY(int episodePosterMode READ episodePosterModeIndex WRITE setEpisodePosterModeIndex NOTIFY geometryChanged)
    Q_PROPERTY(bool fullCardLayout READ fullCardLayout WRITE setFullCardLayout NOTIFY geometryChanged)
    Q_PROPERTY(bool hideSpoilersSetting READ hideSpoilersSetting WRITE setHideSpoilersSetting NOTIFY spotlightChanged)
    Q_PROPERTY(bool cornerBackdrop READ cornerBackdrop NOTIFY cornerBackdropChanged)
    Q_PROPERTY(double scale READ scale NOTIFY geometryChanged)
    Q_PROPERTY(double topBand READ topBand NOTIFY geometryChanged)
    Q_PROPERTY(double railArea READ railArea NOTIFY geometryChanged)
    Q_PROPERTY(double inset READ inset NOTIFY geometryChanged)
    // The item shown.
    Q_PROPERTY(bool hasItem READ hasItem NOTIFY spotlightChanged)
    Q_PROPERTY(QString itemKey READ itemKey NOTIFY spotlightChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY spotlightChanged)
    Q_PROPERTY(QStringList rotationPaths READ rotationPaths NOTIFY spotlightChanged)
    Q_PROPERTY(QStringList artworkCandidates READ artworkCandidates NOTIFY spotlightChanged)
    Q_PROPERTY(QString title READ title NOTIFY spotlightChanged)
    Q_PROPERTY(QString metadataLine READ metadataLine NOTIFY spotlightChanged)
    // The metadata line's parts for FittedMetadataLine: maps of "text" or
    // "ratings" (maps of "source" and "value"), each with "dropPriority".
    Q_PROPERTY(QVariantList metadataParts READ metadataParts NOTIFY spotlightChanged)
    // The item's clear logo, drawn in place of its title when it loads.
    Q_PROPERTY(QString clearLogoPath READ clearLogoPath NOTIFY spotlightChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY spotlightChanged)
    Q_PROPERTY(bool showEpisodeTitle READ showEpisodeTitle NOTIFY spotlightChanged)
    Q_PROPERTY(QString episodeTitle READ episodeTitle NOTIFY spotlightChanged)
    // A catalogue entry's accent: the page's colour is tinted with it.
    Q_PROPERTY(bool hasAccent READ hasAccent NOTIFY accentChanged)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY accentChanged)
    // A catalogue entry's "Ep 5 in 2h" / "Next in 2h", after the metadata line.
    Q_PROPERTY(QString nextEpisodeLine READ nextEpisodeLine NOTIFY nextEpisodeLineChanged)

public:
    explicit TvSpotlightScaffoldState(QQuickItem *parent = nullptr);
    ~TvSpotlightScaffoldState() override;

    void setInputs(TvSpotlightScaffoldInputs inputs);
    i18n::Translations *texts() const { return m_texts; }
    void setTexts(i18n::Translations *texts);
    QSizeF screenSize() const { return m_screenSize; }
    void setScreenSize(QSizeF size);
    double foregroundLeft() const { return m_foregroundLeft; }
    void setForegroundLeft(double left);
    double foregroundWidth() const { return m_foregroundWidth; }
    void setForegroundWidth(double width);
    int density() const { return m_density; }
    void setDensity(int density);
    int episodePosterModeIndex() const { return int(m_mode); }
    void setEpisodePosterModeIndex(int mode);
    bool fullCardLayout() const { return m_fullCardLayout; }
    void setFullCardLayout(bool on);
    bool hideSpoilersSetting() const { return m_hideSpoilersSetting; }
    void setHideSpoilersSetting(bool hide);
    bool cornerBackdrop() const { return m_inputs.cornerBackdrop; }

    double scale() const;
    const TvSpotlightGeometry &geometry() const { return m_geometry; }
    double topBand() const { return m_geometry.topBand; }
    double railArea() const { return m_geometry.railArea; }
    double inset() const { return m_geometry.inset; }

    const std::optional<MediaItem> &item() const { return m_item; }
    bool hasItem() const { return m_item.has_value(); }
    QString itemKey() const { return m_item ? m_item->globalKey() : QString(); }
    QString serverId() const { return m_item ? m_item->serverId().value_or(QString()) : QString(); }
    QStringList rotationPaths() const;
    QStringList artworkCandidates() const;
    QString title() const { return m_info.title; }
    QString metadataLine() const;
    QVariantList metadataParts() const;
    // The server's clear logo, or TMDB's in its place.
    QString clearLogoPath() const;
    QString summary() const { return m_info.summary; }
    bool showEpisodeTitle() const { return m_info.episodeTitle.has_value(); }
    QString episodeTitle() const { return m_info.episodeTitle.value_or(QString()); }
    bool hasAccent() const { return m_accent.has_value(); }
    QColor accentColor() const { return m_accent ? QColor::fromRgba(*m_accent) : QColor(); }
    QString nextEpisodeLine() const { return m_nextEpisodeLine; }
    // The screen's width in device pixels, which picks a catalogue entry's
    // backdrop variant.
    int physicalWidth() const;

Q_SIGNALS:
    void geometryChanged();
    void spotlightChanged();
    void cornerBackdropChanged();
    void accentChanged();
    void nextEpisodeLineChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void relayout();
    void resolve();
    void followDevicePixelRatio();

    TvSpotlightScaffoldInputs m_inputs;
    QPointer<TvSpotlightController> m_controller;
    QMetaObject::Connection m_controllerConnection;
    QPointer<i18n::Translations> m_texts;
    QSizeF m_screenSize{1920, 1080};
    double m_foregroundLeft = 0;
    double m_foregroundWidth = 0;
    int m_density = 5;
    EpisodePosterMode m_mode = EpisodePosterMode::episodeThumbnail;
    bool m_fullCardLayout = false;
    bool m_hideSpoilersSetting = false;
    TvSpotlightGeometry m_geometry;
    double m_devicePixelRatio = 1;
    // The item as shown: with its catalogue entry's artwork, when it has one.
    std::optional<MediaItem> m_item;
    TvSpotlightInfo m_info;
    std::optional<quint32> m_accent;
    QString m_nextEpisodeLine;
    std::unique_ptr<TmdbLogoResolver> m_logo;
};

} // namespace zorvan
