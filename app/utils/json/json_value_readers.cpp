/*
 * Turns decoded JSON values into texts on top of the optional readers of JsonValue, so a value of
 * the wrong kind ends as none instead of an error. Each function works on its own and keeps no
 * state.
 */
#include "app/utils/json/json_value_readers.h"

#include "app/utils/json/json_utils.h"

namespace zorvan::json_value {

std::optional<QStringList> flexibleCsvStringList(const JsonValue &value)
{
    if (value.isNull())
        return std::nullopt;
    QStringList out;
    // An element that is not a text adds nothing: ["a, b", 3, ",c"] gives a, b and c.
    const auto take = [&out](const JsonValue &element) {
        if (const std::optional<QString> text = element.text()) {
            for (const QString &part : text->split(QLatin1Char(','))) {
                const QString trimmed = part.trimmed();
                if (!trimmed.isEmpty())
                    out << trimmed;
            }
        }
    };
    if (value.isList())
        value.forEachElement(take);
    else
        take(value);
    // null, "" and " , " all end as none, so a caller that gets a list can count on at least one
    // entry.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<QString> nonEmptyText(const JsonValue &value)
{
    std::optional<QString> text = value.text();
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> scalarText(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::text:
        return value.text();
    case JsonValue::Kind::integer:
        return QString::number(*value.integer());
    case JsonValue::Kind::real:
        return json_utils::realText(*value.real());
    case JsonValue::Kind::boolean:
        return *value.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}

} // namespace zorvan::json_value
