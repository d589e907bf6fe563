/*
 * Loads the activities of the servers into a panel that refreshes itself while open, and cancels
 * single activities. togglePanel() opens the panel and starts a refresh; runRefresh() awaits the
 * loader, publishes through setPanelData() and arms the poll timer, which starts the next refresh
 * silently. Each refresh carries a life token and an abort controller, and one that is no longer
 * current publishes nothing. Closing the panel or destroying the object stops the timer and aborts
 * the running load.
 */
#include "app/widgets/bars/server_activities_button.h"
#include "app/widgets/followed_rows.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/widgets/controls/forms_log.h"
#include "app/widgets/dialogs/async_form_state.h"

#include <QPointer>

namespace zorvan {

namespace {

// One server's part of a load: its entry, nothing (no Plex client), or the
// failure that ended it.
struct ServerLoad
{
    std::optional<QVariantMap> result;
    // Stored rather than thrown, so a failing server does not keep loadServers() from awaiting the
    // others.
    std::exception_ptr failure;
};

QCoro::Task<ServerLoad> loadServer(std::shared_ptr<PlexClient> client, QString serverId,
                                   std::shared_ptr<AbortController> abort)
{
    ServerLoad load;
    try {
        const QList<PlexActivity> activities =
                co_await client->administration().getActivities(QPointer<AbortController>(abort.get()));
        QString name = client->serverName();
        if (name.isEmpty())
            name = serverId;
        load.result = ServerActivitiesButtonState::serverResult(serverId, name, activities);
    } catch (...) {
        load.failure = std::current_exception();
    }
    co_return load;
}

// Every server at once; joined before the panel changes once.
QCoro::Task<QVariantList> loadServers(ActivityServers servers, std::shared_ptr<AbortController> abort)
{
    std::vector<QCoro::Task<ServerLoad>> loads;
    const QStringList ids = servers.serverIds();
    for (const QString &serverId : ids) {
        // Creating the task already starts its request, since a QCoro task runs at once up to its
        // first suspension; the loop below only collects. A server without a client is left out.
        if (std::shared_ptr<PlexClient> client = servers.clientFor(serverId))
            loads.push_back(loadServer(std::move(client), serverId, abort));
    }
    QVariantList results;
    std::exception_ptr failure;
    // Awaited in the order of the ids, so the order of the entries does not depend on which server
    // answers first. If one of two servers fails, the other is still awaited, but the first
    // failure is rethrown and no entries are returned.
    for (QCoro::Task<ServerLoad> &task : loads) {
        ServerLoad load = co_await std::move(task);
        if (load.failure && !failure)
            failure = load.failure;
        if (load.result)
            results << *load.result;
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return results;
}

QCoro::Task<void> cancelOnServer(ActivityServers servers, QString serverId, QString uuid)
{
    std::shared_ptr<PlexClient> client = servers.clientFor(serverId);
    if (!client)
        co_return;
    co_await client->administration().cancelActivity(std::move(uuid));
}

} // namespace

ServerActivitiesButtonState::ServerActivitiesButtonState(QObject *parent) : QObject(parent)
{
    m_activityModel = followedRows(this, &ServerActivitiesButtonState::activityRows,
                                   &ServerActivitiesButtonState::activitiesChanged, QStringLiteral("serverId"));
}

ServerActivitiesButtonState::~ServerActivitiesButtonState()
{
    // Ended before removeOverlay(), which then closes the panel without emitting a signal from the
    // destructor.
    m_life.end();
    removeOverlay();
}

void ServerActivitiesButtonState::useServers(MultiServerProvider *provider)
{
    if (!provider) {
        setLoader({});
        setCanceller({});
        return;
    }
    setLoader(serversLoader(providerServers(*provider)));
    setCanceller(serversCanceller(providerServers(*provider)));
}

bool ServerActivitiesButtonState::hasTasks() const
{
    // A server without activities still has an entry, so the inner lists are checked and not the
    // number of entries.
    for (const QVariant &entry : m_activities) {
        if (!entry.toMap().value(QStringLiteral("activities")).toList().isEmpty())
            return true;
    }
    return false;
}

void ServerActivitiesButtonState::togglePanel()
{
    if (m_panelOpen) {
        removeOverlay();
        return;
    }
    // Set before startRefresh(), which does nothing while the panel is closed.
    m_panelOpen = true;
    Q_EMIT panelOpenChanged();
    setPanelData(PanelState::loading, {});
    startRefresh(false);
}

void ServerActivitiesButtonState::removeOverlay()
{
    m_pollTimer.stop();
    m_life.supersede();
    // m_runningLoad is emptied before abort() is called, so anything that reacts to the abort at
    // once no longer finds this load as the running one.
    if (std::shared_ptr<AbortController> running = std::exchange(m_runningLoad, nullptr))
        running->abort();
    if (m_panelOpen) {
        m_panelOpen = false;
        if (!m_life.ended())
            Q_EMIT panelOpenChanged();
    }
}

bool ServerActivitiesButtonState::isCurrentLoad(const LifeGuard::Token &load) const
{
    return m_life.isCurrent(load) && m_panelOpen;
}

bool ServerActivitiesButtonState::ownsLoad(const LifeGuard::Token &load,
                                           const std::shared_ptr<AbortController> &controller) const
{
    return isCurrentLoad(load) && controller == m_runningLoad;
}

void ServerActivitiesButtonState::setPanelData(PanelState state, QVariantList results)
{
    // State and list are both stored before either signal goes out, so a handler of
    // panelStateChanged already reads the matching list.
    const bool stateMoved = state != m_panelState;
    m_panelState = state;
    m_activities = std::move(results);
    if (m_life.ended())
        return;
    if (stateMoved)
        Q_EMIT panelStateChanged();
    Q_EMIT activitiesChanged();
}

void ServerActivitiesButtonState::startRefresh(bool silent)
{
    if (m_life.ended() || !m_panelOpen)
        return;
    m_pollTimer.stop();
    const LifeGuard::Token load = m_life.begin();
    auto controller = std::make_shared<AbortController>();
    // The new controller is in place before the previous one is aborted, so a refresh that ends
    // inside abort() fails ownsLoad() and leaves the new load alone.
    if (std::shared_ptr<AbortController> previous = std::exchange(m_runningLoad, controller))
        previous->abort();
    if (!silent)
        setPanelData(PanelState::loading, {});
    runDetached(runRefresh(controller, load, silent), QStringLiteral("Failed to load server activities"));
}

QCoro::Task<void> ServerActivitiesButtonState::runRefresh(std::shared_ptr<AbortController> controller,
                                                          LifeGuard::Token load, bool silent)
{
    // This token tells whether the object still exists and guards member access after the await;
    // load tells whether this refresh is still the current one.
    const LifeGuard::Token life = m_life.token();
    bool pollDue = false;
    QVariantList results;
    std::exception_ptr failure;
    try {
        // Without a loader the results stay empty and the panel counts as loaded.
        if (m_loader)
            results = co_await m_loader(controller);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!life.alive())
        co_return;
    if (!failure) {
        if (!ownsLoad(load, controller))
            co_return;
        setPanelData(PanelState::loaded, std::move(results));
        pollDue = true;
    } else if (!isCancellation(failure) && ownsLoad(load, controller)) {
        if (silent) {
            // A background refresh keeps the list it had and tries again.
            appLogger(lcForms()).debug(QStringLiteral("Server activities refresh failed"), formFailureText(failure));
            pollDue = true;
        } else {
            appLogger(lcForms()).warning(QStringLiteral("Failed to load server activities"), formFailureText(failure));
            // pollDue stays false here, so after a failed refresh that was not silent the panel
            // keeps its error state and no poll follows.
            setPanelData(PanelState::error, {});
        }
    }
    // A refresh that was replaced must not clear the controller of its successor.
    if (controller == m_runningLoad)
        m_runningLoad.reset();
    // Asked again because handlers of the signals from setPanelData() may have closed the panel or
    // started another refresh.
    if (pollDue && isCurrentLoad(load))
        schedulePoll(load);
}

// Called when a refresh has ended, so the interval runs from the end of one load to the start of
// the next and slow loads do not overlap.
void ServerActivitiesButtonState::schedulePoll(const LifeGuard::Token &load)
{
    m_pollTimer.stop();
    if (!isCurrentLoad(load))
        return;
    m_pollTimer.start(pollIntervalMs, [this, load] {
        if (load.alive() && isCurrentLoad(load))
            startRefresh(true);
    });
}

void ServerActivitiesButtonState::cancelActivity(const QString &serverId, const QString &uuid)
{
    runDetached(runCancelActivity(serverId, uuid), QStringLiteral("Cancelling a server activity failed"));
}

QCoro::Task<void> ServerActivitiesButtonState::runCancelActivity(QString serverId, QString uuid)
{
    if (!m_canceller)
        co_return;
    const LifeGuard::Token life = m_life.token();
    try {
        co_await m_canceller(std::move(serverId), std::move(uuid));
    } catch (...) {
        // Nothing is shown and the list stays as it is.
        appLogger(lcForms()).debug(QStringLiteral("Cancelling a server activity failed"),
                                   formFailureText(std::current_exception()));
        co_return;
    }
    if (!life.alive() || !m_panelOpen)
        co_return;
    // Not silent, so the old list gives way to the loading state until the new one arrives.
    startRefresh(false);
}

QVariantMap ServerActivitiesButtonState::serverResult(const QString &serverId, const QString &serverName,
                                                      const QList<PlexActivity> &activities)
{
    QVariantList entries;
    for (const PlexActivity &activity : activities) {
        // Progress is held to 0 to 100: 130 becomes 100 and -1 becomes 0. The subtitle key is
        // present only when there is text for it.
        QVariantMap entry{{QStringLiteral("uuid"), activity.uuid},
                          {QStringLiteral("title"), activity.title},
                          {QStringLiteral("progress"), std::clamp(activity.progress, 0, 100)},
                          {QStringLiteral("cancellable"), activity.cancellable}};
        if (activity.subtitle && !activity.subtitle->isEmpty())
            entry.insert(QStringLiteral("subtitle"), *activity.subtitle);
        entries << entry;
    }
    return {{QStringLiteral("serverId"), serverId},
            {QStringLiteral("serverName"), serverName},
            {QStringLiteral("activities"), entries}};
}

// Both functions hold a reference to the provider, which must outlive them. Ids and clients are
// looked up anew on each call, so a load sees the servers online at that moment.
ActivityServers ServerActivitiesButtonState::providerServers(MultiServerProvider &provider)
{
    return {.serverIds = [&provider] { return provider.onlineServerIds(); },
            .clientFor =
                    [&provider](const QString &serverId) {
                        // A client of another type becomes null here, which callers treat as a
                        // server to skip.
                        return std::dynamic_pointer_cast<PlexClient>(provider.getPlexClientForServer(serverId));
                    }};
}

ServerActivitiesButtonState::Loader ServerActivitiesButtonState::serversLoader(ActivityServers servers)
{
    // The lambda is not a coroutine itself: loadServers() gets its own copy of servers, which
    // lasts as long as the load even if the loader is replaced meanwhile.
    return [servers](std::shared_ptr<AbortController> abort) { return loadServers(servers, std::move(abort)); };
}

ServerActivitiesButtonState::Canceller ServerActivitiesButtonState::serversCanceller(ActivityServers servers)
{
    return [servers](QString serverId, QString uuid) {
        return cancelOnServer(servers, std::move(serverId), std::move(uuid));
    };
}

} // namespace zorvan
