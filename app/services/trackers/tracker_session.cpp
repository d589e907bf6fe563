/*
 * Builds a session from its stored JSON text. The service is the caller's word, not read from the
 * text, and both times are converted to whole numbers. Absent optional members leave their fields
 * empty.
 */
#include "app/services/trackers/tracker_session.h"

#include "app/utils/json/json_members.h"

namespace zorvan {

TrackerSession TrackerSession::decode(const QString &text, TrackerService service)
{
    using namespace json_members;
    const Json object = parseObject(text);
    TrackerSession session;
    session.service = service;
    session.accessToken = requireString(object, "access_token");
    session.refreshToken = optionalString(object, "refresh_token");
    if (auto expiresAt = optionalNumber(object, "expires_at"))
        session.expiresAt = qint64(*expiresAt);
    session.username = optionalString(object, "username");
    session.createdAt = qint64(requireNumber(object, "created_at"));
    return session;
}

} // namespace zorvan
