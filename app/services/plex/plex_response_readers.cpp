#include "app/services/plex/plex_response_readers.h"

#include "app/services/plex/plex_mappers.h"
#include "app/utils/plex/plex_library_section_utils.h"

namespace zorvan {

namespace {

std::optional<qint64> flexibleIntOfText(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<JsonValue> plexMediaContainer(const MediaServerResponse &response)
{
    const JsonValue data = response.data.json();
    if (!data.isObject() || !data.has("MediaContainer"))
        return std::nullopt;
    JsonValue container = data.member("MediaContainer");
    if (!container.isObject())
        throw TypeError(QStringLiteral("Plex MediaContainer must be an object"));
    return container;
}

QueryParameters plexPaginationParams(int start, int size)
{
    return {{QStringLiteral("X-Plex-Container-Start"), start}, {QStringLiteral("X-Plex-Container-Size"), size}};
}

std::optional<qint64> plexResponseHeaderInt(const MediaServerResponse &response)
{
    for (auto it = response.headers.cbegin(); it != response.headers.cend(); ++it) {
        if (it.key().compare(QLatin1String("x-plex-container-total-size"), Qt::CaseInsensitive) == 0)
            return flexibleIntOfText(it.value());
    }
    return std::nullopt;
}

int plexResponseTotalSize(const MediaServerResponse &response, qsizetype received, int size, int start)
{
    if (const std::optional<qint64> header = plexResponseHeaderInt(response))
        return int(*header);
    const JsonValue data = response.data.json();
    const JsonValue container = data.member("MediaContainer");
    if (container.isObject()) {
        if (const std::optional<qint64> total = json_view::flexibleInt(container.member("totalSize")))
            return int(*total);
    }
    return start + int(received) + (size > 0 && received >= size ? 1 : 0);
}

PlexMetadataDto plexMetadataWithLibrarySection(PlexMetadataDto item, std::optional<int> librarySectionID,
                                               std::optional<QString> librarySectionTitle)
{
    const std::optional<int> id = item.librarySectionID ? item.librarySectionID : librarySectionID;
    std::optional<QString> title = item.librarySectionTitle ? item.librarySectionTitle : librarySectionTitle;
    if (id == item.librarySectionID && title == item.librarySectionTitle)
        return item;
    PlexMetadataDto::Changes changes;
    changes.librarySectionID = id;
    changes.librarySectionTitle = std::move(title);
    return std::move(item).copyWith(changes);
}

std::optional<int> plexLibrarySectionNumber(const std::optional<QString> &text)
{
    const std::optional<qint64> id = plexLibrarySectionIdFromString(text);
    return id ? std::optional<int>(int(*id)) : std::nullopt;
}

std::optional<JsonValue> plexFirstMetadataJson(const MediaServerResponse &response)
{
    const std::optional<JsonValue> container = plexMediaContainer(response);
    if (!container)
        return std::nullopt;
    const JsonValue metadata = container->member("Metadata");
    if (!metadata.isList() || metadata.size() == 0)
        return std::nullopt;
    return metadata.list().first();
}

bool shouldFallbackPlexItemLookup(const std::exception_ptr &error)
{
    bool fallback = false;
    visitError<MediaServerHttpException>(error, [&](const MediaServerHttpException &http) {
        fallback = http.type() == MediaServerHttpErrorType::connectionTimeout
                || http.type() == MediaServerHttpErrorType::connectionError
                || http.type() == MediaServerHttpErrorType::receiveTimeout;
    });
    return fallback;
}

MediaItem mapPlexItem(const PlexMetadataDto &record)
{
    return MediaItem(PlexMappers::mediaItem(record));
}

QString plexRatingKeysOf(const QList<MediaItem> &items)
{
    QStringList ids;
    for (const MediaItem &item : items)
        ids.append(item.id());
    return ids.join(u',');
}

QMap<QString, Json> plexSettingsMap(const MediaServerResponse &response)
{
    QMap<QString, Json> settings;
    const std::optional<JsonValue> container = plexMediaContainer(response);
    if (!container)
        return settings;
    json_view::forEachFlexible(container->member("Setting"), [&](const JsonValue &setting) {
        const std::optional<QString> id = setting.member("id").text();
        if (!id)
            throw TypeError(QStringLiteral("Plex setting id must be text"));
        settings.insert(*id, json_view::toOwned(setting.member("value")));
    });
    return settings;
}

std::optional<bool> plexTranscoderVideoCapability(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::boolean:
        return value.boolean();
    case JsonValue::Kind::integer:
        if (*value.integer() == 1)
            return true;
        if (*value.integer() == 0)
            return false;
        return std::nullopt;
    case JsonValue::Kind::text: {
        const QString text = value.text()->trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace zorvan
