/*
 * Starts the engine once, keeps its playlists and the chosen source in step, and closes it at the
 * end. The first service() call shares boot(), which reads the stored choice and the kept-aside
 * note, then calls watch(); from there takePlaylists() turns each new list into change signals.
 * The selection is not stored as such but worked out from m_storedSource and m_playlists when
 * asked. Work that outlives a call runs detached, and dispose() stops the following before it
 * closes the engine.
 */
#include "app/iptv/ui/iptv_controller.h"

#include "app/i18n/locale_settings.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/backend/iptv_backend.h"
#include "app/iptv/store/database/iptv_db.h"
#include "app/iptv/store/engine/iptv_engine_service.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_preference_keys.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/utils/app_paths.h"
#include "app/utils/async/await_logged.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QDir>

#include <utility>

namespace zorvan {

namespace {

constexpr qint64 kRewatchMs = 5'000;
const QString kServerSource = QStringLiteral("server");

// A failed read counts as no choice, so boot() goes on and selectedSource() falls back to the
// first playlist.
QCoro::Task<std::optional<QString>> storedSource(IptvService *service)
{
    try {
        co_return co_await service->preference(IptvPreferenceKeys::selectedSource());
    } catch (...) {
        appLogger(lcIptvUi())
                .debug(QStringLiteral("IPTV: the chosen source could not be read"),
                       errorText(std::current_exception()));
        co_return std::nullopt;
    }
}

// The note the store leaves when it set its file aside; none when there is
// none or it cannot be read.
QString staleRefreshFailed()
{
    return QStringLiteral("IPTV: refreshing stale playlists failed");
}

QCoro::Task<std::optional<QString>> keptAsideNote(IptvService *service)
{
    try {
        co_return co_await service->preference(IptvDb::keptAsidePreference());
    } catch (...) {
        appLogger(lcIptvUi())
                .debug(QStringLiteral("IPTV: the kept-aside note could not be read"),
                       errorText(std::current_exception()));
        co_return std::nullopt;
    }
}

// The reason a kept-aside note names before its ":".
IptvController::KeptAside::Reason keptAsideReason(QStringView kind)
{
    using Reason = IptvController::KeptAside::Reason;
    if (kind == u"newer")
        return Reason::newer;
    if (kind == u"salvaged")
        return Reason::salvaged;
    if (kind == u"secrets")
        return Reason::secrets;
    // An unknown word also ends here, so a note is still told when its reason is not one of these.
    return Reason::damaged;
}

// Takes the shared pointer by value: the coroutine's frame then holds the engine until the write
// is done, whatever the caller releases meanwhile.
QCoro::Task<void> dropKeptAsideNote(std::shared_ptr<IptvService> service)
{
    co_await service->setPreference(IptvDb::keptAsidePreference(), std::nullopt);
}

QCoro::Task<std::shared_ptr<IptvService>> startIptvEngine(QString directory, DataProtection &protection)
{
    if (!QDir().mkpath(directory))
        throw StateError(QStringLiteral("The IPTV folder could not be made"));
    std::unique_ptr<IptvEngineService> engine = co_await IptvEngineService::start(
            QDir(directory).filePath(QStringLiteral("iptv.db")), makeIptvBackend(protection));
    co_return std::shared_ptr<IptvService>(std::move(engine));
}

// The pointer handed out owns nothing; the engine stays alive through m_service and the shared
// future, not through the caller.
QCoro::Task<IptvService *> awaitEngine(SharedFuture<std::shared_ptr<IptvService>> engine)
{
    const std::shared_ptr<IptvService> service = co_await engine;
    if (!service)
        throw IptvFailure(IptvFailureCode::engineStopped); // the controller went while it started
    co_return service.get();
}

QCoro::Task<IptvService *> notEnabled()
{
    throw StateError(QStringLiteral("IPTV is not enabled on this platform"));
    // Never reached, but it makes this function a coroutine: the error then comes out where the
    // task is awaited instead of being thrown out of service().
    co_return nullptr;
}

} // namespace

IptvController::IptvController(IptvFeature feature, StartEngine start, QObject *parent)
    : QObject(parent), m_feature(feature), m_start(std::move(start))
{}

namespace {

// The base table of the screens that have no other, made on first use.
const i18n::Translations &baseTable()
{
    static const i18n::LocaleSettings base;
    return base.currentTranslations();
}

} // namespace

const i18n::Translations &IptvController::texts() const
{
    const i18n::Translations *current = m_texts ? m_texts() : nullptr;
    return current ? *current : baseTable();
}

const i18n::Translations &iptvTexts(const IptvController *controller)
{
    return controller ? controller->texts() : baseTable();
}

IptvController::~IptvController()
{
    dispose();
}

QCoro::Task<std::shared_ptr<IptvService>> IptvController::startEngine(const AppPaths &paths, DataProtection &protection,
                                                                      QString folder)
{
    // The path is worked out before the coroutine begins, so `paths` is needed only during this
    // call, unlike `protection`.
    return startIptvEngine(QDir(paths.dataRoot()).filePath(folder), protection);
}

QCoro::Task<IptvService *> IptvController::service()
{
    if (!m_feature.platformDecides)
        return notEnabled();
    // Callers that come while the engine starts wait on the same future. A failed start stays in
    // it too, so later calls fail alike and boot() does not run again.
    if (!m_engine)
        m_engine = share(boot());
    return awaitEngine(*m_engine);
}

IptvService *IptvController::readyService() const
{
    // Set by boot() before the choice and the playlists are read, so an engine here does not mean
    // that loaded() is true.
    return m_service.get();
}

QCoro::Task<std::shared_ptr<IptvService>> IptvController::boot()
{
    std::shared_ptr<IptvService> service = co_await m_life.guard(m_start());
    m_service = service;
    m_observing = true;
    // Read before watch(), so the first list is already matched against the stored choice; the
    // other way round the first playlist would be announced as selected and then replaced.
    m_storedSource = co_await m_life.guard(storedSource(service.get()));
    if (const std::optional<QString> note = co_await m_life.guard(keptAsideNote(service.get()))) {
        // Only the first colon splits: "newer:a:b" gives the reason newer and the file name "a:b".
        // Without a colon (-1) or with nothing before it (0) there is no reason to tell, and the
        // note is dropped.
        const qsizetype colon = note->indexOf(u':');
        if (colon > 0) {
            const QStringView kind = QStringView(*note).left(colon);
            m_keptAside = KeptAside{.reason = keptAsideReason(kind), .fileName = note->mid(colon + 1)};
            Q_EMIT keptAsideChanged();
        } else {
            runDetached(dropKeptAsideNote(service), QStringLiteral("IPTV: the kept-aside note could not be dropped"));
        }
    }
    watch(service.get());
    // Detached, so those waiting for the engine do not wait for the refresh as well.
    runDetached(service->refreshStale(), staleRefreshFailed(), LogLevel::debug);
    co_return service;
}

std::optional<IptvController::KeptAside> IptvController::takeKeptAside()
{
    std::optional<KeptAside> taken = std::exchange(m_keptAside, std::nullopt);
    if (taken && m_service)
        runDetached(dropKeptAsideNote(m_service), QStringLiteral("IPTV: the kept-aside note could not be dropped"));
    return taken;
}

void IptvController::warmUp()
{
    if (!m_feature.isEnabled())
        return;
    // The lambda captures nothing: its object is gone when warmUp() returns, while parameters are
    // copied into the coroutine's frame and last across the wait.
    auto start = [](IptvController *self, LifeGuard::Token life) -> QCoro::Task<void> {
        try {
            co_await self->service();
        } catch (...) {
            appLogger(lcIptvUi())
                    .warning(QStringLiteral("IPTV: the engine did not start"), errorText(std::current_exception()));
            // The controller may have gone during the wait, so the token is asked before `self` is
            // touched. Counting as loaded after a failure keeps screens from waiting for a list
            // that will not come.
            if (life.alive())
                self->setLoaded();
        }
    };
    runDetached(start(this, m_life.token()), QStringLiteral("IPTV warm-up failed"));
}

QCoro::Task<void> IptvController::refreshStale()
{
    // Without m_engine nobody has asked for the engine yet, and a refresh must not be what starts
    // it.
    if (!m_feature.isEnabled() || !m_engine)
        co_return;
    try {
        IptvService *service = co_await m_life.guard(this->service());
        co_await m_life.guard(awaitLogged(service->refreshStale(), staleRefreshFailed()));
    } catch (...) {
        appLogger(lcIptvUi())
                .debug(QStringLiteral("IPTV: no engine to refresh stale playlists"),
                       errorText(std::current_exception()));
    }
}

void IptvController::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (state == AppLifecycleState::resumed && m_observing && !m_disposed)
        runDetached(refreshStale(), QStringLiteral("IPTV stale refresh failed"));
}

void IptvController::watch(IptvService *service)
{
    // Destroying the old query also ends its connections, so no late value of it can reach
    // takePlaylists().
    m_playlistsQuery.reset();
    m_playlistsQuery = service->playlists();
    IptvLiveQuery<QList<Playlist>> *query = m_playlistsQuery.get();
    connect(query, &IptvLiveQueryBase::valueChanged, this, [this, query] {
        if (query->current())
            takePlaylists(*query->current());
    });
    connect(query, &IptvLiveQueryBase::fetchFailed, this, [this, service] {
        setLoaded();
        // Watching anew destroys the query that is emitting this signal, so it waits for the
        // timer, 5 seconds later. Until then m_playlists keeps the last list.
        m_rewatch.start(kRewatchMs, [this, service] {
            if (!m_disposed)
                watch(service);
        });
    });
    // A value that was there before the connections were made sends no signal for them, so it is
    // taken here.
    if (query->current())
        takePlaylists(*query->current());
}

void IptvController::takePlaylists(const QList<Playlist> &playlists)
{
    if (m_disposed)
        return;
    // Both are derived from m_playlists, so they are read before it is replaced. With nothing
    // stored, going from playlists A, B to B alone moves the source from A to B although nobody
    // chose anything.
    const std::optional<QString> before = selectedSource();
    const QString nameBefore = selectedPlaylistName();
    m_playlists = playlists;
    Q_EMIT playlistsChanged();
    const bool sourceMoved = selectedSource() != before;
    const bool renamed = selectedPlaylistName() != nameBefore;
    if (sourceMoved)
        Q_EMIT selectedSourceChanged();
    if (renamed)
        Q_EMIT selectedPlaylistNameChanged();
    if (sourceMoved || renamed)
        Q_EMIT selectionChanged();
    setLoaded();
}

void IptvController::setLoaded()
{
    if (m_loaded || m_disposed)
        return;
    m_loaded = true;
    Q_EMIT loadedChanged();
}

std::optional<QString> IptvController::selectedSource() const
{
    // The server needs no match in the list; a playlist id does. With "p2" stored and only p1 and
    // p3 listed the answer is p1, but "p2" stays stored and is selected again once it is back in
    // the list.
    if (m_storedSource == kServerSource)
        return kServerSource;
    if (m_storedSource) {
        for (const Playlist &playlist : m_playlists) {
            if (playlist.id == *m_storedSource)
                return *m_storedSource;
        }
    }
    if (m_playlists.isEmpty())
        return std::nullopt;
    return m_playlists.first().id;
}

std::optional<Playlist> IptvController::selectedPlaylist() const
{
    const std::optional<QString> source = selectedSource();
    if (!source)
        return std::nullopt;
    for (const Playlist &playlist : m_playlists) {
        if (playlist.id == *source)
            return playlist;
    }
    return std::nullopt;
}

QString IptvController::selectedPlaylistId() const
{
    const std::optional<Playlist> playlist = selectedPlaylist();
    return playlist ? playlist->id : QString();
}

QString IptvController::selectedPlaylistName() const
{
    const std::optional<Playlist> playlist = selectedPlaylist();
    return playlist ? playlist->name : QString();
}

QCoro::Task<void> IptvController::selectSource(QString source)
{
    // Set before the first wait, so the signals below already show the new choice. They are sent
    // without comparing, also when the same source is chosen again.
    m_storedSource = source;
    if (!m_disposed) {
        Q_EMIT selectedSourceChanged();
        Q_EMIT selectedPlaylistNameChanged();
        Q_EMIT selectionChanged();
    }
    IptvService *service = co_await m_life.guard(this->service());
    co_await m_life.guard(service->setPreference(IptvPreferenceKeys::selectedSource(), source));
}

void IptvController::chooseSource(const QString &source)
{
    runDetached(selectSource(source), QStringLiteral("IPTV: the chosen source was not stored"));
}

void IptvController::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that takePlaylists() and setLoaded() do nothing from here on and a second
    // dispose(), such as the destructor's, returns at once.
    m_disposed = true;
    m_observing = false;
    m_rewatch.stop();
    m_playlistsQuery.reset();
    m_life.end();
    if (!m_engine)
        return;
    const SharedFuture<std::shared_ptr<IptvService>> engine = *m_engine;
    // Gets its own copy of the future as a parameter, so it needs nothing of the controller. An
    // engine that is still starting is awaited first and then closed.
    auto close = [](SharedFuture<std::shared_ptr<IptvService>> engine) -> QCoro::Task<void> {
        try {
            const std::shared_ptr<IptvService> service = co_await engine;
            if (service)
                co_await service->close();
        } catch (...) {
            appLogger(lcIptvUi())
                    .debug(QStringLiteral("IPTV: closing the engine failed"), errorText(std::current_exception()));
        }
    };
    runDetached(close(engine), QStringLiteral("IPTV engine close failed"));
}

} // namespace zorvan
