#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace zorvan {

// Hash parts for the optional fields of the IPTV values: an absent field
// hashes apart from a present empty one.
inline size_t hashOptional(const std::optional<QString> &value, size_t seed)
{
    return qHashMulti(seed, value.has_value(), value.value_or(QString()));
}

inline size_t hashOptional(const std::optional<qint64> &value, size_t seed)
{
    return qHashMulti(seed, value.has_value(), value.value_or(0));
}

} // namespace zorvan
