/*
 * Connects the libraries screen to the application's services, window focus and sheets. Changes of
 * the library, hidden library and server providers are merged into one changed signal, after which
 * the screen reads the values again. Tabs come from a factory that builds one shared tab
 * environment on first use, whose hooks lead back to the page's view for sheets, focus and
 * playback. The view is held weakly and may be gone or outside a window, so the code that uses it
 * checks at the time of the call.
 */
#include "app/screens/libraries/context_libraries_screen_environment.h"

#include "app/composition/context/app_context.h"
#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/navigation/video_player_launch_context.h"
#include "app/screens/libraries/tabs/context_library_tab_environment.h"
#include "app/screens/libraries/tabs/library_tab_handles.h"
#include "app/screens/media_navigation_environment.h"
#include "app/services/playback/media_list_playback_launcher.h"
#include "app/services/servers/hidden_libraries_provider.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/ready_storage.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "app/widgets/sheets/library_management_sheet.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopeGuard>

#include <stdexcept>

namespace zorvan {

namespace {

// Gives null both for a missing view and for a view that is not in a window yet, so callers need a
// fallback for either case.
FocusManager *focusOf(QQuickItem *view)
{
    QQuickWindow *window = view ? view->window() : nullptr;
    return window ? FocusManager::of(*window) : nullptr;
}

// The sheet page `page` of this folder over `view`, its `sheet` set to `state`.
QCoro::Task<void> showPageSheet(QPointer<QQuickItem> view, QString page, QObject *state)
{
    // The weak pointer is a by-value parameter and so lives in the coroutine. `state` is a raw
    // pointer: its owner must keep it alive while the page uses it.
    if (!view)
        co_return;
    const QUrl url(QStringLiteral("qrc:/Zorvan/screens/libraries/") + page);
    const QVariantMap properties{{QStringLiteral("sheet"), QVariant::fromValue(state)}};
    const AdaptiveSheetOptions options{.showDragHandle = true};
    co_await OverlaySheetController::showAdaptivePage(view, url, properties, options);
}

// The same page pushed onto the sheet open over `view`; shown as a new sheet
// when none is open.
QCoro::Task<void> pushPageSheet(QPointer<QQuickItem> view, QString page, QObject *state)
{
    if (!view)
        co_return;
    OverlaySheetController *controller = OverlaySheetController::maybeOf(view);
    // A sheet that is already closing counts as not open, since a page pushed onto it would go
    // away with it.
    if (!controller || !controller->host().isOpen() || controller->host().isClosing()) {
        co_await showPageSheet(view, std::move(page), state);
        co_return;
    }
    QQmlEngine *engine = qmlEngine(view);
    if (!engine)
        co_return;
    const QUrl url(QStringLiteral("qrc:/Zorvan/screens/libraries/") + page);
    // Kept until the page has gone.
    QPointer<QQmlComponent> builder = new QQmlComponent(engine, url, view);
    // Runs however the coroutine ends, by a return, by the throw below or by being destroyed while
    // suspended. The component is a child of the view and may have been deleted with it, hence the
    // weak pointer.
    const auto dropBuilder = qScopeGuard([builder] {
        if (builder)
            builder->deleteLater();
    });
    if (builder->isError())
        throw StateError(QStringLiteral("A sheet page could not be loaded: ") + builder->errorString());
    // Held weakly because the push below runs other code, after which the host is checked again
    // before it is used.
    QPointer<OverlaySheetHostState> host(&controller->host());
    // The task starts at once, so the page can be fetched and given its `sheet` before the wait.
    // Awaiting the push first would leave the page without its state for as long as it is shown.
    QCoro::Task<QVariant> pushed = host->push(*builder);
    if (QQuickItem *made = host ? host->currentPage() : nullptr)
        made->setProperty("sheet", QVariant::fromValue(state));
    co_await std::move(pushed);
}

} // namespace

// The frames of the window the page's view is in; the next turn of the event
// loop while it is in none.
class ContextLibrariesScreenEnvironment::ViewFrames final : public FrameScheduler
{
public:
    explicit ViewFrames(const QPointer<QQuickItem> &view) : m_view(view) {}
    void addPostFrameCallback(std::function<void()> callback) override
    {
        // The focus manager is looked up on each call, so callbacks move to the window's frames as
        // soon as the view has been placed in one.
        if (FocusManager *focus = focusOf(m_view)) {
            focus->frames().addPostFrameCallback(std::move(callback));
            return;
        }
        runInNextTurn(std::move(callback));
    }
    void scheduleFrame() override
    {
        // Nothing is needed without a window, because the callback is then already queued for the
        // next turn.
        if (FocusManager *focus = focusOf(m_view))
            focus->frames().scheduleFrame();
    }

private:
    // A reference to the environment's own member, so a view set later is seen here too. This
    // object must therefore not outlive the environment.
    const QPointer<QQuickItem> &m_view;
};

// `m_clients` receives the raw pointer of `m_lookup`. Members are initialized in the order of
// their declaration, so `m_lookup` has to stay declared before `m_clients`.
ContextLibrariesScreenEnvironment::ContextLibrariesScreenEnvironment(AppContext &context, LibrariesProvider *libraries,
                                                                     HiddenLibrariesProvider *hiddenLibraries,
                                                                     QObject *parent)
    : LibrariesScreenEnvironment(parent),
      m_context(context),
      m_libraries(libraries),
      m_hidden(hiddenLibraries),
      m_frames(std::make_unique<ViewFrames>(m_view)),
      m_lookup(serverClientLookup(context.serverProvider())),
      m_clients(std::make_unique<ProviderExtensions>(m_lookup.get(), context.localeSettings().currentTranslations()))
{
    // Either library provider may be null, and its getters then answer with empty values. The
    // server provider is a reference and is connected unconditionally.
    if (libraries)
        connect(libraries, &LibrariesProvider::changed, this, &LibrariesScreenEnvironment::changed);
    if (hiddenLibraries)
        connect(hiddenLibraries, &HiddenLibrariesProvider::changed, this, &LibrariesScreenEnvironment::changed);
    connect(&context.serverProvider(), &MultiServerProvider::changed, this, &LibrariesScreenEnvironment::changed);
}

// Defined here because destroying the unique pointer to `ViewFrames` needs the complete class,
// which exists only in this file.
ContextLibrariesScreenEnvironment::~ContextLibrariesScreenEnvironment() = default;

LibraryTabFactory ContextLibrariesScreenEnvironment::tabFactory()
{
    // The factory can outlive the environment; it then returns null instead of a tab. The tab
    // environment is built when the first tab is made, not when the factory is handed out.
    QPointer<ContextLibrariesScreenEnvironment> self(this);
    return [self](LibraryTabType type, const LibraryTabInputs &inputs) -> std::unique_ptr<LibraryTabHandle> {
        if (!self)
            return nullptr;
        return makeLibraryTabHandle(self->tabEnvironment(), type, inputs);
    };
}

namespace {

// Plays a folder of the folder tree from the page's view.
QCoro::Task<void> launchFolderFrom(AppContext &context, QPointer<QQuickItem> view, MediaItem folder, bool shuffle)
{
    std::shared_ptr<PlaybackLaunchContext> launch = screenPlaybackLaunch(context, view.data());
    if (!launch)
        throw std::runtime_error("Folder playback is not reachable from this screen");
    // Copied before `folder` is moved into the launch call on the next line. The launcher is a
    // temporary of that full expression and so lives until the awaited launch has finished.
    const ListPlaybackItem list = folder;
    co_await MediaListPlaybackLauncher::forItem(launch, list)->launchFromFolder(std::move(folder), shuffle);
}

} // namespace

// Builds the tab environment once and returns the same object afterwards. The view captured by
// most hooks and the input mode are those of the first call, so the view should be set and in its
// window before a tab is made.
LibraryTabEnvironment &ContextLibrariesScreenEnvironment::tabEnvironment()
{
    if (m_tabs)
        return *m_tabs;
    QPointer<QQuickItem> view = m_view;
    // Cards open items as on every other screen, from the page's view.
    m_cards = std::make_unique<ContextMediaCardEnvironment>(
            m_context, nullptr, mediaCardHooks(m_context, [this] { return m_view.data(); }));
    FocusManager *focus = focusOf(m_view);
    // The hooks hold weak pointers and test them when called, so a late call after the page has
    // gone does nothing. Without a window the size is a default QSizeF, which is invalid rather
    // than 0 by 0.
    ContextLibraryTabEnvironment::Hooks hooks{
            .windowSize = [view] { return view && view->window() ? QSizeF(view->window()->size()) : QSizeF(); },
            .focusSidebar =
                    [self = QPointer<ContextLibrariesScreenEnvironment>(this)] {
                        if (self)
                            self->focusSidebar();
                    },
            .isMobile = [] { return false; },
            .isPhone = [] { return false; },
            .showSheet = [view](QString page, QObject *state) { return showPageSheet(view, std::move(page), state); },
            .pushSheet = [view](QString page, QObject *state) { return pushPageSheet(view, std::move(page), state); },
            .popSheet =
                    [view] {
                        if (view)
                            OverlaySheetController::popAdaptive(view);
                    },
            .closeSheet =
                    [view] {
                        if (view)
                            OverlaySheetController::closeAdaptive(view);
                    },
            .suppressSelectUntilKeyUp =
                    [view] {
                        if (FocusManager *manager = focusOf(view))
                            manager->guards().selectKeyUp.suppressUntilKeyUp();
                    },
            .launchFolder =
                    [&context = m_context, view](MediaItem folder, bool shuffle) {
                        return launchFolderFrom(context, view, std::move(folder), shuffle);
                    },
    };
    // The tab environment keeps using the frames and cards owned here, so both have to exist
    // before it and stay alive as long as it does.
    m_tabs = std::make_unique<ContextLibraryTabEnvironment>(m_context, storageIfReady(m_context.preferences()),
                                                            *m_frames, focus ? &focus->inputMode() : nullptr,
                                                            m_cards.get(), std::move(hooks));
    return *m_tabs;
}

const i18n::Translations &ContextLibrariesScreenEnvironment::texts() const
{
    return m_context.localeSettings().currentTranslations();
}

QList<MediaLibrary> ContextLibrariesScreenEnvironment::libraries() const
{
    return m_libraries ? m_libraries->libraries() : QList<MediaLibrary>();
}

// Without a provider this is false, so the screen sees an empty list that is not loading.
bool ContextLibrariesScreenEnvironment::librariesLoading() const
{
    return m_libraries && m_libraries->loadState() == LibrariesLoadState::loading;
}

QSet<QString> ContextLibrariesScreenEnvironment::hiddenLibraryKeys() const
{
    return m_hidden ? m_hidden->hiddenLibraryKeys() : QSet<QString>();
}

QCoro::Task<void> ContextLibrariesScreenEnvironment::hiddenLibrariesReady()
{
    if (HiddenLibrariesProvider *hidden = m_hidden.data()) {
        // The future is kept in a local so that it stays in the coroutine during the wait; the
        // provider is not touched again afterwards. Without a provider the task completes at once.
        SharedFuture<void> loaded = hidden->initFuture();
        co_await loaded;
    }
}

QCoro::Task<void> ContextLibrariesScreenEnvironment::hideLibrary(QString key)
{
    // Without a provider the request completes without an effect, as it does in unhideLibrary.
    if (HiddenLibrariesProvider *hidden = m_hidden.data())
        co_await hidden->hideLibrary(std::move(key));
}

QCoro::Task<void> ContextLibrariesScreenEnvironment::unhideLibrary(QString key)
{
    if (HiddenLibrariesProvider *hidden = m_hidden.data())
        co_await hidden->unhideLibrary(std::move(key));
}

QCoro::Task<std::shared_ptr<StorageService>> ContextLibrariesScreenEnvironment::storage()
{
    std::shared_ptr<StorageService> storage = co_await m_context.preferences().storage();
    co_return storage;
}

bool ContextLibrariesScreenEnvironment::hasClientForServer(const QString &serverId) const
{
    return m_context.serverProvider().getClientForServer(serverId) != nullptr;
}

bool ContextLibrariesScreenEnvironment::isKeyboardMode() const
{
    FocusManager *focus = focusOf(m_view);
    // Until the view is in a window there is no input mode to ask, so a TV is taken to be driven
    // by keys and other devices are not.
    return focus ? focus->inputMode().isKeyboardMode() : PlatformDetector::isTV();
}

void ContextLibrariesScreenEnvironment::addPostFrameCallback(std::function<void()> callback)
{
    m_frames->addPostFrameCallback(std::move(callback));
    // An idle window may draw no frame by itself, and the callback would then wait for an
    // unrelated repaint.
    m_frames->scheduleFrame();
}

// This build targets the desktop: side navigation, never the handheld layout.
bool ContextLibrariesScreenEnvironment::usesSideNavigation() const
{
    return true;
}

bool ContextLibrariesScreenEnvironment::isTv() const
{
    return PlatformDetector::isTV();
}

bool ContextLibrariesScreenEnvironment::isMobile() const
{
    return false;
}

bool ContextLibrariesScreenEnvironment::groupLibrariesByServer() const
{
    const std::shared_ptr<SettingsService> settings = m_context.preferences().settingsOrNull();
    // Grouping is on while the settings have not been loaded; the stored choice applies once they
    // are there.
    return !settings || settings->read(SettingsCatalogue::groupLibrariesByServer);
}

void ContextLibrariesScreenEnvironment::focusSidebar()
{
    if (onFocusSidebar)
        onFocusSidebar();
}

GamepadService *ContextLibrariesScreenEnvironment::gamepad() const
{
    return &m_context.gamepad();
}

void ContextLibrariesScreenEnvironment::showLibraryManagementSheet(std::function<void()> onOrderChanged,
                                                                   std::function<void(MediaLibrary)> onToggleVisibility)
{
    QQuickItem *view = m_view.data();
    if (!view)
        return;
    // The visibility callback is tested before it is wrapped, so a missing one stays an empty
    // function. A wrapper around an empty callback would look set and throw when called.
    LibraryManagementSheetRequest request{
            .libraries = m_libraries.data(),
            .hiddenLibraries = m_hidden.data(),
            .onOrderChanged = std::move(onOrderChanged),
            .onToggleVisibility = onToggleVisibility
                    ? std::function<void(const MediaLibrary &)>(
                            [toggle = std::move(onToggleVisibility)](const MediaLibrary &library) { toggle(library); })
                    : std::function<void(const MediaLibrary &)>(),
            .actions = std::make_shared<OpenerLibraryActions>(view, texts(), *m_clients),
    };
    // Runs on its own, so this method returns while the sheet is still open and results arrive
    // through the two callbacks.
    runDetached(zorvan::showLibraryManagementSheet(view, std::move(request)),
                QStringLiteral("The library management sheet failed"));
}

} // namespace zorvan
