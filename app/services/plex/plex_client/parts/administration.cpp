#include "app/services/plex/plex_client.h"

#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

QString sectionPath(const QString &librarySectionId, const char *action)
{
    return QStringLiteral("/library/sections/") + encodePathSegment(librarySectionId) + u'/' + QLatin1String(action);
}

} // namespace

QCoro::Task<void> PlexClient::scanLibrary(QString librarySectionId)
{
    co_await getWithFailover(sectionPath(librarySectionId, "refresh"));
}

QCoro::Task<void> PlexClient::refreshLibraryMetadata(QString libraryId)
{
    co_await getWithFailover(sectionPath(libraryId, "refresh?force=1"));
}

QCoro::Task<void> PlexClient::analyzeLibrary(QString librarySectionId)
{
    co_await getWithFailover(sectionPath(librarySectionId, "analyze"));
}

QCoro::Task<void> PlexClient::emptyLibraryTrash(QString librarySectionId)
{
    throwIfHttpError(co_await m_http->put(sectionPath(librarySectionId, "emptyTrash")));
}

QCoro::Task<bool> PlexClient::deleteMediaItem(MediaItem item)
{
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, id = item.id()] {
        return m_http->del(QStringLiteral("/library/metadata/") + encodePathSegment(id));
    };
    co_return co_await wrapBoolApiCall(std::move(request), QStringLiteral("Failed to delete media item"));
}

QMap<QString, Json> PlexClient::parseSettingsMap(const MediaServerResponse &response)
{
    QMap<QString, Json> settings;
    const std::optional<JsonValue> container = mediaContainer(response);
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

QCoro::Task<QMap<QString, Json>> PlexClient::getLibrarySectionPrefs(QString librarySectionId)
{
    co_return parseSettingsMap(co_await getWithFailover(sectionPath(librarySectionId, "prefs")));
}

QCoro::Task<QList<PlexActivity>> PlexClient::getActivities(QPointer<AbortController> abort)
{
    QList<PlexActivity> activities;
    try {
        PlexGetOptions options;
        options.abort = abort;
        const MediaServerResponse response = co_await getWithFailover(QStringLiteral("/activities"), options);
        const std::optional<JsonValue> container = mediaContainer(response);
        if (!container)
            co_return activities;
        const JsonValue list = container->member("Activity");
        if (!list.isNull() && !list.isList())
            throw TypeError(QStringLiteral("Plex Activity must be a list"));
        list.forEachElement([&](const JsonValue &entry) {
            if (!entry.isObject())
                return;
            try {
                PlexActivity activity = PlexActivity::fromJson(entry);
                if (!activity.uuid.isEmpty())
                    activities.append(std::move(activity));
            } catch (...) {
                appLogger(lcServers())
                        .debug(QStringLiteral("Skipping malformed Plex activity"), errorText(std::current_exception()));
            }
        });
    } catch (const MediaServerHttpException &error) {
        if (error.type() == MediaServerHttpErrorType::cancelled)
            throw;
        appLogger(lcServers()).error(QStringLiteral("Failed to get activities"), errorText(std::current_exception()));
        activities.clear();
    } catch (...) {
        appLogger(lcServers()).error(QStringLiteral("Failed to get activities"), errorText(std::current_exception()));
        activities.clear();
    }
    co_return activities;
}

QCoro::Task<void> PlexClient::cancelActivity(QString uuid)
{
    // The id comes from the server's answer: it names one path segment and
    // nothing else.
    if (uuid.isEmpty() || uuid == QLatin1String(".") || uuid == QLatin1String(".."))
        throw ArgumentError(QStringLiteral("must name one activity"), QStringLiteral("uuid"), uuid);
    throwIfHttpError(co_await m_http->del(QStringLiteral("/activities/") + encodePathSegment(uuid)));
}

} // namespace zorvan
