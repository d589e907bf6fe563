/*
 * Turns typed calls into requests for the engine worker and its QVariant answers back into typed
 * results. One-time calls run through call(), receive() and send() to the transport. Live queries
 * are built by observe(), which pairs a topic filter with a fetch that sends the same request each
 * time it runs. Both hold the transport through a QPointer, so one used after the transport is
 * gone fails with engineStopped instead of reaching a destroyed object.
 */
#include "app/iptv/store/engine/iptv_engine_service.h"

#include "app/iptv/store/engine/engine_values.h"
#include "app/iptv/store/engine/iptv_engine_log.h"
#include "app/iptv/store/engine/iptv_requests.h"
#include "app/iptv/store/engine/iptv_topics.h"
#include "app/utils/logging/app_logger.h"

#include <QPointer>

#include <type_traits>

namespace zorvan {

namespace {

using Transport = QPointer<EngineTransport>;

// Reads the answer as exactly `T`, without converting: an int 5 read as a qint64 is refused,
// although the number would fit. The caller gets the generic failure, and only the log names the
// method and the type that came.
template <typename T>
T replyAs(const QVariant &value, const QString &method)
{
    if (const T *typed = engineValue<T>(value))
        return *typed;
    // An invalid QVariant has a type without a name, so a missing answer is logged as "nothing".
    appLogger(lcIptvEngine())
            .warning(QStringLiteral("IPTV engine answered ") + method + QStringLiteral(" with ")
                     + QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "nothing"));
    throw IptvFailure(IptvFailureCode::requestFailed);
}

// Only an invalid QVariant counts as absent. An empty QString in a valid one is returned as a
// value, and a value of the wrong type still throws.
template <typename T>
std::optional<T> optionalReplyAs(const QVariant &value, const QString &method)
{
    if (!value.isValid())
        return std::nullopt;
    return replyAs<T>(value, method);
}

QCoro::Task<QVariant> send(Transport transport, QString method, QVariantList args)
{
    // Checked once, before the call. The transport may go while the reply is awaited: its shutdown
    // fails the pending promise, and its call() touches no member after the wait.
    if (!transport)
        throw IptvFailure(IptvFailureCode::engineStopped);
    co_return co_await transport->call(std::move(method), std::move(args));
}

// The answer of `method` read as `Result` (void: none read; std::optional:
// an invalid QVariant is none).
template <typename Result>
QCoro::Task<Result> receive(Transport transport, QString method, QVariantList args)
{
    // `method` is copied here, not moved, because the readers below still name it in their log
    // line.
    const QVariant value = co_await send(std::move(transport), method, std::move(args));
    // Chosen at compile time from the request's result type. For playlist(), an optional, an
    // invalid answer becomes nullopt; for streamUrl(), a plain ChannelStream, the same answer
    // throws. For void the value is ignored, but a failed reply has already thrown above.
    if constexpr (std::is_void_v<Result>)
        co_return;
    else if constexpr (iptv_requests_detail::IsOptional<Result>::value)
        co_return optionalReplyAs<typename iptv_requests_detail::IsOptional<Result>::Value>(value, method);
    else
        co_return replyAs<Result>(value, method);
}

// Sends `request` with its arguments, packed before anything waits.
template <typename Result, typename... Args>
QCoro::Task<Result> call(Transport transport, const IptvRequest<Result, Args...> &request,
                         const std::type_identity_t<Args> &...args)
{
    // This is deliberately no coroutine: the arguments are references, and pack() has read them
    // before the first wait, so they need not outlive this call. The type_identity_t parameters
    // leave deduction to the request alone, so an argument converts to the type the request
    // declares.
    return receive<Result>(std::move(transport), QString(request.method), request.pack(args...));
}

IptvLiveQueryBase::TopicFilter exactly(QString wanted)
{
    return [wanted = std::move(wanted)](const QString &topic) { return topic == wanted; };
}

IptvLiveQueryBase::TopicFilter exactlyOrChannels(QString wanted)
{
    return [wanted = std::move(wanted)](const QString &topic) {
        // The favorites and recents queries return whole channels and are tied to no single
        // playlist, so a change to channels can alter their result even when the list itself did
        // not change.
        return topic == wanted || IptvTopics::isChannels(topic);
    };
}

} // namespace

QCoro::Task<std::unique_ptr<IptvEngineService>> IptvEngineService::start(QString dbPath, IptvBackendFactory factory)
{
    // A failed start-up is thrown from here, so no service exists without a running engine behind
    // it.
    std::unique_ptr<EngineTransport> transport = co_await EngineTransport::spawn(std::move(dbPath), std::move(factory));
    co_return std::make_unique<IptvEngineService>(std::move(transport));
}

IptvEngineService::IptvEngineService(std::unique_ptr<EngineTransport> transport) : m_transport(std::move(transport)) {}

// Destroying the transport stops the worker and blocks until its thread has ended, unless close()
// already did that.
IptvEngineService::~IptvEngineService() = default;

template <typename T>
std::unique_ptr<IptvLiveQuery<T>> IptvEngineService::observe(IptvLiveQueryBase::TopicFilter filter, QString method,
                                                             QVariantList args)
{
    // The fetch keeps its own method and arguments and passes copies on each run, so it can be
    // repeated with the same request.
    auto fetch = [transport = Transport(m_transport.get()), method = std::move(method), args = std::move(args)] {
        return receive<T>(transport, method, args);
    };
    return std::make_unique<IptvLiveQuery<T>>(&m_transport->events(), std::move(filter), std::move(fetch));
}

template <typename T, typename... Args>
std::unique_ptr<IptvLiveQuery<T>> IptvEngineService::observe(IptvLiveQueryBase::TopicFilter filter,
                                                             const IptvRequest<T, Args...> &request,
                                                             const std::type_identity_t<Args> &...args)
{
    // The arguments are packed once, here; every later fetch sends these values again.
    return observe<T>(std::move(filter), QString(request.method), request.pack(args...));
}

std::unique_ptr<IptvLiveQuery<QList<Playlist>>> IptvEngineService::playlists()
{
    return observe(exactly(IptvTopics::playlists()), IptvRequests::playlists);
}

QCoro::Task<std::optional<Playlist>> IptvEngineService::playlist(QString id)
{
    return call(m_transport.get(), IptvRequests::playlist, id);
}

QCoro::Task<std::optional<PlaylistInput>> IptvEngineService::input(QString playlistId)
{
    return call(m_transport.get(), IptvRequests::input, playlistId);
}

// The verdict comes back as a value, nullopt when there is no failure to report. A check that
// could not be carried out is thrown instead, so callers have both to handle.
QCoro::Task<std::optional<IptvFailure>> IptvEngineService::validate(PlaylistInput input,
                                                                    std::optional<QString> playlistId)
{
    return call(m_transport.get(), IptvRequests::validate, input, playlistId);
}

QCoro::Task<QString> IptvEngineService::save(PlaylistInput input, std::optional<QString> playlistId)
{
    return call(m_transport.get(), IptvRequests::save, input, playlistId);
}

std::unique_ptr<IptvRefreshStream> IptvEngineService::refresh(QString playlistId, bool includeChannels)
{
    // Copies the id before the move into the stream below. Nothing is sent here; the request goes
    // out when the stream calls this.
    auto start = [transport = Transport(m_transport.get()), playlistId, includeChannels] {
        return call(transport, IptvRequests::refresh, playlistId, includeChannels);
    };
    return std::make_unique<IptvRefreshStream>(&m_transport->events(), std::move(playlistId), std::move(start));
}

// Sends no request: the stream gets only the events and the id to work from.
std::unique_ptr<IptvRefreshProgressStream> IptvEngineService::refreshProgress(QString playlistId)
{
    return std::make_unique<IptvRefreshProgressStream>(&m_transport->events(), std::move(playlistId));
}

// Even without a result the task ends only with the worker's reply, so a failure of the work
// reaches the caller as an exception.
QCoro::Task<void> IptvEngineService::refreshStale()
{
    return call(m_transport.get(), IptvRequests::refreshStale);
}

QCoro::Task<void> IptvEngineService::deletePlaylist(QString playlistId)
{
    return call(m_transport.get(), IptvRequests::deletePlaylist, playlistId);
}

QCoro::Task<void> IptvEngineService::setAutoRefresh(QString playlistId, AutoRefresh value)
{
    return call(m_transport.get(), IptvRequests::setAutoRefresh, playlistId, value);
}

QCoro::Task<void> IptvEngineService::setEpgOffset(QString playlistId, int minutes)
{
    return call(m_transport.get(), IptvRequests::setEpgOffset, playlistId, minutes);
}

std::unique_ptr<IptvLiveQuery<QList<EpgSource>>> IptvEngineService::epgSources(QString playlistId)
{
    // The topic carries the playlist's id, so changes to the sources of playlist A do not match a
    // query on playlist B.
    return observe(exactly(IptvTopics::epgSources(playlistId)), IptvRequests::epgSources, playlistId);
}

// As with validate(), a refusal is returned as a value, while a request that failed is thrown.
QCoro::Task<std::optional<IptvFailure>> IptvEngineService::addEpgSource(QString playlistId, QString url)
{
    return call(m_transport.get(), IptvRequests::addEpgSource, playlistId, url);
}

QCoro::Task<void> IptvEngineService::setEpgSourceEnabled(QString sourceId, bool enabled)
{
    return call(m_transport.get(), IptvRequests::setEpgSourceEnabled, sourceId, enabled);
}

QCoro::Task<void> IptvEngineService::removeEpgSource(QString sourceId)
{
    return call(m_transport.get(), IptvRequests::removeEpgSource, sourceId);
}

QCoro::Task<XtreamAccount> IptvEngineService::xtreamAccount(QString playlistId)
{
    return call(m_transport.get(), IptvRequests::xtreamAccount, playlistId);
}

std::unique_ptr<IptvLiveQuery<QList<ChannelCategory>>> IptvEngineService::categories(QString playlistId)
{
    // Categories have no topic of their own here; they follow the channels topic of their
    // playlist.
    return observe(exactly(IptvTopics::channels(playlistId)), IptvRequests::categories, playlistId);
}

std::unique_ptr<IptvLiveQuery<QList<Channel>>> IptvEngineService::channels(QString playlistId, QString categoryId)
{
    // The topic names the playlist but not the category, so a change in another category of the
    // same playlist matches this query too.
    return observe(exactly(IptvTopics::channels(playlistId)), IptvRequests::channels, playlistId, categoryId);
}

std::unique_ptr<IptvLiveQuery<QList<Channel>>> IptvEngineService::favorites()
{
    return observe(exactlyOrChannels(IptvTopics::favorites()), IptvRequests::favorites);
}

std::unique_ptr<IptvLiveQuery<QSet<ChannelKey>>> IptvEngineService::favoriteKeys()
{
    // Keys alone do not depend on channel data, so unlike favorites() this ignores the channels
    // topics.
    return observe(exactly(IptvTopics::favorites()), IptvRequests::favoriteKeys);
}

std::unique_ptr<IptvLiveQuery<QList<Channel>>> IptvEngineService::recents()
{
    return observe(exactlyOrChannels(IptvTopics::recents()), IptvRequests::recents);
}

QCoro::Task<void> IptvEngineService::setFavorite(ChannelKey key, bool favorite)
{
    return call(m_transport.get(), IptvRequests::setFavorite, key, favorite);
}

QCoro::Task<void> IptvEngineService::recordRecent(ChannelKey key)
{
    return call(m_transport.get(), IptvRequests::recordRecent, key);
}

// A one-time read, unlike the live queries: later changes reach the caller only by asking again.
QCoro::Task<QList<Programme>> IptvEngineService::programmes(QString playlistId, QStringList channelIds, qint64 fromMs,
                                                            qint64 toMs)
{
    return call(m_transport.get(), IptvRequests::programmes, playlistId, channelIds, fromMs, toMs);
}

QCoro::Task<LiveSearchResults> IptvEngineService::search(QString query, qint64 nowMs)
{
    return call(m_transport.get(), IptvRequests::search, query, nowMs);
}

QCoro::Task<ChannelStream> IptvEngineService::streamUrl(QString playlistId, QString channelId)
{
    return call(m_transport.get(), IptvRequests::streamUrl, playlistId, channelId);
}

// A nullopt means that the engine answered with an absent value; a stopped engine or a failed
// request throws.
QCoro::Task<std::optional<QString>> IptvEngineService::preference(QString key)
{
    return call(m_transport.get(), IptvRequests::preference, key);
}

QCoro::Task<void> IptvEngineService::setPreference(QString key, std::optional<QString> value)
{
    return call(m_transport.get(), IptvRequests::setPreference, key, value);
}

// The transport object stays in place afterwards, so later calls still reach it and fail with
// engineStopped.
QCoro::Task<void> IptvEngineService::close()
{
    return m_transport->close();
}

} // namespace zorvan
