/*
 * Runs library maintenance and background-activity calls against the Plex server through the
 * shared PlexRequests plumbing. Reads, and the scan and analyze triggers, go through
 * getWithFailover, while the trash and cancel calls use the HTTP client directly and pass the
 * answer to throwIfHttpError. Activity reads turn failures other than cancellation into an empty
 * list; the other calls let errors reach the caller.
 */
#include "app/services/plex/plex_client/parts/administration.h"

#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// Section "5" with "refresh" gives "/library/sections/5/refresh". Only the id is encoded, so the
// action must already be a valid path piece, as the literals passed here are.
QString sectionPath(const QString &librarySectionId, const char *action)
{
    return QStringLiteral("/library/sections/") + encodePathSegment(librarySectionId) + u'/' + QLatin1String(action);
}

} // namespace

PlexAdministration::PlexAdministration(PlexRequests &requests) : m_requests(requests) {}

QCoro::Task<void> PlexAdministration::scanLibrary(QString librarySectionId)
{
    co_await m_requests.getWithFailover(sectionPath(librarySectionId, "refresh"));
}

QCoro::Task<void> PlexAdministration::analyzeLibrary(QString librarySectionId)
{
    co_await m_requests.getWithFailover(sectionPath(librarySectionId, "analyze"));
}

QCoro::Task<void> PlexAdministration::emptyLibraryTrash(QString librarySectionId)
{
    throwIfHttpError(co_await m_requests.http().put(sectionPath(librarySectionId, "emptyTrash")));
}

QCoro::Task<QMap<QString, Json>> PlexAdministration::getLibrarySectionPrefs(QString librarySectionId)
{
    co_return plexSettingsMap(co_await m_requests.getWithFailover(sectionPath(librarySectionId, "prefs")));
}

QCoro::Task<QList<PlexActivity>> PlexAdministration::getActivities(QPointer<AbortController> abort)
{
    QList<PlexActivity> activities;
    try {
        PlexGetOptions options;
        options.abort = abort;
        const MediaServerResponse response =
                co_await m_requests.getWithFailover(QStringLiteral("/activities"), options);
        const std::optional<JsonValue> container = plexMediaContainer(response);
        if (!container)
            co_return activities;
        const JsonValue list = container->member("Activity");
        // A null value passes as no activities; any other non-list throws into the catch-all
        // below, so the caller gets an empty list, not this TypeError.
        if (!list.isNull() && !list.isList())
            throw TypeError(QStringLiteral("Plex Activity must be a list"));
        list.forEachElement([&](const JsonValue &entry) {
            if (!entry.isObject())
                return;
            // The inner try confines a parse failure to its own entry, so one bad activity doesn't
            // cost the rest.
            try {
                PlexActivity activity = PlexActivity::fromJson(entry);
                // An entry without an id is dropped; cancelActivity would refuse it anyway.
                if (!activity.uuid.isEmpty())
                    activities.append(std::move(activity));
            } catch (...) {
                appLogger(lcServers())
                        .debug(QStringLiteral("Skipping malformed Plex activity"), errorText(std::current_exception()));
            }
        });
    } catch (const MediaServerHttpException &error) {
        // Cancellation is rethrown so that the caller can tell an aborted read from a server with
        // no activities.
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

QCoro::Task<void> PlexAdministration::cancelActivity(QString uuid)
{
    // The id comes from the server's answer: it names one path segment and
    // nothing else.
    if (uuid.isEmpty() || uuid == QLatin1String(".") || uuid == QLatin1String(".."))
        throw ArgumentError(QStringLiteral("must name one activity"), QStringLiteral("uuid"), uuid);
    // Encoding alone wouldn't suffice for "." and "..": dots stay as they are in percent-encoding
    // and would act as relative path steps, hence the check above.
    throwIfHttpError(co_await m_requests.http().del(QStringLiteral("/activities/") + encodePathSegment(uuid)));
}

} // namespace zorvan
