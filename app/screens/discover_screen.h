#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/screens/discover_app_bar.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/hubs/hub_section.h"
#include "app/widgets/hubs/tv_browse_rail.h"
#include "app/widgets/hubs/tv_spotlight_scaffold.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class BrowseNavigation;
class DiscoverProvider;
class FrameScheduler;
class HubFocusMemory;
class MediaCardEnvironment;
class MediaServerClient;
class TmdbLogoResolver;
class TmdbLogoService;
class TrendingProvider;
struct TrendingRows;

namespace i18n {
class Translations;
}

// What the home screen reads and asks of the application around it. The
// application's is made over the context and the profile session; tests
// record.
class DiscoverScreenEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual DiscoverProvider *discover() const = 0;
    // None while the trending rows are off.
    virtual TrendingProvider *trending() const { return nullptr; }
    virtual const i18n::Translations &texts() const = 0;
    virtual bool isTv() const { return false; }
    // The platform the layouts are chosen for (phones and tablets put the
    // navigation in a bottom bar).
    virtual ThemePlatform themePlatform() const { return ThemePlatform::desktop; }
    virtual bool showHeroSection() const { return true; }
    virtual bool hideSpoilers() const { return false; }
    virtual bool showServerNameOnHubs() const { return false; }
    // "tv_corner_spotlight_backdrop".
    virtual bool tvCornerSpotlightBackdrop() const { return false; }
    // The rows' cards and their pages; null in tests that draw nothing.
    virtual MediaCardEnvironment *cards() { return nullptr; }
    virtual BrowseNavigation *browseNavigation() { return nullptr; }
    // Clear logos the servers lack (none: the servers' logos only), and the
    // client of an item's server, through which its TMDB id is read.
    virtual TmdbLogoService *tmdbLogos() { return nullptr; }
    virtual std::shared_ptr<MediaServerClient> clientForItem(const MediaItem &) const { return nullptr; }
    // Opens an item as a card does; with playDirectly the continue-watching
    // action decides between playing and the details.
    virtual void openItem(const MediaItem &item, bool playDirectly) = 0;
    // Starts playback at once, whatever the continue-watching action says.
    virtual void playItem(const MediaItem &item) = 0;
    virtual void focusSidebar() = 0;
    virtual bool isRouteCurrent() const { return true; }
    // The frames of the screen's window, for work after the next frame; none
    // before the screen is shown.
    virtual FrameScheduler *frames() const { return nullptr; }
    // The focus is on the screen itself, on something inside it, or nowhere.
    virtual bool focusIsInScreen() const { return false; }
    // What the app bar reads and asks; none: a bar with nothing behind it.
    virtual DiscoverAppBarEnvironment *appBar() { return nullptr; }

Q_SIGNALS:
    // A setting the screen draws with changed.
    void settingsChanged();
};

// The home list's rows, one ListView delegate each: the top band (hero or
// spacer), a loading or error filler, the Continue Watching row, one row per
// composed hub, skeleton rows, the empty message and the bottom band.
class DiscoverRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home screen")
public:
    enum class Kind { hero, topSpacer, loading, error, hub, skeleton, empty, bottom };
    Q_ENUM(Kind)
    enum Role { KindRole = Qt::UserRole + 1, HubIndexRole, RowKeyRole };

    struct Row
    {
        Kind kind;
        int hubIndex = -1; // into the screen's row hubs (Continue Watching first when shown)
        QString key;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows, keeping rows of equal key and kind in place; true
    // when the rows were made afresh.
    bool setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }

private:
    QList<Row> m_rows;
};

// The hero's pages: one per continue-watching item.
class DiscoverHeroModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home screen")
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        MetadataRole,
        DescriptionRole,
        DescriptionPrefixRole,
        HasDescriptionRole,
        HasProgressRole,
        ProgressRole,
        PlayLabelRole,
        ItemKeyRole,
        RotationPathsRole,
        ArtCandidatesRole,
        ServerIdRole,
        LogoRole,
        AccessibleLabelRole,
    };

    struct Page
    {
        MediaItem item;
        QString title;
        QString metadata;
        QString description;
        QString descriptionPrefix;
        bool hasDescription = false;
        bool hasProgress = false;
        double progress = 0;
        QString playLabel;
        QString logo;
        QString accessibleLabel;
        // What the page shows of it (its item by key and artwork, not by every field).
        bool showsTheSame(const Page &other) const;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_pages.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setPages(QList<Page> pages);
    // The same items in the same order keep the pager where it is: only the
    // pages that show otherwise (a resume point moved, a new description)
    // are told; anything else sets the pages anew.
    void updatePages(QList<Page> pages);
    const QList<Page> &pages() const { return m_pages; }
    // Sets the logo of the page of `globalKey`, if it is still shown.
    void setLogo(const QString &globalKey, const QString &logo);
    // The band's width over its height: the backdrops' rotation paths and
    // artwork candidates are chosen for it.
    double aspectRatio() const { return m_aspectRatio; }
    bool setAspectRatio(double aspectRatio);

private:
    QList<Page> m_pages;
    double m_aspectRatio = 16.0 / 9.0;
};

// The home screen's state: the rows it shows and when, the composed hub list
// with the Top 10 rows placed among the hubs, stable row keys, the hero with
// its auto-advance, and the hooks the main screen drives the tab through.
// DiscoverScreen.qml draws it. UI thread only.
class DiscoverScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home tab")
    Q_PROPERTY(zorvan::DiscoverRowModel *rows READ rows CONSTANT)
    Q_PROPERTY(zorvan::DiscoverHeroModel *hero READ hero CONSTANT)
    Q_PROPERTY(zorvan::DiscoverAppBarState *appBar READ appBar CONSTANT)
    Q_PROPERTY(int heroIndex READ heroIndex NOTIFY heroIndexChanged)
    Q_PROPERTY(int dotStart READ dotStart NOTIFY heroIndexChanged)
    Q_PROPERTY(int dotEnd READ dotEnd NOTIFY heroIndexChanged)
    Q_PROPERTY(double indicatorProgress READ indicatorProgress NOTIFY indicatorProgressChanged)
    Q_PROPERTY(bool autoScrollPaused READ isAutoScrollPaused NOTIFY autoScrollPausedChanged)
    // The hero band's width over its height, which the view reports.
    Q_PROPERTY(double heroAspectRatio READ heroAspectRatio WRITE setHeroAspectRatio NOTIFY heroAspectRatioChanged)
    // The hero's backdrops rotate only while the tab is shown.
    Q_PROPERTY(bool heroBackdropRotates READ heroBackdropRotates NOTIFY heroBackdropRotatesChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY contentChanged)
    Q_PROPERTY(QString retryLabel READ retryLabel NOTIFY contentChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY contentChanged)
    Q_PROPERTY(QString emptySubtitle READ emptySubtitle NOTIFY contentChanged)
    Q_PROPERTY(QString autoScrollLabel READ autoScrollLabel NOTIFY autoScrollPausedChanged)
    Q_PROPERTY(bool tv READ isTv CONSTANT)
    // The TV layout's layers: the spinner, the empty message and the rail.
    Q_PROPERTY(bool tvLoading READ isTvLoading NOTIFY contentChanged)
    Q_PROPERTY(bool tvEmpty READ isTvEmpty NOTIFY contentChanged)
    Q_PROPERTY(bool hasTvHubs READ hasTvHubs NOTIFY contentChanged)

public:
    static constexpr qint64 kAutoAdvanceMs = 8000;
    static constexpr qint64 kIndicatorStepMs = 200;
    static constexpr int kIndicatorSteps = 40;

    explicit DiscoverScreenState(DiscoverScreenEnvironment &environment, QObject *parent = nullptr);
    ~DiscoverScreenState() override;

    DiscoverRowModel *rows() const { return m_rows; }
    DiscoverHeroModel *hero() const { return m_hero; }
    DiscoverAppBarState *appBar() const { return m_appBar; }
    int heroIndex() const { return m_currentHeroIndex; }
    int dotStart() const { return visibleDotRange().second; }
    int dotEnd() const { return visibleDotRange().first; }
    double indicatorProgress() const { return m_indicatorProgress; }
    bool isAutoScrollPaused() const { return m_isAutoScrollPaused; }
    double heroAspectRatio() const { return m_hero->aspectRatio(); }
    void setHeroAspectRatio(double aspectRatio);
    bool heroBackdropRotates() const { return m_isTabVisible; }
    QString errorMessage() const;
    QString retryLabel() const;
    QString emptyTitle() const;
    QString emptySubtitle() const;
    QString autoScrollLabel() const;
    bool isTv() const;

    // The composed hub list (Top 10 rows after the first Recently Added row).
    const QList<MediaHub> &composedHubs();
    // The hubs the rows draw: Continue Watching first when shown, then the composed hubs.
    const QList<MediaHub> &rowHubs() const { return m_rowHubs; }
    const QStringList &hubIdentities() const { return m_hubIdentities; }
    bool hubsSpanMultipleServers() const;
    // The TV rail's hubs: Continue Watching first when there is something to
    // continue, then every composed hub with items. The same list object
    // while its inputs are the same.
    std::shared_ptr<const QList<MediaHub>> tvBrowseHubs();
    bool isTvLoading();
    bool isTvEmpty();
    bool hasTvHubs() { return !tvBrowseHubs()->isEmpty(); }
    bool isTvRailFocusPending() const { return m_pendingTvBrowseRailFocus; }
    // (end, start) of the page-dot window.
    std::pair<int, int> visibleDotRange() const;
    Q_INVOKABLE int dotSize(int index) const;
    // The hero band's height in a window of this size: 0.75 of its height
    // beside the side navigation, else (phones and tablets) the smaller of
    // 0.62 of it and 500, plus the top safe-area inset.
    Q_INVOKABLE double heroBandHeight(double windowWidth, double windowHeight, double topInset = 0) const;

    // ---- the view's intents ----
    Q_INVOKABLE void attachHubSection(int hubIndex, zorvan::HubSectionState *section);
    // The TV layout's rail and spotlight frame, when the view makes them.
    Q_INVOKABLE void attachTvRail(zorvan::TvBrowseRailState *rail);
    Q_INVOKABLE void attachSpotlight(zorvan::TvSpotlightScaffoldState *spotlight);
    // Retries a TV rail focus request that waits (for the rail, its hubs or a window).
    void applyPendingTvBrowseRailFocus();
    Q_INVOKABLE void retry();
    // A page became current by a swipe or an animation.
    Q_INVOKABLE void setHeroIndex(int index);
    Q_INVOKABLE void activateHero(int index);
    Q_INVOKABLE void playHero(int index);
    Q_INVOKABLE void toggleAutoScroll();
    // Keys while the hero has focus (Qt key codes); true when consumed.
    Q_INVOKABLE bool heroKey(int key, bool isPress, bool isRepeat);
    Q_INVOKABLE void focusFirstRow();
    // Down from the app bar: the hero when it is shown, else the first row.
    Q_INVOKABLE void focusContentFromAppBar();
    // Up from the first hub of the TV rail: the app bar's first action.
    void focusTopActions();
    // Left from the app bar's first action.
    Q_INVOKABLE void focusSidebar();

    // ---- the tab hooks ----
    void refresh();
    void fullRefresh();
    void primeRefresh();
    void onTabShown();
    void onTabHidden();
    void focusActiveTabIfReady();
    void setAppActive(bool active);

Q_SIGNALS:
    void heroIndexChanged();
    void indicatorProgressChanged();
    void autoScrollPausedChanged();
    void heroAspectRatioChanged();
    void heroBackdropRotatesChanged();
    void contentChanged();
    // The view moves the hero pager (animated over `durationMs`, or at once with 0).
    void heroPageRequested(int index, int durationMs);
    void heroFocusRequested();
    // Neither a hero nor a row to focus: the screen itself holds the focus,
    // so the keys (Back above all) still reach the main screen.
    void viewFocusRequested();
    void scrollToTopRequested();
    // Up from the top of the content: the app bar's actions take the focus.
    void appBarFocusRequested();

private:
    void onDiscoverChanged();
    void rebuild();
    void updateHubKeys();
    QList<DiscoverHeroModel::Page> heroPages() const;
    // Gives each page its clear logo, looking up the ones the servers lack.
    void applyHeroLogos(QList<DiscoverHeroModel::Page> &pages);
    void startAutoScroll();
    void pauseAutoScroll();
    void resumeAutoScroll();
    void resetAutoScrollTimer();
    void startIndicatorProgress();
    void stopIndicatorProgress();
    void setIndicator(double progress);
    void setCurrentHeroIndex(int index);
    void setTabVisible(bool visible);
    void focusTopBoundary();
    // Up from the first row: the hero when it is shown, else the app bar.
    void navigateUpFromFirstRow();
    // Focuses the TV rail now (immediate, when it exists) or after the next
    // frame; a request made before the rail has hubs waits for them.
    void focusTvBrowseRailWhenReady(bool immediate = false);
    bool tvRailReady() const;
    void updateTvLayout();
    MediaHub continueWatchingHub() const;
    void autoAdvanceTick();
    QList<MediaItem> onDeckItems() const;
    bool isLoading() const;
    // The hero shows: not on TV, the setting on and items on deck.
    bool isHeroSectionVisible() const;
    bool areHubsLoading() const;

    DiscoverScreenEnvironment &m_env;
    DiscoverRowModel *m_rows;
    DiscoverHeroModel *m_hero;
    // The bar's environment when the screen's gives none.
    std::unique_ptr<DiscoverAppBarEnvironment> m_ownAppBarEnvironment;
    DiscoverAppBarState *m_appBar;
    std::unique_ptr<HubFocusMemory> m_hubFocusMemory;
    int m_seenContentGeneration = 0;
    struct HubsCache
    {
        std::shared_ptr<const QList<MediaHub>> hubs;
        const void *trending = nullptr;
        QList<MediaHub> composed;
    };
    std::optional<HubsCache> m_hubsCache;
    QList<MediaHub> m_rowHubs;
    QStringList m_hubIdentities;
    QList<QPointer<HubSectionState>> m_sections;
    struct TvHubsCache
    {
        const void *onDeck = nullptr;
        const void *providerHubs = nullptr;
        const void *trending = nullptr;
        bool hasMore = false;
        QString title;
        std::shared_ptr<const QList<MediaHub>> list;
    };
    std::optional<TvHubsCache> m_tvHubsCache;
    // The hubs and server-name flag the rail was last given.
    std::shared_ptr<const QList<MediaHub>> m_tvRailHubs;
    bool m_tvRailServerNames = false;
    QPointer<TvBrowseRailState> m_tvRail;
    QPointer<TvSpotlightScaffoldState> m_spotlight;
    TvSpotlightController *m_spotlightController;
    bool m_pendingTvBrowseRailFocus = false;
    // One per hero page, by the item's global key.
    QHash<QString, std::shared_ptr<TmdbLogoResolver>> m_heroLogos;
    int m_currentHeroIndex = 0;
    double m_indicatorProgress = 0;
    int m_indicatorSteps = 0;
    bool m_isAutoScrollPaused = false;
    bool m_isTabVisible = true;
    bool m_initialFocusApplied = false;
    // The top boundary found nothing to focus, or the rows holding the focus
    // were made afresh: the first row takes the focus once it is there,
    // unless the focus went elsewhere.
    bool m_pendingTopBoundaryFocus = false;
    ClockTimer m_autoScrollTimer;
    ClockTimer m_indicatorTimer;
    ClockTimer m_afterAdvance;
    LifeGuard m_life;
};

} // namespace zorvan
