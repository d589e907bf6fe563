/*
 * Turns one command into its JSON text and back, and gives it a printed form, equality and a hash.
 * Decoding parses the text, checks the kinds of "t" and "d", then copies the data into a
 * QVariantMap. Encoding, printing and hashing go through one sorted text of that map, and equality
 * compares the JSON objects made from it.
 */
#include "app/companion_remote/models/remote_command.h"

#include "app/utils/json/decoded_json.h"

#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

#include <cmath>

namespace zorvan {

namespace {

// Recurses through lists and objects, so the result holds plain variants at every depth and no
// JsonValue.
QVariant remoteCommandVariantOf(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::null:
        // Kept as a nullptr variant, so a null member stays in the map under its name.
        return QVariant::fromValue(nullptr);
    case JsonValue::Kind::boolean:
        return QVariant(*value.boolean());
    case JsonValue::Kind::integer:
        // An unsigned integer past the signed 64-bit range reads as a real.
        if (const std::optional<qint64> integer = value.integer())
            return QVariant(*integer);
        // For example 18446744073709551615 does not fit qint64 and is kept as a double.
        return QVariant(value.number().value_or(0.0));
    case JsonValue::Kind::real:
        return QVariant(value.number().value_or(0.0));
    case JsonValue::Kind::text:
        return QVariant(*value.text());
    case JsonValue::Kind::list: {
        QVariantList list;
        value.forEachElement([&list](const JsonValue &element) { list.append(remoteCommandVariantOf(element)); });
        return list;
    }
    case JsonValue::Kind::object: {
        QVariantMap map;
        value.forEachMember([&map](std::string_view name, const JsonValue &member) {
            map.insert(QString::fromUtf8(name.data(), qsizetype(name.size())), remoteCommandVariantOf(member));
        });
        return map;
    }
    }
    return {};
}

// The data's compact JSON text with the keys sorted: the form equality and
// the hash both read, so equal data hash equally.
QByteArray remoteCommandDataText(const std::optional<QVariantMap> &data)
{
    // No data gives null while an empty map gives {}, so the two stay distinct.
    if (!data)
        return QByteArrayLiteral("null");
    return QJsonDocument(QJsonObject::fromVariantMap(*data)).toJson(QJsonDocument::Compact);
}

} // namespace

bool isAcknowledgedRemoteCommand(RemoteCommandType type)
{
    switch (type) {
    case RemoteCommandType::ping:
    case RemoteCommandType::pong:
    case RemoteCommandType::deviceInfo:
    case RemoteCommandType::ack:
        return false;
    // Types added to the enum later fall here and count as acknowledged.
    default:
        return true;
    }
}

RemoteCommand::RemoteCommand(RemoteCommandType type, std::optional<QVariantMap> data)
    : m_type(type), m_data(std::move(data))
{}

QByteArray RemoteCommand::encode() const
{
    // Written by hand so that "t" comes first; a QJsonObject would put "d" before it.
    QByteArray out = QByteArrayLiteral("{\"t\":");
    out += QByteArray::number(int(m_type));
    out += QByteArrayLiteral(",\"d\":");
    out += remoteCommandDataText(m_data);
    out += '}';
    return out;
}

RemoteCommand RemoteCommand::decode(const QByteArray &jsonObjectText)
{
    JsonValue root;
    try {
        root = DecodedJson::parse(jsonObjectText);
    } catch (const JsonBodyError &error) {
        throw FormatException(QStringLiteral("Unreadable remote command: %1").arg(error.message()));
    }
    if (!root.isObject())
        throw FormatException(QStringLiteral("A remote command must be a JSON object"));
    const std::optional<double> code = root.member("t").number();
    if (!code)
        throw FormatException(QStringLiteral("A remote command's \"t\" must be a number"));
    // The kind of "d" is checked before the code's range, so a list here throws even when the code
    // is unknown.
    const JsonValue data = root.member("d");
    if (!data.isNull() && !data.isObject())
        throw FormatException(QStringLiteral("A remote command's \"d\" must be an object or null"));

    // 4.9 becomes 4 (select) and -0.5 becomes 0 (dpadUp), while 40 and -1 give ping. The range is
    // tested on the double, since converting one too large for int is undefined.
    const double truncated = std::trunc(*code);
    if (truncated < 0 || truncated >= kRemoteCommandTypeCount)
        return RemoteCommand(RemoteCommandType::ping);
    std::optional<QVariantMap> map;
    if (data.isObject())
        map = remoteCommandVariantOf(data).toMap();
    return RemoteCommand(RemoteCommandType(int(truncated)), std::move(map));
}

QString RemoteCommand::toString() const
{
    return QStringLiteral("RemoteCommand(type: %1, data: %2)")
            .arg(QString::fromUtf8(enumNameView(m_type).data(), qsizetype(enumNameView(m_type).size())),
                 QString::fromUtf8(remoteCommandDataText(m_data)));
}

bool operator==(const RemoteCommand &a, const RemoteCommand &b)
{
    // Having data and having none differ, and this test also makes both dereferences below valid.
    if (a.m_type != b.m_type || a.m_data.has_value() != b.m_data.has_value())
        return false;
    return !a.m_data || QJsonObject::fromVariantMap(*a.m_data) == QJsonObject::fromVariantMap(*b.m_data);
}

size_t qHash(const RemoteCommand &command, size_t seed)
{
    return qHashMulti(seed, int(command.type()), remoteCommandDataText(command.data()));
}

} // namespace zorvan
