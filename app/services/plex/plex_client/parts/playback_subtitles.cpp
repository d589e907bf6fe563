/*
 * Builds the server requests that choose streams and find or add subtitles, and interprets the
 * answers. selectSubtitleStreamForBurn reduces a track to one that must be burned in, then relies
 * on selectStreams to set it on the part and turns a refusal into a StateError. The requests share
 * one pattern: path and query are prepared first, copied into a request function and run by a
 * wrapper of the client's request layer, together with the message for a failure.
 */
#include "app/services/plex/plex_client/parts/playback.h"

#include "app/services/plex/plex_client.h"

#include "app/models/plex/plex_response_models.h"
#include "app/services/plex/plex_playback_support.h"
#include "app/services/plex/plex_transcode_decision.h"
#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"

// Subtitle URLs, the per-part stream selection on the server (also used to
// prepare a burn-in) and the on-line subtitle search and download.
namespace zorvan {

std::optional<QString> PlexPlayback::buildExternalSubtitleUrl(const MediaSubtitleTrack &track) const
{
    return plex_playback::externalSubtitleUrl(track, m_client.config().baseUrl, m_client.config().token);
}

QCoro::Task<void> PlexPlayback::selectSubtitleStreamForBurn(std::optional<qint64> partId,
                                                            std::optional<MediaSubtitleTrack> track)
{
    // initializePlayback applies the same test to detect a subtitle it cannot show in a transcode,
    // so a change to that rule affects both places.
    const std::optional<MediaSubtitleTrack> burned = selectedInternalSubtitleForHls(track);
    if (!burned)
        co_return;
    // Checked only after the burn test: a missing part id is an error only when there is a
    // subtitle to select.
    if (!partId)
        throw StateError(QStringLiteral("Cannot burn subtitle stream %1: no part id to select it on").arg(burned->id));
    // No audio id is passed, so the request names the subtitle stream alone. An exception from the
    // call goes straight to the caller; the check below handles only a false answer.
    const bool selected = co_await selectStreams(*partId, std::nullopt, burned->id);
    if (!selected)
        throw StateError(QStringLiteral("Server refused to select subtitle stream %1 on part %2 for burn-in")
                                 .arg(burned->id)
                                 .arg(*partId));
}

QCoro::Task<bool> PlexPlayback::selectStreams(qint64 partId, std::optional<int> audioStreamID,
                                              std::optional<int> subtitleStreamID)
{
    QueryParameters query;
    if (audioStreamID)
        query.append({QStringLiteral("audioStreamID"), *audioStreamID});
    // Presence is tested, not the value, so an id of 0 is still sent.
    if (subtitleStreamID)
        query.append({QStringLiteral("subtitleStreamID"), *subtitleStreamID});
    // Must come before allParts is added. After that the query could never be empty, and a call
    // without ids would reach the server.
    if (query.isEmpty())
        co_return true;
    query.append({QStringLiteral("allParts"), 1});
    const QString path = QStringLiteral("/library/parts/") + QString::number(partId);
    // Path and query are captured by copy, so the function does not depend on this method's locals
    // when the wrapper runs it.
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, path, query]() {
        MediaServerRequestOptions options;
        options.queryParameters = query;
        return m_client.requests().http().put(path, std::move(options));
    };
    co_return co_await m_client.requests().wrapBoolApiCall(request, QStringLiteral("Failed to select streams"));
}

QCoro::Task<QList<PlexSubtitleSearchResult>>
PlexPlayback::searchSubtitles(QString itemId, std::optional<QString> language, std::optional<QString> title)
{
    QueryParameters query;
    if (language)
        query.append({QStringLiteral("language"), *language});
    // An empty title is treated like a missing one and left out of the query.
    if (title && !title->isEmpty())
        query.append({QStringLiteral("title"), *title});
    // Both flags are fixed at 0, since the method has no parameters for them.
    query.append({QStringLiteral("hearingImpaired"), 0});
    query.append({QStringLiteral("forced"), 0});
    const QString path =
            QStringLiteral("/library/metadata/") + encodePathSegment(itemId) + QStringLiteral("/subtitles");
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, path, query]() {
        MediaServerRequestOptions options;
        options.queryParameters = query;
        return m_client.requests().http().get(path, std::move(options));
    };
    std::function<QList<PlexSubtitleSearchResult>(const MediaServerResponse &)> parse =
            [](const MediaServerResponse &response) {
                QList<PlexSubtitleSearchResult> results;
                const std::optional<JsonValue> container = plexMediaContainer(response);
                if (!container)
                    return results;
                const JsonValue streams = container->member("Stream");
                // A missing container or a null Stream means that nothing was found, which is a
                // normal empty answer.
                if (streams.isNull())
                    return results;
                // A Stream of another type is malformed and raises instead of passing as no
                // results. The same holds for each entry: one that is not an object ends the
                // parse, and the results gathered before it are dropped.
                if (!streams.isList())
                    throw TypeError(QStringLiteral("Plex subtitle search Stream must be a list"));
                streams.forEachElement([&](const JsonValue &entry) {
                    if (!entry.isObject())
                        throw TypeError(QStringLiteral("Plex subtitle search entry must be an object"));
                    results.append(PlexSubtitleSearchResult::fromJson(entry));
                });
                return results;
            };
    co_return co_await m_client.requests().wrapListApiCall(request, parse,
                                                           QStringLiteral("Failed to search subtitles"));
}

QCoro::Task<bool> PlexPlayback::downloadSubtitle(SubtitleDownload download)
{
    // The flags are always sent, as 1 or 0. Codec, language and provider title are passed on as
    // optionals without a check here.
    const QueryParameters query = {{QStringLiteral("key"), download.key},
                                   {QStringLiteral("codec"), download.codec},
                                   {QStringLiteral("language"), download.language},
                                   {QStringLiteral("hearingImpaired"), download.hearingImpaired ? 1 : 0},
                                   {QStringLiteral("forced"), download.forced ? 1 : 0},
                                   {QStringLiteral("providerTitle"), download.providerTitle}};
    const QString path =
            QStringLiteral("/library/metadata/") + encodePathSegment(download.itemId) + QStringLiteral("/subtitles");
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, path, query]() {
        MediaServerRequestOptions options;
        options.queryParameters = query;
        // searchSubtitles uses the same path with GET; the PUT is what makes this request add a
        // subtitle to the item instead of listing offers.
        return m_client.requests().http().put(path, std::move(options));
    };
    co_return co_await m_client.requests().wrapBoolApiCall(request, QStringLiteral("Failed to download subtitle"));
}

} // namespace zorvan
