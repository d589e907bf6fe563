#pragma once

#include "app/utils/json.h"

#include <QString>

#include <cmath>
#include <optional>

namespace zorvan::media_detail {

// A number's integer part, or the integer a text spells; nullopt otherwise.
inline std::optional<qint64> lenientInt(const Json &v)
{
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? std::optional<qint64>(qint64(std::trunc(d))) : std::nullopt;
    }
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

// A number, or the number a text spells; nullopt otherwise.
inline std::optional<double> lenientDouble(const Json &v)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace zorvan::media_detail
