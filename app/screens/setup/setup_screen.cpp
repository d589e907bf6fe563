/*
 * Runs a start sequence as one coroutine that ends in a single hand-over, either to sign-in or to
 * a session that starts online or offline. Along the way it fills the server rows, and two server
 * streams then update those rows while profile binding runs. Optional callbacks supply the outside
 * work, and a step whose callback is not set is skipped or takes a default. Each wait can outlive
 * the screen, so the sequence checks a life token and the disposed flag before it touches members
 * again.
 */
#include "app/screens/setup/setup_screen.h"
#include "app/widgets/followed_rows.h"

#include "app/downloads/services/download_provider.h"
#include "app/i18n/translations.h"
#include "app/services/startup/shell_log.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QVariantMap>

namespace zorvan {

namespace {

// The logger is built on the first call, not during static initialisation, and is then reused.
const AppLogger &setupScreenLog()
{
    static const AppLogger logger = appLogger(lcShell());
    return logger;
}

const QString kNoConnection = QStringLiteral("none");

} // namespace

SetupScreenState::SetupScreenState(SetupScreenDependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    // The model is given serverRowsChanged as its change signal, so code that alters m_rows has to
    // emit that signal for the view to follow. Rows are matched by "id", which is why the start
    // sequence adds each id once.
    m_serverRowsModel = followedRows(this, &SetupScreenState::serverRowsForQml, &SetupScreenState::serverRowsChanged,
                                     QStringLiteral("id"));
}

SetupScreenState::~SetupScreenState()
{
    // Ending the life first makes the tokens held by suspended coroutines report it, so that on
    // resuming they stop before they read a member.
    m_life.end();
    dispose();
}

void SetupScreenState::start()
{
    // loadSavedCredentials sets m_started itself; testing it here as well avoids launching a
    // detached run that would return at once.
    if (m_started)
        return;
    runDetached(loadSavedCredentials(), QStringLiteral("Setup: start sequence failed"));
}

void SetupScreenState::dispose()
{
    // From here setStatus and replaceWith do nothing, so a sequence still in progress can no
    // longer change the status or hand over.
    m_disposed = true;
    m_progressSubscription.cancel();
    m_statusSubscription.cancel();
}

QVariantList SetupScreenState::serverRowsForQml() const
{
    QVariantList rows;
    for (const SetupServerRow &row : m_rows) {
        // An unset online value is a third state, not offline. The state goes to QML as a number:
        // unset gives 0, true gives 1 and false gives 2.
        const ServerState state = !row.online ? ServerState::connecting
                : *row.online                 ? ServerState::online
                                              : ServerState::offline;
        rows.append(QVariantMap{{QStringLiteral("id"), row.id},
                                {QStringLiteral("name"), row.name},
                                {QStringLiteral("state"), int(state)}});
    }
    return rows;
}

SetupScreenState::HandOverTarget SetupScreenState::handOverTarget() const
{
    if (!m_handedOver)
        return HandOverTarget::none;
    return m_handedOver->target == SetupHandOver::Target::signIn ? HandOverTarget::signIn : HandOverTarget::session;
}

void SetupScreenState::setStatus(const QString &text)
{
    if (!mounted() || text == m_statusText)
        return;
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void SetupScreenState::replaceWith(SetupHandOver handOver)
{
    // The first hand-over wins; later calls are dropped without a signal.
    if (!mounted() || m_handedOver)
        return;
    // Stored before the signals go out, because the handOver properties read m_handedOver and a
    // slot may query them immediately.
    m_handedOver = handOver;
    Q_EMIT handOverTargetChanged();
    Q_EMIT handOverModeChanged();
    // The parameter hides the signal of the same name, hence the explicit this.
    Q_EMIT this->handOver();
}

QCoro::Task<void> SetupScreenState::loadSavedCredentials()
{
    if (m_started)
        co_return;
    m_started = true;
    const LifeGuard::Token life = m_life.token();
    // The token is tested before mounted(), which reads a member: once the object is destroyed,
    // the short circuit keeps `this` untouched. The token is captured by value, so it lives in the
    // coroutine and not in the screen.
    auto gone = [this, life] { return !life.alive() || !mounted(); };
    const i18n::Translations *texts = m_deps.texts ? m_deps.texts() : nullptr;
    // Without translations each text is empty, and the sequence still runs.
    auto text = [texts](auto pick) { return texts ? pick(*texts) : QString(); };
    auto breadcrumb = [this](const QString &message) {
        if (m_deps.breadcrumb)
            m_deps.breadcrumb(message);
    };
    auto mark = [this](const QString &phase) {
        if (m_deps.markPhase)
            m_deps.markPhase(phase);
    };

    // Tested ahead of the migration and of loading connections, so neither runs when recovery is
    // required.
    if (m_deps.recovery == TvosDatabaseRecoveryOutcome::recoveryRequired) {
        const QString notice = text([](const i18n::Translations &t) { return t.auth()->localDataRecoveryRequired(); });
        co_await NextTurn{};
        if (gone())
            co_return;
        replaceWith({.target = SetupHandOver::Target::signIn, .notice = notice, .recoveryStep = true});
        co_return;
    }
    setStatus(text([](const i18n::Translations &t) { return t.common()->checkingNetwork(); }));

    if (m_deps.bootMigration) {
        try {
            const int pruned = co_await life.guard(m_deps.bootMigration());
            if (pruned > 0) {
                setupScreenLog().info(QStringLiteral("Setup: pruned %1 unreferenced MediaBrowser connection%2")
                                              .arg(pruned)
                                              .arg(pruned == 1 ? QString() : QStringLiteral("s")));
            }
        } catch (...) {
            setupScreenLog().warning(QStringLiteral("Boot-time migration failed"), errorText(std::current_exception()));
        }
        // Placed after the try block so that it covers both success and a logged failure.
        if (gone())
            co_return;
    }

    breadcrumb(QStringLiteral("Checking network connectivity"));
    bool hasNetwork = true;
    if (m_deps.checkConnectivity) {
        try {
            const QStringList kinds = co_await life.guard(namedTimeout(
                    m_deps.checkConnectivity(), m_deps.connectivityTimeoutMs, QStringLiteral("Connectivity check")));
            // One "none" anywhere in the list means no network, even beside other kinds; an empty
            // list counts as a network.
            hasNetwork = !kinds.contains(kNoConnection);
        } catch (...) {
            // A check that fails or takes too long counts as a network.
            setupScreenLog().debug(QStringLiteral("Setup: connectivity check failed"),
                                   errorText(std::current_exception()));
            hasNetwork = true;
        }
        if (gone())
            co_return;
    }
    breadcrumb(QStringLiteral("Network check done: hasNetwork=")
               + (hasNetwork ? QStringLiteral("true") : QStringLiteral("false")));
    setStatus(text([](const i18n::Translations &t) { return t.common()->loadingServers(); }));

    std::vector<Connection> connections;
    try {
        if (m_deps.loadConnections)
            connections = co_await life.guard(m_deps.loadConnections());
    } catch (...) {
        setupScreenLog().error(QStringLiteral("Setup: failed to load connections; returning to auth"),
                               errorText(std::current_exception()));
        // A load failure leads to sign-in, not offline mode, since no stored connection is known
        // to exist.
        if (!gone())
            replaceWith({.target = SetupHandOver::Target::signIn});
        co_return;
    }
    if (gone())
        co_return;
    mark(QStringLiteral("credentials_loaded"));
    // Tested before the network result: with nothing stored, the sign-in screen follows even
    // without a network.
    if (connections.empty()) {
        replaceWith({.target = SetupHandOver::Target::signIn});
        co_return;
    }
    if (!hasNetwork) {
        co_await enterOfflineMode();
        co_return;
    }

    // These totals feed the breadcrumb only and can exceed the row count. If two Plex accounts
    // both list one server, plexServers is 2 but a single row is added, with the name met first.
    int plexServers = 0;
    int mediaBrowser = 0;
    for (const Connection &connection : connections) {
        if (const PlexAccountConnection *plex = connection.plexAccount()) {
            for (const PlexServer &server : plex->servers) {
                ++plexServers;
                if (std::none_of(m_rows.begin(), m_rows.end(),
                                 [&](const SetupServerRow &row) { return row.id == server.clientIdentifier; }))
                    m_rows.push_back({server.clientIdentifier, server.name, std::nullopt});
            }
        } else if (const JellyfinConnection *jellyfin = connection.jellyfin()) {
            ++mediaBrowser;
            if (std::none_of(m_rows.begin(), m_rows.end(),
                             [&](const SetupServerRow &row) { return row.id == jellyfin->serverMachineId; }))
                m_rows.push_back({jellyfin->serverMachineId, jellyfin->serverName, std::nullopt});
        }
    }
    Q_EMIT serverRowsChanged();
    breadcrumb(QStringLiteral("Handing off to MainScreen with %1 Plex + %2 MediaBrowser server(s)")
                       .arg(plexServers)
                       .arg(mediaBrowser));
    setStatus(text([](const i18n::Translations &t) { return t.common()->connectingToServers(); }));

    // Has to finish before the active profile and the profile count are read below, as both
    // decisions depend on the reloaded profiles.
    if (m_deps.reloadProfiles)
        co_await m_deps.reloadProfiles();
    if (gone())
        co_return;
    const bool hasActive = m_deps.hasActiveProfile && m_deps.hasActiveProfile();
    const int profiles = m_deps.profileCount ? m_deps.profileCount() : 0;
    if (!hasActive && profiles == 0) {
        setupScreenLog().warning(QStringLiteral(
                "Setup: stored connections exist but no profiles resolved after bootstrap; returning to auth"));
        replaceWith({.target = SetupHandOver::Target::signIn});
        co_return;
    }
    // Bound after the rows exist and before binding starts, so that early progress events find
    // both a listener and a row to update.
    bindServerStatusListener();
    mark(QStringLiteral("binding_started"));
    if (m_deps.startBinding)
        m_deps.startBinding();

    bool picker = false;
    // With profiles but no active one, the picker is shown without asking the setting.
    if (!hasActive && profiles > 0)
        picker = true;
    else if (m_deps.requiresSelectionOnOpen)
        picker = co_await m_deps.requiresSelectionOnOpen();
    if (gone())
        co_return;

    bool bound = false;
    if (picker) {
        if (m_deps.showProfilePicker)
            co_await m_deps.showProfilePicker();
        if (gone())
            co_return;
        // Read again because hasActive dates from before the picker. If there is still no active
        // profile, bound stays false and only an online server can avoid offline mode.
        const bool activeNow = m_deps.hasActiveProfile && m_deps.hasActiveProfile();
        bound = activeNow && m_deps.currentBindingResult && m_deps.currentBindingResult();
    } else {
        if (m_deps.awaitBindingSettle)
            bound = co_await m_deps.awaitBindingSettle();
        if (gone())
            co_return;
    }
    mark(QStringLiteral("binding_settled"));

    const bool anyOnline = m_deps.servers && !m_deps.servers->onlineServerIds().isEmpty();
    // Either condition is enough: a binding that failed still opens an online session when one
    // server is online.
    if (bound || anyOnline) {
        if (m_deps.downloads)
            co_await m_deps.downloads->refreshMetadataFromCache();
        if (gone())
            co_return;
        mark(QStringLiteral("main_screen"));
        replaceWith({.target = SetupHandOver::Target::session,
                     .isOfflineMode = false,
                     .skipInitialProfileSelection = picker});
        co_return;
    }
    setupScreenLog().warning(QStringLiteral("Setup: no servers online after startup bind; starting offline mode"));
    co_await enterOfflineMode();
}

QCoro::Task<void> SetupScreenState::enterOfflineMode()
{
    if (m_offlineEntered)
        co_return;
    // Set before the first wait, so a second call made meanwhile returns at once.
    m_offlineEntered = true;
    const LifeGuard::Token life = m_life.token();
    const i18n::Translations *texts = m_deps.texts ? m_deps.texts() : nullptr;
    if (texts)
        setStatus(texts->common()->startingOfflineMode());
    if (m_deps.downloads)
        co_await m_deps.downloads->ensureLoaded();
    if (!life.alive() || !mounted())
        co_return;
    if (m_deps.markPhase)
        m_deps.markPhase(QStringLiteral("main_screen"));
    replaceWith({.target = SetupHandOver::Target::session, .isOfflineMode = true});
}

void SetupScreenState::bindServerStatusListener()
{
    // Dropping earlier subscriptions first keeps a repeated call from handling each event twice.
    m_progressSubscription.cancel();
    m_statusSubscription.cancel();
    if (!m_deps.servers)
        return;
    m_progressSubscription = m_deps.servers->connectProgressStream().listen([this](const ConnectProgress &event) {
        if (!mounted())
            return;
        for (SetupServerRow &row : m_rows) {
            if (row.id == event.serverId) {
                // A progress event concerns one server and signals even if the value is the same;
                // an unknown id is ignored.
                row.online = event.online;
                Q_EMIT serverRowsChanged();
                return;
            }
        }
    });
    m_statusSubscription = m_deps.servers->statusStream().listen([this](const ServerStatusMap &statuses) {
        if (!mounted())
            return;
        bool changed = false;
        for (SetupServerRow &row : m_rows) {
            const auto found = statuses.constFind(row.id);
            // An unset value differs from both true and false, so the first status for a
            // connecting row always counts as a change. Rows absent from the map keep their state,
            // and the signal goes out once for the whole map.
            if (found != statuses.constEnd() && row.online != *found) {
                row.online = *found;
                changed = true;
            }
        }
        if (changed)
            Q_EMIT serverRowsChanged();
    });
}

} // namespace zorvan
