/*
 * Turns a Seerr session into the JSON text it is stored as and back, and makes changed copies of
 * it. encode() dumps what toJson() builds; decode() parses the text and hands it to fromJson(),
 * which throws on a refused member, so the caller gets a complete session or an exception.
 * toJson() and fromJson() spell the same member names separately, so a rename has to be made in
 * both.
 */
#include "app/seerr/core/seerr_session.h"

#include "app/utils/errors.h"
#include "app/utils/json/json_members.h"
#include "app/utils/json/json_view.h"
#include "app/utils/outside_time.h"

namespace zorvan {

namespace {

// A stored number as an integer: integers exactly, reals without their
// fraction; 0 for none, and for a real no 64-bit integer holds.
qint64 integerOf(const Json &object, const char *key, std::optional<double> number)
{
    // The raw member is looked up again because `number` has been through a double, which is exact
    // for integers only up to 2^53: 9007199254740993 would come back as 9007199254740992.
    const auto found = object.find(key);
    if (found != object.end() && found->is_number_integer())
        return found->get<qint64>();
    return number ? json_view::integerFromDouble(*number).value_or(0) : 0;
}

} // namespace

Json SeerrSession::toJson() const
{
    Json object = Json::object();
    object["base_url"] = toStd(baseUrl);
    // Stored by name rather than by position, so reordering the enumerators leaves stored sessions
    // readable, while renaming one makes fromJson() refuse them.
    object["method"] = std::string(enumNameView(method));
    object["identifier"] = toStd(identifier);
    object["secret"] = toStd(secret);
    object["cookie"] = toStd(cookie);
    object["user_id"] = userId;
    object["permissions"] = permissions;
    object["display_name"] = toStd(displayName);
    object["instance_label"] = toStd(instanceLabel);
    object["created_at"] = createdAt;
    return object;
}

SeerrSession SeerrSession::fromJson(const Json &object)
{
    using namespace json_members;
    if (!object.is_object())
        throw TypeError(QStringLiteral("A Seerr session is not a JSON object"));
    SeerrSession session;
    session.baseUrl = requireString(object, "base_url");
    const QString method = requireString(object, "method");
    const auto parsedMethod = enumFromName<SeerrAuthMethod>(method);
    if (!parsedMethod)
        throw ArgumentError(QStringLiteral("Unknown Seerr auth method: ") + method);
    session.method = *parsedMethod;
    session.identifier = optionalString(object, "identifier").value_or(QString());
    session.secret = optionalString(object, "secret").value_or(QString());
    session.cookie = optionalString(object, "cookie").value_or(QString());
    session.displayName = optionalString(object, "display_name").value_or(QString());
    session.instanceLabel = optionalString(object, "instance_label").value_or(QString());
    // requireNumber() is evaluated before integerOf() runs, so a missing or non-numeric id throws
    // instead of turning into 0.
    session.userId = integerOf(object, "user_id", requireNumber(object, "user_id"));
    session.permissions = integerOf(object, "permissions", optionalNumber(object, "permissions"));
    // A time that epochSeconds() gives no value for is stored as 0, the same as an absent one, and
    // does not fail the read.
    session.createdAt =
            outside_time::epochSeconds(integerOf(object, "created_at", optionalNumber(object, "created_at")))
                    .value_or(0);
    return session;
}

QString SeerrSession::encode() const
{
    return fromStd(toJson().dump());
}

SeerrSession SeerrSession::decode(const QString &text)
{
    return fromJson(json_members::parseObject(text));
}

SeerrSession SeerrSession::copyWith(const SeerrSessionChanges &changes) const
{
    // Address, method, identifier, user id and creation time have no counterpart in the changes
    // and carry over. A present but empty text does replace the old one, so a cookie can be
    // cleared this way.
    SeerrSession copy = *this;
    if (changes.cookie)
        copy.cookie = *changes.cookie;
    if (changes.displayName)
        copy.displayName = *changes.displayName;
    if (changes.instanceLabel)
        copy.instanceLabel = *changes.instanceLabel;
    if (changes.permissions)
        copy.permissions = *changes.permissions;
    if (changes.secret)
        copy.secret = *changes.secret;
    return copy;
}

} // namespace zorvan
