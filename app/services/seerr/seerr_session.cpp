/*
 * Rebuilds a session from its stored JSON text. The base URL, the sign-in method and the user id
 * must be present, while the other members fall back to an empty string or 0. The session is
 * returned only after the last member is read, so a throw leaves no half-filled one.
 */
#include "app/services/seerr/seerr_session.h"

#include "app/utils/errors.h"
#include "app/utils/json/json_members.h"

namespace zorvan {

SeerrSession SeerrSession::decode(const QString &text)
{
    using namespace json_members;
    const Json object = parseObject(text);
    SeerrSession session;
    session.baseUrl = requireString(object, "base_url");
    const QString method = requireString(object, "method");
    const auto parsedMethod = enumFromName<SeerrAuthMethod>(method);
    // An unknown method stops the decoding; the struct's default of local is not used as a
    // fallback.
    if (!parsedMethod)
        throw ArgumentError(QStringLiteral("Unknown Seerr auth method: ") + method);
    session.method = *parsedMethod;
    session.identifier = optionalString(object, "identifier").value_or(QString());
    session.secret = optionalString(object, "secret").value_or(QString());
    session.cookie = optionalString(object, "cookie").value_or(QString());
    session.displayName = optionalString(object, "display_name").value_or(QString());
    session.instanceLabel = optionalString(object, "instance_label").value_or(QString());
    session.userId = qint64(requireNumber(object, "user_id"));
    session.permissions = qint64(optionalNumber(object, "permissions").value_or(0));
    session.createdAt = qint64(optionalNumber(object, "created_at").value_or(0));
    return session;
}

} // namespace zorvan
