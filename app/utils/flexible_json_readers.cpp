#include "app/utils/flexible_json_readers.h"

#include "app/utils/json_utils.h"

#include <cmath>

namespace zorvan::flexible {

std::optional<QList<JsonValue>> list(const JsonValue &value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.isList())
        return value.list();
    return QList<JsonValue>{value};
}

QList<JsonValue> mapList(const JsonValue &value)
{
    QList<JsonValue> maps;
    if (value.isObject()) {
        maps.append(value);
        return maps;
    }
    value.forEachElement([&maps](const JsonValue &element) {
        if (element.isObject())
            maps.append(element);
    });
    return maps;
}

std::optional<JsonValue> firstMap(const JsonValue &value)
{
    if (value.isObject())
        return value;
    std::optional<JsonValue> first;
    value.forEachElement([&first](const JsonValue &element) {
        if (!first && element.isObject())
            first = element;
    });
    return first;
}

std::optional<qint64> integer(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::integer:
    case JsonValue::Kind::real: {
        if (const std::optional<qint64> exact = value.integer())
            return exact;
        const double number = std::trunc(value.number().value_or(0));
        // Beyond 64 bits the conversion is undefined: such numbers are no integer here.
        if (!(number >= -9.2e18 && number <= 9.2e18))
            return std::nullopt;
        return qint64(number);
    }
    case JsonValue::Kind::text: {
        bool ok = false;
        const qint64 parsed = value.text()->trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> boolNullable(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::boolean:
        return value.boolean();
    case JsonValue::Kind::integer:
        return value.integer() == 1;
    case JsonValue::Kind::text: {
        const QString text = *value.text();
        return text == u"1" || text.compare(u"true", Qt::CaseInsensitive) == 0;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> textForm(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::null:
        return std::nullopt;
    case JsonValue::Kind::text:
        return value.text();
    case JsonValue::Kind::real:
        return json_utils::realText(*value.real());
    case JsonValue::Kind::boolean:
        return *value.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    default: // integers (of any width), lists and objects
        return QString::fromUtf8(value.toJson());
    }
}

} // namespace zorvan::flexible
