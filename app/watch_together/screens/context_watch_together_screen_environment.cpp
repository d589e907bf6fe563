/*
 * Connects the watch-together screens to the running app: session calls go to the profile
 * session's provider, and questions and messages are shown over the view in m_view. The provider
 * may be missing or already disposed; operations that need it then throw a StateError, while the
 * plain reads give an empty result. Dialogs and menus answer with an empty optional or false when
 * there is no view to show them on. Opening the host's item goes through a launch context whose
 * hook reads the provider's session at the time it is called.
 */
#include "app/watch_together/screens/context_watch_together_screen_environment.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translations.h"
#include "app/navigation/video_player_launch_context.h"
#include "app/navigation/video_player_navigation.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/settings/preference_services.h"
#include "app/utils/errors.h"
#include "app/watch_together/providers/watch_together_provider.h"
#include "app/watch_together/screens/relay_health_check.h"
#include "app/watch_together/widgets/join_session_dialog.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/dialogs/text_input_dialog.h"
#include "app/widgets/menus/app_menu.h"
#include "app/widgets/snack_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickWindow>

namespace zorvan {

// `provider` may be null when there is no profile session. The provider's changed signal is passed
// on as this object's own, so screens need to listen only here; with `this` as the receiver, the
// connection ends when this object is destroyed.
ContextWatchTogetherScreenEnvironment::ContextWatchTogetherScreenEnvironment(AppContext &app,
                                                                             WatchTogetherProvider *provider,
                                                                             QObject *parent)
    : WatchTogetherScreenEnvironment(parent), m_app(app), m_provider(provider)
{
    if (provider)
        connect(provider, &WatchTogetherProvider::changed, this, &WatchTogetherScreenEnvironment::changed);
}

// Ends the life that the guarded dialog and menu waits are tied to, before the members are
// destroyed.
ContextWatchTogetherScreenEnvironment::~ContextWatchTogetherScreenEnvironment()
{
    m_life.end();
}

// The one gate for operations that cannot work without a provider. A disposed provider counts as
// missing, because its object can still exist after the profile session has ended it.
WatchTogetherProvider &ContextWatchTogetherScreenEnvironment::provider() const
{
    if (!m_provider || m_provider->isDisposed())
        throw StateError(QStringLiteral("Watch Together is not available without a profile session"));
    return *m_provider;
}

std::optional<QString> ContextWatchTogetherScreenEnvironment::activeProfileId() const
{
    return m_app.activeProfileProvider().activeId();
}

std::optional<QString> ContextWatchTogetherScreenEnvironment::activeProfileDisplayName() const
{
    const std::optional<Profile> &profile = m_app.activeProfileProvider().activeProfile();
    if (!profile)
        return std::nullopt;
    return profile->displayName();
}

std::shared_ptr<SettingsService> ContextWatchTogetherScreenEnvironment::settings() const
{
    return m_app.preferences().settingsOrNull();
}

const i18n::Translations &ContextWatchTogetherScreenEnvironment::texts() const
{
    return *m_app.texts().current();
}

// A plain function that returns the provider's task, so a missing provider throws at the call
// itself and not when the task is awaited. The endpoint is required here, so the provider does not
// fall back to its configured relay; no session id is passed, so the room gets a new code.
QCoro::Task<QString> ContextWatchTogetherScreenEnvironment::createSession(ControlMode controlMode,
                                                                          std::optional<QString> displayName,
                                                                          WatchTogetherRelayEndpoint endpoint)
{
    return provider().createSession(controlMode, std::move(displayName), std::move(endpoint));
}

QCoro::Task<void> ContextWatchTogetherScreenEnvironment::joinSession(QString code, std::optional<QString> displayName,
                                                                     WatchTogetherRelayEndpoint endpoint)
{
    return provider().joinSession(std::move(code), std::move(displayName), std::move(endpoint));
}

QCoro::Task<void> ContextWatchTogetherScreenEnvironment::enterRoom(QString code, ControlMode controlMode,
                                                                   std::optional<QString> displayName,
                                                                   WatchTogetherRelayEndpoint endpoint)
{
    return provider().enterRoom(std::move(code), controlMode, std::move(displayName), std::move(endpoint));
}

QCoro::Task<bool> ContextWatchTogetherScreenEnvironment::checkHealth(QUrl healthUri)
{
    return checkRelayHealth(std::move(healthUri));
}

QCoro::Task<std::optional<ControlMode>> ContextWatchTogetherScreenEnvironment::showControlModeDialog()
{
    QPointer<QQuickItem> view = m_view;
    if (!view)
        co_return std::nullopt;
    // The local QPointer keeps track of the view independently of m_view, and becomes null if the
    // item is destroyed.
    const QVariant answer = co_await m_life.guard(
            showScopedDialog(view, QUrl(QStringLiteral("qrc:/Zorvan/watch_together/screens/ControlModeDialog.qml"))));
    const QString mode = answer.toString();
    // These strings must match the answers that ControlModeDialog.qml gives. A dialog closed
    // without a choice matches neither and yields nullopt, so that no mode is assumed.
    if (mode == QStringLiteral("hostOnly"))
        co_return ControlMode::hostOnly;
    if (mode == QStringLiteral("anyone"))
        co_return ControlMode::anyone;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ContextWatchTogetherScreenEnvironment::showJoinSessionDialog()
{
    QPointer<QQuickItem> view = m_view;
    if (!view)
        co_return std::nullopt;
    // The namespace is spelled out because the member function of the same name hides the free one
    // inside this class.
    co_return co_await zorvan::showJoinSessionDialog(view, texts());
}

QCoro::Task<std::optional<QString>> ContextWatchTogetherScreenEnvironment::showRenameRoomDialog(RecentRoom room)
{
    QPointer<QQuickItem> view = m_view;
    if (!view)
        co_return std::nullopt;
    const i18n::Translations &strings = texts();
    // The field starts with the room's own name and hints at its code. A room "Friday" with code
    // "K7" opens with "Friday" filled in; a nameless one opens empty with "K7" as the hint. Empty
    // text is allowed, so a name can be taken away again.
    TextInputDialogRequest request{.title = strings.watchTogether()->renameRoom(),
                                   .hintText = room.code,
                                   .initialValue = room.name.value_or(QString()),
                                   .confirmText = strings.common()->save(),
                                   .allowEmpty = true};
    co_return co_await showTextInputDialog(view, strings, std::move(request));
}

// Gives "rename" or "remove", the values of the two entries, for the caller to act on; nothing is
// changed here. The menu is placed on the root navigator, so without a view or a navigator there
// is no answer.
QCoro::Task<std::optional<QString>> ContextWatchTogetherScreenEnvironment::showRoomActions(RecentRoom room)
{
    Q_UNUSED(room);
    QPointer<QQuickItem> view = m_view;
    Navigator *root = view ? rootNavigatorOf(view) : nullptr;
    if (!root)
        co_return std::nullopt;
    const i18n::Translations &strings = texts();
    AppMenuRequest request;
    request.entries.push_back(AppMenuItem{
            .value = QStringLiteral("rename"), .label = strings.watchTogether()->renameRoom(), .icon = 0xE3C9});
    request.entries.push_back(AppMenuItem{.value = QStringLiteral("remove"),
                                          .label = strings.watchTogether()->removeRoom(),
                                          .icon = 0xE872,
                                          .isDestructive = true});
    request.focusFirstItem = true;
    const std::optional<QVariant> chosen = co_await m_life.guard(showAdaptiveAppMenu(*root, std::move(request)));
    // Both a menu closed without a choice and an entry with an invalid value count as no action.
    if (!chosen || !chosen->isValid())
        co_return std::nullopt;
    co_return chosen->toString();
}

void ContextWatchTogetherScreenEnvironment::showErrorSnackBar(const QString &message)
{
    if (m_view)
        zorvan::showErrorSnackBar(m_view, message);
}

// Returns a copy, so what the caller holds does not change when the provider later leaves or
// updates the room. Without a usable provider it reads as being outside a room, not as an error.
std::optional<WatchSession> ContextWatchTogetherScreenEnvironment::session() const
{
    if (!m_provider || m_provider->isDisposed())
        return std::nullopt;
    return m_provider->session();
}

QList<Participant> ContextWatchTogetherScreenEnvironment::participants() const
{
    if (!m_provider || m_provider->isDisposed())
        return {};
    return m_provider->participants();
}

bool ContextWatchTogetherScreenEnvironment::hasCurrentPlayback() const
{
    return m_provider && !m_provider->isDisposed() && m_provider->hasCurrentPlayback();
}

QCoro::Task<void> ContextWatchTogetherScreenEnvironment::leaveSession()
{
    return provider().leaveSession();
}

QCoro::Task<bool> ContextWatchTogetherScreenEnvironment::confirmLeave(bool isHost)
{
    QPointer<QQuickItem> view = m_view;
    // Without a view the question cannot be asked, and the answer is then no, so a room is not
    // left unconfirmed.
    if (!view)
        co_return false;
    const auto *strings = texts().watchTogether();
    // Only the wording depends on the role: a host is asked about ending the session, a guest
    // about leaving it. The method only asks; leaveSession() does the leaving.
    ConfirmDialogRequest request{
            .title = isHost ? strings->endSessionQuestion() : strings->leaveSessionQuestion(),
            .message = isHost ? strings->endSessionConfirm() : strings->leaveSessionConfirm(),
            .confirmText = isHost ? strings->end() : strings->leave(),
            .isDestructive = true,
    };
    const bool confirmed = co_await showConfirmDialog(view, texts(), std::move(request));
    co_return confirmed;
}

QCoro::Task<bool>
ContextWatchTogetherScreenEnvironment::navigateToCurrentPlayback(QString ratingKey, QString serverId,
                                                                 std::function<void()> onBeforeNavigate)
{
    // The hook below captures this pointer and not `this`, because the player's launch context can
    // outlive the screen environment. It becomes null when the provider is destroyed.
    QPointer<WatchTogetherProvider> provider = m_provider;
    VideoPlayerLaunchHooks hooks;
    hooks.currentWatchTogetherMedia = [provider]() -> std::optional<WatchTogetherMedia> {
        if (!provider || provider->isDisposed())
            return std::nullopt;
        // Read anew on each call, so the player learns the item the room names at that moment, not
        // the one it was opened with. The title is not required here, unlike in
        // hasCurrentPlayback().
        const std::optional<WatchSession> session = provider->session();
        if (!session || !session->mediaRatingKey || !session->mediaServerId)
            return std::nullopt;
        return WatchTogetherMedia{.ratingKey = *session->mediaRatingKey, .serverId = *session->mediaServerId};
    };
    std::shared_ptr<ScreenVideoPlayerLaunchContext> launch = screenPlayerLaunch(m_app, m_view, std::move(hooks));
    // Thrown at the call, before a task exists, so onBeforeNavigate has not run when no player can
    // be opened.
    if (!launch)
        throw StateError(QStringLiteral("No video player to open the current playback in"));
    return navigateToWatchTogetherPlayback(std::move(launch), std::move(ratingKey), std::move(serverId),
                                           std::move(onBeforeNavigate));
}

// Does nothing without a usable provider, since there is then no dispatcher that could switch to
// the item again.
void ContextWatchTogetherScreenEnvironment::markCurrentPlaybackHandled(const QString &ratingKey,
                                                                       const QString &serverId)
{
    if (m_provider && !m_provider->isDisposed())
        m_provider->markCurrentPlaybackHandled(ratingKey, serverId);
}

void ContextWatchTogetherScreenEnvironment::copyToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void ContextWatchTogetherScreenEnvironment::showSnackBar(const QString &message)
{
    // A message is dropped when there is no view, since it has nowhere to appear.
    if (m_view)
        zorvan::showSnackBar(m_view, message);
}

} // namespace zorvan
