/*
 * Runs the downloads screen by joining the environment's data and operations to four tab contents
 * and to the focus moving between them and the chips. Environment signals lead to a reload or a
 * smaller update of the tree, but only while mounted. Focus rests on one shared flag,
 * isTabBarFocused: handlers change it through setStateIfMounted, and updateContentsFocus passes it
 * on to the contents. A request for chip focus may come before the chip exists, so its time is
 * kept until a chip takes it, it expires or the user moves on.
 */
#include "app/downloads/screens/downloads_screen.h"

#include "app/downloads/screens/downloaded_media_grid.h"
#include "app/downloads/widgets/download_tree_view.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translations.h"
#include "app/media/events/global_key_utils.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"

namespace zorvan {

namespace {

// Indexed by tab, so the order must match tabLabels and the contents array in updateContentsFocus:
// index 3, for instance, is musicTab in all of them.
const std::array<const char *, DownloadsScreenState::chipCount> chipLabels{"tab_chip_queue", "tab_chip_tv_shows",
                                                                           "tab_chip_movies", "tab_chip_music"};

} // namespace

DownloadsScreenState::DownloadsScreenState(DownloadsScreenEnvironment &environment, QObject *parent)
    : QObject(parent), m_environment(environment)
{
    DownloadTreeOperations operations{.onPause = [this](const QString &key) { pause(key); },
                                      .onResume = [this](const QString &key) { resume(key); },
                                      .onRetry = [this](const QString &key) { retry(key); },
                                      .onCancel = [this](const QString &key) { cancel(key); },
                                      .onDelete = [this](const QString &key) { remove(key); },
                                      .onNavigateLeft = [this] { m_environment.focusSidebar(); },
                                      .onBack = [this] { focusTabBar(); },
                                      .confirmDelete = [this](QString title) -> QCoro::Task<bool> {
                                          const auto *texts = m_environment.texts().downloads();
                                          return m_environment.confirmDeletion(texts->deleteDownload(),
                                                                               texts->deleteConfirm({.title = title}));
                                      }};
    // The tree and the three states below get this object as their QObject parent, which deletes
    // them. The callbacks they hold capture this, so they must not outlive it.
    m_tree = new DownloadTreeView(m_environment.texts(), std::move(operations), this);
    const auto back = [this] { focusTabBar(); };
    m_showsGrid = new DownloadedMediaGridState(m_environment, DownloadType::tvShows, back, this);
    m_moviesGrid = new DownloadedMediaGridState(m_environment, DownloadType::movies, back, this);
    m_music = new DownloadedMusicListState(m_environment, back, this);
    connect(&m_environment, &DownloadsScreenEnvironment::downloadsChanged, this, [this] {
        if (isMounted())
            reload();
    });
    connect(&m_environment, &DownloadsScreenEnvironment::downloadProgressChanged, this,
            [this](const DownloadProgress &progress) {
                // The tree first tries to take the progress in place. Only when it returns false
                // is everything reloaded, which spares a full rebuild on each progress step.
                if (isMounted() && !m_tree->updateDownloadProgress(progress))
                    reload();
            });
    // A server change leaves the list of downloads alone, so the music list and the active flag
    // need no refresh here.
    connect(&m_environment, &DownloadsScreenEnvironment::serversChanged, this, [this] {
        if (isMounted())
            m_tree->setInputs(m_environment.downloads(), m_environment.metadata());
    });
}

DownloadsScreenState::~DownloadsScreenState()
{
    // Done while the object is still a DownloadsScreenState: from a base class destructor, virtual
    // calls would no longer reach the overrides here.
    unmount();
}

void DownloadsScreenState::initState()
{
    MountedSetStateMixin<ScreenState>::initState();
    QPointer<DownloadsScreenState> self(this);
    // The callback holds a QPointer, so it answers false rather than reading a deleted object if
    // it is called late.
    initTabNavigation(m_environment.gamepad(), [self] { return self && self->isMounted(); });
    // The pages hear the flags before their lists fill: a page beside the
    // shown one never takes the focus, whenever its items arrive.
    updateContentsFocus();
    m_showsGrid->mount();
    m_moviesGrid->mount();
    // The signals are ignored before mounting, so the contents need this first fill to catch up.
    reload();
}

void DownloadsScreenState::dispose()
{
    // A pending ask is dropped with the chips, otherwise a chip attached after a quick remount
    // could still take the focus.
    m_chipFocusAskedAt.reset();
    m_chipNodes = TabChipNodes(chipCount);
    disposeTabNavigation();
    m_showsGrid->unmount();
    m_moviesGrid->unmount();
    MountedSetStateMixin<ScreenState>::dispose();
}

void DownloadsScreenState::markNeedsBuild()
{
    updateContentsFocus();
}

void DownloadsScreenState::reload()
{
    // One snapshot serves both the tree and the active flag, so the two agree.
    const QList<DownloadProgress> downloads = m_environment.downloads();
    m_tree->setInputs(downloads, m_environment.metadata());
    m_music->reload();
    // Other statuses don't count, and an empty list gives false.
    const bool active = std::any_of(downloads.begin(), downloads.end(), [](const DownloadProgress &download) {
        return download.status == DownloadStatus::downloading || download.status == DownloadStatus::queued;
    });
    if (active != m_hasActiveDownloads) {
        m_hasActiveDownloads = active;
        Q_EMIT hasActiveDownloadsChanged();
    }
}

void DownloadsScreenState::afterFrame(std::function<void()> fn)
{
    // The wrapper ties the callback to the mounted state, since the frame may end after the screen
    // is gone.
    m_environment.addPostFrameCallback(whileMounted(std::move(fn)));
}

// The current tab's content gets the flag, every other tab's holds its first
// item back: a change from set to clear moves the focus into the content the
// page shows, never into a page beside it.
void DownloadsScreenState::updateContentsFocus()
{
    // isTabBarFocused is a plain field that several paths write, so the signal comes from
    // comparing it with the last value announced.
    if (m_lastTabBarFocused != isTabBarFocused) {
        m_lastTabBarFocused = isTabBarFocused;
        Q_EMIT tabBarFocusedChanged();
    }
    // Ordered by tab index. With tab 2 current and the chips unfocused, 0, 1 and 3 are held back
    // and 2 is released; with the chips focused, all four are held back.
    const std::array<FirstItemFocusList *, chipCount> contents{m_tree, m_showsGrid, m_moviesGrid, m_music};
    for (int tab = 0; tab < chipCount; ++tab)
        contents.at(std::size_t(tab))->setSuppressFirstItemFocus(isTabBarFocused || tab != currentTabIndex());
}

QStringList DownloadsScreenState::tabLabels() const
{
    const auto *texts = m_environment.texts().downloads();
    return {texts->manage(), texts->tvShows(), texts->movies(), texts->music()};
}

bool DownloadsScreenState::usesSideNavigation() const
{
    return m_environment.usesSideNavigation();
}

QString DownloadsScreenState::title() const
{
    return m_environment.texts().downloads()->title();
}

QString DownloadsScreenState::syncRulesTooltip() const
{
    return m_environment.texts().downloads()->activeSyncRules();
}

// Operations

void DownloadsScreenState::pause(const QString &key)
{
    runDetached(m_environment.pauseDownload(key), QStringLiteral("Pausing a download failed"));
}

void DownloadsScreenState::withClient(const QString &key,
                                      const std::function<QCoro::Task<void>(std::shared_ptr<MediaServerClient>)> &run)
{
    std::optional<ParsedGlobalKey> parsed;
    try {
        parsed = parseGlobalKey(key);
    } catch (const std::exception &) {
        // A key that doesn't parse is no error: the whole key then serves as the server id.
        parsed.reset();
    }
    const QString serverId = parsed ? parsed->serverId.value() : key;
    std::shared_ptr<MediaServerClient> client = m_environment.clientForServer(serverId);
    if (!client)
        return;
    runDetached(run(std::move(client)), QStringLiteral("Resuming a download failed"));
}

void DownloadsScreenState::resume(const QString &key)
{
    withClient(key, [this, key](std::shared_ptr<MediaServerClient> client) {
        return m_environment.resumeDownload(key, std::move(client));
    });
}

void DownloadsScreenState::retry(const QString &key)
{
    withClient(key, [this, key](std::shared_ptr<MediaServerClient> client) {
        return m_environment.retryDownload(key, std::move(client));
    });
}

void DownloadsScreenState::cancel(const QString &key)
{
    runDetached(m_environment.cancelDownload(key), QStringLiteral("Cancelling a download failed"));
}

void DownloadsScreenState::remove(const QString &key)
{
    runDetached(m_environment.deleteDownload(key), QStringLiteral("Deleting a download failed"));
}

// Focus

QList<FocusNode *> DownloadsScreenState::tabChipFocusNodes() const
{
    return m_chipNodes.nodes();
}

void DownloadsScreenState::attachTabChip(int index, QQuickItem *chip)
{
    if (index < 0 || index >= m_chipNodes.size())
        return;
    // When the attach is turned down, nothing is connected.
    if (!m_chipNodes.attach(index, chip, QString::fromLatin1(chipLabels.at(std::size_t(index)))))
        return;
    // However a chip came by the focus, the pages hold their first items back
    // while it has it: a list that fills in later (the profile's downloads
    // after the start) takes nothing from the chip.
    if (FocusNode *node = getTabChipFocusNode(index)) {
        connect(node, &FocusNode::hasFocusChanged, this, [this, node = QPointer<FocusNode>(node)] {
            if (!node || !node->hasFocus())
                return;
            m_chipFocusAskedAt.reset();
            if (!isTabBarFocused)
                setStateIfMounted([this] { isTabBarFocused = true; });
        });
    }
    // The chip the main screen asked for, made after the ask.
    if (index == currentTabIndex() && chipFocusStillWanted())
        afterFrame([this] { focusAskedChip(); });
}

void DownloadsScreenState::onTabChanged()
{
    // The new tab's page may be built while the switch is announced: its
    // contents hear the flag first, so a switch from the chips leaves the
    // focus on the chip instead of handing it to the page's first item.
    updateContentsFocus();
    Q_EMIT tabChanged();
    setStateIfMounted({});
}

void DownloadsScreenState::onTabBarBack()
{
    m_environment.focusSidebar();
}

void DownloadsScreenState::focusActiveTabIfReady()
{
    // The flag is set before the chip has the focus, so the contents don't grab it during the
    // wait.
    setStateIfMounted([this] { isTabBarFocused = true; });
    m_chipFocusAskedAt = appClock().steadyMs();
    afterFrame([this] { focusAskedChip(); });
}

bool DownloadsScreenState::chipFocusStillWanted() const
{
    // The limit is exclusive: an ask at 10000 still counts at 12999 but not at 13000.
    return m_chipFocusAskedAt && appClock().steadyMs() - *m_chipFocusAskedAt < kChipFocusWaitMs;
}

// The asked chip takes the focus if it is there; if not, its attachment asks again.
void DownloadsScreenState::focusAskedChip()
{
    if (!chipFocusStillWanted())
        return;
    // The ask is cleared only on success. If the chip is missing or refuses, it stays open for
    // attachTabChip until it expires.
    if (FocusNode *chip = getTabChipFocusNode(currentTabIndex()); chip && chip->requestFocus())
        m_chipFocusAskedAt.reset();
}

void DownloadsScreenState::focusCurrentTab()
{
    m_chipFocusAskedAt.reset();
    if (!isTabBarFocused)
        return;
    setStateIfMounted([this] { isTabBarFocused = false; });
}

void DownloadsScreenState::focusTabBar()
{
    m_chipFocusAskedAt.reset();
    // The qualified name calls the mixin's version; without it this method would call itself
    // forever.
    setStateIfMounted([this] { TabNavigationMixin::focusTabBar(); });
}

void DownloadsScreenState::chipAction(int index, TabChipKey key)
{
    m_chipFocusAskedAt.reset();
    // The first and third callbacks both enter the contents, while the second leaves it to the
    // view to focus the app bar.
    tabChipAction(
            index, key, [this] { focusCurrentTab(); }, [this] { Q_EMIT appBarFocusRequested(); },
            [this] { focusCurrentTab(); });
    setStateIfMounted({});
}

void DownloadsScreenState::openSyncRules()
{
    m_chipFocusAskedAt.reset();
    m_environment.openSyncRules();
}

void DownloadsScreenState::syncRulesLeft()
{
    m_chipFocusAskedAt.reset();
    // The flag isn't set here: once the chip gains the focus, the handler connected in
    // attachTabChip sets it.
    if (FocusNode *chip = getTabChipFocusNode(musicTab))
        chip->requestFocus();
}

void DownloadsScreenState::syncRulesDown()
{
    m_chipFocusAskedAt.reset();
    focusCurrentTab();
}

void DownloadsScreenState::syncRulesBack()
{
    m_chipFocusAskedAt.reset();
    m_environment.focusSidebar();
}

} // namespace zorvan
