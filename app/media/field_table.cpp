/*
 * Reads an optional text from a JSON object: a missing key and an explicit null both give nullopt,
 * while any other non-text value throws.
 */
#include "app/media/field_table.h"

#include "app/utils/errors.h"

namespace zorvan {

std::optional<QString> optionalTextMember(const Json &object, const char *key, const char *owner)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw FormatException(QStringLiteral("%1: \"%2\" is not a text").arg(QLatin1String(owner), QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

} // namespace zorvan
