/*
 * Ties the QML item of a detail page to the MediaDetailScreenState behind it. setScreen swaps that
 * state, rebuilds the helpers that depend on it and connects the item's and the episode list's
 * changes to screenUpdated, which refills the hero, the sections and the cast strip before it
 * emits contentChanged. Parts made by QML are handed to the configure and register methods, which
 * file them under names; focus and scroll calls look those names up later, so both sides must
 * spell them alike. Loads, playback and menus are started as detached coroutines, and their
 * callbacks hold guarded pointers because the page or the screen may be gone by the time they run.
 */
#include "app/screens/media_detail/media_detail_layout_state.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/frame_scheduler.h"
#include "app/keys/key_classification.h"
#include "app/navigation/navigator.h"
#include "app/screens/media_detail/media_detail_episodes.h"
#include "app/screens/media_detail/media_detail_screen.h"
#include "app/services/artwork/artwork_images.h"
#include "app/services/artwork/artwork_palette_service.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/media_image_helper.h"
#include "app/utils/scroll_utils.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/media_parts/cast_member_strip.h"
#include "app/widgets/media_parts/episode_card.h"

#include <QQuickWindow>

namespace zorvan {

namespace {

// The names double as keys: scrollSectionIntoView looks them up among the items registerSection
// stored, so a name changed here must change where the section is registered too. The return after
// the switch covers a value that matches no case.
const char *sectionName(MediaDetailHost::Section section)
{
    switch (section) {
    case MediaDetailHost::Section::overview:
        return "overview";
    case MediaDetailHost::Section::episodes:
        return "episodes";
    case MediaDetailHost::Section::cast:
        return "cast";
    case MediaDetailHost::Section::extras:
        return "extras";
    case MediaDetailHost::Section::infoRows:
        return "infoRows";
    }
    return "";
}

// The cards of the page over the screen's environment: its texts and menus;
// the rows take their watch state from the screen's own lists.
class DetailCardEnvironment final : public MediaCardEnvironment
{
public:
    explicit DetailCardEnvironment(MediaDetailScreenState &screen) : m_screen(&screen) {}

    const i18n::Translations &texts() const override { return m_screen->environment().texts(); }
    MediaCardSettings settings() const override { return {}; }
    bool isTvLayout() const override { return m_screen && m_screen->environment().isTv(); }
    // Completes at once with a default result and opens nothing. The related hubs get their own
    // tap handler in configureRelatedHub, which opens the item's page through the screen.
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(MediaItem, MediaNavigationOptions) override
    {
        co_return MediaNavigationResult{};
    }
    void navigateToMediaItemDetails(const MediaItem &, bool, std::function<void(const MediaItem &)>) override {}
    // The request and the position are taken by value, so they live in the coroutine's frame for
    // as long as the awaited menu is open.
    QCoro::Task<void> showMediaContextMenu(MediaContextMenuRequest request, std::optional<QPointF> position) override
    {
        if (!m_screen)
            co_return;
        co_await m_screen->environment().showItemMenu(std::move(request), position);
    }
    void showCatalogItemMenu(const CatalogItem &, std::optional<QPointF>) override {}
    void showAppSnackBar(const QString &text) override
    {
        if (m_screen)
            m_screen->environment().showSnackBar(text, SnackBarType::info);
    }

private:
    // Becomes null when the screen is deleted; this object does not own it.
    QPointer<MediaDetailScreenState> m_screen;
};

// The episode rows' download slices from the screen's downloads state.
class ScreenEpisodeDownloads final : public EpisodeDownloadsSource
{
public:
    explicit ScreenEpisodeDownloads(MediaDetailScreenState &screen) : m_screen(&screen)
    {
        // Forwards signal to signal, so the rows hear of a download change without knowing the
        // screen. Qt ends the connection when either object is destroyed.
        connect(screen.downloadAction(), &MediaDetailDownloadAction::changed, this, &EpisodeDownloadsSource::changed);
    }
    EpisodeDownloadSlice sliceFor(const QString &key) const override
    {
        // Without a screen or a downloads provider the row gets a default slice.
        DownloadProviderActions *downloads = m_screen ? m_screen->environment().downloads() : nullptr;
        if (!downloads)
            return {};
        const std::optional<DownloadProgress> progress = downloads->getProgress(key);
        // Status and fraction come from the same progress record and are both unset without one.
        // Queueing is asked for separately, so a row can show as queueing before any progress
        // exists.
        return EpisodeDownloadSlice::from(progress ? std::optional(progress->status) : std::nullopt,
                                          progress ? std::optional(progress->progress) : std::nullopt,
                                          downloads->isQueueing(key));
    }

private:
    QPointer<MediaDetailScreenState> m_screen;
};

} // namespace

MediaDetailLayoutState::MediaDetailLayoutState(QQuickItem *parent) : QQuickItem(parent), m_sections(*this) {}

MediaDetailLayoutState::~MediaDetailLayoutState()
{
    // The connections are cut before the members are destroyed. QObject's own destructor would cut
    // them later, and a change signalled in between would run screenUpdated on members that no
    // longer exist.
    QObject::disconnect(m_itemChanged);
    QObject::disconnect(m_episodesChanged);
}

void MediaDetailLayoutState::componentComplete()
{
    QQuickItem::componentComplete();
    // A scope of the page's focus stops that never takes the focus itself.
    FocusNode *node = FocusNode::of(this, true);
    node->setScope(true);
    // Handles back keys while a screen is set and leaves every other key to the rest of the focus
    // chain.
    node->setKeyHandler([this](const AppKeyEvent &event) {
        if (!m_screen || !isBackKey(event.logicalKey))
            return KeyResult::ignored;
        // Asked before the normal back handling: a back event that belongs to a child page just
        // popped is used up here and must not also pop this page.
        if (m_screen->consumeBackAfterChildPop(event))
            return KeyResult::handled;
        return handleBackKeyNavigation(this, event, m_screen->hasChanges());
    });
}

QObject *MediaDetailLayoutState::screenObject() const
{
    return m_screen.data();
}

void MediaDetailLayoutState::setScreen(QObject *screen)
{
    auto *state = qobject_cast<MediaDetailScreenState *>(screen);
    // Setting the same screen again changes nothing, so the connections are not doubled and the TV
    // page keeps its state.
    if (state == m_screen)
        return;
    // The old screen's signals are cut before m_screen changes, so screenUpdated does not run for
    // a screen the page has left.
    QObject::disconnect(m_itemChanged);
    QObject::disconnect(m_episodesChanged);
    m_screen = state;
    m_tvPage.reset();
    // The sections hold a plain pointer to the card environment. It is cleared before m_cards is
    // replaced below, which destroys the environment it points to.
    m_sections.setCardEnvironment(nullptr);
    if (m_screen) {
        m_itemChanged =
                connect(m_screen->item(), &MediaDetailItem::changed, this, &MediaDetailLayoutState::screenUpdated);
        m_episodesChanged = connect(m_screen->episodeList(), &MediaDetailEpisodes::changed, this,
                                    &MediaDetailLayoutState::screenUpdated);
        // This object serves as host and as frame scheduler at once; the cast picks the scheduler
        // base, whose calls are passed on to whatever frames() finds.
        m_tvPage = std::make_unique<TvDetailPageState>(*this, m_sections, static_cast<FrameScheduler &>(*this));
        m_cards = std::make_unique<DetailCardEnvironment>(*m_screen);
        m_downloads = std::make_unique<ScreenEpisodeDownloads>(*m_screen);
        m_sections.setCardEnvironment(m_cards.get());
        // Set once m_screen is in place, because an item that loaded before the page came may be
        // asked for as soon as there is a resolver, and resolveAmbientColors reads m_screen. The
        // guarded pointer matters because the screen keeps this function and may outlive the page.
        m_screen->item()->setAmbientResolver([self = QPointer<MediaDetailLayoutState>(this)](const MediaItem &item) {
            if (self)
                self->resolveAmbientColors(item);
        });
    }
    Q_EMIT screenChanged();
    // Fills the page from what the screen already holds instead of waiting for its next change.
    // With a null screen it returns at once, so then screenChanged is the signal QML gets.
    screenUpdated();
}

FrameScheduler *MediaDetailLayoutState::frames() const
{
    // A scheduler set on the page itself wins over the window's. Null is a normal answer, for
    // instance before the item is in a window, and callers must handle it.
    if (m_frames)
        return m_frames;
    if (window()) {
        if (FocusManager *manager = FocusManager::of(*window()))
            return &manager->frames();
    }
    return nullptr;
}

void MediaDetailLayoutState::addPostFrameCallback(std::function<void()> callback)
{
    if (FrameScheduler *scheduler = frames()) {
        scheduler->addPostFrameCallback(std::move(callback));
        return;
    }
    // Without a scheduler the callback still runs, in a later turn of the event loop and not
    // inside this call, so a caller may finish its own work first in both cases.
    runInNextTurn(std::move(callback));
}

void MediaDetailLayoutState::scheduleFrame()
{
    if (FrameScheduler *scheduler = frames())
        scheduler->scheduleFrame();
}

// Runs after any change of the item or the episode list. The models are refilled first and
// contentChanged comes last, so QML bindings that read again on that signal see the new values.
void MediaDetailLayoutState::screenUpdated()
{
    if (!m_screen)
        return;
    const auto &texts = m_screen->environment().texts();
    DetailHeroModel::Options options{.tmdbLogoUrl = m_screen->item()->tmdbLogoUrl(), .offline = m_screen->isOffline()};
    // Star ratings are Plex's; Jellyfin and Emby keep favourites instead.
    if (m_screen->getServerBoundMediaClient())
        options.supportsStarRating = m_screen->metadata().backend() == MediaBackend::plex;
    // Uses detailItem() and not the bare metadata, so the hero shows the item as the screen's
    // fresh() returns it. The screen was checked above, which detailItem() relies on.
    m_hero.setItem(texts, detailItem(), options);
    const MediaDetailItem &shown = *m_screen->item();
    m_sections.mirror(shown.extras(), shown.extrasLoaded(), shown.relatedHubs(), shown.relatedHubsLoaded());
    if (m_tvPage)
        m_tvPage->setForegroundInputs(&texts, false);
    // The strip is kept from its first configuration and gets the new cast here; an unchanged cast
    // ends early in configureCastStrip.
    if (m_castStrip)
        configureCastStrip(m_castStrip);
    Q_EMIT contentChanged();
}

bool MediaDetailLayoutState::showSeasons() const
{
    if (!m_screen)
        return false;
    const MediaItem item = m_screen->metadata();
    return item.isShow() || item.isSeason();
}

QStringList MediaDetailLayoutState::castNames() const
{
    QStringList names;
    if (!m_screen)
        return names;
    // metadata() returns a temporary, so the roles are copied into a local that lives through the
    // loop.
    const auto roles = m_screen->metadata().roles();
    if (roles) {
        for (const MediaRole &role : *roles)
            names << role.tag;
    }
    return names;
}

QVariantList MediaDetailLayoutState::ambientColors() const
{
    QVariantList colors;
    // Colours that are not resolved yet give the same empty list as a missing screen.
    if (m_screen && m_screen->item()->ambientColors()) {
        for (const QColor &color : *m_screen->item()->ambientColors())
            colors.append(QVariant::fromValue(color));
    }
    return colors;
}

// The colours of the item's hero art from the engine's palette service, at
// the small size the server scales it to; applied while the screen still
// shows that item.
void MediaDetailLayoutState::resolveAmbientColors(const MediaItem &item)
{
    ArtworkPaletteService *service = ArtworkPaletteService::of(this);
    ArtworkImages *images = ArtworkImages::of(this);
    // The callbacks below hold the screen that asked, not the page's current one, so colours that
    // arrive after a switch of screens go to the screen they were resolved for.
    QPointer<MediaDetailScreenState> screen = m_screen;
    if (!service || !screen)
        return;
    // The builder is null without an image service or a server id; the imageUrl lookup below then
    // answers with an empty string.
    std::shared_ptr<const ArtworkUrlBuilder> builder =
            images && item.serverId() ? images->urlBuilder(*item.serverId()) : nullptr;
    AmbientArtworkLookup lookup{
            .tv = false,
            .offline = screen->isOffline(),
            .offlineArtworkFile =
                    [screen](const QString &path) {
                        return screen ? screen->item()->offlineArtworkCandidatePath(path) : std::optional<QString>();
                    },
            .imageUrl =
                    [builder](const QString &path) {
                        return builder ? media_image_helper::getOptimizedImageUrl(builder.get(), path, 1.0, 90, 160)
                                       : QString();
                    },
    };
    // The namespace must be spelled out: inside the class the plain name finds this member
    // function and hides the free one. The key function is asked for the item the screen shows at
    // that moment, which lets a late result for another item be told apart.
    zorvan::resolveAmbientColors(
            *service, item, lookup, images, QPointer<QObject>(screen.data()),
            [screen] { return screen ? screen->metadata().globalKey() : QString(); },
            [screen](QList<QColor> colors) {
                if (screen)
                    screen->item()->setAmbientColors(std::move(colors));
            });
}

void MediaDetailLayoutState::configureCastStrip(CastMemberStripState *strip)
{
    // Compared before m_castStrip is overwritten on the next line. A newly attached strip must get
    // its inputs even when its members happen to match, since its callbacks are not set yet.
    const bool attached = strip != m_castStrip;
    m_castStrip = strip;
    if (!strip || !m_screen)
        return;
    const MediaItem item = m_screen->metadata();
    const QList<MediaRole> roles = item.roles().value_or(QList<MediaRole>());
    const QList<CastMember> members = castMembersOf(roles);
    // A rebuild of the page with the same people keeps the strip as it is.
    if (!attached && strip->inputs().members == members
        && strip->inputs().serverId == item.serverId().value_or(QString()))
        return;
    QPointer<MediaDetailLayoutState> self(this);
    strip->setInputs(CastMemberStripInputs{
            .members = members,
            .serverId = item.serverId().value_or(QString()),
            .onMemberSelected =
                    [self, roles](int index) {
                        if (self && index >= 0 && index < roles.size())
                            self->openPerson(roles.at(index));
                    },
            .onNavigateUp =
                    [self] {
                        if (self)
                            self->castUp();
                    },
            .onNavigateDown =
                    [self] {
                        if (self)
                            self->castDown();
                    },
            .focusLabel = QStringLiteral("cast_row"),
    });
}

// Called for a hub's section with its position in the list. A position the list no longer has,
// such as 3 when three hubs are left, returns before anything is registered.
void MediaDetailLayoutState::configureRelatedHub(HubSectionState *section, int index)
{
    const QList<MediaHub> &hubs = m_sections.relatedHubs();
    if (!section || !m_screen || index < 0 || index >= hubs.size())
        return;
    // The same name is built in focusRelatedHubFromMemory, which is how focus finds this section
    // again.
    registerFocusTarget(QStringLiteral("hub_%1").arg(index), section);
    QPointer<MediaDetailLayoutState> self(this);
    HubSectionInputs inputs;
    inputs.hub = hubs.at(index);
    // One focus memory is shared by all related hubs and the TV rail, so it must outlive each
    // section that gets its address.
    inputs.focusMemory = &m_hubFocusMemory;
    inputs.cards = m_cards.get();
    inputs.embedded = true;
    inputs.onItemTap = [self](const MediaItem &item) {
        if (self && self->m_screen)
            self->m_screen->item()->openItemDetails(item);
    };
    // The index is fixed at configuration, so a hub that moves to another position has to be
    // configured again. An empty answer means the page is gone and took no decision.
    inputs.onVerticalNavigation = [self, index](bool up) -> std::optional<bool> {
        if (!self)
            return std::nullopt;
        return self->m_sections.handleRelatedHubNavigation(index, up);
    };
    section->setInputs(std::move(inputs));
}

// A second item under the same name replaces the first, so focus goes to the one registered last.
void MediaDetailLayoutState::registerFocusTarget(const QString &name, QQuickItem *item)
{
    m_focusTargets.insert(name, item);
}

void MediaDetailLayoutState::configureSeasonTab(FocusableWrapperState *tab, int index)
{
    if (!tab)
        return;
    registerFocusTarget(QStringLiteral("season_tab_%1").arg(index), tab);
    QPointer<MediaDetailLayoutState> self(this);
    tab->setKeyEventHandler([self, index](const AppKeyEvent &event) {
        return self ? self->handleSeasonTabKey(index, event) : KeyResult::ignored;
    });
}

// Moves between season tabs on a press or a held key and lets releases pass. Down goes to the
// first episode; keys other than Left, Right and Down are ignored so that the page can use them.
KeyResult MediaDetailLayoutState::handleSeasonTabKey(int index, const AppKeyEvent &event)
{
    if (!event.isDown() && !event.isRepeat())
        return KeyResult::ignored;
    const int key = event.logicalKey;
    if (isDownKey(key)) {
        focusFirstEpisode();
        return KeyResult::handled;
    }
    const bool left = isLeftKey(key);
    if (!left && !isRightKey(key))
        return KeyResult::ignored;
    const int target = left ? index - 1 : index + 1;
    if (target < 0)
        return KeyResult::ignored; // the first tab leaves Left to the page
    // Right on the last tab is swallowed so that focus stays there. With three tabs, Right on
    // index 2 gives target 3, which is not below the count of 3, and the key ends here.
    if (target >= seasonTabCount())
        return KeyResult::handled;
    // The season is selected before the tab is focused and scrolled to, because the scroll's
    // condition below compares the selected index with this target.
    selectSeasonAndLoad(target);
    const QString name = QStringLiteral("season_tab_%1").arg(target);
    focusNamed(name);
    QPointer<MediaDetailLayoutState> self(this);
    const QPointer<QQuickItem> tab = m_focusTargets.value(name);
    // The nearest flickable around the tab is the one to scroll. The lookup gives null when there
    // is none, and then the tab is focused without scrolling.
    QQuickItem *row = tab ? enclosingFlickables(tab).value(0) : nullptr;
    if (row)
        scrollChildToHorizontalCenter(
                row, [tab] { return tab.data(); }, true,
                [self, target] { return self && self->selectedSeasonIndex() == target; });
    // The scroll's condition turns false once another season is selected, so a held key does not
    // leave an older target pulling the row back.
    return KeyResult::handled;
}

void MediaDetailLayoutState::registerSection(const QString &name, QQuickItem *item)
{
    m_sectionItems.insert(name, item);
}

// The three episode labels go through episodeRowNamed, because their rows come and go with
// scrolling; other names are read straight from the registered targets. Returns false when no item
// is found or the item does not take the focus.
bool MediaDetailLayoutState::focusNamed(const QString &name)
{
    const bool episode = name == u"first_episode" || name == u"last_episode" || name == u"initial_episode";
    QQuickItem *item = episode ? episodeRowNamed(name) : m_focusTargets.value(name).data();
    return item && requestFocusOnItem(item);
}

// The list makes only the rows near the screen: a row it has let go of (it
// leaves the list at once and is deleted later) or that has given its label
// to another since is not taken, and the row of a label that is not made
// yet is made by scrolling the page to it.
QQuickItem *MediaDetailLayoutState::episodeRowNamed(const QString &name)
{
    QQuickItem *row = m_focusTargets.value(name);
    if (row && row->parentItem() && row->objectName() == name)
        return row;
    const QPointer<QQuickItem> list = m_sectionItems.value(QStringLiteral("episodeList"));
    if (!m_screen || !list)
        return nullptr;
    const int count = int(m_screen->episodeList()->episodes().size());
    int index = -1;
    // The loop stops at the first row with the label: a match at i = 7 sets index to 7, and the
    // condition ends the loop before 8.
    for (int i = 0; i < count && index < 0; ++i) {
        if (m_screen->episodeList()->section()->episodeListFocusLabel(i) == name)
            index = i;
    }
    if (index < 0)
        return nullptr;
    QVariant made;
    // The row comes from a function of the QML list, called by name with QVariant arguments and
    // result. If the call fails, the variant stays empty and the cast below gives null.
    QMetaObject::invokeMethod(list.data(), "rowAt", Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, index));
    row = qobject_cast<QQuickItem *>(made.value<QObject *>());
    // The label is checked again on the row that was made, so a row that carries another label is
    // not focused by mistake.
    return row && row->objectName() == name ? row : nullptr;
}

void MediaDetailLayoutState::configureEpisodeCard(EpisodeCardState *card, int index)
{
    if (!card || !m_screen || index < 0 || index >= m_screen->episodeList()->episodes().size())
        return;
    // fresh() gives the screen's current version of the listed episode. The tap handler below
    // keeps this copy, so the card must be configured again to play a changed item.
    const MediaItem episode = m_screen->fresh(m_screen->episodeList()->episodes().at(index));
    QPointer<MediaDetailLayoutState> self(this);
    EpisodeCardInputs inputs{.episode = episode, .isOffline = m_screen->isOffline()};
    inputs.onTap = [self, episode] {
        if (self)
            self->playEpisode(episode);
    };
    // The first row sends Up to the selected season tab, and does so while the tabs are shown.
    // Other rows get no handler here.
    if (index == 0 && m_screen->episodeList()->section()->showSeasonTabs()) {
        inputs.onNavigateUp = [self] {
            if (self)
                self->focusSelectedSeasonTab();
        };
    }
    card->configure(m_cards.get(), m_downloads.get());
    card->setInputs(std::move(inputs));
}

void MediaDetailLayoutState::overviewUp()
{
    // The page is asked to scroll up before the play button takes the focus.
    scrollToTop();
    focusPlayButton();
}

void MediaDetailLayoutState::buildTvPage(QQuickItem *rail, QSizeF size)
{
    auto *railState = qobject_cast<TvBrowseRailState *>(rail);
    if (!m_screen || !m_tvPage || !railState)
        return;
    const auto &texts = m_screen->environment().texts();
    // The hubs are built once and used for both the page's layout and the rail, so the two agree
    // on the same rows.
    const QList<MediaHub> hubs = m_tvPage->tvDetailHubs(texts);
    const TvDetailRailSettings settings{.density = railState->density(),
                                        .episodePosterMode = railState->episodePosterMode(),
                                        .fullCardLayout = railState->fullCardLayout()};
    // The page is prepared with the size, hubs and settings before the rail is updated from that
    // state.
    m_tvPage->prepareBuild(size, hubs, settings);
    TvBrowseRailInputs base;
    base.focusMemory = &m_hubFocusMemory;
    base.cards = m_cards.get();
    m_tvPage->updateRail(*railState, hubs, settings.episodePosterMode, std::move(base));
    registerFocusTarget(QStringLiteral("tv_browse_rail"), rail);
}

// Reports where the end of the episode list lies within the page. With the tail at y 1500 and a
// page 900 high, it is 600 below the bottom edge; the section decides from the two numbers whether
// to load more. A hidden tail asks for nothing.
void MediaDetailLayoutState::pageScrolled(QQuickItem *page)
{
    const QPointer<QQuickItem> tail = m_sectionItems.value(QStringLiteral("episodeTail"));
    if (!m_screen || !page || !tail || !tail->isVisible())
        return;
    m_screen->episodeList()->section()->maybeTriggerEpisodePaging(tail->mapToItem(page, QPointF(0, 0)).y(),
                                                                  page->height());
}

void MediaDetailLayoutState::goBack()
{
    if (m_screen)
        m_screen->goBack();
}

// ---- MediaDetailHost over the screen's state ----

bool MediaDetailLayoutState::isMounted() const
{
    return m_screen && m_screen->isMounted();
}

// Needs a screen: unlike the reads below, it has no default item to give back. screenUpdated
// checks for one before it calls this.
MediaItem MediaDetailLayoutState::detailItem() const
{
    return m_screen->fresh(m_screen->metadata());
}

std::optional<MediaItem> MediaDetailLayoutState::onDeckEpisode() const
{
    return m_screen ? m_screen->item()->onDeckEpisode() : std::nullopt;
}

bool MediaDetailLayoutState::isLoadingMetadata() const
{
    // A page without a screen counts as loading, so it does not pass for a loaded item with no
    // content.
    return !m_screen || m_screen->item()->isLoadingMetadata();
}

bool MediaDetailLayoutState::isOffline() const
{
    return m_screen && m_screen->isOffline();
}

bool MediaDetailLayoutState::isTv() const
{
    return m_screen && m_screen->environment().isTv();
}

bool MediaDetailLayoutState::isMobile() const
{
    return m_screen && m_screen->environment().isMobile();
}

std::optional<QString> MediaDetailLayoutState::initialEpisodeId() const
{
    return m_screen ? m_screen->screen().initialEpisodeId : std::nullopt;
}

QList<MediaItem> MediaDetailLayoutState::seasons() const
{
    return m_screen ? m_screen->episodeList()->seasons() : QList<MediaItem>();
}

// The answer 0 without a screen is not a valid tab by itself; seasonTabCount() is 0 as well in
// that case.
int MediaDetailLayoutState::selectedSeasonIndex() const
{
    return m_screen ? m_screen->episodeList()->selectedSeasonIndex() : 0;
}

bool MediaDetailLayoutState::isLoadingSeasons() const
{
    return m_screen && m_screen->episodeList()->isLoadingSeasons();
}

bool MediaDetailLayoutState::seasonsLoadFailed() const
{
    return m_screen && m_screen->episodeList()->seasonsLoadFailed();
}

bool MediaDetailLayoutState::seasonsSettled() const
{
    return m_screen && m_screen->episodeList()->seasonsSettled();
}

bool MediaDetailLayoutState::showEpisodesDirectly() const
{
    return m_screen && m_screen->episodeList()->showEpisodesDirectly();
}

QList<MediaItem> MediaDetailLayoutState::episodes() const
{
    return m_screen ? m_screen->episodeList()->episodes() : QList<MediaItem>();
}

PagedMediaListState<MediaItem> MediaDetailLayoutState::allEpisodesState() const
{
    return m_screen ? m_screen->episodeList()->allEpisodesState() : PagedMediaListState<MediaItem>();
}

bool MediaDetailLayoutState::episodesSettled() const
{
    return m_screen && m_screen->episodeList()->episodesSettled();
}

PagedMediaListState<MediaItem> MediaDetailLayoutState::seasonPageState(const QString &seasonId) const
{
    return m_screen ? m_screen->episodeList()->seasonEpisodePager().stateFor(seasonId)
                    : PagedMediaListState<MediaItem>();
}

bool MediaDetailLayoutState::hasSeasonPageState(const QString &seasonId) const
{
    return m_screen && m_screen->episodeList()->seasonEpisodePager().hasState(seasonId);
}

// Counts the tabs shown, not the seasons loaded: five seasons with the tabs hidden give 0.
// handleSeasonTabKey takes this as the upper bound for Right.
int MediaDetailLayoutState::seasonTabCount() const
{
    return m_screen && m_screen->episodeList()->section()->showSeasonTabs()
            ? int(m_screen->episodeList()->seasons().size())
            : 0;
}

// Starts the load and returns at once. The result reaches the page later through the episode
// list's changed signal, and the text passed along names the failure. The loaders below work the
// same way.
void MediaDetailLayoutState::loadSeasons()
{
    if (m_screen)
        runDetached(m_screen->episodeList()->paging()->loadSeasons(), QStringLiteral("Seasons load failed"));
}

void MediaDetailLayoutState::fetchSeasonEpisodes(int index)
{
    if (m_screen)
        runDetached(m_screen->episodeList()->paging()->fetchSeasonEpisodes(index),
                    QStringLiteral("Season episodes load failed"));
}

void MediaDetailLayoutState::loadMoreSeasonEpisodes()
{
    if (m_screen)
        runDetached(m_screen->episodeList()->paging()->loadMoreSeasonEpisodes(),
                    QStringLiteral("Episode page load failed"));
}

void MediaDetailLayoutState::fetchAllEpisodes()
{
    if (m_screen)
        runDetached(m_screen->episodeList()->paging()->fetchAllEpisodes(), QStringLiteral("Episodes load failed"));
}

void MediaDetailLayoutState::loadMoreAllEpisodes()
{
    if (m_screen)
        runDetached(m_screen->episodeList()->paging()->loadMoreAllEpisodes(),
                    QStringLiteral("Episode page load failed"));
}

void MediaDetailLayoutState::prefetchAdjacentSeasonEpisodePages(int index)
{
    if (m_screen)
        runDetached(m_screen->episodeList()->paging()->prefetchAdjacentSeasonEpisodePages(index),
                    QStringLiteral("Season prefetch failed"));
}

void MediaDetailLayoutState::maybeLoadMoreForInitialEpisode()
{
    if (!m_screen)
        return;
    FrameScheduler *scheduler = frames();
    // The section decides whether another page is needed and is handed a way to defer work. With a
    // scheduler the work waits until after the frame; without one it runs inside this call.
    m_screen->episodeList()->section()->maybeLoadMoreForInitialEpisode([scheduler](std::function<void()> work) {
        if (scheduler)
            scheduler->addPostFrameCallback(std::move(work));
        else
            work();
    });
}

void MediaDetailLayoutState::selectCachedSeason(int index)
{
    if (m_screen)
        m_screen->episodeList()->section()->selectSeason(index);
}

void MediaDetailLayoutState::selectSeasonAndLoad(int index)
{
    if (m_screen)
        m_screen->episodeList()->section()->selectSeason(index);
}

void MediaDetailLayoutState::focusSelectedSeasonTab()
{
    focusNamed(QStringLiteral("season_tab_%1").arg(selectedSeasonIndex()));
}

void MediaDetailLayoutState::focusLastEpisodeWithoutPaging()
{
    // Comes before the focus change, because focusing the last episode is what would otherwise ask
    // for the next page.
    if (m_screen)
        m_screen->episodeList()->section()->suppressNextLastEpisodeLoad();
    focusNamed(QStringLiteral("last_episode"));
}

bool MediaDetailLayoutState::focusRelatedHubFromMemory(int index)
{
    return focusNamed(QStringLiteral("hub_%1").arg(index));
}

// The rail is asked for focus through its own requestFocus() and not through focusNamed. Before
// buildTvPage has registered a rail the lookup finds nothing and focus stays where it is.
void MediaDetailLayoutState::focusTvRail()
{
    if (auto *rail = qobject_cast<TvBrowseRailState *>(m_focusTargets.value(QStringLiteral("tv_browse_rail"))))
        rail->requestFocus();
}

void MediaDetailLayoutState::scrollSectionIntoView(Section section)
{
    // A section that was not registered, or whose item is gone, leaves the scroll position alone.
    const QPointer<QQuickItem> item = m_sectionItems.value(QString::fromLatin1(sectionName(section)));
    if (item)
        scrollItemToCenter(item);
}

void MediaDetailLayoutState::scrollToTop()
{
    Q_EMIT scrollToTopRequested();
}

void MediaDetailLayoutState::playEpisode(const MediaItem &episode)
{
    if (!m_screen)
        return;
    QPointer<MediaDetailScreenState> screen(m_screen);
    const bool offline = m_screen->isOffline();
    // Runs when playback asks for a refresh, possibly after the page is closed. It goes through
    // the screen, so the episode's watch state is fetched again and patched into the screen's
    // lists even if this page item is gone.
    std::function<void()> onRefresh = [screen, episode] {
        if (screen)
            runDetached(screen->item()->refreshItemInPlace(episode), QStringLiteral("Item refresh failed"));
    };
    runDetached(m_screen->environment().playWithRefresh(episode, offline, std::move(onRefresh), false),
                QStringLiteral("Episode playback failed"));
}

void MediaDetailLayoutState::playExtra(const MediaItem &extra)
{
    // An extra is played with an empty refresh function, so nothing on the page is fetched again
    // afterwards.
    if (m_screen)
        runDetached(m_screen->environment().playWithRefresh(extra, false, {}, false),
                    QStringLiteral("Extra playback failed"));
}

void MediaDetailLayoutState::openExtraContextMenu(int)
{
    // The index is not used: the sections open the menu of the extra that holds the focus.
    m_sections.showFocusedExtraMenu();
}

void MediaDetailLayoutState::openPerson(const MediaRole &role)
{
    if (m_screen)
        m_screen->item()->navigateToActorMedia(role);
}

void MediaDetailLayoutState::popIfBackNotSuppressed()
{
    // The screen suppresses back after a child page was popped, so that one press does not close
    // both pages.
    if (m_screen && !m_screen->suppressBackAfterChildPop())
        m_screen->goBack();
}

// Opens the menu of a season tab, by pointer at a given position or by key without one. The index
// is checked against the current seasons, since the list may have shrunk since the tab was made.
void MediaDetailLayoutState::showSeasonTabContextMenu(int index, const QVariant &globalPosition)
{
    if (!m_screen || index < 0 || index >= m_screen->episodeList()->seasons().size())
        return;
    QPointer<MediaDetailLayoutState> self(this);
    MediaContextMenuRequest request{.item = m_screen->fresh(m_screen->episodeList()->seasons().at(index))};
    request.onRefresh = [self](const MediaItem &season) {
        if (!self || !self->m_screen)
            return;
        // The change is marked first, so the screen knows of it even if the refetch that follows
        // fails.
        self->m_screen->markChanged();
        self->refreshItemInPlace(season);
    };
    request.onListRefresh = [self] {
        if (!self || !self->m_screen)
            return;
        MediaDetailEpisodePaging *paging = self->m_screen->episodeList()->paging();
        // Whether the screen is offline is read when the refresh runs, not when the menu opened.
        // Offline the seasons come from the downloads, otherwise from the server.
        self->m_screen->startDetached(self->m_screen->isOffline() ? paging->loadSeasonsFromDownloads()
                                                                  : paging->loadSeasons(),
                                      "Seasons load failed");
    };
    // The menu opened by key is anchored at the tab's centre in global coordinates: a tab 120 wide
    // and 40 high gives its local point 60, 20. Without a registered tab there is no anchor.
    if (QQuickItem *tab = m_focusTargets.value(QStringLiteral("season_tab_%1").arg(index)))
        request.keyAnchor = tab->mapToGlobal(QPointF(tab->width() / 2, tab->height() / 2));
    std::optional<QPointF> position;
    // An invalid variant means no pointer position was given, and the menu is then told so by an
    // empty optional instead of the point 0, 0.
    if (globalPosition.isValid())
        position = globalPosition.toPointF();
    runDetached(m_screen->environment().showItemMenu(std::move(request), position),
                QStringLiteral("Season tab context menu failed"));
}

void MediaDetailLayoutState::refreshItemInPlace(const MediaItem &item)
{
    if (m_screen)
        runDetached(m_screen->item()->refreshItemInPlace(item), QStringLiteral("Item refresh failed"));
}

} // namespace zorvan
