/*
 * Runs the form that adds a Jellyfin or Emby server, from typed or discovered addresses to a
 * stored connection. A probe races the entered addresses and stores the winner in m_raceResult and
 * m_resolvedServer; password sign-in and Quick Connect both start from that pair and end in
 * persistAndExit, which picks the receiving profile, saves and emits finished. Network work runs
 * as coroutines through runAsync, which takes the operation and a function that words its failure.
 * Since the screen can close during any wait, each step checks a life token or isMounted() before
 * it touches the form again. Quick Connect and local discovery also carry a token per attempt, so
 * a late result of an older one is dropped.
 */
#include "app/screens/settings/add_jellyfin_screen.h"
#include "app/widgets/followed_rows.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/exceptions/media_server_url_exception.h"
#include "app/i18n/translations.h"
#include "app/screens/settings/jellyfin_screens_log.h"
#include "app/services/jellyfin/jellyfin_auth_header.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/text/display_safe_error.h"

#include <QUuid>
#include <QVariantMap>

namespace zorvan {

namespace {

QString productWord(MediaBrowserDialect dialect)
{
    return dialect == MediaBrowserDialect::emby ? QStringLiteral("Emby") : QStringLiteral("Jellyfin");
}

// The text a failure of the server's own kind shows: its translated text,
// else its message.
template <typename E>
std::optional<QString> userFacingText(const std::exception_ptr &failure)
{
    // Stays empty unless the failure is an E, and the caller then falls back to its own general
    // wording.
    std::optional<QString> text;
    visitError<E>(failure,
                  [&text](const E &error) { text = error.userMessage() ? *error.userMessage() : error.message(); });
    if (text)
        return displaySafeErrorText(*text);
    return std::nullopt;
}

} // namespace

// Failure to read the version does not stop a sign-in: an exception or a blank result is logged
// and replaced by "1.0". The result is trimmed first, so " 2.3 " gives "2.3" and a string of
// spaces counts as empty.
QString resolveJellyfinClientVersion(const std::function<QString()> &read)
{
    static const QString fallback = QStringLiteral("1.0");
    QString version;
    try {
        version = (read ? read() : jellyfinClientVersion()).trimmed();
    } catch (...) {
        appLogger(lcJellyfinScreens())
                .warning(QStringLiteral("Failed to resolve package version; using Jellyfin client version 1.0"),
                         errorText(std::current_exception()));
        return fallback;
    }
    if (version.isEmpty()) {
        appLogger(lcJellyfinScreens())
                .warning(QStringLiteral("Package version is empty; using Jellyfin client version 1.0"));
        return fallback;
    }
    return version;
}

// Builds the focus name of a discovered row: id "abc" gives "AddJellyfin:Discovered:abc". The row
// data and the list of focus labels both use it, so the two match.
QString AddJellyfinScreenState::discoveredServerLabel(const QString &serverId)
{
    return QStringLiteral("AddJellyfin:Discovered:") + serverId;
}

AddJellyfinScreenState::AddJellyfinScreenState(AddJellyfinScreenDependencies deps, MediaBrowserDialect dialect,
                                               std::optional<Profile> profile, QObject *parent)
    : QObject(parent),
      m_deps(std::move(deps)),
      m_dialect(dialect),
      m_profile(std::move(profile)),
      m_urlController(createTextEditingController()),
      m_usernameController(createTextEditingController()),
      m_passwordController(createTextEditingController())
{
    // Any edit by the user while a server is resolved goes back to entering
    // addresses; the text the probe writes is not an edit of the user's.
    connect(m_urlController, &TextEditingController::valueChanged, this, [this] {
        // A signal that leaves the text unchanged is ignored. Text written by the code itself can
        // still get through here, and is then stopped by m_settingUrlText in urlEditedByUser.
        if (m_urlController->text() != m_lastUrlText) {
            m_lastUrlText = m_urlController->text();
            urlEditedByUser();
        }
    });
    m_discoveredServerModel = followedRows(this, &AddJellyfinScreenState::discoveredServerList,
                                           &AddJellyfinScreenState::discoveredServersChanged);
}

AddJellyfinScreenState::~AddJellyfinScreenState()
{
    // The controllers go with the state; nothing may react to them any more.
    if (m_urlController)
        disconnect(m_urlController, nullptr, this, nullptr);
}

QString AddJellyfinScreenState::dialectId() const
{
    return m_dialect == MediaBrowserDialect::emby ? QStringLiteral("emby") : QStringLiteral("jellyfin");
}

QString AddJellyfinScreenState::product() const
{
    return productWord(m_dialect);
}

const i18n::Translations &AddJellyfinScreenState::texts() const
{
    return *m_deps.texts();
}

QString AddJellyfinScreenState::title() const
{
    return texts().addServer()->addMediaBrowserTitle({.product = product()});
}

QString AddJellyfinScreenState::urlPlaceholder() const
{
    return m_dialect == MediaBrowserDialect::emby ? QStringLiteral("https://emby.example.com")
                                                  : QStringLiteral("https://jellyfin.example.com");
}

QString AddJellyfinScreenState::serverName() const
{
    return m_resolvedServer ? m_resolvedServer->name : QString();
}

QString AddJellyfinScreenState::serverVersionLine() const
{
    // Before a server is resolved the line is empty; with version 10.9 it reads "Jellyfin 10.9".
    if (!m_resolvedServer)
        return {};
    return product() + QLatin1Char(' ') + m_resolvedServer->version;
}

bool AddJellyfinScreenState::quickConnectOffered() const
{
    // Needs all three: the Jellyfin form, a server that reported the feature, and a probe result
    // that is still held.
    return m_dialect == MediaBrowserDialect::jellyfin && m_quickConnectAvailable && isResolved();
}

bool AddJellyfinScreenState::quickConnectPending() const
{
    // True from the moment a code has been received until the attempt is cancelled, expires or
    // fails.
    return m_dialect == MediaBrowserDialect::jellyfin && m_quickConnectInitiation.has_value();
}

QString AddJellyfinScreenState::quickConnectCode() const
{
    return m_quickConnectInitiation ? m_quickConnectInitiation->code : QString();
}

QVariantList AddJellyfinScreenState::discoveredServerList() const
{
    // Each server becomes a map whose keys are the names QML reads, so renaming a key here means
    // changing the page too.
    QVariantList out;
    for (const DiscoveredJellyfinServer &server : m_discoveredServers) {
        out << QVariantMap{{QStringLiteral("id"), server.id},
                           {QStringLiteral("name"), server.name},
                           {QStringLiteral("address"), server.address},
                           {QStringLiteral("focusLabel"), discoveredServerLabel(server.id)}};
    }
    return out;
}

QStringList AddJellyfinScreenState::discoveredServerFocusLabels() const
{
    return m_discoveredServerFocus;
}

void AddJellyfinScreenState::initState()
{
    AsyncFormStateMixin::initState();
    // Discovery runs detached, so the form can be used while it searches.
    runDetached(discoverLocalServers(), QStringLiteral("Local server discovery failed"));
}

void AddJellyfinScreenState::dispose()
{
    // A pending Quick Connect poll stops, its wait too; its outcome is dropped.
    m_quickConnectCancelled = true;
    // The attempt is made stale before its poll is aborted, so a poll that wakes from the abort
    // finds that it no longer counts and leaves the form alone.
    m_quickConnectAttempts.supersede();
    stopQuickConnectPoll();
    m_discoveries.supersede();
    m_discoveredServerFocus.clear();
    // Disposed once already: the controllers are gone.
    if (m_urlController)
        disconnect(m_urlController, nullptr, this, nullptr);
    AsyncFormStateMixin::dispose();
    // Cleared after the base class has been disposed. enteredUrls and the destructor test
    // m_urlController for null because they can run after this point.
    m_urlController = nullptr;
    m_usernameController = nullptr;
    m_passwordController = nullptr;
}

QStringList AddJellyfinScreenState::enteredUrls() const
{
    return JellyfinEndpointDiscovery::parseUserEnteredUrls(m_urlController ? m_urlController->text() : QString());
}

// The race result and the server are set and cleared as a pair: sign-in and Quick Connect check
// isResolved() and then read both. It does not notify anyone, so callers wrap it in setState.
void AddJellyfinScreenState::clearResolvedServer()
{
    m_raceResult.reset();
    m_resolvedServer.reset();
    m_quickConnectAvailable = false;
}

void AddJellyfinScreenState::changeServer()
{
    if (!isMounted() || busy())
        return;
    setState([this] { clearResolvedServer(); });
}

void AddJellyfinScreenState::urlEditedByUser()
{
    // There is no busy() check, so an edit made during a sign-in also drops the server. This is
    // why the running operations work on copies.
    if (!isMounted() || m_settingUrlText || !isResolved())
        return;
    setState([this] { clearResolvedServer(); });
}

// The user name is required only once a server is resolved, since before that the same button
// merely probes. With an address typed and no name, an unresolved form passes and a resolved one
// fails.
bool AddJellyfinScreenState::validateForSignIn()
{
    std::optional<QString> urlError;
    std::optional<QString> usernameError;
    if (enteredUrls().isEmpty())
        urlError = texts().addServer()->required();
    if (isResolved() && m_usernameController->text().trimmed().isEmpty())
        usernameError = texts().addServer()->required();
    // The form is rebuilt only when a message appears, changes or goes away.
    if (urlError != m_urlError || usernameError != m_usernameError) {
        setState([&] {
            m_urlError = urlError;
            m_usernameError = usernameError;
        });
    }
    return !urlError && !usernameError;
}

// The target field may first appear with the rebuild that setState causes, so the request waits
// for the next frame, or the next turn when no frame hook is set. By then the screen may be gone:
// the token is tested first because isMounted() needs a living object.
void AddJellyfinScreenState::requestFocusAfterFrame(const QString &label)
{
    const LifeGuard::Token life = screenLife().token();
    auto focus = [this, life, label] {
        if (life.alive() && isMounted())
            Q_EMIT focusRequested(label);
    };
    if (m_deps.afterFrame)
        m_deps.afterFrame(std::move(focus));
    else
        runInNextTurn(std::move(focus));
}

// Every operation builds its own service and holds it in its coroutine frame, so the service lasts
// through the calls made on it. A missing or blank device name becomes "Zorvan".
QCoro::Task<std::unique_ptr<JellyfinConnectionAuthService>> AddJellyfinScreenState::buildAuthServiceAsync()
{
    QString deviceName;
    const LifeGuard::Token life = screenLife().token();
    if (m_deps.deviceName)
        deviceName = (co_await life.guard(m_deps.deviceName())).trimmed();
    if (deviceName.isEmpty())
        deviceName = QStringLiteral("Zorvan");
    JellyfinConnectionAuthService::Options options{.dialect = m_dialect,
                                                   .version = resolveJellyfinClientVersion(m_deps.packageVersion),
                                                   .deviceName = deviceName,
                                                   .makeTransport = {}};
    co_return m_deps.makeAuthService(std::move(options));
}

QString AddJellyfinScreenState::mapProbeFailure(const std::exception_ptr &failure) const
{
    // A problem with the address itself is shown in its own words; everything else is wrapped in
    // the general probe message.
    if (std::optional<QString> text = userFacingText<MediaServerUrlException>(failure))
        return *text;
    return texts().addServer()->probeFailed({.probeError = formFailureText(failure)});
}

void AddJellyfinScreenState::probe()
{
    if (!isMounted() || busy())
        return;
    runDetached(runProbe(), QStringLiteral("Server probe failed"));
}

QCoro::Task<void> AddJellyfinScreenState::runProbe()
{
    if (!isMounted())
        co_return;
    const JellyfinEndpointUserInputCandidates candidates =
            JellyfinEndpointDiscovery::buildUserInputCandidates(enteredUrls(), m_dialect);
    // Input that yields no usable address ends here with a message, before any service is built.
    if (candidates.baseUrls.isEmpty()) {
        setErrorText(texts().addServer()->enterMediaBrowserUrlError({.product = product()}));
        co_return;
    }
    const LifeGuard::Token life = screenLife().token();
    // Written by the operation through a reference and read after runAsync, so it has to live in
    // this outer frame.
    bool autoStart = false;
    std::function<QCoro::Task<void>()> operation = [this, life, candidates, &autoStart]() -> QCoro::Task<void> {
        std::unique_ptr<JellyfinConnectionAuthService> service = co_await life.guard(buildAuthServiceAsync());
        JellyfinEndpointRaceResult race = co_await life.guard(service->raceEndpoints(
                candidates.baseUrls, candidates.baseUrlValidationGroups, candidates.baseUrlsToPersist));
        // A server that does not report its dialect is taken to be of the kind the form was opened
        // for.
        const MediaBrowserDialect effective = race.serverInfo.dialect.value_or(m_dialect);
        bool quickConnect = false;
        // Asked only when the form and the server are both Jellyfin. An Emby server entered in the
        // Jellyfin form therefore leaves quickConnect false.
        if (m_dialect == MediaBrowserDialect::jellyfin && effective == MediaBrowserDialect::jellyfin)
            quickConnect = co_await service->isQuickConnectEnabled(race.activeBaseUrl);
        // The wait above is not guarded, so the screen is checked by hand before any member is
        // changed.
        if (!life.alive() || !isMounted())
            co_return;
        setState([this, &race, quickConnect] {
            m_resolvedServer = race.serverInfo;
            m_quickConnectAvailable = quickConnect;
            // The server is already stored at this point, so without the flag the text change
            // would count as a user edit and clear it again.
            m_settingUrlText = true;
            // The field now shows the addresses kept by the race, one per line: two addresses make
            // two lines.
            m_urlController->setText(race.baseUrls.join(QLatin1Char('\n')));
            // Records the written text, so a later signal with the same text is not taken for an
            // edit.
            m_lastUrlText = m_urlController->text();
            m_settingUrlText = false;
            m_urlError.reset();
            // Comes last because the lines above still read serverInfo and baseUrls from race.
            m_raceResult = std::move(race);
        });
        // On a TV, Quick Connect starts by itself when available, which spares typing; otherwise
        // focus goes to the user name.
        autoStart = quickConnect && m_deps.isTv && m_deps.isTv();
        if (!autoStart)
            requestFocusAfterFrame(QString::fromUtf16(usernameLabel));
    };
    std::function<QString(const std::exception_ptr &)> onError = [this](const std::exception_ptr &failure) {
        return mapProbeFailure(failure);
    };
    const bool completed = co_await life.guard(runAsync(std::move(operation), std::move(onError)));
    // Started after the probe's runAsync has finished, because runQuickConnect opens a runAsync of
    // its own.
    if (completed && autoStart && isMounted())
        co_await runQuickConnect();
}

// Puts the address of the chosen row in the field and probes it at once. The index comes from QML,
// so it is checked against the current list.
void AddJellyfinScreenState::useDiscoveredServer(int index)
{
    if (!isMounted() || busy() || index < 0 || index >= m_discoveredServers.size())
        return;
    const QString address = m_discoveredServers.at(index).address;
    setState([this, &address] {
        m_settingUrlText = true;
        m_urlController->setText(address);
        m_lastUrlText = m_urlController->text();
        m_settingUrlText = false;
        // Needed explicitly: the flag above keeps urlEditedByUser from dropping the earlier
        // server.
        clearResolvedServer();
    });
    probe();
}

void AddJellyfinScreenState::signIn()
{
    if (!isMounted() || busy())
        return;
    runDetached(runSignIn(), QStringLiteral("Sign-in failed"));
}

QCoro::Task<void> AddJellyfinScreenState::runSignIn()
{
    if (!isMounted() || !validateForSignIn())
        co_return;
    // With no server resolved, this press only probes. The user signs in with a further press once
    // the name and password can be filled in.
    if (!isResolved()) {
        co_await screenLife().guard(runProbe());
        co_return;
    }
    const LifeGuard::Token life = screenLife().token();
    // Copies, since an edit of the address during the waits below resets both members.
    const JellyfinEndpointRaceResult race = *m_raceResult;
    const JellyfinServerInfo server = *m_resolvedServer;
    // Sent exactly as typed: a name or password may begin or end with a space.
    const QString userName = m_usernameController->text();
    const QString password = m_passwordController->text();
    std::function<QCoro::Task<void>()> operation = [this, life, race, server, userName,
                                                    password]() -> QCoro::Task<void> {
        std::unique_ptr<JellyfinConnectionAuthService> service = co_await life.guard(buildAuthServiceAsync());
        const QString deviceId = co_await life.guard(m_deps.clientIdentifier());
        JellyfinConnection connection = co_await service->authenticateByName(race.activeBaseUrl, race.baseUrls,
                                                                             deviceId, password, server, userName);
        // A connection that arrives after the screen has closed is dropped here, before anything
        // is stored.
        if (!life.alive() || !isMounted())
            co_return;
        co_await persistAndExit(std::move(connection));
    };
    std::function<QString(const std::exception_ptr &)> onError = [this](const std::exception_ptr &failure) {
        // Authentication errors carry text meant for the user and are shown without a log entry;
        // other failures are logged and wrapped.
        if (std::optional<QString> text = userFacingText<MediaServerAuthException>(failure))
            return *text;
        const QString error = formFailureText(failure);
        appLogger(lcJellyfinScreens()).error(QStringLiteral("Add ") + product() + QStringLiteral(" failed"), error);
        return texts().addServer()->signInFailed({.error = error});
    };
    co_await runAsync(std::move(operation), std::move(onError));
}

bool AddJellyfinScreenState::isCurrentQuickConnectAttempt(const LifeGuard::Token &attempt) const
{
    return attempt.alive() && isMounted();
}

// Does not test busy(): a new start replaces the attempt that is running.
void AddJellyfinScreenState::startQuickConnect()
{
    if (!isMounted())
        return;
    runDetached(runQuickConnect(), QStringLiteral("Quick Connect failed"));
}

QCoro::Task<void> AddJellyfinScreenState::runQuickConnect()
{
    if (!isMounted() || !isResolved() || m_dialect != MediaBrowserDialect::jellyfin)
        co_return;
    // The form may be for Jellyfin while the server reported another dialect, in which case
    // nothing starts. A server that reported none is let through.
    if (m_resolvedServer->dialect && *m_resolvedServer->dialect != MediaBrowserDialect::jellyfin)
        co_return;
    // The new attempt gets its own token first, and then the poll of the previous one is stopped.
    const LifeGuard::Token attempt = m_quickConnectAttempts.begin();
    stopQuickConnectPoll();
    m_quickConnectStop = new AbortController(this);
    // The operation holds a guarded pointer, which turns null when the controller is deleted.
    const QPointer<const AbortController> stop = m_quickConnectStop.data();
    // Clears what an earlier cancel left behind; otherwise the expiry message of this attempt
    // would be held back.
    setState([this] { m_quickConnectCancelled = false; });
    const LifeGuard::Token life = screenLife().token();
    const JellyfinEndpointRaceResult race = *m_raceResult;
    const JellyfinServerInfo server = *m_resolvedServer;
    std::function<QCoro::Task<void>()> operation = [this, life, attempt, race, server, stop]() -> QCoro::Task<void> {
        std::unique_ptr<JellyfinConnectionAuthService> service = co_await life.guard(buildAuthServiceAsync());
        const QString deviceId = co_await life.guard(m_deps.clientIdentifier());
        JellyfinQuickConnectInitiation initiation =
                co_await service->initiateQuickConnect(race.activeBaseUrl, deviceId);
        if (!life.alive() || !isCurrentQuickConnectAttempt(attempt))
            co_return;
        // Copied rather than moved, because the poll below still needs the secret.
        setState([this, &initiation] { m_quickConnectInitiation = initiation; });
        requestFocusAfterFrame(QString::fromUtf16(cancelQuickConnectLabel));
        // Waiting for the user's approval is not treated as busy, so changeServer, probe and
        // signIn are not blocked by it.
        setBusy(false);
        std::optional<JellyfinConnection> connection = co_await service->authenticateByQuickConnect(
                race.activeBaseUrl, race.baseUrls, deviceId, initiation.secret, server, stop);
        // Both ways out of the wait, success and expiry, are ignored once the attempt has been
        // superseded or the screen has closed.
        if (!life.alive() || !isCurrentQuickConnectAttempt(attempt))
            co_return;
        // No connection means the code was not approved. The code is taken off the form, and the
        // expiry text is shown unless the user cancelled.
        if (!connection) {
            setState([this] { m_quickConnectInitiation.reset(); });
            if (!m_quickConnectCancelled)
                setErrorText(texts().auth()->quickConnectExpired());
            co_return;
        }
        co_await persistAndExit(std::move(*connection));
    };
    std::function<QString(const std::exception_ptr &)> onError = [this](const std::exception_ptr &failure) {
        if (std::optional<QString> text = userFacingText<MediaServerAuthException>(failure))
            return *text;
        const QString error = formFailureText(failure);
        appLogger(lcJellyfinScreens()).error(QStringLiteral("Jellyfin Quick Connect failed"), error);
        return texts().addServer()->quickConnectFailed({.error = error});
    };
    // Passed to runAsync so that the end of a superseded attempt can be told from that of the
    // current one.
    std::function<bool()> applies = [attempt] { return attempt.alive(); };
    co_await life.guard(runAsync(std::move(operation), std::move(onError), std::move(applies)));
    // A failure shows on the form, not under a code that no longer counts.
    if (isCurrentQuickConnectAttempt(attempt) && errorText() && m_quickConnectInitiation)
        setState([this] { m_quickConnectInitiation.reset(); });
}

void AddJellyfinScreenState::stopQuickConnectPoll()
{
    if (!m_quickConnectStop)
        return;
    // The abort comes first, while the controller still exists. Deletion is deferred to the event
    // loop, so code woken by the abort can still look at it. Clearing the pointer makes a second
    // call do nothing.
    m_quickConnectStop->abort();
    m_quickConnectStop->deleteLater();
    m_quickConnectStop.clear();
}

void AddJellyfinScreenState::cancelQuickConnect()
{
    if (!isMounted())
        return;
    // Once superseded, the running operation returns without touching the form, so the code and
    // the busy state have to be reset here.
    m_quickConnectAttempts.supersede();
    stopQuickConnectPoll();
    setState([this] {
        m_quickConnectCancelled = true;
        m_quickConnectInitiation.reset();
    });
    setBusy(false);
}

// Picks the receiving profile in a fixed order: the one the form was opened for, the active one,
// one chosen in the picker, and, when none exist at all, a new local profile. Then it links the
// connection to that profile, saves both and closes the form.
QCoro::Task<void> AddJellyfinScreenState::persistAndExit(JellyfinConnection connection)
{
    const LifeGuard::Token life = screenLife().token();
    if (!isMounted())
        co_return;
    // Comes before activeProfile() and profileCount() are read, because the choice below depends
    // on the profiles being there.
    co_await m_deps.initializeProfiles();
    if (!life.alive() || !isMounted())
        co_return;
    std::optional<Profile> receiving = m_profile;
    if (!receiving)
        receiving = m_deps.activeProfile();
    std::optional<LocalProfile> firstRun;
    if (!m_profile && !receiving) {
        if (m_deps.profileCount() > 0) {
            co_await m_deps.showRequiredProfilePicker();
            if (!life.alive() || !isMounted())
                co_return;
            // The picker's choice is read back as the active profile. If there is still none, the
            // form stays open with a message and nothing is saved.
            receiving = m_deps.activeProfile();
            if (!receiving) {
                setErrorText(texts().messages()->noProfilesAvailable());
                co_return;
            }
        } else {
            // One clock reading serves both the sort order and the creation time. The profile is
            // named after the user, or after the server when the user name is empty: no user name
            // and server "Den" give "Den".
            const qint64 now = appClock().nowMs();
            firstRun = LocalProfile{.id = QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                    .displayName =
                                            connection.userName.isEmpty() ? connection.serverName : connection.userName,
                                    .avatarThumbUrl = std::nullopt,
                                    .pinHash = std::nullopt,
                                    .sortOrder = now,
                                    .createdAt = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC),
                                    .lastUsedAt = std::nullopt};
            receiving = Profile(*firstRun);
        }
    }
    if (!receiving) {
        setErrorText(texts().messages()->noProfilesAvailable());
        co_return;
    }
    const QString profileId = receiving->id();
    // Takes its id, token and user from connection, so it must be filled before connection is
    // moved into the save below.
    ProfileConnection link{.profileId = profileId,
                           .connectionId = connection.id,
                           .userToken = connection.accessToken,
                           .userIdentifier = connection.userId,
                           .isDefault = false,
                           .tokenAcquiredAt = appClock().now(),
                           .lastUsedAt = std::nullopt};
    // A first-run profile is activated by the store, and its activation binds
    // its servers; a profile that was already active binds the new server here.
    const bool activatedByStore = firstRun.has_value();
    co_await life.guard(m_deps.persistAndBindConnection(std::move(link), std::move(connection), std::move(firstRun)));
    // Read again after the save, as the active profile may have changed meanwhile. Adding a server
    // to profile B while A is active only stores it, with no rebind.
    const std::optional<Profile> active = m_deps.activeProfile();
    if (!activatedByStore && active && active->id() == profileId)
        co_await m_deps.rebindIfActive(profileId);
    // The save has already been made; a closed screen only misses the finished signal.
    if (!life.alive() || !isMounted())
        co_return;
    Q_EMIT finished(true);
}

QCoro::Task<void> AddJellyfinScreenState::discoverLocalServers()
{
    const LifeGuard::Token discovery = m_discoveries.begin();
    const LifeGuard::Token life = screenLife().token();
    QList<DiscoveredJellyfinServer> servers;
    try {
        // Without a discover function the list stays empty, and the search still ends normally
        // below.
        if (m_deps.discover)
            servers = co_await m_deps.discover(m_dialect);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Tested before the log call, because product() reads a member of the screen.
        if (!life.alive())
            co_return;
        appLogger(lcJellyfinScreens())
                .warning(QStringLiteral("Add ") + product() + QStringLiteral(" local discovery failed"),
                         formFailureText(failure));
        // A failed search is only logged, not shown on the form; the searching state ends so that
        // the page does not wait on.
        if (isMounted() && discovery.alive())
            setState([this] { m_discovering = false; });
        co_return;
    }
    if (!discovery.alive() || !isMounted())
        co_return;
    // The servers and their focus labels change in one setState, so the page does not see new rows
    // without their labels.
    setState([this, &servers] {
        m_discoveredServers = std::move(servers);
        m_discovering = false;
        syncDiscoveredServerFocusNodes();
    });
}

void AddJellyfinScreenState::syncDiscoveredServerFocusNodes()
{
    for (const DiscoveredJellyfinServer &server : std::as_const(m_discoveredServers)) {
        const QString label = discoveredServerLabel(server.id);
        // Servers that share an id share one label, and repeating the call adds nothing twice.
        if (!m_discoveredServerFocus.contains(label))
            m_discoveredServerFocus << label;
    }
}

} // namespace zorvan
