#include "app/services/plex/plex_client/parts/metadata_edit.h"

#include "app/services/plex/plex_api_cache.h"
#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QueryParameters plexMetadataEditQuery(const PlexMetadataEdit &edit)
{
    QueryParameters query{{QStringLiteral("type"), edit.type}, {QStringLiteral("id"), edit.itemId}};
    const std::pair<const char *, const std::optional<QString> *> texts[] = {
            {"title", &edit.title},
            {"titleSort", &edit.titleSort},
            {"originalTitle", &edit.originalTitle},
            {"originallyAvailableAt", &edit.originallyAvailableAt},
            {"contentRating", &edit.contentRating},
            {"studio", &edit.studio},
            {"tagline", &edit.tagline},
            {"summary", &edit.summary},
    };
    for (const auto &[field, value] : texts) {
        if (!*value)
            continue;
        const QString name = QString::fromLatin1(field);
        query.append({name + QStringLiteral(".value"), **value});
        query.append({name + QStringLiteral(".locked"), QStringLiteral("1")});
    }
    for (const auto &[field, change] : edit.tagChanges) {
        for (qsizetype i = 0; i < change.current.size(); ++i)
            query.append({field + QStringLiteral("[%1].tag.tag").arg(i), change.current[i]});
        QByteArrayList removed;
        for (const QString &tag : change.original)
            if (!change.current.contains(tag))
                removed.append(encodeUriComponent(tag));
        if (!removed.isEmpty())
            query.append({field + QStringLiteral("[].tag.tag-"), QString::fromLatin1(removed.join(','))});
        query.append({field + QStringLiteral(".locked"), QStringLiteral("1")});
    }
    return query;
}

QString plexArtworkTarget(const QString &kind)
{
    return kind.endsWith(u's') ? kind.chopped(1) : kind;
}

// ---- the client's editing operations ------------------------------------------

PlexMetadataEditor::PlexMetadataEditor(PlexRequests &requests, PlexApiCache &cache, std::function<QString()> cacheScope)
    : m_requests(requests), m_cache(cache), m_cacheScope(std::move(cacheScope))
{}

QCoro::Task<void> PlexMetadataEditor::deleteMetadataEditCache(QString itemId)
{
    try {
        co_await m_cache.deleteForItem(m_cacheScope(), itemId);
    } catch (...) {
        appLogger(lcServers())
                .warning(QStringLiteral("Plex metadata edit cache invalidation failed"),
                         errorText(std::current_exception()));
    }
}

QCoro::Task<bool> PlexMetadataEditor::wrapEditCall(QString itemId,
                                                   std::function<QCoro::Task<MediaServerResponse>()> request,
                                                   QString errorMessage)
{
    const bool done = co_await m_requests.wrapBoolApiCall(std::move(request), std::move(errorMessage));
    if (done)
        co_await deleteMetadataEditCache(itemId);
    co_return done;
}

QCoro::Task<bool> PlexMetadataEditor::updateMetadata(PlexMetadataEdit edit)
{
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, edit] {
        MediaServerRequestOptions options;
        options.queryParameters = plexMetadataEditQuery(edit);
        return m_requests.http().put(QStringLiteral("/library/sections/%1/all").arg(edit.librarySectionId),
                                     std::move(options));
    };
    co_return co_await wrapEditCall(edit.itemId, std::move(request), QStringLiteral("Failed to update metadata"));
}

QCoro::Task<QMap<QString, QString>> PlexMetadataEditor::getMetadataPrefs(QString itemId)
{
    PlexGetOptions options;
    options.queryParameters = {{QStringLiteral("includePreferences"), 1}};
    const MediaServerResponse response = co_await m_requests.getWithFailover(
            QStringLiteral("/library/metadata/") + encodePathSegment(itemId), std::move(options));
    const std::optional<JsonValue> container = plexMediaContainer(response);
    co_return PlexMetadataPreferences::fromMediaContainer(container.value_or(JsonValue())).values;
}

QCoro::Task<bool> PlexMetadataEditor::updateMetadataPrefs(QString itemId, QList<std::pair<QString, QString>> prefs)
{
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, itemId, prefs] {
        MediaServerRequestOptions options;
        for (const auto &[id, value] : prefs)
            options.queryParameters.append({id, value});
        return m_requests.http().put(QStringLiteral("/library/metadata/") + encodePathSegment(itemId)
                                             + QStringLiteral("/prefs"),
                                     std::move(options));
    };
    co_return co_await wrapEditCall(itemId, std::move(request),
                                    QStringLiteral("Failed to update metadata preferences"));
}

QCoro::Task<QList<Json>> PlexMetadataEditor::getAvailableArtwork(QString itemId, QString kind)
{
    QList<Json> artwork;
    try {
        const QString path = QStringLiteral("/library/metadata/") + encodePathSegment(itemId) + QStringLiteral("/")
                + encodePathSegment(kind);
        const MediaServerResponse response = co_await m_requests.getWithFailover(path);
        if (const std::optional<JsonValue> container = plexMediaContainer(response)) {
            container->member("Metadata").forEachElement([&](const JsonValue &entry) {
                if (entry.isObject())
                    artwork.append(json_view::toOwned(entry));
            });
        }
    } catch (...) {
        appLogger(lcServers())
                .error(QStringLiteral("Failed to get available artwork"), errorText(std::current_exception()));
        artwork.clear();
    }
    co_return artwork;
}

QCoro::Task<bool> PlexMetadataEditor::uploadArtwork(QString itemId, QString kind, QByteArray bytes)
{
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, itemId, kind, bytes] {
        MediaServerRequestOptions options;
        options.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream")},
                           {QStringLiteral("Content-Length"), QString::number(bytes.size())}};
        options.body = bytes;
        return m_requests.http().put(QStringLiteral("/library/metadata/") + encodePathSegment(itemId) + u'/'
                                             + plexArtworkTarget(kind),
                                     std::move(options));
    };
    co_return co_await wrapEditCall(itemId, std::move(request), QStringLiteral("Failed to upload artwork"));
}

QCoro::Task<bool> PlexMetadataEditor::setArtworkFromUrl(QString itemId, QString kind, QString url)
{
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, itemId, kind, url] {
        MediaServerRequestOptions options;
        options.queryParameters = {{QStringLiteral("url"), url}};
        return m_requests.http().put(QStringLiteral("/library/metadata/") + encodePathSegment(itemId) + u'/'
                                             + plexArtworkTarget(kind),
                                     std::move(options));
    };
    co_return co_await wrapEditCall(itemId, std::move(request), QStringLiteral("Failed to set artwork from URL"));
}

QCoro::Task<QList<PlexMatchResult>> PlexMetadataEditor::findMatches(QString itemId, QString title, QString year)
{
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, itemId, title, year] {
        PlexGetOptions options;
        options.queryParameters = {{QStringLiteral("manual"), 1}};
        if (!title.isEmpty())
            options.queryParameters.append({QStringLiteral("title"), title});
        if (!year.isEmpty())
            options.queryParameters.append({QStringLiteral("year"), year});
        return m_requests.getWithFailover(QStringLiteral("/library/metadata/") + encodePathSegment(itemId)
                                                  + QStringLiteral("/matches"),
                                          std::move(options));
    };
    std::function<QList<PlexMatchResult>(const MediaServerResponse &)> parse = [](const MediaServerResponse &response) {
        QList<PlexMatchResult> matches;
        const std::optional<JsonValue> container = plexMediaContainer(response);
        if (!container)
            return matches;
        container->member("SearchResult").forEachElement([&](const JsonValue &entry) {
            if (!entry.isObject())
                throw TypeError(QStringLiteral("Plex SearchResult entry must be an object"));
            matches.append(PlexMatchResult::fromJson(entry));
        });
        return matches;
    };
    co_return co_await m_requests.wrapListApiCall(std::move(request), std::move(parse),
                                                  QStringLiteral("Failed to search for matches"));
}

QCoro::Task<bool> PlexMetadataEditor::applyMatch(QString itemId, QString guid, QString name,
                                                 std::optional<QString> year)
{
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, itemId, guid, name, year] {
        MediaServerRequestOptions options;
        options.queryParameters = {{QStringLiteral("guid"), guid}};
        if (!name.isEmpty())
            options.queryParameters.append({QStringLiteral("name"), name});
        if (year && !year->isEmpty())
            options.queryParameters.append({QStringLiteral("year"), *year});
        return m_requests.http().put(QStringLiteral("/library/metadata/") + encodePathSegment(itemId)
                                             + QStringLiteral("/match"),
                                     std::move(options));
    };
    co_return co_await wrapEditCall(itemId, std::move(request), QStringLiteral("Failed to apply match"));
}

QCoro::Task<bool> PlexMetadataEditor::unmatchItem(QString itemId)
{
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, itemId] {
        return m_requests.http().put(QStringLiteral("/library/metadata/") + encodePathSegment(itemId)
                                     + QStringLiteral("/unmatch"));
    };
    co_return co_await wrapEditCall(itemId, std::move(request), QStringLiteral("Failed to unmatch item"));
}

} // namespace zorvan
