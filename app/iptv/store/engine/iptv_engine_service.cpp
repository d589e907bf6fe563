#include "app/iptv/store/engine/iptv_engine_service.h"

#include "app/iptv/store/engine/engine_values.h"
#include "app/iptv/store/engine/iptv_engine_log.h"
#include "app/iptv/store/engine/iptv_topics.h"
#include "app/utils/logging/app_logger.h"

#include <QPointer>

namespace zorvan {

namespace {

using Transport = QPointer<EngineTransport>;

template <typename T>
T replyAs(const QVariant &value, const QString &method)
{
    if (const T *typed = engineValue<T>(value))
        return *typed;
    appLogger(lcIptvEngine())
            .warning(QStringLiteral("IPTV engine answered ") + method + QStringLiteral(" with ")
                     + QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "nothing"));
    throw IptvFailure(engineFailureText());
}

template <typename T>
std::optional<T> optionalReplyAs(const QVariant &value, const QString &method)
{
    if (!value.isValid())
        return std::nullopt;
    return replyAs<T>(value, method);
}

QCoro::Task<QVariant> send(Transport transport, QString method, QVariantList args)
{
    if (!transport)
        throw IptvFailure(engineStoppedText());
    co_return co_await transport->call(std::move(method), std::move(args));
}

template <typename T>
QCoro::Task<T> callAs(Transport transport, QString method, QVariantList args = {})
{
    const QVariant value = co_await send(std::move(transport), method, std::move(args));
    co_return replyAs<T>(value, method);
}

template <typename T>
QCoro::Task<std::optional<T>> callOptional(Transport transport, QString method, QVariantList args)
{
    const QVariant value = co_await send(std::move(transport), method, std::move(args));
    co_return optionalReplyAs<T>(value, method);
}

// A request whose reply carries nothing the caller reads.
QCoro::Task<void> callVoid(Transport transport, QString method, QVariantList args = {})
{
    co_await send(std::move(transport), std::move(method), std::move(args));
}

IptvLiveQueryBase::TopicFilter exactly(QString wanted)
{
    return [wanted = std::move(wanted)](const QString &topic) { return topic == wanted; };
}

IptvLiveQueryBase::TopicFilter exactlyOrChannels(QString wanted)
{
    return [wanted = std::move(wanted)](const QString &topic) {
        return topic == wanted || IptvTopics::isChannels(topic);
    };
}

} // namespace

QCoro::Task<std::unique_ptr<IptvEngineService>> IptvEngineService::start(QString dbPath, IptvBackendFactory factory)
{
    std::unique_ptr<EngineTransport> transport = co_await EngineTransport::spawn(std::move(dbPath), std::move(factory));
    co_return std::make_unique<IptvEngineService>(std::move(transport));
}

IptvEngineService::IptvEngineService(std::unique_ptr<EngineTransport> transport) : m_transport(std::move(transport)) {}

IptvEngineService::~IptvEngineService() = default;

template <typename T>
std::unique_ptr<IptvLiveQuery<T>> IptvEngineService::observe(IptvLiveQueryBase::TopicFilter filter, QString method,
                                                             QVariantList args)
{
    auto fetch = [transport = Transport(m_transport.get()), method = std::move(method), args = std::move(args)] {
        return callAs<T>(transport, method, args);
    };
    return std::make_unique<IptvLiveQuery<T>>(&m_transport->events(), std::move(filter), std::move(fetch));
}

std::unique_ptr<IptvLiveQuery<QList<Playlist>>> IptvEngineService::playlists()
{
    return observe<QList<Playlist>>(exactly(IptvTopics::playlists()), QStringLiteral("playlists"));
}

QCoro::Task<std::optional<Playlist>> IptvEngineService::playlist(QString id)
{
    return callOptional<Playlist>(m_transport.get(), QStringLiteral("playlist"), {id});
}

QCoro::Task<std::optional<PlaylistInput>> IptvEngineService::input(QString playlistId)
{
    return callOptional<PlaylistInput>(m_transport.get(), QStringLiteral("input"), {playlistId});
}

QCoro::Task<std::optional<IptvFailure>> IptvEngineService::validate(PlaylistInput input,
                                                                    std::optional<QString> playlistId)
{
    return callOptional<IptvFailure>(m_transport.get(), QStringLiteral("validate"),
                                     {QVariant::fromValue(input), engineOptional(playlistId)});
}

QCoro::Task<QString> IptvEngineService::save(PlaylistInput input, std::optional<QString> playlistId)
{
    return callAs<QString>(m_transport.get(), QStringLiteral("save"),
                           {QVariant::fromValue(input), engineOptional(playlistId)});
}

std::unique_ptr<IptvRefreshStream> IptvEngineService::refresh(QString playlistId, bool includeChannels)
{
    auto call = [transport = Transport(m_transport.get()), playlistId, includeChannels] {
        return callAs<RefreshProgress>(transport, QStringLiteral("refresh"), {playlistId, includeChannels});
    };
    return std::make_unique<IptvRefreshStream>(&m_transport->events(), std::move(playlistId), std::move(call));
}

std::unique_ptr<IptvRefreshProgressStream> IptvEngineService::refreshProgress(QString playlistId)
{
    return std::make_unique<IptvRefreshProgressStream>(&m_transport->events(), std::move(playlistId));
}

QCoro::Task<void> IptvEngineService::refreshStale()
{
    return callVoid(m_transport.get(), QStringLiteral("refreshStale"));
}

QCoro::Task<void> IptvEngineService::deletePlaylist(QString playlistId)
{
    return callVoid(m_transport.get(), QStringLiteral("delete"), {playlistId});
}

QCoro::Task<void> IptvEngineService::setAutoRefresh(QString playlistId, AutoRefresh value)
{
    return callVoid(m_transport.get(), QStringLiteral("setAutoRefresh"), {playlistId, QVariant::fromValue(value)});
}

QCoro::Task<void> IptvEngineService::setEpgOffset(QString playlistId, int minutes)
{
    return callVoid(m_transport.get(), QStringLiteral("setEpgOffset"), {playlistId, qint64(minutes)});
}

std::unique_ptr<IptvLiveQuery<QList<EpgSource>>> IptvEngineService::epgSources(QString playlistId)
{
    return observe<QList<EpgSource>>(exactly(IptvTopics::epgSources(playlistId)), QStringLiteral("epgSources"),
                                     {playlistId});
}

QCoro::Task<std::optional<IptvFailure>> IptvEngineService::addEpgSource(QString playlistId, QString url)
{
    return callOptional<IptvFailure>(m_transport.get(), QStringLiteral("addEpgSource"), {playlistId, url});
}

QCoro::Task<void> IptvEngineService::setEpgSourceEnabled(QString sourceId, bool enabled)
{
    return callVoid(m_transport.get(), QStringLiteral("setEpgSourceEnabled"), {sourceId, enabled});
}

QCoro::Task<void> IptvEngineService::removeEpgSource(QString sourceId)
{
    return callVoid(m_transport.get(), QStringLiteral("removeEpgSource"), {sourceId});
}

QCoro::Task<XtreamAccount> IptvEngineService::xtreamAccount(QString playlistId)
{
    return callAs<XtreamAccount>(m_transport.get(), QStringLiteral("xtreamAccount"), {playlistId});
}

std::unique_ptr<IptvLiveQuery<QList<ChannelCategory>>> IptvEngineService::categories(QString playlistId)
{
    return observe<QList<ChannelCategory>>(exactly(IptvTopics::channels(playlistId)), QStringLiteral("categories"),
                                           {playlistId});
}

std::unique_ptr<IptvLiveQuery<QList<Channel>>> IptvEngineService::channels(QString playlistId, QString categoryId)
{
    return observe<QList<Channel>>(exactly(IptvTopics::channels(playlistId)), QStringLiteral("channels"),
                                   {playlistId, categoryId});
}

std::unique_ptr<IptvLiveQuery<QList<Channel>>> IptvEngineService::favorites()
{
    return observe<QList<Channel>>(exactlyOrChannels(IptvTopics::favorites()), QStringLiteral("favorites"));
}

std::unique_ptr<IptvLiveQuery<QSet<ChannelKey>>> IptvEngineService::favoriteKeys()
{
    return observe<QSet<ChannelKey>>(exactly(IptvTopics::favorites()), QStringLiteral("favoriteKeys"));
}

std::unique_ptr<IptvLiveQuery<QList<Channel>>> IptvEngineService::recents()
{
    return observe<QList<Channel>>(exactlyOrChannels(IptvTopics::recents()), QStringLiteral("recents"));
}

QCoro::Task<void> IptvEngineService::setFavorite(ChannelKey key, bool favorite)
{
    return callVoid(m_transport.get(), QStringLiteral("setFavorite"), {QVariant::fromValue(key), favorite});
}

QCoro::Task<void> IptvEngineService::recordRecent(ChannelKey key)
{
    return callVoid(m_transport.get(), QStringLiteral("recordRecent"), {QVariant::fromValue(key)});
}

QCoro::Task<QList<Programme>> IptvEngineService::programmes(QString playlistId, QStringList channelIds, qint64 fromMs,
                                                            qint64 toMs)
{
    return callAs<QList<Programme>>(m_transport.get(), QStringLiteral("programmes"),
                                    {playlistId, channelIds, fromMs, toMs});
}

QCoro::Task<LiveSearchResults> IptvEngineService::search(QString query, qint64 nowMs)
{
    return callAs<LiveSearchResults>(m_transport.get(), QStringLiteral("search"), {query, nowMs});
}

QCoro::Task<ChannelStream> IptvEngineService::streamUrl(QString playlistId, QString channelId)
{
    return callAs<ChannelStream>(m_transport.get(), QStringLiteral("streamUrl"), {playlistId, channelId});
}

QCoro::Task<std::optional<QString>> IptvEngineService::preference(QString key)
{
    return callOptional<QString>(m_transport.get(), QStringLiteral("preference"), {key});
}

QCoro::Task<void> IptvEngineService::setPreference(QString key, std::optional<QString> value)
{
    return callVoid(m_transport.get(), QStringLiteral("setPreference"), {key, engineOptional(value)});
}

QCoro::Task<void> IptvEngineService::close()
{
    return m_transport->close();
}

} // namespace zorvan
