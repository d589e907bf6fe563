/*
 * Answers what the library tabs ask of the running application by passing each question on to the
 * app context, the cards' environment or a hook. Settings, texts and notifiers are read at the
 * time of the call, so nothing here has to be refreshed when they change. A hook that is not set
 * turns its method into a no-op or a plain default, and null cards or a null input mode have
 * fallbacks too. The constructor also builds a small chain of helpers that refer to one another,
 * which makes the order of the members matter.
 */
#include "app/screens/libraries/tabs/context_library_tab_environment.h"

#include "app/composition/context/app_context.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/input_mode.h"
#include "app/screens/libraries/folder_tree_view.h"
#include "app/screens/libraries/plex_section_browse.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/browse_navigation.h"

namespace zorvan {

namespace {

// The folder tree over the tabs' own clients and cards: a row opens its item
// as a card does, a folder plays through the page's hook.
class ContextFolderTreeEnvironment final : public FolderTreeEnvironment
{
public:
    // Keeps references to the context and the clients, so both must outlive it. The hook is held
    // as a copy of its own.
    ContextFolderTreeEnvironment(AppContext &context, const ProviderExtensions &clients, MediaCardEnvironment *cards,
                                 std::function<QCoro::Task<void>(MediaItem, bool)> launch)
        : m_context(context), m_clients(clients), m_cards(cards), m_launch(std::move(launch))
    {}

    const i18n::Translations &texts() const override { return m_context.localeSettings().currentTranslations(); }
    std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const override
    {
        return m_clients.getMediaClientForServer(serverId);
    }
    // True asks the tree to reload its list. Only the result listRefreshNeeded gives it; any other
    // result, or having no cards to navigate with, gives false.
    QCoro::Task<bool> openItem(MediaItem item) override
    {
        if (!m_cards)
            co_return false;
        MediaNavigationOptions options;
        const MediaNavigationResult result = co_await m_cards->navigateToMediaItem(std::move(item), options);
        co_return result == MediaNavigationResult::listRefreshNeeded;
    }
    // Without a hook the task ends at once and nothing plays. A hook that is a capturing lambda
    // coroutine keeps its captures inside m_launch, so this object has to live until the task has
    // finished.
    QCoro::Task<void> launchFolder(MediaItem folder, bool shuffle) override
    {
        if (m_launch)
            co_await m_launch(std::move(folder), shuffle);
    }
    void showErrorSnackBar(const QString &text) override
    {
        if (m_cards)
            m_cards->showAppSnackBar(text);
    }

private:
    AppContext &m_context;
    const ProviderExtensions &m_clients;
    MediaCardEnvironment *m_cards;
    std::function<QCoro::Task<void>(MediaItem, bool)> m_launch;
};

} // namespace

// Members are initialised in the order the header declares them: m_clients takes the raw pointer
// of m_lookup, and m_folders refers to *m_clients and copies launchFolder out of m_hooks. The
// parameter `hooks` has been moved from by then, hence the read from the member. Destruction runs
// the other way round, so the folder environment goes before the clients it refers to. Keep that
// order when adding members.
ContextLibraryTabEnvironment::ContextLibraryTabEnvironment(AppContext &context, std::shared_ptr<StorageService> storage,
                                                           FrameScheduler &frames, const InputModeTracker *inputMode,
                                                           MediaCardEnvironment *cards, Hooks hooks)
    : m_context(context),
      m_storage(std::move(storage)),
      m_frames(frames),
      m_inputMode(inputMode),
      m_cards(cards),
      m_hooks(std::move(hooks)),
      m_lookup(serverClientLookup(context.serverProvider())),
      m_clients(std::make_unique<ProviderExtensions>(m_lookup.get(), context.localeSettings().currentTranslations())),
      // Items through the cards' item navigation, full listings as hub pages.
      m_browse(std::make_unique<NavigatorBrowseNavigation>(context, cards)),
      m_folders(std::make_unique<ContextFolderTreeEnvironment>(context, *m_clients, cards, m_hooks.launchFolder))
{}

BrowseNavigation *ContextLibraryTabEnvironment::browseNavigation() const
{
    return m_browse.get();
}

// Defaulted here and not in the header, because ServerClientLookup is only forward-declared there
// and a unique_ptr needs the complete type to delete it.
ContextLibraryTabEnvironment::~ContextLibraryTabEnvironment() = default;

FilterValueTitles *ContextLibraryTabEnvironment::filterValueTitles() const
{
    return &m_context.filterValueTitles();
}

const i18n::Translations &ContextLibraryTabEnvironment::texts() const
{
    return m_context.localeSettings().currentTranslations();
}

bool ContextLibraryTabEnvironment::isKeyboardMode() const
{
    // With no tracker to ask, a TV counts as driven by keys and other devices do not.
    return m_inputMode ? m_inputMode->isKeyboardMode() : PlatformDetector::isTV();
}

void ContextLibraryTabEnvironment::addPostFrameCallback(std::function<void()> callback)
{
    m_frames.addPostFrameCallback(std::move(callback));
    // The frame is asked for after the callback is queued, so the callback is already waiting when
    // that frame comes.
    m_frames.scheduleFrame();
}

WatchStateNotifier &ContextLibraryTabEnvironment::watchStateNotifier()
{
    return m_context.watchStateNotifier();
}

DeletionNotifier &ContextLibraryTabEnvironment::deletionNotifier()
{
    return m_context.deletionNotifier();
}

LibraryRefreshNotifier &ContextLibraryTabEnvironment::libraryRefreshNotifier()
{
    return m_context.libraryRefreshNotifier();
}

bool ContextLibraryTabEnvironment::isMobile() const
{
    return m_hooks.isMobile ? m_hooks.isMobile() : false;
}

bool ContextLibraryTabEnvironment::isPhone() const
{
    return m_hooks.isPhone ? m_hooks.isPhone() : false;
}

bool ContextLibraryTabEnvironment::isTv() const
{
    return PlatformDetector::isTV();
}

QSizeF ContextLibraryTabEnvironment::windowSize() const
{
    // The fallback is Qt's invalid size, with a width and height of -1, which a caller can tell
    // from a real window by isValid().
    return m_hooks.windowSize ? m_hooks.windowSize() : QSizeF();
}

int ContextLibraryTabEnvironment::libraryDensity() const
{
    return m_cards ? m_cards->settings().libraryDensity : 3;
}

bool ContextLibraryTabEnvironment::listViewMode() const
{
    // Without cards the tabs show the grid.
    return m_cards && m_cards->settings().viewMode == ViewMode::list;
}

int ContextLibraryTabEnvironment::episodePosterMode() const
{
    // The number of the enum value, which LibraryBrowseLayout::wideArtwork compares with
    // EpisodePosterMode::episodeThumbnail.
    return m_cards ? int(m_cards->settings().episodePosterMode) : 0;
}

bool ContextLibraryTabEnvironment::tvFullCardLayout() const
{
    // Off a TV the answer is false whatever the preference says. On a TV it is false as long as
    // settingsOrNull() gives nothing.
    if (!PlatformDetector::isTV())
        return false;
    const auto settings = m_context.preferences().settingsOrNull();
    return settings && SettingsCatalogue::tvFullCardLayout.readFrom(*settings);
}

// Does not look at the platform, unlike tvFullCardLayout: it gives the stored preference on every
// device, or false when there are no settings.
bool ContextLibraryTabEnvironment::tvCornerSpotlightBackdrop() const
{
    const auto settings = m_context.preferences().settingsOrNull();
    return settings && SettingsCatalogue::tvCornerSpotlightBackdrop.readFrom(*settings);
}

void ContextLibraryTabEnvironment::focusSidebar()
{
    if (m_hooks.focusSidebar)
        m_hooks.focusSidebar();
}

std::shared_ptr<PlexSectionBrowse> ContextLibraryTabEnvironment::plexSectionBrowse(const QString &serverId) const
{
    // Looks the client up again at each call; nothing is cached here.
    return plexSectionBrowseFor(m_lookup->plexClient(serverId));
}

// The returned task ends when the hook's does, or at once without a hook. `state` is handed on as
// a raw pointer, so the caller keeps it alive for as long as the sheet uses it.
QCoro::Task<void> ContextLibraryTabEnvironment::showSheet(QString page, QObject *state)
{
    if (m_hooks.showSheet)
        co_await m_hooks.showSheet(std::move(page), state);
}

QCoro::Task<void> ContextLibraryTabEnvironment::pushSheet(QString page, QObject *state)
{
    if (m_hooks.pushSheet)
        co_await m_hooks.pushSheet(std::move(page), state);
}

void ContextLibraryTabEnvironment::popSheet()
{
    if (m_hooks.popSheet)
        m_hooks.popSheet();
}

void ContextLibraryTabEnvironment::suppressSelectUntilKeyUp()
{
    if (m_hooks.suppressSelectUntilKeyUp)
        m_hooks.suppressSelectUntilKeyUp();
}

void ContextLibraryTabEnvironment::closeSheet()
{
    if (m_hooks.closeSheet)
        m_hooks.closeSheet();
}

} // namespace zorvan
