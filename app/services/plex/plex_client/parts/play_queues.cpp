#include "app/services/plex/plex_client/parts/lists.h"

#include "app/services/services_log.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/plex/plex_library_section_utils.h"

namespace zorvan {

namespace {

AppLogger queueLog()
{
    return appLogger(lcServers());
}

} // namespace

PlayQueueResponse PlexLists::parsePlayQueueResponse(const MediaServerResponse &response,
                                                    std::optional<qint64> fallbackSectionId,
                                                    std::optional<QString> fallbackSectionTitle) const
{
    const JsonValue body = response.data.json();
    const JsonValue container = body.member("MediaContainer").isObject() ? body.member("MediaContainer") : body;
    if (!container.isObject())
        throw FormatException(QStringLiteral("Plex play queue response is not an object"));
    const std::optional<qint64> sectionId = plexLibrarySectionIdFromJson(container);
    const std::optional<QString> sectionTitle = plexLibrarySectionTitleFromJson(container);

    PlayQueueResponse queue;
    const JsonValue metadata = container.member("Metadata");
    if (metadata.isList()) {
        QList<MediaItem> items;
        metadata.forEachElement([&](const JsonValue &entry) {
            if (!entry.isObject())
                return;
            const std::optional<qint64> ownId = plexLibrarySectionIdFromJson(entry);
            const std::optional<qint64> id = ownId ? ownId : sectionId ? sectionId : fallbackSectionId;
            const std::optional<QString> ownTitle = plexLibrarySectionTitleFromJson(entry);
            const std::optional<QString> title = ownTitle ? ownTitle
                    : sectionTitle                        ? sectionTitle
                                                          : fallbackSectionTitle;
            items.append(mapPlexItem(m_requests.tagMetadataWithLibrary(
                    PlexMetadataDto::fromJson(entry), id ? std::optional<int>(int(*id)) : std::nullopt, title)));
        });
        queue.items = std::move(items);
    }
    const std::optional<qint64> id = json_view::flexibleInt(container.member("playQueueID"));
    const std::optional<qint64> version = json_view::flexibleInt(container.member("playQueueVersion"));
    if (!id || !version)
        throw FormatException(QStringLiteral("Plex play queue response is missing its numeric id or version"));
    queue.playQueueId = *id;
    queue.selectedItemId = json_view::flexibleInt(container.member("playQueueSelectedItemID"));
    queue.shuffled = json_view::flexibleBool(container.member("playQueueShuffled"));
    queue.totalCount = json_view::flexibleInt(container.member("playQueueTotalCount"));
    queue.size = json_view::flexibleInt(container.member("size"));
    return queue;
}

QCoro::Task<std::optional<PlayQueueResponse>> PlexLists::createPlayQueue(QString type, PlayQueueOptions options)
{
    try {
        MediaServerRequestOptions request;
        request.queryParameters = {
                {QStringLiteral("type"), type},       {QStringLiteral("shuffle"), options.shuffle},
                {QStringLiteral("repeat"), 0},        {QStringLiteral("continuous"), options.continuous},
                {QStringLiteral("uri"), options.uri}, {QStringLiteral("playlistID"), options.playlistID},
                {QStringLiteral("key"), options.key}};
        const MediaServerResponse response =
                co_await m_requests.http().post(QStringLiteral("/playQueues"), std::move(request));
        throwIfHttpError(response);
        co_return parsePlayQueueResponse(response, plexLibrarySectionIdFromString(options.librarySectionID),
                                         options.librarySectionTitle);
    } catch (...) {
        queueLog().error(QStringLiteral("Failed to create play queue"), errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PlayQueueResponse>> PlexLists::createShowPlayQueue(QString librarySectionId,
                                                                             QString librarySectionTitle,
                                                                             QString showRatingKey, int shuffle,
                                                                             std::optional<QString> startingEpisodeKey)
{
    try {
        const std::shared_ptr<SettingsService> settings =
                m_settings ? m_settings() : std::shared_ptr<SettingsService>();
        const SpecialsOrdering ordering = settings ? SettingsCatalogue::specialsOrdering.readFrom(*settings)
                                                   : SettingsCatalogue::specialsOrdering.defaultValue;
        const QString show = co_await buildMetadataUri(showRatingKey);
        PlayQueueOptions options;
        options.uri = show
                + (ordering == SpecialsOrdering::specialsLast ? QStringLiteral("/children")
                                                              : QStringLiteral("/allLeaves"));
        options.shuffle = shuffle;
        if (startingEpisodeKey)
            options.key = QStringLiteral("/library/metadata/") + encodePathSegment(*startingEpisodeKey);
        options.continuous = shuffle == 0 && options.key ? 1 : 0;
        options.librarySectionID = librarySectionId;
        options.librarySectionTitle = librarySectionTitle;
        co_return co_await createPlayQueue(QStringLiteral("video"), std::move(options));
    } catch (...) {
        queueLog().error(QStringLiteral("Failed to create show play queue"), errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PlayQueueResponse>> PlexLists::getPlayQueue(qint64 playQueueId, std::optional<qint64> center,
                                                                      int window,
                                                                      std::optional<QString> librarySectionID,
                                                                      std::optional<QString> librarySectionTitle)
{
    try {
        PlexGetOptions options;
        options.queryParameters = {{QStringLiteral("window"), window},
                                   {QStringLiteral("includeBefore"), 1},
                                   {QStringLiteral("includeAfter"), 1},
                                   {QStringLiteral("center"), center}};
        const MediaServerResponse response = co_await m_requests.getWithFailover(
                QStringLiteral("/playQueues/%1").arg(playQueueId), std::move(options));
        co_return parsePlayQueueResponse(response, plexLibrarySectionIdFromString(librarySectionID),
                                         librarySectionTitle);
    } catch (...) {
        queueLog().error(QStringLiteral("Failed to get play queue: ") + errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace zorvan
