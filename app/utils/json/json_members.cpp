/*
 * Reads stored records strictly: parseObject accepts only text whose root is an object, and the
 * typed readers look members up through one helper that treats null as absent. The require readers
 * build on the optional ones, so a wrong type throws TypeError before absence is considered.
 */
#include "app/utils/json/json_members.h"

#include "app/utils/errors.h"

namespace zorvan::json_members {

namespace {
// The pointer looks into object, so it holds only while object lives and is not changed.
const Json *member(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw TypeError(QStringLiteral("member \"%1\" is not a %2").arg(QLatin1String(key), QLatin1String(expected)));
}

[[noreturn]] void missing(const char *key)
{
    throw FormatException(QStringLiteral("member \"%1\" is missing").arg(QLatin1String(key)));
}
} // namespace

Json parseObject(const QString &text)
{
    std::optional<Json> decoded = tryParseJson(text);
    if (!decoded)
        throw FormatException(QStringLiteral("not valid JSON"), text);
    if (!decoded->is_object())
        throw FormatException(QStringLiteral("not a JSON object"), text);
    // Moved explicitly, since the value inside the optional would otherwise be copied with its
    // whole tree.
    return std::move(*decoded);
}

std::optional<QString> optionalString(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "text");
    return QString::fromStdString(value->get<std::string>());
}

QString requireString(const Json &object, const char *key)
{
    auto value = optionalString(object, key);
    if (!value)
        missing(key);
    return *value;
}

std::optional<double> optionalNumber(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    // Integers pass too, so a stored 3 reads as 3.0.
    if (!value->is_number())
        wrongType(key, "number");
    return value->get<double>();
}

double requireNumber(const Json &object, const char *key)
{
    auto value = optionalNumber(object, key);
    if (!value)
        missing(key);
    return *value;
}

} // namespace zorvan::json_members
