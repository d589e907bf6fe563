#pragma once

#include "app/media/items/episode_options.h"
#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/media/items/media_version.h"
#include "app/utils/material_icons.h"
#include "app/widgets/hubs/tv_browse_rail.h"

#include <QCoroTask>
#include <QObject>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}
class FrameScheduler;
class MediaDetailHost;
class MediaDetailSections;

// The settings the TV rail is measured with.
struct TvDetailRailSettings
{
    int density = 0;
    EpisodePosterMode episodePosterMode = EpisodePosterMode::episodeThumbnail;
    bool fullCardLayout = false;
};

// The TV detail page: the rail of seasons or episodes, cast, extras and
// related hubs under the foreground panel, and the reveal gate that keeps the
// content hidden until the data that fixes the rail's height and the first
// focus has settled. The screen's state owns it; it reads the rest of the
// screen through MediaDetailHost and the sections. UI thread only.
class TvDetailPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the detail screen's state")
    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
    Q_PROPERTY(bool hasFocusedEpisode READ hasFocusedEpisode NOTIFY focusedEpisodeChanged)
    Q_PROPERTY(bool actionRowFocused READ actionRowFocused NOTIFY actionRowFocusedChanged)
    // The foreground panel's texts: rebuilt with the focused episode alone.
    Q_PROPERTY(QVariantList foregroundMetadataParts READ foregroundMetadataParts NOTIFY foregroundChanged)
    Q_PROPERTY(QString foregroundDescription READ foregroundDescription NOTIFY foregroundChanged)
    Q_PROPERTY(QString foregroundGenres READ foregroundGenres NOTIFY foregroundChanged)
    Q_PROPERTY(QString foregroundSemanticLabel READ foregroundSemanticLabel NOTIFY foregroundChanged)
    Q_PROPERTY(double railReserve READ railReserve NOTIFY railReserveChanged)

public:
    // The hub ids of the page.
    static inline const QString seasonsErrorHubId = QStringLiteral("detail_seasons_error");
    static inline const QString seasonHubPrefix = QStringLiteral("detail_season_");
    static inline const QString episodesHubId = QStringLiteral("detail_episodes");
    static inline const QString actorsHubId = QStringLiteral("detail_actors");
    static inline const QString extrasHubId = QStringLiteral("detail_extras");
    static inline const QString emptyRailReserveHubId = QStringLiteral("detail_empty_rail_reserve");
    static inline const QString actorPersonIdKey = QStringLiteral("tvDetailActorPersonId");
    static constexpr int revealFadeMs = 160;

    TvDetailPageState(MediaDetailHost &host, MediaDetailSections &sections, FrameScheduler &frames,
                      QObject *parent = nullptr);
    ~TvDetailPageState() override;

    // ---- the rail's hubs ----
    QList<MediaHub> tvDetailHubs(const i18n::Translations &texts) const;
    static QList<MediaItem> actorItems(const MediaItem &item);
    static std::optional<MediaItem> actorItem(const MediaItem &item, const MediaRole &role, int position);
    std::optional<QString> initialHubId() const;
    std::optional<QString> initialItemId() const;
    TvRailTrailing trailingState(const MediaHub &hub) const;
    static EpisodePosterMode posterModeForHub(const MediaHub &hub, EpisodePosterMode setting);
    static double widePosterScaleForHub(const MediaHub &hub);
    static IconGlyph hubIcon(const MediaHub &hub, int index);
    static bool isEpisodeHub(const MediaHub &hub);
    // The season index of "detail_season_<i>", when it parses and is in range.
    std::optional<int> seasonIndexOf(const MediaHub &hub) const;

    // ---- the rail's callbacks ----
    void handleFocusedRailItemChanged(const MediaHub &hub, const MediaItem &item);
    void handleHubChanged(const MediaHub &hub, int index);
    QCoro::Task<bool> handleRailItemActivated(MediaHub hub, MediaItem item);
    void retryHub(const MediaHub &hub);
    // Up from the first hub: the action row takes the focus.
    void focusActionRow();
    // The action bar reports each gain and loss of the row's focus.
    void setActionRowFocus(bool focused);
    void clearFocusedEpisode();

    const std::optional<MediaItem> &focusedEpisode() const { return m_focusedEpisode; }
    bool hasFocusedEpisode() const { return m_focusedEpisode.has_value(); }
    bool actionRowFocused() const { return m_actionRowFocused; }

    // ---- the reveal and the rail's reserve ----
    bool hasLoadedSupplementalSections() const;
    bool isReadyToReveal() const;
    void scheduleReveal(bool isMovie, double railHeight);
    static double estimateBrowseRailHeight(QSizeF screen, const QList<MediaHub> &hubs,
                                           const TvDetailRailSettings &settings);
    static double estimateEmptyRailReserveHeight(QSizeF screen, const MediaItem &item,
                                                 const TvDetailRailSettings &settings);
    static double estimateRailHeight(QSizeF screen, const QList<MediaHub> &hubs, const MediaItem &item,
                                     const TvDetailRailSettings &settings);
    // One build of the page: asks for the initial episode, schedules the
    // reveal once ready, and answers the rail reserve R (never below the
    // height fixed at the reveal).
    double prepareBuild(QSizeF screen, const QList<MediaHub> &hubs, const TvDetailRailSettings &settings);
    // What the rail is given; the host fills navigation, cards and focus memory.
    TvBrowseRailInputs railInputs(const QList<MediaHub> &hubs, EpisodePosterMode setting);

    bool revealed() const { return m_revealed; }
    bool revealScheduled() const { return m_revealScheduled; }
    std::optional<double> railHeight() const { return m_railHeight; }
    std::optional<double> pendingRailHeight() const { return m_pendingRailHeight; }

    // ---- the foreground panel ----
    // The texts and the hide-spoilers setting of this build.
    void setForegroundInputs(const i18n::Translations *texts, bool hideSpoilers);
    QVariantList foregroundMetadataParts() const;
    QString foregroundDescription() const;
    QString foregroundGenres() const;
    QString foregroundSemanticLabel() const;

    // ---- the rail ----
    // Gives the rail its hubs and this page's callbacks over the host's
    // `base` inputs (focus memory, navigation, cards).
    void updateRail(TvBrowseRailState &rail, const QList<MediaHub> &hubs, EpisodePosterMode setting,
                    TvBrowseRailInputs base);
    double railReserve() const { return m_railReserve; }
    void setRailReserve(double reserve);

    // The foreground's box: left at the inset, top clamp(0.08 h, 44 s, 110 s),
    // right at 43 % of the width from the right, bottom R − 8 s above the bottom.
    static QRectF foregroundBox(QSizeF screen, double railReserve);

Q_SIGNALS:
    void revealedChanged();
    void focusedEpisodeChanged();
    void actionRowFocusedChanged();
    void foregroundChanged();
    void railReserveChanged();

private:
    void setFocusedEpisode(std::optional<MediaItem> episode);
    bool isSelectedSeasonHub(const MediaHub &hub) const;

    MediaDetailHost &m_host;
    MediaDetailSections &m_sections;
    FrameScheduler &m_frames;
    bool m_revealed = false;
    bool m_revealScheduled = false;
    std::optional<double> m_pendingRailHeight;
    std::optional<double> m_railHeight;
    std::optional<MediaItem> m_focusedEpisode;
    bool m_actionRowFocused = false;
    const i18n::Translations *m_texts = nullptr;
    bool m_hideSpoilers = false;
    double m_railReserve = 0;
};

} // namespace zorvan
