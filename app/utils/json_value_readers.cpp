/*
 * Turns a decoded JsonValue into an optional plain value by switching on its kind, so a kind a
 * reader has no rule for ends as none rather than as an error. The OrZero and plain bool readers
 * wrap their optional counterparts and replace none with 0 or false. The readers keep no state, so
 * the order of calls does not matter.
 */
#include "app/utils/json_value_readers.h"

#include "app/utils/json_utils.h"

#include <cmath>

namespace zorvan::json_value {

std::optional<qint64> flexibleInt(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::integer:
        return value.integer();
    case JsonValue::Kind::real: {
        const double real = *value.real();
        // The cast to qint64 is undefined outside its range, which ends near 9.223e18, so NaN,
        // infinities and reals from 9.2e18 up become none.
        if (!std::isfinite(real) || std::fabs(real) >= 9.2e18)
            return std::nullopt;
        return qint64(std::trunc(real));
    }
    case JsonValue::Kind::text: {
        bool ok = false;
        // The whole trimmed text must be an integer: " 42 " gives 42, while "3.7" gives none
        // although the real 3.7 gives 3.
        const qint64 parsed = value.text()->trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

qint64 flexibleIntOrZero(const JsonValue &value)
{
    return flexibleInt(value).value_or(0);
}

std::optional<bool> flexibleBoolNullable(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::boolean:
        return value.boolean();
    case JsonValue::Kind::integer:
        return *value.integer() == 1;
    case JsonValue::Kind::text: {
        const QString text = *value.text();
        // Any other text, even an empty one, is a definite false and not none.
        return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    default:
        return std::nullopt;
    }
}

bool flexibleBool(const JsonValue &value)
{
    return flexibleBoolNullable(value).value_or(false);
}

std::optional<QStringList> flexibleCsvStringList(const JsonValue &value)
{
    if (value.isNull())
        return std::nullopt;
    QStringList out;
    const auto take = [&out](const JsonValue &element) {
        if (const std::optional<QString> text = element.text()) {
            for (const QString &part : text->split(QLatin1Char(','))) {
                const QString trimmed = part.trimmed();
                // "a, ,b" gives "a" and "b".
                if (!trimmed.isEmpty())
                    out << trimmed;
            }
        }
    };
    if (value.isList())
        value.forEachElement(take);
    else
        take(value);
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
