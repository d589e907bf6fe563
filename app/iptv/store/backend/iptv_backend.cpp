/*
 * Turns named requests into work on the playlist database, the secret store and the network, and
 * answers each as a QVariant. A request goes from dispatch through serve to a static table, whose
 * entries unpack the arguments and call a database method directly or one of the backend's own
 * coroutines. open builds the collaborators in dependency order, and close ends the refreshes
 * before it shuts what they work with. Edits and deletions first end the playlist's refresh, then
 * write under its lock and post the touched topics. Checks made before a wait are repeated after
 * it, because other requests may run in between. A secret read through readSecret reaches the log
 * redaction before its caller can use it.
 */
#include "app/iptv/store/backend/iptv_backend.h"

#include "app/iptv/core/playback/stream_schemes.h"
#include "app/iptv/core/redaction/redacted_host.h"
#include "app/iptv/core/xtream/xtream.h"
#include "app/iptv/store/backend/backend_log.h"
#include "app/iptv/store/backend/request_args.h"
#include "app/iptv/store/database/iptv_db.h"
#include "app/iptv/store/download/downloader.h"
#include "app/iptv/store/download/gzip_stream.h"
#include "app/iptv/store/engine/engine_values.h"
#include "app/iptv/store/engine/iptv_requests.h"
#include "app/iptv/store/engine/iptv_topics.h"
#include "app/iptv/store/refresh/playlist_refresher.h"
#include "app/iptv/store/refresh/refresh_coordinator.h"
#include "app/iptv/store/refresh/store_errors.h"
#include "app/iptv/store/search/live_search.h"
#include "app/iptv/store/secrets/dpapi_secret_store.h"
#include "app/iptv/store/secrets/iptv_secrets.h"
#include "app/iptv/store/secrets/sealed_stream_addresses.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <tuple>
#include <type_traits>

namespace zorvan {

namespace {

// 8 MiB (8 * 1024 * 1024 bytes): the cap on an account answer, passed to head(), which applies it
// to the inflated size as well.
constexpr qint64 kAccountAnswerLimit = 8388608;
// Validation reads this many bytes of a playlist and looks for its markers there, so a long list
// need not be loaded to be recognised.
constexpr qint64 kPlaylistSniffLimit = 4096;
// Twelve hours either way. setEpgOffset clamps to it, so 900 is stored as 720 and -1000 as -720.
constexpr qint64 kMaxEpgOffsetMinutes = 720;
constexpr qint64 kHourMs = 3'600'000;

// The preference that may hold a playlist id; deletePlaylist clears it when it names the playlist
// being deleted.
const QString kSelectedSource = QStringLiteral("selected_source");

// Blank means "keep what is stored" when a playlist is edited. For an M3U playlist the secret is
// the address itself.
bool hasBlankSecret(const PlaylistInput &input)
{
    if (const auto *m3u = std::get_if<M3uInput>(&input))
        return m3u->url.trimmed().isEmpty();
    // The password is not trimmed, since spaces may belong to it: one made of spaces counts as
    // typed.
    return std::get<XtreamInput>(input).password.isEmpty();
}

// Registers a playlist secret with the log redaction, and the password an M3U
// address carries in its user information or query on its own (logs show it
// apart from the address).
void redactFromLogs(PlaylistKind kind, const QString &secret)
{
    // The whole secret goes in first, for either kind. For an Xtream password that is all there is
    // to do.
    LogRedactionManager::registerCustomValue(secret);
    if (kind != PlaylistKind::m3u)
        return;
    const QUrl url(secret.trimmed());
    LogRedactionManager::registerCustomValue(url.password());
    LogRedactionManager::registerCustomValue(QUrlQuery(url).queryItemValue(QStringLiteral("password")));
}

// The edit checks, repeated under the playlist's lock: the playlist must still
// exist, and a blank secret may only keep a secret of the same kind.
void checkEdit(const std::optional<PlaylistRow> &row, const PlaylistInput &input)
{
    // Tested first because the next check reads row->kind.
    if (!row)
        throw IptvFailure(IptvFailureCode::playlistDeleted);
    // Changing an M3U playlist to Xtream with an empty password fails with enterPassword: the
    // stored secret is an address and cannot serve as the password. A blank secret within the same
    // kind passes.
    if (hasBlankSecret(input) && row->kind != kind(input))
        throw IptvFailure(std::holds_alternative<XtreamInput>(input) ? IptvFailureCode::enterPassword
                                                                     : IptvFailureCode::enterPlaylistAddress);
}

// Must be called from within a catch block, since std::current_exception() is null elsewhere. It
// brings whatever was thrown into the one failure type that requests report.
IptvFailure failureOfCurrentException()
{
    return iptv::failureFor(iptv::wrapStoreError(std::current_exception()));
}

template <typename Row, typename Convert>
auto convertAll(const QList<Row> &rows, Convert convert)
{
    // decltype does not evaluate its operand, so rows.first() is not called and an empty list is
    // fine.
    QList<decltype(convert(rows.first()))> out;
    out.reserve(rows.size());
    for (const Row &row : rows)
        out.append(convert(row));
    return out;
}

// What the first bytes of a gzip body decode to, at most `limit` bytes. The
// bytes usually end inside the member: whatever decodes so far counts.
QByteArray inflatedPrefix(const QByteArray &gzip, qint64 limit)
{
    GzipStream stream;
    stream.push(gzip);
    QByteArray out;
    // Each pull asks for no more than what is left: with a limit of 4096 and 3000 bytes decoded,
    // the next asks for 1096. The limit counts decoded bytes, not gzip bytes.
    while (out.size() < limit) {
        const QByteArray piece = stream.pull(qsizetype(limit - out.size()));
        // Nothing more can be decoded from the bytes pushed above; without this stop a short body
        // would loop forever.
        if (piece.isEmpty())
            break;
        out += piece;
    }
    return out;
}

QList<Channel> toChannels(const QList<ChannelRow> &rows)
{
    return convertAll(rows, [](const ChannelRow &row) { return row.toChannel(); });
}

} // namespace

IptvBackend::IptvBackend(IptvBackendHooks hooks, NowMs nowMs) : m_hooks(std::move(hooks)), m_nowMs(std::move(nowMs))
{
    // An empty function means the caller gave no clock. Filling it here lets the rest of the class
    // call m_nowMs without a test.
    if (!m_nowMs)
        m_nowMs = [] { return appClock().nowMs(); };
}

IptvBackend::~IptvBackend()
{
    // Runs while the database, the secrets and the coordinator still exist, as members are
    // destroyed after this body. dispatch and the waits on refreshes and locks go through this
    // guard.
    m_life.end();
}

// Each part is built after those it refers to: the store before the secrets and the cipher, the
// cipher before the database, and all of them before the refresher. The members are declared in a
// matching order, so at destruction the dependents go first. Keep both orders in step when adding
// a part.
std::unique_ptr<IptvBackend> IptvBackend::open(const QString &dbPath, IptvBackendHooks hooks,
                                               std::unique_ptr<SecretStore> store, NowMs nowMs)
{
    // std::make_unique cannot reach the private constructor.
    std::unique_ptr<IptvBackend> backend(new IptvBackend(std::move(hooks), std::move(nowMs)));
    // The coordinator's callbacks below keep a reference to this object. It stays valid after the
    // return, because moving the unique_ptr leaves the backend where it is on the heap.
    IptvBackend &b = *backend;
    // The folder sits beside the database file. It is swept before anything can start a download.
    b.m_downloader = std::make_unique<Downloader>(QFileInfo(dbPath).absolutePath() + QStringLiteral("/downloads"));
    b.m_downloader->sweep();
    b.m_store = std::move(store);
    b.m_secrets = std::make_unique<IptvSecrets>(*b.m_store);
    b.m_cipher = std::make_unique<SealedStreamAddresses>(*b.m_store);
    b.m_db = IptvDb::open(dbPath, *b.m_cipher);
    b.m_refresher = std::make_unique<PlaylistRefresher>(b.m_nowMs, *b.m_db, *b.m_downloader, *b.m_secrets);
    b.m_coordinator = std::make_unique<RefreshCoordinator>(
            [&b](const QString &playlistId, const RefreshProgress &progress) {
                // Every progress step goes to the hook, if one is set. The work below is for the
                // last step of a refresh.
                if (b.m_hooks.onRefreshState)
                    b.m_hooks.onRefreshState(playlistId, progress);
                if (!isFinal(progress))
                    return;
                // A refresh stores the guide addresses the playlist announced.
                b.registerSecretsOf(playlistId);
                // Posted after the new guide addresses are known to the redaction, so that reads
                // set off by the topics come later.
                b.postPlaylistChanged(playlistId);
            },
            [&b](QString playlistId, bool includeChannels, CancelToken cancel,
                 RefreshCoordinator::ProgressCallback onProgress) {
                return b.m_refresher->refresh(std::move(playlistId), std::move(cancel), includeChannels,
                                              std::move(onProgress));
            });
    // Orphans go first; then the secrets of the playlists that exist are registered, before any
    // request can be served.
    b.dropOrphanSecrets();
    b.registerStoredSecrets();
    // A damaged secrets file set aside is said as the database's own is
    // (the database's note, when there is one, goes first).
    if (const std::optional<QString> aside = b.m_store->keptAside();
        aside && !b.m_db->preference(IptvDb::keptAsidePreference()))
        b.m_db->setPreference(IptvDb::keptAsidePreference(), QStringLiteral("secrets:") + *aside);
    return backend;
}

IptvBackendFactory makeIptvBackend(DataProtection &protection)
{
    // Nothing is opened until the factory is called. No clock is passed, so such a backend runs on
    // the app clock.
    return [&protection](const QString &dbPath, IptvBackendHooks hooks) -> std::unique_ptr<IptvRequestDispatcher> {
        return IptvBackend::open(dbPath, std::move(hooks), platformSecretStore(dbPath, protection));
    };
}

// --- requests ---------------------------------------------------------------

QCoro::Task<QVariant> IptvBackend::dispatch(QString method, QVariantList args)
{
    // serve() takes its arguments by reference. They refer to this coroutine's own parameters,
    // which live in its frame until the awaited answer is there.
    co_return co_await m_life.guard(serve(method, args));
}

namespace {

using RequestHandler = QCoro::Task<QVariant> (*)(IptvBackend &, const RequestArgs &);
using RequestTable = QHash<QString, RequestHandler>;

// Serves one request of the table: unpacks its arguments as the table types
// them, runs `Handler` (a lambda without captures, a coroutine answering the
// request's result type) and sends its answer as it crosses.
template <const auto &Request, typename Handler>
QCoro::Task<QVariant> serveAs(IptvBackend &backend, const RequestArgs &args)
{
    using Result = typename std::remove_cvref_t<decltype(Request)>::ResultType;
    // The handler type has no captures, so a fresh object can be made here and the table can hold
    // plain function pointers. The values are moved into the handler's by-value parameters and so
    // live in its coroutine frame across its waits.
    auto run = [&backend](auto... values) { return Handler{}(backend, std::move(values)...); };
    // The unpacked arguments form a tuple, which std::apply spreads into the call. A handler's
    // parameters must therefore match the request's argument types in order.
    QCoro::Task<Result> task = std::apply(run, unpackIptvRequest(Request, args));
    // A request without a result answers an invalid QVariant.
    if constexpr (std::is_void_v<Result>) {
        co_await std::move(task);
        co_return QVariant();
    } else {
        const Result result = co_await std::move(task);
        co_return iptvAnswer(result);
    }
}

// The unnamed parameter lends its type alone: it lets the table pass a lambda in place and have
// the compiler deduce Handler, while Request is given explicitly.
template <const auto &Request, typename Handler>
void on(RequestTable &table, Handler)
{
    table.insert(QString(Request.method), &serveAs<Request, Handler>);
}

} // namespace

const QHash<QString, IptvBackend::RequestHandler> &IptvBackend::requestTable()
{
    // Built once, at the first request, and constant from then on, so the returned reference stays
    // valid and every backend can share it. The lambdas may use private members because they stand
    // inside a member function.
    static const RequestTable table = [] {
        namespace R = IptvRequests;
        using Task = QCoro::Task<void>;
        RequestTable t;
        on<R::playlists>(t, [](IptvBackend &b) -> QCoro::Task<QList<Playlist>> { co_return b.playlists(); });
        on<R::playlist>(t, [](IptvBackend &b, QString id) -> QCoro::Task<std::optional<Playlist>> {
            const std::optional<PlaylistRow> row = b.m_db->playlist(id);
            // An unknown id is answered with none, not with a failure.
            co_return row ? std::optional<Playlist>(row->toPlaylist()) : std::nullopt;
        });
        on<R::input>(t, [](IptvBackend &b, QString id) -> QCoro::Task<std::optional<PlaylistInput>> {
            co_return b.input(id);
        });
        on<R::validate>(t,
                        [](IptvBackend &b, PlaylistInput input,
                           std::optional<QString> id) -> QCoro::Task<std::optional<IptvFailure>> {
                            co_return co_await b.validate(std::move(input), std::move(id));
                        });
        on<R::save>(t, [](IptvBackend &b, PlaylistInput input, std::optional<QString> id) -> QCoro::Task<QString> {
            co_return co_await b.save(std::move(input), std::move(id));
        });
        on<R::refresh>(t, [](IptvBackend &b, QString id, bool includeChannels) -> QCoro::Task<RefreshProgress> {
            co_return co_await b.m_coordinator->run(id, includeChannels);
        });
        on<R::refreshStale>(t, [](IptvBackend &b) -> Task { co_await b.refreshStale(); });
        on<R::deletePlaylist>(t, [](IptvBackend &b, QString id) -> Task { co_await b.deletePlaylist(id); });
        on<R::setAutoRefresh>(t, [](IptvBackend &b, QString id, AutoRefresh value) -> Task {
            // Here and in the setters below the write comes before the post: a write that throws
            // announces nothing, and a reader woken by the topic finds the new value.
            b.m_db->setAutoRefresh(id, value);
            b.post({IptvTopics::playlists()});
            co_return;
        });
        on<R::setEpgOffset>(t, [](IptvBackend &b, QString id, qint64 minutes) -> Task {
            b.m_db->setEpgOffset(id, std::clamp(minutes, -kMaxEpgOffsetMinutes, kMaxEpgOffsetMinutes));
            b.post({IptvTopics::playlists()});
            co_return;
        });
        on<R::xtreamAccount>(t, [](IptvBackend &b, QString id) -> QCoro::Task<XtreamAccount> {
            co_return co_await b.xtreamAccount(id);
        });
        on<R::epgSources>(t, [](IptvBackend &b, QString id) -> QCoro::Task<QList<EpgSource>> {
            co_return b.m_db->epgSources(id);
        });
        on<R::addEpgSource>(t,
                            [](IptvBackend &b, QString id, QString address) -> QCoro::Task<std::optional<IptvFailure>> {
                                co_return co_await b.addEpgSource(id, address);
                            });
        on<R::setEpgSourceEnabled>(t, [](IptvBackend &b, QString id, bool enabled) -> Task {
            b.setEpgSourceEnabled(id, enabled);
            co_return;
        });
        on<R::removeEpgSource>(t, [](IptvBackend &b, QString id) -> Task {
            b.removeEpgSource(id);
            co_return;
        });
        on<R::categories>(t, [](IptvBackend &b, QString id) -> QCoro::Task<QList<ChannelCategory>> {
            co_return b.m_db->categories(id);
        });
        on<R::channels>(t, [](IptvBackend &b, QString id, QString categoryId) -> QCoro::Task<QList<Channel>> {
            co_return toChannels(b.m_db->channels(id, categoryId));
        });
        on<R::channel>(t, [](IptvBackend &b, QString id, QString channelId) -> QCoro::Task<std::optional<Channel>> {
            const std::optional<ChannelRow> row = b.m_db->channel(id, channelId);
            co_return row ? std::optional<Channel>(row->toChannel()) : std::nullopt;
        });
        on<R::streamUrl>(t, [](IptvBackend &b, QString id, QString channelId) -> QCoro::Task<ChannelStream> {
            co_return co_await b.streamUrl(id, channelId);
        });
        on<R::favorites>(
                t, [](IptvBackend &b) -> QCoro::Task<QList<Channel>> { co_return toChannels(b.m_db->favorites()); });
        on<R::favoriteKeys>(t,
                            [](IptvBackend &b) -> QCoro::Task<QSet<ChannelKey>> { co_return b.m_db->favoriteKeys(); });
        on<R::recents>(t,
                       [](IptvBackend &b) -> QCoro::Task<QList<Channel>> { co_return toChannels(b.m_db->recents()); });
        on<R::setFavorite>(t, [](IptvBackend &b, ChannelKey key, bool favorite) -> Task {
            b.m_db->setFavorite(key, favorite, b.m_nowMs());
            b.post({IptvTopics::favorites()});
            co_return;
        });
        on<R::recordRecent>(t, [](IptvBackend &b, ChannelKey key) -> Task {
            b.m_db->recordRecent(key, b.m_nowMs());
            b.post({IptvTopics::recents()});
            co_return;
        });
        on<R::programmes>(t,
                          [](IptvBackend &b, QString id, QStringList channelIds, qint64 fromMs,
                             qint64 toMs) -> QCoro::Task<QList<Programme>> {
                              // Drops repeated ids and keeps the order of first appearance: a, b,
                              // a becomes a, b. The set answers the lookup, the list holds the
                              // order.
                              QStringList unique;
                              QSet<QString> seen;
                              for (const QString &channelId : channelIds) {
                                  if (!seen.contains(channelId)) {
                                      seen.insert(channelId);
                                      unique.append(channelId);
                                  }
                              }
                              co_return b.m_db->programmes(id, unique, fromMs, toMs);
                          });
        on<R::search>(t, [](IptvBackend &b, QString query, qint64 nowMs) -> QCoro::Task<LiveSearchResults> {
            // The time comes with the request, not from the backend's clock.
            co_return searchLive(*b.m_db, query, nowMs);
        });
        on<R::preference>(t, [](IptvBackend &b, QString key) -> QCoro::Task<std::optional<QString>> {
            co_return b.m_db->preference(key);
        });
        on<R::setPreference>(t, [](IptvBackend &b, QString key, std::optional<QString> value) -> Task {
            b.m_db->setPreference(key, value);
            co_return;
        });
        on<R::close>(t, [](IptvBackend &b) -> Task { co_await b.close(); });
        return t;
    }();
    return table;
}

QCoro::Task<QVariant> IptvBackend::serve(const QString &method, const QVariantList &list)
{
    // QHash::value gives a null pointer for an unknown name and leaves the shared table as it is.
    const RequestHandler handler = requestTable().value(method);
    if (!handler)
        throw ArgumentError(QStringLiteral("Unknown request ") + method, QStringLiteral("method"), method);
    // A local of this coroutine, because the handler takes it by reference and may still be
    // waiting when control first comes back here.
    const RequestArgs args(method, list);
    co_return co_await handler(*this, args);
}

QList<Playlist> IptvBackend::playlists()
{
    // When the rows cannot be read the answer is an empty list, and the reason goes to the log.
    try {
        return convertAll(m_db->playlists(), [](const PlaylistRow &row) { return row.toPlaylist(); });
    } catch (...) {
        appLogger(lcIptvBackend())
                .debug(QStringLiteral("Live TV: the playlists could not be read"), errorText(std::current_exception()));
        return {};
    }
}

// Gives an edit form what it may show. The password or M3U address is left blank, and a blank one
// sent back to validate or save stands for the stored one.
std::optional<PlaylistInput> IptvBackend::input(const QString &playlistId)
{
    const std::optional<PlaylistRow> row = m_db->playlist(playlistId);
    if (!row)
        return std::nullopt;
    if (row->kind == PlaylistKind::xtream)
        return XtreamInput{row->name, row->xtreamBase.value_or(QString()), row->xtreamUser.value_or(QString()), {}};
    return M3uInput{row->name, {}, {}};
}

// --- checking and saving ------------------------------------------------------

PlaylistInput IptvBackend::withStoredSecrets(PlaylistInput input, const std::optional<QString> &playlistId)
{
    // A typed secret wins, and a new playlist has no stored one to fall back on.
    if (!hasBlankSecret(input) || !playlistId)
        return input;
    const std::optional<PlaylistRow> row = m_db->playlist(*playlistId);
    if (!row)
        return input;
    // Throws when the kind changed, so that a stored address is not filled in as a password or the
    // other way round.
    checkEdit(row, input);
    const std::optional<QString> secret = readSecret(*playlistId, row->kind);
    // With nothing stored the input stays blank, and the check in validate runs on it as it is.
    if (!secret)
        return input;
    if (auto *xtream = std::get_if<XtreamInput>(&input))
        xtream->password = *secret;
    else
        std::get<M3uInput>(input).url = *secret;
    return input;
}

QCoro::Task<std::optional<IptvFailure>> IptvBackend::validate(PlaylistInput typed, std::optional<QString> playlistId)
{
    PlaylistInput input;
    try {
        // An edit with a blank secret is checked with the stored one, so the user need not type it
        // again. A refused change of kind becomes the answer instead of an exception.
        input = withStoredSecrets(std::move(typed), playlistId);
    } catch (const IptvFailure &failure) {
        co_return failure;
    }
    if (const auto *m3u = std::get_if<M3uInput>(&input)) {
        // Checked before any network access, as it needs none. An empty guide address passes.
        if (const std::optional<IptvFailureCode> problem = guideAddressProblem(m3u->epgUrl))
            co_return IptvFailure(*problem);
    }
    try {
        if (const auto *xtream = std::get_if<XtreamInput>(&input)) {
            // Registered before the request goes out, so that anything logged about the request is
            // covered.
            redactFromLogs(PlaylistKind::xtream, xtream->password);
            const XtreamCredentials credentials{Xtream::normalizeBase(xtream->server), xtream->username.trimmed(),
                                                xtream->password};
            const XtreamAuth auth = Xtream::auth(co_await head(credentials.apiUrl(), kAccountAnswerLimit));
            if (!auth.authenticated || !auth.account)
                co_return IptvFailure(IptvFailureCode::wrongLogin);
            // The comparison ignores case: "Active" is accepted, while "Expired" is answered as
            // accountStatus carrying "expired".
            const QString status = auth.account->status.toLower();
            if (status == QLatin1String("active"))
                co_return std::nullopt;
            co_return IptvFailure(IptvFailureCode::accountStatus, {status});
        }
        const QString url = std::get<M3uInput>(input).url.trimmed();
        redactFromLogs(PlaylistKind::m3u, url);
        // Upper case makes "#extm3u" match too, and the search looks anywhere in the first bytes,
        // so a byte order mark or blank lines before the marker do no harm. A list that has
        // entries but no header passes by its "#EXTINF".
        const QString start = QString::fromUtf8(co_await head(url, kPlaylistSniffLimit)).toUpper();
        if (start.contains(QLatin1String("#EXTM3U")) || start.contains(QLatin1String("#EXTINF")))
            co_return std::nullopt;
        co_return IptvFailure(IptvFailureCode::notM3u);
    } catch (...) {
        // Network and parsing errors become the answer, so the caller sees one kind of result for
        // a bad input and an unreachable server.
        co_return failureOfCurrentException();
    }
}

QCoro::Task<QString> IptvBackend::save(PlaylistInput input, std::optional<QString> playlistId)
{
    if (auto *xtream = std::get_if<XtreamInput>(&input))
        xtream->server = Xtream::normalizeBase(xtream->server);
    if (playlistId) {
        // An edit that cannot succeed is refused here, before it costs the playlist its running
        // refresh. writeEdit checks again, as the playlist may be deleted during the waits below.
        checkEdit(m_db->playlist(*playlistId), input);
        // Ends a refresh that began with the old details and waits for it before the lock is
        // requested.
        co_await m_life.guard(m_coordinator->cancelAndJoin(*playlistId));
    }
    const bool isNew = !playlistId;
    const QString id = playlistId.value_or(newId());
    // The coroutine reads its captures from this closure, and `input` from this frame. Both must
    // outlive the wait below, so the closure is a named local.
    auto write = [this, &input, id, isNew]() -> QCoro::Task<void> {
        writeEdit(input, id, isNew);
        co_return;
    };
    // Past this wait the edit is written. If it throws, nothing is posted and no id is returned.
    co_await m_life.guard(m_refresher->withPlaylistLock(id, write));
    post({IptvTopics::playlists(), IptvTopics::epgSources(id)});
    co_return id;
}

// The write step of a save, under the playlist's lock. The row goes in before
// the secret; a new playlist whose secret cannot be kept is deleted again, so
// no playlist stays behind that could never load.
void IptvBackend::writeEdit(const PlaylistInput &input, const QString &id, bool isNew)
{
    // Stays empty for a new playlist, which is how writeDetails knows to insert instead of update.
    std::optional<PlaylistRow> row;
    if (!isNew) {
        row = m_db->playlist(id);
        checkEdit(row, input);
    }
    // Left empty, it means that the stored secret stays untouched.
    std::optional<QString> secret;
    PlaylistKind kind = PlaylistKind::m3u;
    if (const auto *xtream = std::get_if<XtreamInput>(&input)) {
        kind = PlaylistKind::xtream;
        const QString &base = xtream->server;
        // An address that does not parse still gets a label, through its redacted form. The same
        // label stands in for a blank name.
        const QString displayHost = httpHost(base).value_or(redactedHost(base));
        const QString trimmedName = xtream->name.trimmed();
        writeDetails(row, displayHost, id, kind, trimmedName.isEmpty() ? displayHost : trimmedName, base,
                     xtream->username.trimmed());
        if (!xtream->password.isEmpty() || isNew)
            secret = xtream->password;
    } else {
        const auto &m3u = std::get<M3uInput>(input);
        const QString url = m3u.url.trimmed();
        const QString current = row ? row->displayHost : QString();
        // The new address gives the host. Failing that, the host shown so far is used, and
        // "Playlist" when there is none. An edit with a blank address and the host H stored thus
        // keeps H, and a blank name becomes H.
        const QString fallbackHost = httpHost(url).value_or(!current.isEmpty() ? current : QStringLiteral("Playlist"));
        const QString displayHost = !url.isEmpty() ? fallbackHost : current;
        const QString trimmedName = m3u.name.trimmed();
        writeDetails(row, displayHost, id, kind, trimmedName.isEmpty() ? fallbackHost : trimmedName, std::nullopt,
                     std::nullopt);
        if (!url.isEmpty() || isNew)
            secret = url;
    }
    if (secret) {
        // Comes before the store is touched, so an error logged from there is covered too.
        redactFromLogs(kind, *secret);
        try {
            m_secrets->setSecret(id, *secret);
        } catch (...) {
            if (isNew)
                m_db->deletePlaylist(id);
            // Passes the original exception on, so save fails and its topics are not posted.
            throw;
        }
    }
    if (const auto *m3u = std::get_if<M3uInput>(&input))
        replaceGuideAddress(id, m3u->epgUrl);
}

void IptvBackend::writeDetails(const std::optional<PlaylistRow> &row, const QString &displayHost, const QString &id,
                               PlaylistKind kind, const QString &name, const std::optional<QString> &server,
                               const std::optional<QString> &user)
{
    if (row) {
        // Both changes apply together or not at all. Guides announced by the provider belong to
        // the old kind and go when the kind changes; guides the user added stay.
        m_db->transaction([&] {
            if (row->kind != kind)
                m_db->deleteProviderEpgSources(id);
            m_db->updatePlaylistDetails(id, displayHost, kind, name, server, user);
        });
        return;
    }
    // lastRefreshedAt is not set here, and refreshStale takes a playlist without it as due.
    PlaylistRow created;
    created.id = id;
    created.name = name;
    created.kind = kind;
    created.displayHost = displayHost;
    created.xtreamBase = server;
    created.xtreamUser = user;
    created.autoRefresh = AutoRefresh::h6;
    created.epgOffsetMinutes = 0;
    created.sortOrder = m_db->nextSortOrder();
    created.createdAt = m_nowMs();
    m_db->insertPlaylist(created);
}

void IptvBackend::replaceGuideAddress(const QString &playlistId, const QString &address)
{
    const QString trimmed = address.trimmed();
    // An unusable address is skipped without a failure; reporting it is the task of validate.
    if (trimmed.isEmpty() || guideAddressProblem(trimmed))
        return;
    // The first guide the user added is the one to be replaced. With user guides A and B, saving C
    // gives C and B, while saving B changes nothing.
    std::optional<EpgSource> first;
    for (const EpgSource &source : m_db->epgSources(playlistId)) {
        if (source.isProvider)
            continue;
        if (source.url == trimmed)
            return;
        if (!first)
            first = source;
    }
    // Removing the old guide and adding the new one succeed or fail as one. The return inside
    // leaves the lambda, not the method.
    m_db->transaction([&] {
        if (!first) {
            insertUserGuide(playlistId, trimmed, m_db->nextEpgSortIndex(playlistId));
            return;
        }
        // Read before the row is deleted, so that the new guide takes over the old one's place in
        // the order.
        const qint64 position = m_db->epgSortIndex(first->id);
        m_db->deleteEpgSource(first->id);
        insertUserGuide(playlistId, trimmed, position);
    });
}

void IptvBackend::insertUserGuide(const QString &playlistId, const QString &address, qint64 position)
{
    m_db->insertEpgSource(newId(), false, playlistId, position, address);
}

// --- guide sources ----------------------------------------------------------

QCoro::Task<std::optional<IptvFailure>> IptvBackend::addEpgSource(QString playlistId, QString address)
{
    const QString trimmed = address.trimmed();
    // Needs its own test, because guideAddressProblem accepts an empty address.
    if (trimmed.isEmpty())
        co_return IptvFailure(IptvFailureCode::enterGuideAddress);
    if (const std::optional<IptvFailureCode> problem = guideAddressProblem(trimmed))
        co_return IptvFailure(*problem);
    if (!m_db->playlist(playlistId))
        co_return IptvFailure(IptvFailureCode::playlistDeleted);
    for (const EpgSource &source : m_db->epgSources(playlistId)) {
        // A provider guide with the same address does not count as a duplicate, as
        // replaceGuideAddress skips those too.
        if (!source.isProvider && source.url == trimmed)
            co_return IptvFailure(IptvFailureCode::guideAlreadyAdded);
    }
    insertUserGuide(playlistId, trimmed, m_db->nextEpgSortIndex(playlistId));
    post({IptvTopics::epgSources(playlistId)});
    // Runs detached, so the answer does not wait for a refresh. With none running, the guide is
    // stored and nothing is started here.
    if (m_coordinator->isRunning(playlistId))
        runDetached(reloadAfterNewGuide(playlistId), QStringLiteral("Live TV: loading a new guide failed"));
    co_return std::nullopt;
}

// A refresh under way may have read the guide sources already: let it end
// (or supersede a guide-only one), then load the guides once more.
QCoro::Task<void> IptvBackend::reloadAfterNewGuide(QString playlistId)
{
    // The id is a by-value parameter because this coroutine goes on after addEpgSource has
    // answered.
    co_await m_life.guard(m_coordinator->run(playlistId, true));
    co_await m_life.guard(m_coordinator->run(playlistId, false));
}

void IptvBackend::setEpgSourceEnabled(const QString &sourceId, bool enabled)
{
    // Read first for its playlist, which the topic names. An unknown id is ignored.
    const std::optional<EpgSource> source = m_db->epgSource(sourceId);
    if (!source)
        return;
    m_db->setEpgSourceEnabled(sourceId, enabled);
    post({IptvTopics::epgSources(source->playlistId)});
}

void IptvBackend::removeEpgSource(const QString &sourceId)
{
    // Must be read before the deletion, which takes away the playlist id needed for the topic.
    const std::optional<EpgSource> source = m_db->epgSource(sourceId);
    // Provider guides cannot be removed this way, but setEpgSourceEnabled accepts them.
    if (!source || source->isProvider)
        return;
    m_db->deleteEpgSource(sourceId);
    post({IptvTopics::epgSources(source->playlistId)});
}

// --- deleting -----------------------------------------------------------------

QCoro::Task<void> IptvBackend::deletePlaylist(QString playlistId)
{
    // The refresh is ended first, so that it does not write rows for a playlist that is about to
    // go.
    co_await m_life.guard(m_coordinator->cancelAndJoin(playlistId));
    auto erase = [this, playlistId]() -> QCoro::Task<void> {
        eraseStored(playlistId);
        co_return;
    };
    co_await m_life.guard(m_refresher->withPlaylistLock(playlistId, erase));
    // An unset preference compares unequal to any id, so it is left alone.
    if (m_db->preference(kSelectedSource) == playlistId)
        m_db->setPreference(kSelectedSource, std::nullopt);
    postPlaylistChanged(playlistId);
}

// The delete step, under the playlist's lock: the rows, then both secrets.
void IptvBackend::eraseStored(const QString &playlistId)
{
    // Rows first: a stop between the two steps leaves secrets without a playlist, which
    // dropOrphanSecrets removes at the next open. The reverse order could leave a playlist that
    // has lost its secret.
    m_db->deletePlaylist(playlistId);
    m_secrets->remove(playlistId);
}

// --- playback and account -------------------------------------------------------

QCoro::Task<ChannelStream> IptvBackend::streamUrl(QString playlistId, QString channelId)
{
    const std::optional<PlaylistRow> row = m_db->playlist(playlistId);
    if (!row)
        throw IptvFailure(IptvFailureCode::playlistDeleted);
    const std::optional<ChannelRow> channel = m_db->channel(playlistId, channelId);
    if (!channel)
        throw IptvFailure(IptvFailureCode::channelGone);
    QString address;
    // An address stored with the channel is used as it is. Without one it is built from the
    // playlist's server, user and password.
    if (channel->streamUrl) {
        address = *channel->streamUrl;
    } else {
        const QString base = row->xtreamBase.value_or(QString());
        if (base.isEmpty())
            throw IptvFailure(IptvFailureCode::serverAddressMissing);
        const std::optional<QString> password = readSecret(playlistId, row->kind);
        if (!password)
            throw IptvFailure(IptvFailureCode::passwordMissing);
        // Tested before building, so that a broken server address is reported as such and not as
        // an unsupported channel.
        if (!httpHost(base))
            throw IptvFailure(IptvFailureCode::serverAddressBroken);
        address = XtreamCredentials{base, row->xtreamUser.value_or(QString()), *password}.streamUrl(channelId);
    }
    // Covers both ways of getting the address, stored or built.
    if (!StreamSchemes::isAllowed(address))
        throw IptvFailure(IptvFailureCode::channelAddressUnsupported);
    co_return ChannelStream{address, channel->headers};
}

QCoro::Task<XtreamAccount> IptvBackend::xtreamAccount(QString playlistId)
{
    const std::optional<PlaylistRow> row = m_db->playlist(playlistId);
    if (!row)
        throw IptvFailure(IptvFailureCode::playlistNotFound);
    const QString base = row->xtreamBase.value_or(QString());
    if (base.isEmpty())
        throw IptvFailure(IptvFailureCode::serverAddressMissing);
    const std::optional<QString> password = readSecret(playlistId, row->kind);
    if (!password)
        throw IptvFailure(IptvFailureCode::passwordMissing);
    const XtreamCredentials credentials{base, row->xtreamUser.value_or(QString()), *password};
    // Declared outside the try so that the login check can follow it. The wrongLogin failure is
    // then thrown as it is, without passing through the catch.
    std::optional<XtreamAuth> auth;
    try {
        auth = Xtream::auth(co_await head(credentials.apiUrl(), kAccountAnswerLimit));
    } catch (...) {
        throw failureOfCurrentException();
    }
    // Unlike in validate, the account's status is not judged here: an expired account is still
    // answered.
    if (!auth->authenticated || !auth->account)
        throw IptvFailure(IptvFailureCode::wrongLogin);
    co_return XtreamAccount(*auth->account);
}

// --- refresh and lifetime -------------------------------------------------------

QCoro::Task<void> IptvBackend::refreshStale()
{
    // Taken once, so every playlist is measured against the start of the pass, however long the
    // earlier refreshes take.
    const qint64 now = m_nowMs();
    for (const PlaylistRow &row : m_db->playlists()) {
        if (row.autoRefresh == AutoRefresh::off)
            continue;
        // With an interval of 6 hours the bound is 6 * 3,600,000 = 21,600,000 ms: a refresh
        // 21,599,999 ms ago is skipped, one exactly 21,600,000 ms ago is due. A last refresh that
        // lies in the future counts as recent.
        if (row.lastRefreshedAt && now - *row.lastRefreshedAt < hours(row.autoRefresh) * kHourMs)
            continue;
        co_await m_life.guard(m_coordinator->run(row.id, true));
    }
}

QCoro::Task<void> IptvBackend::close()
{
    // Refreshes use both the downloader and the database, so each is cancelled and awaited before
    // those two close.
    for (const PlaylistRow &row : m_db->playlists())
        co_await m_life.guard(m_coordinator->cancelAndJoin(row.id));
    m_downloader->close();
    m_db->close();
}

// --- helpers ------------------------------------------------------------------

void IptvBackend::post(const QSet<QString> &topics) const
{
    if (m_hooks.onTopics)
        m_hooks.onTopics(topics);
}

void IptvBackend::postPlaylistChanged(const QString &playlistId) const
{
    // Favorites and recents are included because they list channels of this playlist, which a
    // refresh or a deletion can change.
    post({IptvTopics::playlists(), IptvTopics::channels(playlistId), IptvTopics::guide(playlistId),
          IptvTopics::epgSources(playlistId), IptvTopics::favorites(), IptvTopics::recents()});
}

QString IptvBackend::newId() const
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<QString> IptvBackend::readSecret(const QString &playlistId, PlaylistKind kind)
{
    // Read secrets through here and not from m_secrets directly, or they miss the redaction. None
    // means that nothing is stored for the playlist.
    const std::optional<QString> secret = m_secrets->secret(playlistId);
    if (secret)
        redactFromLogs(kind, *secret);
    return secret;
}

std::optional<QString> IptvBackend::httpHost(const QString &text)
{
    // White space at the ends counts as well, so callers trim typed text first.
    for (const QChar c : text) {
        if (c.isSpace())
            return std::nullopt;
    }
    if (text.isEmpty())
        return std::nullopt;
    // A parse error means "no host". Other exceptions pass through to the caller.
    try {
        return Downloader::parse(text).host();
    } catch (const IptvNetworkError &) {
        return std::nullopt;
    }
}

std::optional<IptvFailureCode> IptvBackend::guideAddressProblem(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString lower = trimmed.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return IptvFailureCode::guideAddressScheme;
    if (!httpHost(trimmed))
        return IptvFailureCode::guideAddressInvalid;
    return std::nullopt;
}

QCoro::Task<QByteArray> IptvBackend::head(QString address, qint64 limit)
{
    const QByteArray bytes = co_await m_downloader->head(address, limit);
    // The two bytes that open a gzip stream. The size is tested before they are read, and the cast
    // matters where char is signed: there 0x8b would read as -117 and not match.
    if (bytes.size() < 2 || quint8(bytes[0]) != 0x1f || quint8(bytes[1]) != 0x8b)
        co_return bytes;
    try {
        // The limit applies twice, to the bytes fetched and to what they inflate to.
        co_return inflatedPrefix(bytes, limit);
    } catch (const FormatException &) {
        co_return bytes; // not gzip after all: sniff what came
    }
}

// A playlist whose rows went without its secrets (a crash between the two)
// leaves them behind; they go at every open.
void IptvBackend::dropOrphanSecrets()
{
    // Collected outside the try on purpose of the result: if reading the playlists throws, open
    // fails and retainPlaylists is not called with an incomplete set, which would cost existing
    // playlists their secrets.
    QSet<QString> ids;
    for (const PlaylistRow &row : m_db->playlists())
        ids.insert(row.id);
    try {
        m_secrets->retainPlaylists(ids);
    } catch (...) {
        // Leftover secrets do not keep the backend from opening; the next open tries again.
        appLogger(lcIptvBackend())
                .warning(QStringLiteral("Live TV: the secrets of deleted playlists stay for now"),
                         errorText(std::current_exception()));
    }
}

void IptvBackend::registerStoredSecrets()
{
    for (const PlaylistRow &row : m_db->playlists())
        registerSecretsOf(row);
}

void IptvBackend::registerSecretsOf(const PlaylistRow &row)
{
    // Called for its side effect, the registration; the value itself is not needed.
    readSecret(row.id, row.kind);
    // Registered as M3U addresses whatever the playlist's kind, because a guide address can carry
    // a password in the same places.
    for (const QString &guide : m_secrets->providerEpg(row.id))
        redactFromLogs(PlaylistKind::m3u, guide);
}

void IptvBackend::registerSecretsOf(const QString &playlistId)
{
    // Runs inside the coordinator's progress callback, so a failure is logged and kept here;
    // otherwise the topics posted right after it would be lost. A playlist deleted meanwhile has
    // nothing to register.
    try {
        if (const std::optional<PlaylistRow> row = m_db->playlist(playlistId))
            registerSecretsOf(*row);
    } catch (...) {
        appLogger(lcIptvBackend())
                .debug(QStringLiteral("Live TV: a playlist's secrets could not be read"),
                       errorText(std::current_exception()));
    }
}

} // namespace zorvan
