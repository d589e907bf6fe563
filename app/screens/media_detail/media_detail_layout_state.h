#pragma once

#include "app/focus/focus_memory.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/frame_scheduler.h"
#include "app/keys/key_event.h"
#include "app/screens/media_detail/detail_hero_model.h"
#include "app/screens/media_detail/detail_sections.h"
#include "app/screens/media_detail/media_detail_host.h"
#include "app/screens/media_detail/tv_detail_page.h"
#include "app/widgets/hubs/hub_section.h"
#include "app/widgets/media_parts/cast_member_strip.h"
#include "app/widgets/media_parts/episode_card.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zorvan {

class MediaCardEnvironment;
class MediaDetailScreenState;

// The layouts of the detail page over the screen's state: it answers the
// layouts' MediaDetailHost from MediaDetailScreenState, keeps the page's
// focus stops and sections by name (the QML registers them), and owns the
// hero model, the sections' focus map and the TV page. MediaDetailLayout.qml
// makes one per page. UI thread only.
class MediaDetailLayoutState : public QQuickItem, public MediaDetailHost, private FrameScheduler
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *screen READ screenObject WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(zorvan::DetailHeroModel *hero READ hero CONSTANT)
    Q_PROPERTY(zorvan::MediaDetailSections *sections READ sections CONSTANT)
    Q_PROPERTY(zorvan::TvDetailPageState *tvPage READ tvPage NOTIFY screenChanged)
    Q_PROPERTY(bool tv READ isTv NOTIFY screenChanged)
    Q_PROPERTY(bool mobile READ isMobile NOTIFY screenChanged)
    Q_PROPERTY(bool loading READ isLoadingMetadata NOTIFY contentChanged)
    Q_PROPERTY(bool showSeasons READ showSeasons NOTIFY contentChanged)
    Q_PROPERTY(QStringList castNames READ castNames NOTIFY contentChanged)
    // The ambient colours of the item's artwork, most dominant first; empty
    // while there are none (the page then lies on the theme's surface).
    Q_PROPERTY(QVariantList ambientColors READ ambientColors NOTIFY contentChanged)

public:
    explicit MediaDetailLayoutState(QQuickItem *parent = nullptr);
    ~MediaDetailLayoutState() override;

    // Attaches the page's key handler: every back key (Escape, Go Back,
    // Back, gamepad B) leaves the page with its changed flag, unless it
    // belongs to the press that closed a route above the page.
    void componentComplete() override;

    QObject *screenObject() const;
    void setScreen(QObject *screen);
    DetailHeroModel *hero() { return &m_hero; }
    MediaDetailSections *sections() { return &m_sections; }
    TvDetailPageState *tvPage() { return m_tvPage.get(); }
    bool showSeasons() const;
    QStringList castNames() const;
    QVariantList ambientColors() const;
    // What the episode rows and the extras cards draw over.
    MediaCardEnvironment *cardEnvironment() const { return m_cards.get(); }
    EpisodeDownloadsSource *episodeDownloads() const { return m_downloads.get(); }
    // Tests and hosts without a window.
    void setFrameScheduler(FrameScheduler *frames) { m_frames = frames; }

    // The page's focus stops and sections, by name ("play_button", "overview",
    // "season_tab_<i>", "first_episode", "last_episode", "cast_row",
    // "extras_row", "info_rows", "rating_chip", "hub_<i>"; sections
    // "overview", "episodes", "episodeList", "cast", "extras", "infoRows").
    Q_INVOKABLE void registerFocusTarget(const QString &name, QQuickItem *item);
    Q_INVOKABLE void registerSection(const QString &name, QQuickItem *item);
    // The season tab at `index` ("season_tab_<index>"): Left and Right pick
    // the season beside it and move there, Down goes to the first episode.
    Q_INVOKABLE void configureSeasonTab(zorvan::FocusableWrapperState *tab, int index);
    KeyResult handleSeasonTabKey(int index, const AppKeyEvent &event);
    // The item menu of season tab `index`: at `globalPosition` when the
    // pointer opened it, else at the tab. Its refresh marks the screen changed
    // and patches the season in; its list refresh reloads the seasons.
    Q_INVOKABLE void showSeasonTabContextMenu(int index, const QVariant &globalPosition = {});
    // The episode row at `index` takes its episode and callbacks.
    Q_INVOKABLE void configureEpisodeCard(zorvan::EpisodeCardState *card, int index);
    // The cast strip takes the item's people: a card opens the person's
    // listing, Up and Down go to the sections around it.
    Q_INVOKABLE void configureCastStrip(zorvan::CastMemberStripState *strip);
    // One row of the related hubs ("More like this"): its cards open their
    // detail pages, Up and Down move between the page's sections.
    Q_INVOKABLE void configureRelatedHub(zorvan::HubSectionState *section, int index);
    // Key moves the QML forwards.
    Q_INVOKABLE void actionRowDown() { m_sections.focusBelowActionRow(); }
    Q_INVOKABLE void actionRowUp() { m_sections.focusAboveActionRow(); }
    Q_INVOKABLE void overviewUp();
    Q_INVOKABLE void overviewDown() { m_sections.focusBelowOverview(); }
    Q_INVOKABLE void castUp() { m_sections.focusSectionDirectlyAboveCast(); }
    Q_INVOKABLE void castDown() { m_sections.focusSectionBelowCast(); }
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void focusPlay() { focusPlayButton(); }
    // The page scrolled: the episode list pages when its tail comes near.
    Q_INVOKABLE void pageScrolled(QQuickItem *page);
    // One build of the TV page: the rail's reserve, the reveal and the rail's
    // hubs for a screen of `size`.
    Q_INVOKABLE void buildTvPage(QQuickItem *rail, QSizeF size);

    // ---- MediaDetailHost ----
    bool isMounted() const override;
    MediaItem detailItem() const override;
    std::optional<MediaItem> onDeckEpisode() const override;
    bool isLoadingMetadata() const override;
    bool isOffline() const override;
    bool isTv() const override;
    bool isMobile() const override;
    std::optional<QString> initialEpisodeId() const override;
    QList<MediaItem> seasons() const override;
    int selectedSeasonIndex() const override;
    bool isLoadingSeasons() const override;
    bool seasonsLoadFailed() const override;
    bool seasonsSettled() const override;
    bool showEpisodesDirectly() const override;
    QList<MediaItem> episodes() const override;
    PagedMediaListState<MediaItem> allEpisodesState() const override;
    bool episodesSettled() const override;
    PagedMediaListState<MediaItem> seasonPageState(const QString &seasonId) const override;
    bool hasSeasonPageState(const QString &seasonId) const override;
    int seasonTabCount() const override;
    void loadSeasons() override;
    void fetchSeasonEpisodes(int index) override;
    void loadMoreSeasonEpisodes() override;
    void fetchAllEpisodes() override;
    void loadMoreAllEpisodes() override;
    void prefetchAdjacentSeasonEpisodePages(int index) override;
    void maybeLoadMoreForInitialEpisode() override;
    void selectCachedSeason(int index) override;
    void selectSeasonAndLoad(int index) override;
    void focusPlayButton() override { focusNamed(QStringLiteral("play_button")); }
    void focusRatingChip() override { focusNamed(QStringLiteral("rating_chip")); }
    void focusOverview() override { focusNamed(QStringLiteral("overview")); }
    void focusSelectedSeasonTab() override;
    void focusFirstEpisode() override { focusNamed(QStringLiteral("first_episode")); }
    void focusLastEpisodeWithoutPaging() override;
    bool focusCastStrip() override { return focusNamed(QStringLiteral("cast_row")); }
    void focusExtrasRow() override { focusNamed(QStringLiteral("extras_row")); }
    bool focusRelatedHubFromMemory(int index) override;
    void focusInfoRows() override { focusNamed(QStringLiteral("info_rows")); }
    void focusTvRail() override;
    void scrollSectionIntoView(Section section) override;
    void scrollToTop() override;
    void playEpisode(const MediaItem &episode) override;
    void playExtra(const MediaItem &extra) override;
    void openExtraContextMenu(int index) override;
    void openPerson(const MediaRole &role) override;
    void popIfBackNotSuppressed() override;
    void refreshItemInPlace(const MediaItem &item) override;

Q_SIGNALS:
    void screenChanged();
    void contentChanged();
    // The page scrolls to its top.
    void scrollToTopRequested();

private:
    void screenUpdated();
    void resolveAmbientColors(const MediaItem &item);
    bool focusNamed(const QString &name);
    QQuickItem *episodeRowNamed(const QString &name);
    FrameScheduler *frames() const;
    // The page's frames: the window's, or the next turn without a window.
    void addPostFrameCallback(std::function<void()> callback) override;
    void scheduleFrame() override;

    QPointer<MediaDetailScreenState> m_screen;
    QPointer<CastMemberStripState> m_castStrip;
    QMetaObject::Connection m_itemChanged;
    QMetaObject::Connection m_episodesChanged;
    DetailHeroModel m_hero;
    MediaDetailSections m_sections;
    std::unique_ptr<TvDetailPageState> m_tvPage;
    HubFocusMemory m_hubFocusMemory;
    std::unique_ptr<MediaCardEnvironment> m_cards;
    std::unique_ptr<EpisodeDownloadsSource> m_downloads;
    QHash<QString, QPointer<QQuickItem>> m_focusTargets;
    QHash<QString, QPointer<QQuickItem>> m_sectionItems;
    FrameScheduler *m_frames = nullptr;
};

} // namespace zorvan
