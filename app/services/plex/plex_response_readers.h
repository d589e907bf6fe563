#pragma once

#include "app/media/items/media_item.h"
#include "app/models/plex/plex_metadata.h"
#include "app/services/services_log.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/errors.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/json.h"
#include "app/utils/json/json_view.h"
#include "app/utils/logging/app_logger.h"

#include <QList>
#include <QMap>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <string_view>

// Readers of a Plex server's answers that need nothing but the answer: the
// envelope, the paging counts, the library section of an item.
namespace zorvan {

// The answer's `MediaContainer` object; none without one; TypeError when it
// is not an object.
std::optional<JsonValue> plexMediaContainer(const MediaServerResponse &response);
QueryParameters plexPaginationParams(int start, int size);
// The "X-Plex-Container-Total-Size" header as an integer, none when absent.
std::optional<qint64> plexResponseHeaderInt(const MediaServerResponse &response);
// The header, else the container's `totalSize`, else start + received (+ 1
// when a page of size > 0 came back full).
int plexResponseTotalSize(const MediaServerResponse &response, qsizetype received, int size, int start);
// The item's own section wins over the given one.
PlexMetadataDto plexMetadataWithLibrarySection(PlexMetadataDto item, std::optional<int> librarySectionID,
                                               std::optional<QString> librarySectionTitle);
// The section id of a section key, path or id text, as an int.
std::optional<int> plexLibrarySectionNumber(const std::optional<QString> &text);
std::optional<JsonValue> plexFirstMetadataJson(const MediaServerResponse &response);
// Only a time-out or connection error may be answered from the cache.
bool shouldFallbackPlexItemLookup(const std::exception_ptr &error);
// The Plex item mapper.
MediaItem mapPlexItem(const PlexMetadataDto &record);
// The items' rating keys joined by "," for an item address.
QString plexRatingKeysOf(const QList<MediaItem> &items);
// true, false or none by the usual spellings of a transcoder capability.
std::optional<bool> plexTranscoderVideoCapability(const JsonValue &value);
// The `Setting` entries of the container by id.
QMap<QString, Json> plexSettingsMap(const MediaServerResponse &response);

// The `Directory` entries through `parse`; empty without any. At most `max`
// are taken, the rest dropped and logged once.
template <typename T>
QList<T> plexDirectoryList(const MediaServerResponse &response, const std::function<T(const JsonValue &)> &parse,
                           qsizetype max = answer_bounds::kMaxListEntries)
{
    QList<T> result;
    const std::optional<JsonValue> container = plexMediaContainer(response);
    if (!container)
        return result;
    const JsonValue directory = container->member("Directory");
    if (directory.isNull())
        return result;
    if (!directory.isList())
        throw TypeError(QStringLiteral("Plex Directory must be a list"));
    const qsizetype answered = directory.size();
    directory.forEachElement([&](const JsonValue &entry) {
        if (result.size() >= max)
            return;
        if (!entry.isObject())
            throw TypeError(QStringLiteral("Plex Directory entry must be an object"));
        result.append(parse(entry));
    });
    if (answered > max)
        answer_bounds::logDroppedEntries(appLogger(lcServers()), QStringLiteral("Plex directories"), max, answered);
    return result;
}

// The first present key of the container decides: a list as it is, any other
// value as a list of one; entries that are no objects are skipped.
template <typename T>
QList<T> plexContainerList(const MediaServerResponse &response, const QList<std::string_view> &keys,
                           const std::function<T(const JsonValue &)> &reader)
{
    QList<T> result;
    const std::optional<JsonValue> container = plexMediaContainer(response);
    if (!container)
        return result;
    for (const std::string_view key : keys) {
        const JsonValue value = container->member(key);
        if (value.isNull())
            continue;
        if (value.isList()) {
            value.forEachElement([&](const JsonValue &entry) {
                if (entry.isObject())
                    result.append(reader(entry));
            });
        } else if (value.isObject()) {
            result.append(reader(value));
        }
        return result;
    }
    return result;
}

} // namespace zorvan
