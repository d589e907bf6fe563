/*
 * Mirrors the player into a Discord activity: player events update the remembered item, session
 * start, position and speed, and an update goes out only while the link is up. connectClient opens
 * the link; its ready signal sets the connected flag and starts a short timer that publishes the
 * current item, while a failed handshake or a lost link releases the client and starts the
 * reconnect timer. Publishing first gets a poster URL, from the cache or by upload, and then sends
 * the activity. Coroutines may resume after the service or the playback they began under has gone,
 * so they hold tokens of two life guards, one for the service and one for the playback.
 */
#include "app/services/platform/discord_rpc_service.h"

#include "app/media/media_server_client.h"
#include "app/media/playback/playback_timeline.h"
#include "app/services/platform/discord_ipc_client.h"
#include "app/services/platform/platform_bridges_log.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/media_image_helper.h"

#include <QRegularExpression>

#include <cmath>

#ifndef ZORVAN_DISCORD_CLIENT_ID
#define ZORVAN_DISCORD_CLIENT_ID ""
#endif
#ifndef ZORVAN_DISCORD_POSTER_HOST
#define ZORVAN_DISCORD_POSTER_HOST ""
#endif

namespace zorvan {

namespace {

// A lifetime above this is replaced by the default below, not cut down to this maximum.
constexpr qint64 kMaxCacheSeconds = 31'536'000;
constexpr qint64 kDefaultCacheSeconds = 10'800;
// The timeline's constructor takes it; this service reads only the position, the duration and
// whether an update was a jump.
constexpr double kWatchedThreshold = 0.9;

AppLogger discordRpcServiceLog()
{
    return appLogger(lcDiscord());
}

// Treats a missing text and an empty one alike, so an empty studio or show title takes the
// fallback too.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// Whole seconds since 1970, rounded down, of a time in microseconds.
qint64 unixSeconds(qint64 micros)
{
    // Plain integer division rounds toward zero, which would put times before 1970 a second late:
    // -1,500,000 gives -(2,499,999 / 1,000,000) = -2 here, not -1.
    return micros >= 0 ? micros / 1'000'000 : -((-micros + 999'999) / 1'000'000);
}

// A server client as the artwork sizing helper sees it.
class ClientArtwork final : public ArtworkUrlBuilder
{
public:
    // Keeps a reference only, so the client must outlive the adapter; uploadThumbnail ensures this
    // by holding a shared pointer in the same coroutine frame.
    explicit ClientArtwork(const MediaServerClient &client) : m_client(client) {}
    QString thumbnailUrl(const QString &path, std::optional<int> width, std::optional<int> height,
                         bool cover) const override
    {
        return m_client.thumbnailUrl(path, width, height, cover);
    }
    // Images elsewhere on the web are fetched as they are.
    QString externalImageUrl(const QString &url, bool, std::optional<int>, std::optional<int>) const override
    {
        return url;
    }

private:
    const MediaServerClient &m_client;
};

// The deleter behind m_client. The release can happen inside the client's own disconnected signal,
// so the object is closed now but destroyed later from the event loop, once the signal has
// returned.
void disposeClient(DiscordIpcClient *client)
{
    client->dispose();
    client->deleteLater();
}

// The poster host's JSON answer: the decoded object, or a text body read as JSON.
JsonValue answerBody(const MediaServerResponse &response)
{
    if (response.data.isJson())
        return response.data.json();
    if (response.data.isText()) {
        // A text body that does not parse is logged and ends as the default value, like a body of
        // any other sort, so a bad answer costs the poster and nothing else.
        try {
            return DecodedJson::parse(response.data.text().toUtf8());
        } catch (const JsonBodyError &) {
            discordRpcServiceLog().debug(QStringLiteral("The poster host answered no JSON"),
                                         errorText(std::current_exception()));
        }
    }
    return JsonValue();
}

} // namespace

QString defaultDiscordClientId()
{
    return QStringLiteral(ZORVAN_DISCORD_CLIENT_ID);
}

QUrl defaultDiscordPosterHost()
{
    return QUrl(QStringLiteral(ZORVAN_DISCORD_POSTER_HOST));
}

QDateTime posterCacheExpiryFromResponse(const JsonValue &body, const QDateTime &now)
{
    const QDateTime fallback = now.addSecs(kDefaultCacheSeconds);
    if (!body.isObject())
        return fallback;
    const std::optional<qint64> seconds = body.member("expiresIn").integer();
    if (!seconds)
        return fallback;
    // Returning `now` itself is the signal not to cache: uploadThumbnail stores a URL only when
    // the expiry is strictly later than the time of the answer.
    if (*seconds <= 0)
        return now;
    if (*seconds > kMaxCacheSeconds)
        return fallback;
    const QDateTime expiry = now.addSecs(*seconds);
    return expiry.isValid() ? expiry : fallback;
}

// The deleter is a plain function pointer and has no usable default, so it is given here; moving
// m_client out in releaseClient carries it along.
DiscordRPCService::DiscordRPCService(PreferenceServices &preferences, DiscordRpcOptions options, QObject *parent)
    : QObject(parent),
      m_preferences(preferences),
      m_options(std::move(options)),
      m_client(nullptr, &disposeClient),
      m_timeline(std::make_unique<PlaybackTimeline>(kWatchedThreshold))
{}

DiscordRPCService::~DiscordRPCService()
{
    // While every member is still alive: a connect waiting for the handshake
    // resumes here and finds the service gone.
    m_life.end();
    // Drops both timers as well, since their callbacks capture `this`.
    disconnectClient();
    // The first upload wraps the given HTTP client in m_http, so the given one is closed directly
    // only when no upload got that far.
    if (m_http)
        m_http->close();
    else if (m_options.httpClient)
        m_options.httpClient->close();
}

QString DiscordRPCService::buildDetails(const MediaItem &item)
{
    const QString title = item.title().value_or(QString());
    switch (item.kind()) {
    case MediaKind::movie:
        // A film "Example" of 1999 gives "Example (1999)". The arg call applies to the suffix
        // alone, so a percent sign in the title is left as it is.
        return item.year() ? title + QStringLiteral(" (%1)").arg(*item.year()) : title;
    case MediaKind::episode:
        // The show's name takes this line for an episode; the episode's own title then appears
        // through buildState.
        return present(item.grandparentTitle()) ? *item.grandparentTitle() : title;
    default:
        return title;
    }
}

std::optional<QString> DiscordRPCService::buildState(const MediaItem &item)
{
    switch (item.kind()) {
    case MediaKind::movie:
        return present(item.studio()) ? item.studio() : std::nullopt;
    case MediaKind::episode:
        // Season 2, episode 5 gives "S2 E5 - Title"; if either number is missing the title stands
        // alone. The title is filled in last, so a "%1" inside it is not taken for a placeholder.
        if (item.parentIndex() && item.index())
            return QStringLiteral("S%1 E%2 - %3")
                    .arg(*item.parentIndex())
                    .arg(*item.index())
                    .arg(item.title().value_or(QString()));
        return item.title();
    default:
        return std::nullopt;
    }
}

QCoro::Task<void> DiscordRPCService::initialize()
{
    if (m_isInitialized)
        co_return;
    // Set before the first wait, so a second call made while the settings still load returns at
    // once.
    m_isInitialized = true;
    const LifeGuard::Token life = m_life.token();
    bool enabled = false;
    // A failed read leaves `enabled` false: the service stays off and the caller sees no error.
    try {
        const std::shared_ptr<SettingsService> settings = co_await life.guard(m_preferences.settings());
        enabled = settings->read(SettingsCatalogue::enableDiscordRpc);
    } catch (...) {
        discordRpcServiceLog().warning(QStringLiteral("Failed to read the Discord RPC setting"),
                                       errorText(std::current_exception()));
    }
    // The service may be destroyed while the settings load, so no member may be touched before
    // this check.
    if (!life.alive())
        co_return;
    m_isEnabled = enabled;
    if (m_isEnabled)
        co_await connectClient();
}

QCoro::Task<void> DiscordRPCService::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        co_return;
    m_isEnabled = enabled;
    if (!enabled) {
        disconnectClient();
        co_return;
    }
    const LifeGuard::Token life = m_life.token();
    co_await connectClient();
    // connectClient returns normally after a failed attempt too; updatePresence then finds no
    // client and does nothing. On success this sends what is known now, and the ready timer
    // publishes again with a poster.
    if (life.alive() && m_currentItem)
        co_await updatePresence();
}

QCoro::Task<void> DiscordRPCService::connectClient()
{
    // A held client also marks an attempt in progress, so the reconnect timer and setEnabled
    // cannot open two links at once.
    if (m_client)
        co_return;
    static const QRegularExpression applicationId(QStringLiteral("^[0-9]{17,20}$"));
    // An id that is not 17 to 20 digits ends the attempt without a reconnect, since the id does
    // not change while the service lives.
    if (!applicationId.match(m_options.clientId).hasMatch()) {
        discordRpcServiceLog().debug(QStringLiteral("Discord RPC has no application id in this build"));
        co_return;
    }
    auto *client = new DiscordIpcClient(m_options.clientId);
    m_client.reset(client);
    // Connected before the handshake starts, so the ready signal cannot be missed.
    m_subscriptions[0] = connect(client, &DiscordIpcClient::ready, this, &DiscordRPCService::onClientReady);
    m_subscriptions[1] =
            connect(client, &DiscordIpcClient::disconnected, this, &DiscordRPCService::onClientDisconnected);
    m_subscriptions[2] = connect(client, &DiscordIpcClient::errorReported, this, [](const QString &error) {
        discordRpcServiceLog().warning(QStringLiteral("Discord RPC error: ") + error);
    });
    const LifeGuard::Token life = m_life.token();
    try {
        co_await client->initialize();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Released meanwhile (disabled, or the service is going): nothing to retry.
        if (!life.alive() || m_client.get() != client)
            co_return;
        discordRpcServiceLog().warning(QStringLiteral("Failed to initialize Discord RPC"), errorText(failure));
        // Must come before the retry: connectClient returns early as long as m_client is held.
        releaseClient();
        scheduleReconnect();
    }
}

void DiscordRPCService::releaseClient()
{
    // The signals are cut first, so nothing the client emits while it closes can reach the service
    // and start another release or reconnect.
    for (QMetaObject::Connection &subscription : m_subscriptions)
        disconnect(std::exchange(subscription, {}));
    // Moved to a local so that m_client is already null while the client is disposed. A
    // connectClient that resumes with an error during the disposal then sees that its client was
    // released and does not schedule a retry.
    auto client = std::move(m_client);
    try {
        client.reset();
    } catch (...) {
        discordRpcServiceLog().debug(QStringLiteral("Error disposing Discord RPC"),
                                     errorText(std::current_exception()));
    }
}

void DiscordRPCService::disconnectClient()
{
    // Both timers go before the client, so neither a pending reconnect nor a delayed publish
    // outlasts the link. The item, timeline and poster URL are left alone.
    m_reconnectTimer.reset();
    m_readyTimer.reset();
    m_isConnected = false;
    releaseClient();
}

void DiscordRPCService::scheduleReconnect()
{
    if (!m_isEnabled)
        return;
    // Made here, so it runs on the clock in force when the link was lost.
    m_reconnectTimer = std::make_unique<ClockTimer>();
    // A failed attempt ends in connectClient's catch, which comes back here, so the tries repeat
    // until one succeeds or the setting goes off. The conditions are tested again on firing
    // because either may have changed during the wait.
    m_reconnectTimer->start(kReconnectDelayMs, [this] {
        if (m_isEnabled && !m_isConnected)
            runDetached(connectClient(), QStringLiteral("Discord RPC reconnect"));
    });
}

void DiscordRPCService::onClientReady()
{
    m_isConnected = true;
    discordRpcServiceLog().info(QStringLiteral("Discord RPC connected"));
    // Made here, so it runs on the clock in force; stopped with the service.
    m_readyTimer = std::make_unique<ClockTimer>();
    // startPlayback publishes nothing while the link is down, so an item begun earlier is first
    // shown from here. The playback token is taken when the timer fires and so belongs to the item
    // playing then.
    m_readyTimer->start(kReadyPresenceDelayMs, [this] {
        if (m_isConnected && m_currentItem && m_currentServerClient)
            runDetached(publishCurrent(m_playbacks.current()), QStringLiteral("Discord RPC presence"));
    });
}

void DiscordRPCService::onClientDisconnected()
{
    // The ready timer may still be pending; its callback tests this flag and then does nothing.
    m_isConnected = false;
    discordRpcServiceLog().info(QStringLiteral("Discord RPC disconnected"));
    releaseClient();
    scheduleReconnect();
}

QCoro::Task<void> DiscordRPCService::publishCurrent(LifeGuard::Token playback)
{
    if (!m_currentItem || !m_currentServerClient)
        co_return;
    // Copies, because the members can change while the poster is fetched and uploaded.
    const MediaItem item = *m_currentItem;
    const std::shared_ptr<MediaServerClient> client = m_currentServerClient;
    const LifeGuard::Token life = m_life.token();
    std::optional<QString> url = co_await uploadThumbnail(item, client);
    // Drops the result if the service ended, or playback stopped or moved on during the upload. An
    // item is matched by id and server id together.
    if (!life.alive() || !playback.alive() || m_currentServerClient != client || !m_currentItem
        || m_currentItem->id() != item.id() || m_currentItem->serverId() != item.serverId())
        co_return;
    // Also stores "none" after a failed upload, and the activity then goes out without a picture.
    // updatePresence reads the session start, position and speed afresh, so a pause made during
    // the upload is respected.
    m_posterUrl = std::move(url);
    co_await updatePresence();
}

QCoro::Task<void> DiscordRPCService::startPlayback(MediaItem item, std::shared_ptr<MediaServerClient> client)
{
    // Ends the token of the playback before it, so an upload still running for the old item cannot
    // publish.
    const LifeGuard::Token playback = m_playbacks.begin();
    // A missing, zero or negative length counts as unknown, and the activity then shows a start
    // time without an end. This has to be read before the item is moved away below.
    const std::optional<PlaybackTimeline::Duration> duration = item.durationMs().value_or(0) > 0
            ? std::optional(PlaybackTimeline::Duration(*item.durationMs()))
            : std::nullopt;
    m_currentItem = std::move(item);
    m_currentServerClient = std::move(client);
    m_sessionStart = appClock().now();
    m_timeline->reset(PlaybackTimeline::Duration{0}, duration);
    // Without this, an update sent before the new upload finishes would show the previous item's
    // poster.
    m_posterUrl.reset();
    m_playbackSpeed = 1.0;
    // Detached, so the player does not wait for the poster transfers.
    if (m_isEnabled && m_isConnected)
        runDetached(publishCurrent(playback), QStringLiteral("Discord RPC presence"));
    co_return;
}

QCoro::Task<void> DiscordRPCService::stopPlayback()
{
    // Ends the token of an upload in flight, so a late poster cannot bring the activity back after
    // it was cleared.
    m_playbacks.supersede();
    m_currentItem.reset();
    m_currentServerClient.reset();
    m_sessionStart.reset();
    m_posterUrl.reset();
    m_playbackSpeed = 1.0;
    if (m_isEnabled && m_isConnected)
        co_await clearPresence();
}

QCoro::Task<void> DiscordRPCService::pausePlayback()
{
    // No session start means paused: buildTimestamps then leaves the times out, and jumps and
    // speed changes send nothing until playback resumes.
    m_sessionStart.reset();
    if (m_isEnabled && m_isConnected)
        co_await updatePresence();
}

QCoro::Task<void> DiscordRPCService::resumePlayback()
{
    if (!m_currentItem)
        co_return;
    // With a known duration only the presence of this value matters, as the times come from the
    // position. With an unknown one the elapsed time counts from here again.
    m_sessionStart = appClock().now();
    if (m_isEnabled && m_isConnected)
        co_await updatePresence();
}

void DiscordRPCService::updatePosition(Duration position)
{
    // The timeline takes in every position, also while paused or disconnected, so the next
    // activity sent has the right times. Only a jump gets past this line.
    if (!m_timeline->updatePosition(position))
        return;
    if (!m_isEnabled || !m_isConnected || !m_sessionStart)
        return;
    const qint64 now = appClock().steadyMs();
    // Uses the steady clock, so a change of the wall clock does not matter. Jumps at 0, 400 and
    // 1,000 ms send the first and the third.
    if (m_lastJumpPresenceAtMs && now - *m_lastJumpPresenceAtMs < kJumpRefreshIntervalMs)
        return;
    m_lastJumpPresenceAtMs = now;
    updatePresenceDetached();
}

void DiscordRPCService::updatePlaybackSpeed(double speed)
{
    if (speed == m_playbackSpeed)
        return;
    // Stored even while paused or disconnected; the next activity sent uses it.
    m_playbackSpeed = speed;
    if (m_isEnabled && m_isConnected && m_sessionStart)
        updatePresenceDetached();
}

void DiscordRPCService::updatePresenceDetached()
{
    runDetached(updatePresence(), QStringLiteral("Discord RPC presence"));
}

QCoro::Task<void> DiscordRPCService::clearPresence()
{
    if (!m_client)
        co_return;
    try {
        // The connected flag is not tested here, so a call during the handshake fails with the
        // client's not-ready error, which ends in the log.
        co_await m_life.guard(m_client->clearActivity());
    } catch (...) {
        discordRpcServiceLog().debug(QStringLiteral("Failed to clear Discord presence"),
                                     errorText(std::current_exception()));
    }
}

std::optional<Json> DiscordRPCService::buildTimestamps() const
{
    if (!m_sessionStart)
        return std::nullopt;
    const std::optional<PlaybackTimeline::Duration> duration = m_timeline->duration();
    if (!duration)
        return Json{{"start", unixSeconds(m_sessionStart->toMSecsSinceEpoch() * 1000)}};
    // Guards the divisions below against a zero or negative speed.
    const double speed = m_playbackSpeed > 0 ? m_playbackSpeed : 1.0;
    const double durationMicros = double(duration->count()) * 1000.0;
    const double positionMicros = double(m_timeline->position().count()) * 1000.0;
    // The times are worked out in real time, not media time. With 3,600 s of media at position 900
    // s and speed 1.5, 1,800 s remain of a total of 2,400 s, so the end is now + 1,800 s and the
    // start now - 600 s.
    const qint64 remaining = std::llround((durationMicros - positionMicros) / speed);
    const qint64 total = std::llround(durationMicros / speed);
    const qint64 end = appClock().nowMs() * 1000 + remaining;
    const qint64 start = end - total;
    return Json{{"start", unixSeconds(start)}, {"end", unixSeconds(end)}};
}

QCoro::Task<void> DiscordRPCService::updatePresence()
{
    if (!m_client || !m_isConnected || !m_currentItem)
        co_return;
    // A reference into m_currentItem, which another event may replace during the wait below, so it
    // must not be used after that.
    const MediaItem &item = *m_currentItem;
    Json activity = {{"type", 3}, {"details", toStd(buildDetails(item))}};
    if (const std::optional<QString> state = buildState(item))
        activity["state"] = toStd(*state);
    if (std::optional<Json> timestamps = buildTimestamps())
        activity["timestamps"] = std::move(*timestamps);
    if (m_posterUrl) {
        const QString largeText =
                present(item.grandparentTitle()) ? *item.grandparentTitle() : item.title().value_or(QString());
        activity["assets"] = {{"large_image", toStd(*m_posterUrl)}, {"large_text", toStd(largeText)}};
    }
    activity["status_display_type"] = 2;
    try {
        co_await m_life.guard(m_client->setActivity(std::move(activity)));
    } catch (...) {
        discordRpcServiceLog().debug(QStringLiteral("Failed to update Discord presence"),
                                     errorText(std::current_exception()));
    }
}

QUrl DiscordRPCService::posterUploadEndpoint() const
{
    const QUrl &host = m_options.posterHost;
    // An empty URL is the answer for a missing or unusable host, and uploadThumbnail takes it as
    // "no posters".
    if (!host.isValid() || host.scheme() != u"https" || host.host().isEmpty())
        return QUrl();
    // Built up from scheme, host and port alone, so a path, query or user name in the configured
    // host does not carry over.
    QUrl endpoint;
    endpoint.setScheme(host.scheme());
    endpoint.setHost(host.host());
    endpoint.setPort(host.port());
    endpoint.setPath(QStringLiteral("/posters"));
    return endpoint;
}

std::optional<QString> DiscordRPCService::absolutePosterUrl(const QString &text) const
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.scheme() == u"http" || url.scheme() == u"https")
        return url.host().isEmpty() ? std::nullopt : std::optional(text);
    // "/posters/a.jpg" is an absolute path, so resolving it replaces the endpoint's own path and
    // keeps its origin. Other relative paths and other schemes yield no poster.
    if (url.scheme().isEmpty() && url.authority().isEmpty() && text.startsWith(u"/posters/"))
        return posterUploadEndpoint().resolved(url).toString(QUrl::FullyEncoded);
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> DiscordRPCService::uploadThumbnail(MediaItem item,
                                                                       std::shared_ptr<MediaServerClient> client)
{
    const QUrl endpoint = posterUploadEndpoint();
    if (endpoint.isEmpty() || !client)
        co_return std::nullopt;
    // The show's poster goes before the item's own image, so episodes of a show with the same
    // poster path share one upload and one cache entry.
    const bool showPoster = present(item.grandparentThumbPath());
    const QString path = showPoster ? *item.grandparentThumbPath() : item.thumbPath().value_or(QString());
    if (path.isEmpty())
        co_return std::nullopt;
    // The path alone could be the same on two servers, so backend and server id are part of the
    // key.
    const QString key = enumName(client->backend()) + u':' + client->serverId().value() + u':' + path;
    const QDateTime now = appClock().now();
    if (const auto cached = m_posterUrlCache.constFind(key);
        cached != m_posterUrlCache.cend() && !cached->isExpired(now)) {
        discordRpcServiceLog().debug(QStringLiteral("Using cached poster URL for: ") + key);
        co_return QString(cached->url);
    }

    const LifeGuard::Token life = m_life.token();
    try {
        const ClientArtwork artwork(*client);
        const QString imageUrl = item.isEpisode() && !showPoster
                ? media_image_helper::getOptimizedImageUrl(&artwork, path, 1.0, 540, 960, ImageType::thumb)
                : media_image_helper::getOptimizedImageUrl(&artwork, path, 1.0, 768, 512, ImageType::poster);
        if (imageUrl.isEmpty())
            co_return std::nullopt;
        // Built on the first upload that needs it and then reused until the service ends.
        if (!m_http) {
            MediaServerHttpClientOptions options;
            options.client = m_options.httpClient ? m_options.httpClient : createPlatformClient(m_options.httpClients);
            m_http = std::make_shared<MediaServerHttpClient>(std::move(options));
        }
        // The frame keeps the HTTP client for its requests, also past the
        // service. An image over the cap is not read: the download fails with
        // "Response body exceeds 5242880 bytes".
        const std::shared_ptr<MediaServerHttpClient> http = m_http;
        // The media server's stream headers go with this download; the upload below starts from
        // its own options and adds just a content type.
        const QByteArray image = co_await life.guard(
                http->getBytes(imageUrl, kPosterDownloadTimeoutMs, client->streamHeaders(), kMaxPosterBytes));
        if (image.isEmpty())
            co_return std::nullopt;

        MediaServerRequestOptions upload;
        upload.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream"));
        upload.timeoutMs = kPosterUploadTimeoutMs;
        upload.body = image;
        const MediaServerResponse response = co_await http->post(endpoint.toString(), std::move(upload));
        // The upload is awaited without the guard, so this check must come before the cache and
        // the other members are used.
        if (!life.alive())
            co_return std::nullopt;
        const JsonValue body = answerBody(response);
        const std::optional<QString> text = body.member("url").text();
        if (response.statusCode < 200 || response.statusCode > 299 || !body.isObject() || !text)
            co_return std::nullopt;
        const std::optional<QString> url = absolutePosterUrl(*text);
        if (!url)
            co_return std::nullopt;
        // Read again because the transfers take time and the lifetime counts from the answer: 60 s
        // answered at 12:00:20 lasts until 12:01:20.
        const QDateTime answeredAt = appClock().now();
        const QDateTime expiry = posterCacheExpiryFromResponse(body, answeredAt);
        // A URL that expires at once is still returned for the current item; it is just not kept
        // for the next.
        if (expiry > answeredAt) {
            m_posterUrlCache.insert(key, CachedUrl{*url, expiry});
            discordRpcServiceLog().debug(QStringLiteral("Uploaded and cached thumbnail until ")
                                         + expiry.toString(Qt::ISODateWithMs) + QStringLiteral(": ") + *url);
        } else {
            discordRpcServiceLog().debug(QStringLiteral("Uploaded thumbnail without caching expired URL: ") + *url);
        }
        co_return url;
    } catch (...) {
        discordRpcServiceLog().debug(QStringLiteral("Failed to upload thumbnail to Quilby poster host"),
                                     errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace zorvan
