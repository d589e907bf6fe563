#pragma once

#include "app/mixins/context_menu_tap.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/listenable_selector.h"
#include "app/widgets/cards/media_card_content.h"
#include "app/widgets/cards/watched_indicator.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class WatchStateStore;
struct WatchStateSnapshot;

// What the item navigation reports after opening an item.
ZORVAN_ENUM(MediaNavigationResult, navigated, listRefreshNeeded, unsupported, librarySelected)

// Everything a card passes on to the item's context menu.
struct MediaContextMenuRequest
{
    MediaItem item;
    std::function<void(const MediaItem &)> onRefresh;
    std::function<void()> onRemoveFromContinueWatching;
    std::function<void()> onListRefresh;
    bool isInContinueWatching = false;
    std::optional<QString> collectionId;
    // Where a menu opened without a pointer position opens: the centre of the
    // element it was opened on, in global coordinates.
    std::optional<QPointF> keyAnchor;
};

struct MediaNavigationOptions
{
    std::function<void(const MediaItem &)> onRefresh;
    bool isOffline = false;
    bool playDirectly = false;
};

// What a card reads and asks of the screen around it: texts, settings, the
// watch-state store, the layout, the item navigation and the menus. The
// screen gives the one of its context; tests a recording one.
class MediaCardEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const i18n::Translations &texts() const = 0;
    virtual MediaCardSettings settings() const = 0;
    // nullptr when no store is provided: items are shown as given.
    virtual WatchStateStore *watchStateStore() const { return nullptr; }
    virtual bool isTvLayout() const { return false; }
    virtual bool accessibleNavigation() const { return false; }
    virtual double devicePixelRatio() const { return 1.0; }
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // The poster file of a downloaded item (offline browsing), else nullopt.
    virtual std::optional<QString> downloadedArtworkPath(const MediaItem &item) const
    {
        Q_UNUSED(item);
        return std::nullopt;
    }

    virtual QCoro::Task<MediaNavigationResult> navigateToMediaItem(MediaItem item, MediaNavigationOptions options) = 0;
    // Opens the playlist's page; completes once it has closed.
    virtual QCoro::Task<MediaNavigationResult> navigateToPlaylist(MediaPlaylist playlist)
    {
        Q_UNUSED(playlist);
        co_return MediaNavigationResult::unsupported;
    }
    virtual void navigateToMediaItemDetails(const MediaItem &item, bool isOffline,
                                            std::function<void(const MediaItem &)> onRefresh) = 0;
    // Completes when the menu closes.
    virtual QCoro::Task<void> showMediaContextMenu(MediaContextMenuRequest request,
                                                   std::optional<QPointF> globalPosition) = 0;
    virtual void showCatalogItemMenu(const CatalogItem &entry, std::optional<QPointF> globalPosition) = 0;
    virtual void showAppSnackBar(const QString &text) = 0;
    // The artwork paths that failed, which later cards skip for their second
    // choice; by default the environment's own.
    virtual FailedPosterUrls &failedPosterUrls() { return m_failedPosterUrls; }

Q_SIGNALS:
    // One of the card settings changed.
    void settingsChanged();

private:
    FailedPosterUrls m_failedPosterUrls;
};

// Follows the settings of `cards` for `context`: `apply` runs at once
// (`changed` false) and on every change (true) while both live; `connection`
// holds the link, dropping an earlier one. Nothing runs without cards.
void followCardSettings(MediaCardEnvironment *cards, QObject *context, QMetaObject::Connection &connection,
                        std::function<void(const MediaCardSettings &settings, bool changed)> apply);

// The configuration of one card; only `item` is required.
struct MediaCardConfig
{
    MediaCardSubject item;
    std::optional<QString> semanticValue;
    std::optional<double> width;
    std::optional<double> height;
    std::function<void(const MediaItem &)> onRefresh;
    std::function<void()> onRemoveFromContinueWatching;
    std::function<void()> onListRefresh;
    // Replaces the card's own tap (and switches its detail links off).
    std::function<void()> onTap;
    // Replaces the card's own context menu.
    std::function<void()> onLongPress;
    bool forceGridMode = false;
    bool forceListMode = false; // wins over forceGridMode
    bool isInContinueWatching = false;
    bool playDirectly = false;
    std::optional<QString> collectionId;
    bool isOffline = false;
    bool mixedHubContext = false;
    bool showServerName = false;
    std::optional<QString> libraryLabel;
    std::optional<EpisodePosterMode> episodePosterMode;
    bool fullBleedImage = false;
    std::optional<CardShape> cardShape;
    bool largeTitleStyle = false;
    bool overlayTitle = false;
    std::optional<double> imageRadius;
    std::optional<int> rank;
    double rankInset = 0;
};

// The state of one media card: every decision of what it shows and how it
// reacts, for MediaCard.qml to draw. Rebuilt (one `changed`) when the
// configuration, one of the six card settings or the item's own watch-state
// patch changes; nothing else. Its image, watch state, layout and decoration
// notify apart, each only when it changed, so a watch-state patch does not
// touch the artwork's bindings.
class MediaCardState : public QObject, public ContextMenuTapMixin, private ContextMenuTarget
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("cards are made by their host")
    Q_PROPERTY(Presentation presentation READ presentation NOTIFY layoutChanged)
    // The card's element on screen: a menu opened by key opens at its centre.
    Q_PROPERTY(QQuickItem *element READ element WRITE setElement NOTIFY elementChanged)
    Q_PROPERTY(bool cellHeightKnown READ cellHeightKnown WRITE setCellHeightKnown NOTIFY layoutChanged)
    Q_PROPERTY(QString semanticLabel READ semanticLabel NOTIFY changed)
    Q_PROPERTY(QString semanticValue READ semanticValue NOTIFY changed)
    Q_PROPERTY(bool detailLinks READ detailLinks NOTIFY changed)
    Q_PROPERTY(bool hasContextMenu READ hasContextMenu NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool titleIsLink READ titleIsLink NOTIFY changed)
    Q_PROPERTY(QString viewDetailsHint READ viewDetailsHint NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool subtitleIsEpisodeRow READ subtitleIsEpisodeRow NOTIFY changed)
    Q_PROPERTY(QString subtitleSeason READ subtitleSeason NOTIFY changed)
    Q_PROPERTY(QString subtitleRest READ subtitleRest NOTIFY changed)
    Q_PROPERTY(bool subtitleSeasonIsLink READ subtitleSeasonIsLink NOTIFY changed)
    Q_PROPERTY(QString metadataLine READ metadataLine NOTIFY changed)
    Q_PROPERTY(QString listSubtitle READ listSubtitle NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(int summaryMaxLines READ summaryMaxLines NOTIFY changed)
    Q_PROPERTY(bool showsSourceLine READ showsSourceLine NOTIFY changed)
    Q_PROPERTY(QString sourceLine READ sourceLine NOTIFY changed)
    Q_PROPERTY(QString backend READ backend NOTIFY changed)
    Q_PROPERTY(double densityFactor READ densityFactor NOTIFY layoutChanged)
    Q_PROPERTY(double listPosterWidth READ listPosterWidth NOTIFY layoutChanged)
    Q_PROPERTY(double listPosterHeight READ listPosterHeight NOTIFY layoutChanged)
    Q_PROPERTY(bool imageSkeleton READ imageSkeleton NOTIFY imageChanged)
    Q_PROPERTY(QString imagePath READ imagePath NOTIFY imageChanged)
    Q_PROPERTY(QString imageServerId READ imageServerId NOTIFY imageChanged)
    Q_PROPERTY(QString imageType READ imageTypeName NOTIFY imageChanged)
    Q_PROPERTY(QString imageLocalFile READ imageLocalFile NOTIFY imageChanged)
    Q_PROPERTY(bool imageBlur READ imageBlur NOTIFY imageChanged)
    Q_PROPERTY(bool hasRetry READ hasRetry NOTIFY imageChanged)
    Q_PROPERTY(int fallbackIcon READ fallbackIcon NOTIFY imageChanged)
    Q_PROPERTY(bool clipOval READ clipOval NOTIFY layoutChanged)
    Q_PROPERTY(double imageRadius READ imageRadius NOTIFY layoutChanged)
    Q_PROPERTY(double focusRadius READ focusRadius NOTIFY layoutChanged)
    Q_PROPERTY(bool showsWatchedIndicator READ showsWatchedIndicator NOTIFY watchStateChanged)
    Q_PROPERTY(bool watchedMark READ watchedMark NOTIFY watchStateChanged)
    Q_PROPERTY(QString unwatchedCountText READ unwatchedCountText NOTIFY watchStateChanged)
    Q_PROPERTY(double playbackProgress READ playbackProgress NOTIFY watchStateChanged)
    Q_PROPERTY(double seasonProgress READ seasonProgress NOTIFY watchStateChanged)
    Q_PROPERTY(QStringList badges READ badges NOTIFY decorationChanged)
    Q_PROPERTY(bool hasAccent READ hasAccent NOTIFY decorationChanged)
    Q_PROPERTY(QString accentColor READ accentColor NOTIFY decorationChanged)
    Q_PROPERTY(int rank READ rank NOTIFY decorationChanged)
    Q_PROPERTY(double rankInset READ rankInset NOTIFY layoutChanged)
    Q_PROPERTY(bool overlayTitle READ overlayTitle NOTIFY decorationChanged)
    Q_PROPERTY(bool largeTitleStyle READ largeTitleStyle NOTIFY decorationChanged)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY layoutChanged)
    Q_PROPERTY(double artworkHeight READ artworkHeight NOTIFY layoutChanged)

public:
    // How the card is drawn: a grid cell, a full-bleed image or a list row.
    enum class Presentation { grid, fullBleed, list };
    Q_ENUM(Presentation)

    static constexpr double themeCardRadius = 8;

    MediaCardState(MediaCardEnvironment &environment, MediaCardConfig config, QObject *parent = nullptr);
    ~MediaCardState() override;

    // A new configuration; the catalogue entry is decoded again only for a
    // different item object.
    void setConfig(MediaCardConfig config);
    const MediaCardConfig &config() const { return m_config; }

    // The item with its latest watch state (other subjects as given).
    const MediaCardSubject &effectiveItem() const { return m_effective; }
    const std::optional<CatalogItem> &catalogItem() const { return m_catalogItem; }
    const PosterImage &posterImage() const { return m_poster; }
    const WatchedIndicatorLayers &watchedLayers() const { return m_watched; }
    Presentation presentation() const;
    QQuickItem *element() const { return m_element; }
    void setElement(QQuickItem *element);

    // The card's tap for the current item, its watch state read now (focus
    // wrappers on select, the accessibility tap).
    Q_INVOKABLE void handleTap();
    // A pointer tap, with the item as shown.
    Q_INVOKABLE void tap();
    Q_INVOKABLE void storeTapPosition(QPointF globalPosition) { ContextMenuTapMixin::storeTapPosition(globalPosition); }
    Q_INVOKABLE void showContextMenu() { ContextMenuTapMixin::showContextMenu(); }
    Q_INVOKABLE void showContextMenuFromTap() { ContextMenuTapMixin::showContextMenuFromTap(); }
    // The title link and the season link: the item's details.
    Q_INVOKABLE void openDetails();
    // The artwork failed: switch to the second choice when there is one.
    Q_INVOKABLE void imageFailed(bool unresolvedUrl = false);

    bool isContextMenuShowing() const { return m_menuShowing; }

    QString presentationName() const;
    bool cellHeightKnown() const { return m_cellHeightKnown; }
    void setCellHeightKnown(bool known);
    QString semanticLabel() const { return m_semanticLabel; }
    QString semanticValue() const { return m_config.semanticValue.value_or(QString()); }
    bool detailLinks() const;
    bool hasContextMenu() const;
    QString title() const;
    bool titleIsLink() const;
    QString viewDetailsHint() const;
    QString subtitle() const { return m_subtitle.text; }
    bool subtitleIsEpisodeRow() const { return m_subtitle.episodeRow; }
    QString subtitleSeason() const { return m_subtitle.season; }
    QString subtitleRest() const { return m_subtitle.rest; }
    bool subtitleSeasonIsLink() const { return m_subtitle.seasonLink; }
    QString metadataLine() const { return m_metadataLine; }
    QString listSubtitle() const { return m_listSubtitle; }
    QString summary() const { return m_summary; }
    int summaryMaxLines() const;
    bool showsSourceLine() const;
    QString sourceLine() const;
    QString backend() const;
    double densityFactor() const;
    double listPosterWidth() const;
    double listPosterHeight() const;
    bool imageSkeleton() const { return m_poster.skeleton; }
    QString imagePath() const { return m_poster.imagePath.value_or(QString()); }
    QString imageServerId() const { return m_poster.serverId.value_or(QString()); }
    QString imageTypeName() const;
    QString imageLocalFile() const { return m_poster.localFilePath.value_or(QString()); }
    bool imageBlur() const { return m_poster.blur; }
    bool hasRetry() const { return m_poster.retryPath.has_value(); }
    int fallbackIcon() const { return int(m_poster.fallbackIcon.codePoint); }
    bool clipOval() const { return clipsToOval(m_effective); }
    double imageRadius() const { return m_config.imageRadius.value_or(themeCardRadius); }
    double focusRadius() const { return _posterFocusRadius(m_effective, m_config.imageRadius, themeCardRadius); }
    bool showsWatchedIndicator() const;
    bool watchedMark() const { return m_watched.watchedMark; }
    QString unwatchedCountText() const;
    double playbackProgress() const { return m_watched.playbackProgress.value_or(-1); }
    double seasonProgress() const { return m_watched.seasonProgress.value_or(-1); }
    QStringList badges() const { return m_badges; }
    bool hasAccent() const { return m_accent.has_value(); }
    QString accentColor() const;
    int rank() const { return m_config.rank.value_or(0); }
    double rankInset() const { return m_config.rank ? m_config.rankInset : 0; }
    bool overlayTitle() const { return m_config.overlayTitle; }
    bool largeTitleStyle() const { return m_config.largeTitleStyle; }
    double cardWidth() const { return m_config.width.value_or(-1); }
    double artworkHeight() const { return m_config.height.value_or(-1); }

Q_SIGNALS:
    // What the card says: its texts, links and menu. Every rebuild emits it;
    // the other sections only when one of their values changed.
    void changed();
    void imageChanged();
    void watchStateChanged();
    void layoutChanged();
    void decorationChanged();
    void elementChanged();

private:
    ContextMenuTarget *contextMenu() const override;
    void showContextMenu(std::optional<QPointF> globalPosition) override;

    void cacheCatalogItem();
    void followWatchState();
    void rebuild();
    // The values of one notifying section, to tell whether a rebuild changed it.
    QVariantList imageSection() const;
    QVariantList watchStateSection() const;
    QVariantList layoutSection() const;
    QVariantList decorationSection() const;
    QCoro::Task<void> runTap(MediaCardSubject item);
    QCoro::Task<void> runMediaMenu(MediaContextMenuRequest request, std::optional<QPointF> position);
    const MediaItem *mediaItem() const { return std::get_if<MediaItem>(&m_effective); }
    EpisodePosterMode posterMode() const;
    CardShape listPosterShape() const;

    MediaCardEnvironment &m_environment;
    MediaCardConfig m_config;
    MediaCardSettings m_settings;
    bool m_cellHeightKnown = true;
    // The item object the catalogue cache was made for.
    const void *m_catalogSource = nullptr;
    std::optional<CatalogItem> m_catalogItem;
    std::optional<quint32> m_accent;
    std::unique_ptr<ListenableSelector<std::optional<WatchStateSnapshot>>> m_patch;
    MediaCardSubject m_effective;
    PosterImage m_poster;
    WatchedIndicatorLayers m_watched;
    QString m_semanticLabel;
    CardSubtitle m_subtitle;
    QString m_metadataLine;
    QString m_listSubtitle;
    QString m_summary;
    QStringList m_badges;
    bool m_menuShowing = false;
    QPointer<QQuickItem> m_element;
    LifeGuard m_life;
};

using MediaCardPresentation = MediaCardState::Presentation;

} // namespace zorvan
