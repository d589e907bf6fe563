/*
 * Enforces that an id holds some non-space character; tryParse() checks before constructing, so
 * absent or blank text gives nullopt instead of an exception.
 */
#include "app/media/items/server_id.h"

#include "app/utils/errors.h"

namespace zorvan {

ServerId::ServerId(const QString &value) : m_value(value)
{
    if (!isValid(value))
        throw ArgumentError(QStringLiteral("ServerId cannot be empty or blank"), QStringLiteral("value"), value);
}

std::optional<ServerId> ServerId::tryParse(const std::optional<QString> &text)
{
    if (!text || !isValid(*text))
        return std::nullopt;
    return ServerId(*text);
}

} // namespace zorvan
