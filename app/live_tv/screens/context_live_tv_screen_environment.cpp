/*
 * Answers what the live TV screen asks of the application by passing the questions on to the
 * application context. The view comes later, through setView, and is held weakly, so whatever
 * needs it copes with its absence: snack bars and the schedule page do nothing, and a frame
 * callback runs in the next turn instead. The card and browse environments are built at the first
 * request and then kept.
 */
#include "app/live_tv/screens/context_live_tv_screen_environment.h"

#include "app/composition/context/app_context.h"
#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/live_tv/screens/live_tv_log.h"
#include "app/screens/media_navigation_environment.h"
#include "app/services/plex/plex_client/parts/live_tv.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "app/widgets/hubs/browse_navigation.h"
#include "app/widgets/snack_bar.h"

#include <QQuickWindow>

namespace zorvan {

namespace {

// A Plex server's hubs through its client, which it keeps alive meanwhile.
class PlexHubsSource final : public LiveTvHubsSource
{
public:
    PlexHubsSource(std::shared_ptr<ManagedPlexClient> client, PlexLiveTv &live)
        : m_client(std::move(client)), m_live(live)
    {}
    // The hold on the client lasts as long as this source, so keep the source until the returned
    // task is done.
    QCoro::Task<QList<LiveTvHubResult>> getLiveTvHubs() override { return m_live.getLiveTvHubs(); }

private:
    // Never read: it is here to keep the owner of m_live alive, since m_live is a plain reference
    // into the client.
    std::shared_ptr<ManagedPlexClient> m_client;
    PlexLiveTv &m_live;
};

} // namespace

// The context is kept by reference and must outlive this object. The recording host starts without
// an item and gets one from setView.
ContextLiveTvScreenEnvironment::ContextLiveTvScreenEnvironment(AppContext &context, AppLifecycleObserver *lifecycle,
                                                               QObject *parent)
    : QObject(parent),
      m_context(context),
      m_lifecycle(lifecycle),
      m_actions(context),
      m_recording(nullptr, *context.texts().current(), context.preferences().settingsOrNull())
{}

// Defined here because the header only forward-declares the card and browse types, and unique_ptr
// needs the complete types to delete them.
ContextLiveTvScreenEnvironment::~ContextLiveTvScreenEnvironment() = default;

void ContextLiveTvScreenEnvironment::setView(QQuickItem *view)
{
    // The recording host keeps its own item, so both must change together.
    m_view = view;
    m_recording.setContext(view);
}

const i18n::Translations &ContextLiveTvScreenEnvironment::texts() const
{
    return m_context.localeSettings().currentTranslations();
}

QList<LiveTvServerInfo> ContextLiveTvScreenEnvironment::liveTvServers() const
{
    return m_context.serverProvider().liveTvServers();
}

std::shared_ptr<MediaServerClient> ContextLiveTvScreenEnvironment::clientForServer(const ServerId &serverId) const
{
    return m_context.serverProvider().getClientForServer(serverId.value());
}

std::shared_ptr<LiveTvHubsSource> ContextLiveTvScreenEnvironment::plexHubsForServer(const ServerId &serverId) const
{
    std::shared_ptr<ManagedPlexClient> client = m_context.serverProvider().getPlexClientForServer(serverId.value());
    // Null both when the server has no connected Plex client and when the client's live TV part is
    // of another type; the caller then gets no hubs source.
    auto *live = client ? dynamic_cast<PlexLiveTv *>(&client->liveTv()) : nullptr;
    if (!live)
        return nullptr;
    // Moving the shared pointer hands over ownership without moving the client, so the reference
    // taken from it stays valid.
    return std::make_shared<PlexHubsSource>(std::move(client), *live);
}

bool ContextLiveTvScreenEnvironment::defaultFavoritesOnly() const
{
    // Whatever goes wrong while the setting is read counts as "off" and leaves only a debug line,
    // so a bad setting cannot keep the screen from opening.
    try {
        return SettingsCatalogue::liveTvDefaultFavorites.readFrom(m_context.preferences().settingsInstance());
    } catch (...) {
        appLogger(lcLiveTv())
                .debug(QStringLiteral("Live TV favourites setting unreadable"), errorText(std::current_exception()));
        return false;
    }
}

// This build targets the desktop: side navigation, never the handheld layout.
bool ContextLiveTvScreenEnvironment::usesSideNavigation() const
{
    return true;
}

void ContextLiveTvScreenEnvironment::focusSidebar()
{
    if (onFocusSidebar)
        onFocusSidebar();
}

GamepadService *ContextLiveTvScreenEnvironment::gamepad() const
{
    return &m_context.gamepad();
}

bool ContextLiveTvScreenEnvironment::use24HourClock() const
{
    return platformUses24HourClock();
}

bool ContextLiveTvScreenEnvironment::tvMode() const
{
    return PlatformDetector::isTV();
}

void ContextLiveTvScreenEnvironment::addPostFrameCallback(std::function<void()> callback)
{
    // Frames need a view that already sits in a window with a focus manager. A frame is requested
    // along with the callback, so that it does not wait for a repaint from elsewhere.
    QQuickWindow *window = m_view ? m_view->window() : nullptr;
    if (FocusManager *focus = window ? FocusManager::of(*window) : nullptr) {
        focus->frames().addPostFrameCallback(std::move(callback));
        focus->frames().scheduleFrame();
        return;
    }
    // Without a frame scheduler the callback is still deferred and not run inside this call.
    runInNextTurn(std::move(callback));
}

void ContextLiveTvScreenEnvironment::showSnackBar(const QString &text)
{
    // The view may be unset or already destroyed; the message is then dropped. The qualified name
    // is needed because the member of the same name hides the free function.
    if (m_view)
        zorvan::showSnackBar(m_view, text);
}

void ContextLiveTvScreenEnvironment::showErrorSnackBar(const QString &text)
{
    if (m_view)
        zorvan::showErrorSnackBar(m_view, text);
}

MediaCardEnvironment *ContextLiveTvScreenEnvironment::cards() const
{
    // The hook reads m_view each time it is called, so cards built before setView, or before a
    // change of view, still find the current one.
    if (!m_cards)
        m_cards = std::make_unique<ContextMediaCardEnvironment>(
                m_context, nullptr, mediaCardHooks(m_context, [this] { return m_view.data(); }));
    return m_cards.get();
}

BrowseNavigation *ContextLiveTvScreenEnvironment::browseNavigation() const
{
    // Calls cards() and so builds the card environment first. m_browse is declared after m_cards
    // and is therefore destroyed before it, which keeps the cards it was given valid throughout
    // its life.
    if (!m_browse)
        m_browse = std::make_unique<NavigatorBrowseNavigation>(m_context, cards());
    return m_browse.get();
}

void ContextLiveTvScreenEnvironment::openShowSchedule(LiveTvShowScheduleRequest request)
{
    if (!m_view)
        return;
    // The lambda captures nothing and takes all it needs as parameters: a coroutine copies its
    // parameters into its frame, while captures would vanish with the temporary lambda. The view
    // travels as a QPointer and is tested again in the body.
    runDetached(
            [](AppContext &context, QPointer<QQuickItem> from, LiveTvShowScheduleRequest shown) -> QCoro::Task<void> {
                if (from)
                    co_await pushLiveTvShowSchedule(context, from, std::move(shown));
            }(m_context, m_view, std::move(request)),
            QStringLiteral("Opening a show's schedule failed"));
}

} // namespace zorvan
