/*
 * Runs the remote-control screen: it shows a reconnecting, remote or discovery body depending on
 * the session and turns presses into commands. Session state comes from the environment, whose
 * changed signal reruns follow(); that picks the body, makes or drops the discovery view and
 * refills the two action lists. Presses go the other way, through send() to the environment's
 * sendCommand(). The provider-backed environment gives neutral answers when it has no provider.
 * pushMobileRemoteScreen() puts the parts together and makes the page the owner of the state,
 * which in turn owns the environment.
 */
#include "app/companion_remote/screens/mobile_remote_screen.h"

#include "app/companion_remote/models/companion_remote_log.h"
#include "app/companion_remote/providers/companion_remote_provider.h"
#include "app/companion_remote/screens/companion_remote_pages.h"
#include "app/composition/context/app_context.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/navigation/navigator.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace zorvan {

namespace {

// Icon glyphs of the chips and cards.
constexpr IconGlyph exploreIcon{0xE87A};
constexpr IconGlyph librariesIcon{0xE04A};
constexpr IconGlyph searchIcon{0xE8B6};
constexpr IconGlyph downloadsIcon{0xF090};
constexpr IconGlyph settingsIcon{0xE8B8};
constexpr IconGlyph fullscreenIcon{0xE5D0};
constexpr IconGlyph subtitlesIcon{0xE048};
constexpr IconGlyph audioIcon{0xE3A1};

} // namespace

// ---- the button groups ----

int RemoteActionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant RemoteActionListModel::data(const QModelIndex &index, int role) const
{
    // at() turns away a row past the end, so an outdated index yields an empty value.
    const Action *action = index.isValid() ? at(index.row()) : nullptr;
    if (!action)
        return {};
    switch (role) {
    case LabelRole:
        return action->label;
    case IconRole:
        return action->icon;
    case CommandRole:
        // The command is handed out by its name, which send(const QString &) can turn back into
        // the enum. An action without a command, such as the search card, gives an empty string.
        return action->command ? enumName(*action->command) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> RemoteActionListModel::roleNames() const
{
    return {{LabelRole, "label"}, {IconRole, "icon"}, {CommandRole, "command"}};
}

// The pointer refers into m_actions and holds only until the next setActions() that changes the
// list.
const RemoteActionListModel::Action *RemoteActionListModel::at(int row) const
{
    return row >= 0 && row < count() ? &m_actions[size_t(row)] : nullptr;
}

// follow() passes freshly built lists at each change of the environment; the equality test is what
// keeps an unchanged list from resetting its views.
void RemoteActionListModel::setActions(std::vector<Action> actions)
{
    if (actions == m_actions)
        return;
    // Compared before the move, after which neither vector tells the old count from the new.
    const bool countChanges = actions.size() != m_actions.size();
    beginResetModel();
    m_actions = std::move(actions);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

// ---- the screen ----

MobileRemoteScreenState::MobileRemoteScreenState(MobileRemoteScreenEnvironment &environment, QObject *parent)
    : QObject(parent), m_env(environment)
{
    connect(&m_env, &MobileRemoteScreenEnvironment::changed, this, &MobileRemoteScreenState::follow);
    // The signal tells only of later changes, so the starting state is taken here.
    follow();
}

MobileRemoteScreenState::~MobileRemoteScreenState()
{
    // Ends the search while the screen's own members still exist; child objects are deleted only
    // after this body has run.
    if (m_discoveryView && m_discoveryView->isMounted())
        m_discoveryView->unmount();
}

// Brings the whole screen in line with the environment. It can run again without a change of body:
// the discovery view is made only when missing, the selected tab survives while the remote body
// stays, and equal action lists are left alone.
void MobileRemoteScreenState::follow()
{
    // Reconnecting is asked first, so it wins even if the environment also reports a connection.
    const Body body = m_env.isReconnecting() ? Body::reconnecting
            : m_env.isConnected()            ? Body::remote
                                             : Body::discovery;
    m_body = body;
    // The remote control is made anew after the other bodies: Remote tab.
    if (body != Body::remote)
        m_selectedTab = remoteTab;
    // The environment may return null, as it does for a disposed provider; the member then stays
    // null and the next change tries again.
    if (body == Body::discovery && !m_discoveryView) {
        m_discoveryView = m_env.createDiscoveryView(this);
        if (m_discoveryView)
            Q_EMIT discoveryViewChanged();
    } else if (body != Body::discovery && m_discoveryView) {
        // The view ends its search now; its QML goes with the change below
        // and its state after that.
        DiscoveryViewState *old = m_discoveryView.data();
        if (old->isMounted())
            old->unmount();
        // Cleared before the signal, so that a binding reading the property again gets null and
        // not the view about to be deleted.
        m_discoveryView = nullptr;
        Q_EMIT discoveryViewChanged();
        old->deleteLater();
    }

    const i18n::Translations &texts = m_env.texts();
    const auto *remote = texts.companionRemote()->remote();
    using T = RemoteCommandType;
    // An active player leaves no tab chips and shows three player cards; otherwise there are five
    // chips and a single search card.
    if (m_env.playerActive()) {
        m_tabChips.setActions({});
        m_moreCards.setActions({
                {.label = remote->fullscreen(), .icon = int(fullscreenIcon.codePoint), .command = T::fullscreen},
                {.label = remote->subtitles(), .icon = int(subtitlesIcon.codePoint), .command = T::subtitles},
                {.label = remote->audio(), .icon = int(audioIcon.codePoint), .command = T::audioTracks},
        });
    } else {
        m_tabChips.setActions({
                {.label = remote->tabDiscover(), .icon = int(exploreIcon.codePoint), .command = T::tabDiscover},
                {.label = remote->tabLibraries(), .icon = int(librariesIcon.codePoint), .command = T::tabLibraries},
                {.label = remote->tabSearch(),
                 .icon = int(searchIcon.codePoint),
                 .command = T::tabSearch,
                 .opensSearch = true},
                {.label = remote->tabDownloads(), .icon = int(downloadsIcon.codePoint), .command = T::tabDownloads},
                {.label = remote->tabSettings(), .icon = int(settingsIcon.codePoint), .command = T::tabSettings},
        });
        // This card has no command and just opens the search sheet, whereas the search chip above
        // also sends tabSearch.
        m_moreCards.setActions({
                {.label = texts.common()->search(),
                 .icon = int(searchIcon.codePoint),
                 .command = std::nullopt,
                 .opensSearch = true},
        });
    }
    // Sent on each run, changed or not, once the fields and lists are up to date; handlers have to
    // expect repeats.
    Q_EMIT bodyChanged();
    Q_EMIT selectedTabChanged();
    Q_EMIT connectionChanged();
    Q_EMIT deviceChanged();
}

void MobileRemoteScreenState::setSelectedTab(int tab)
{
    // Out-of-range and repeated values are dropped without a signal, which also ends the echo of a
    // two-way binding.
    if (tab < remoteTab || tab > moreTab || tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged();
}

QString MobileRemoteScreenState::attemptText() const
{
    // Only the attempt's number goes into the text; no total is passed.
    return m_env.texts().companionRemote()->remote()->attemptOf({.current = m_env.reconnectAttempts()});
}

// Takes a command by its enum name, the form CommandRole hands out. An unknown name is logged and
// nothing is sent.
void MobileRemoteScreenState::send(const QString &command)
{
    if (const std::optional<RemoteCommandType> type = enumFromName<RemoteCommandType>(command))
        send(*type);
    else
        appLogger(lcCompanionRemote()).warning(QStringLiteral("MobileRemoteScreen: Unknown command: ") + command);
}

void MobileRemoteScreenState::send(RemoteCommandType type, std::optional<QVariantMap> data)
{
    // A light haptic tap would come first; this platform has none.
    appLogger(lcCompanionRemote()).debug(QStringLiteral("MobileRemoteScreen: Sending command: ") + enumText(type));
    m_env.sendCommand(type, std::move(data));
}

// Serves chips and cards alike. A null action, from a row outside the list, does nothing. Command
// and search sheet are independent, so an action may have either or both.
void MobileRemoteScreenState::activate(const RemoteActionListModel::Action *action)
{
    if (!action)
        return;
    if (action->command)
        send(*action->command);
    if (action->opensSearch)
        Q_EMIT searchSheetRequested();
}

void MobileRemoteScreenState::activateChip(int row)
{
    activate(m_tabChips.at(row));
}

void MobileRemoteScreenState::activateCard(int row)
{
    activate(m_moreCards.at(row));
}

void MobileRemoteScreenState::submitSearch(const QString &text)
{
    const QString query = text.trimmed();
    // Blank input sends nothing but still closes the sheet; "  news " is sent as "news".
    if (!query.isEmpty())
        send(RemoteCommandType::search, QVariantMap{{QStringLiteral("query"), query}});
    Q_EMIT searchSheetClosed();
}

// Returns the zone's index in DPadGeometry::zones: 0 up, 1 right, 2 down, 3 left. pressDPadPart(),
// dpadZoneOutline() and dpadIconOrigin() take the same numbers, so reordering the zones shifts all
// of them together. A point in a gap or outside the pad gives dpadNothing.
int MobileRemoteScreenState::dpadPartAt(qreal x, qreal y) const
{
    const std::optional<RemoteCommandType> hit = m_dpad.hitTest(QPointF(x, y));
    if (!hit)
        return dpadNothing;
    if (*hit == RemoteCommandType::select)
        return dpadCentre;
    for (size_t i = 0; i < DPadGeometry::zones.size(); ++i) {
        if (DPadGeometry::zones[i].command == *hit)
            return int(i);
    }
    return dpadNothing;
}

// A number that is neither dpadCentre nor a zone index sends nothing.
void MobileRemoteScreenState::pressDPadPart(int part)
{
    if (part == dpadCentre)
        send(RemoteCommandType::select);
    else if (part >= 0 && part < int(DPadGeometry::zones.size()))
        send(DPadGeometry::zones[size_t(part)].command);
}

QString MobileRemoteScreenState::dpadZoneOutline(int zone) const
{
    if (zone < 0 || zone >= int(DPadGeometry::zones.size()))
        return {};
    return m_dpad.zoneOutline(DPadGeometry::zones[size_t(zone)].startAngle);
}

QPointF MobileRemoteScreenState::dpadIconOrigin(int zone) const
{
    if (zone < 0 || zone >= int(DPadGeometry::zones.size()))
        return {};
    return m_dpad.iconOrigin(DPadGeometry::zones[size_t(zone)].startAngle);
}

void MobileRemoteScreenState::requestDisconnect()
{
    runDetached(disconnectAfterConfirmation(), QStringLiteral("CompanionRemote: Disconnect failed"));
}

QCoro::Task<void> MobileRemoteScreenState::disconnectAfterConfirmation()
{
    const LifeGuard::Token alive = m_life.token();
    MobileRemoteScreenEnvironment *env = &m_env;
    const bool confirmed = co_await env->confirmDisconnect();
    // The screen may have gone while the dialog was open, and the environment with it when the
    // state owns it, so the token is asked before env is used again.
    if (!confirmed || !alive.alive())
        co_return;
    co_await env->leaveSession();
}

void MobileRemoteScreenState::cancelReconnect()
{
    runDetached(m_env.cancelReconnect(), QStringLiteral("CompanionRemote: Cancel reconnect failed"));
}

void MobileRemoteScreenState::retryReconnectNow()
{
    runDetached(m_env.retryReconnectNow(), QStringLiteral("CompanionRemote: Retry reconnect failed"));
}

// ---- in the application ----

namespace {

// The pointer is copied into the coroutine, so while waiting it does not need the environment that
// started it. A null or disposed provider ends it at once. The two coroutines below work the same
// way.
QCoro::Task<void> cancelReconnectOf(QPointer<CompanionRemoteProvider> provider)
{
    if (provider && !provider->isDisposed())
        co_await provider->cancelReconnect();
}

QCoro::Task<void> retryReconnectOf(QPointer<CompanionRemoteProvider> provider)
{
    if (provider && !provider->isDisposed())
        co_await provider->retryReconnectNow();
}

QCoro::Task<void> leaveSessionOf(QPointer<CompanionRemoteProvider> provider)
{
    if (provider && !provider->isDisposed())
        co_await provider->leaveSession();
}

QCoro::Task<bool> confirmDisconnectOver(QPointer<QQuickItem> view, const i18n::Translations &texts)
{
    // The dialog needs a window to open over. Without one the answer is no, so the session is
    // kept.
    if (!view || !view->window())
        co_return false;
    ConfirmDialogRequest request{.title = texts.common()->disconnect_(),
                                 .message = texts.companionRemote()->remote()->disconnectConfirm(),
                                 .confirmText = texts.common()->disconnect_(),
                                 .cancelText = std::nullopt,
                                 .isDestructive = true,
                                 .warning = std::nullopt};
    co_return co_await showConfirmDialog(view, texts, std::move(request));
}

} // namespace

ProviderMobileRemoteScreenEnvironment::ProviderMobileRemoteScreenEnvironment(AppContext &context,
                                                                             CompanionRemoteProvider &provider,
                                                                             QQuickItem *view)
    : m_context(context), m_provider(&provider), m_view(view)
{
    // Passes the provider's changes on as the environment's own signal, which is what makes the
    // screen state run follow().
    connect(&provider, &CompanionRemoteProvider::changed, this, &MobileRemoteScreenEnvironment::changed);
}

bool ProviderMobileRemoteScreenEnvironment::isReconnecting() const
{
    // Without a provider this and isConnected() are both false, which leads follow() to the
    // discovery body.
    return m_provider && m_provider->sessionStatus() == CompanionRemoteProvider::SessionStatus::reconnecting;
}

bool ProviderMobileRemoteScreenEnvironment::isConnected() const
{
    return m_provider && m_provider->isConnected();
}

int ProviderMobileRemoteScreenEnvironment::reconnectAttempts() const
{
    return m_provider ? m_provider->reconnectAttempts() : 0;
}

bool ProviderMobileRemoteScreenEnvironment::playerActive() const
{
    return m_provider && m_provider->playerActive();
}

bool ProviderMobileRemoteScreenEnvironment::hasConnectedDevice() const
{
    return m_provider && m_provider->hasConnectedDevice();
}

QString ProviderMobileRemoteScreenEnvironment::connectedDeviceName() const
{
    return m_provider ? m_provider->connectedDeviceName() : QString();
}

QString ProviderMobileRemoteScreenEnvironment::connectedDevicePlatform() const
{
    return m_provider ? m_provider->connectedDevicePlatform() : QString();
}

bool ProviderMobileRemoteScreenEnvironment::isDesktop() const
{
    // The window size is filled in only when the view sits in a window; until then, as before
    // setView(), the form keeps its default size.
    FormFactorContext form;
    if (m_view && m_view->window())
        form.windowSize = m_view->window()->size();
    return PlatformDetector::isDesktop(form);
}

void ProviderMobileRemoteScreenEnvironment::sendCommand(RemoteCommandType type, std::optional<QVariantMap> data)
{
    // A command that comes after the provider was disposed is dropped without a message.
    if (m_provider && !m_provider->isDisposed())
        m_provider->sendCommand(type, std::move(data));
}

QCoro::Task<void> ProviderMobileRemoteScreenEnvironment::cancelReconnect()
{
    return cancelReconnectOf(m_provider);
}

QCoro::Task<void> ProviderMobileRemoteScreenEnvironment::retryReconnectNow()
{
    return retryReconnectOf(m_provider);
}

QCoro::Task<void> ProviderMobileRemoteScreenEnvironment::leaveSession()
{
    return leaveSessionOf(m_provider);
}

QCoro::Task<bool> ProviderMobileRemoteScreenEnvironment::confirmDisconnect()
{
    return confirmDisconnectOver(m_view, texts());
}

DiscoveryViewState *ProviderMobileRemoteScreenEnvironment::createDiscoveryView(QObject *parent)
{
    if (!m_provider || m_provider->isDisposed())
        return nullptr;
    return createDiscoveryViewState(m_context, *m_provider, parent);
}

const i18n::Translations &ProviderMobileRemoteScreenEnvironment::texts() const
{
    return m_context.localeSettings().currentTranslations();
}

QCoro::Task<QVariant> pushMobileRemoteScreen(AppContext &context, QQuickItem *from, MobileRemoteScreenRequest request)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    QQmlEngine *engine = navigator ? qmlEngine(navigator) : nullptr;
    // The engine of the calling item serves when the navigator has none.
    if (!engine)
        engine = from ? qmlEngine(from) : nullptr;
    // Without a navigator, an engine or a provider no screen opens. The caller gets an invalid
    // QVariant, the same as when the page cannot be made.
    if (!navigator || !engine || !request.provider)
        co_return QVariant();
    // The page does not exist yet, so the environment starts with a null view and gets the real
    // one from setView() below.
    auto *environment = new ProviderMobileRemoteScreenEnvironment(context, *request.provider, nullptr);
    auto *state = new MobileRemoteScreenState(*environment);
    // Makes the state the owner of the environment, so that deleting the state frees both, also
    // when the page fails to load.
    environment->setParent(state);
    QQmlComponent component(engine,
                            QUrl(QStringLiteral("qrc:/Zorvan/companion_remote/screens/MobileRemoteScreen.qml")));
    // Given as an initial property so that the page's bindings find the screen at their first
    // evaluation.
    const QVariantMap properties{{QStringLiteral("screen"), QVariant::fromValue(state)}};
    QQmlContext *parentContext = qmlContext(navigator) ? qmlContext(navigator) : engine->rootContext();
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, parentContext));
    if (!page) {
        appLogger(lcCompanionRemote())
                .warning(QStringLiteral("The remote screen could not be made"), component.errorString());
        delete state;
        co_return QVariant();
    }
    // From here the page owns the state: destroying the page ends the state, its discovery view
    // and the environment.
    state->setParent(page);
    environment->setView(page);
    Route *route = navigator->pushRoute(page);
    // The future is kept by value and awaited, so the route pointer is not used again after the
    // wait.
    const SharedFuture<QVariant> result = route->result();
    const QVariant value = co_await result;
    co_return value;
}

void registerMobileRemoteScreenRoute(ScreenRoutes &routes)
{
    // Binds the route to its request type, so opening it with a MobileRemoteScreenRequest runs
    // pushMobileRemoteScreen().
    routes.add<MobileRemoteScreenRequest>(screen_route::companionRemote, &pushMobileRemoteScreen);
}

} // namespace zorvan
