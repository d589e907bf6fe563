/*
 * Splits a global key back into its two ids, so "s1:42:7" gives "s1" and "42:7".
 */
#include "app/media/events/global_key_utils.h"

namespace zorvan {

std::optional<ParsedGlobalKey> parseGlobalKey(const QString &key)
{
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    return ParsedGlobalKey{ServerId(key.left(colon)), key.mid(colon + 1)};
}

} // namespace zorvan
