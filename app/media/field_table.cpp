#include "app/media/field_table.h"

#include "app/utils/errors.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zorvan {

QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest digits that read back the same, as d.ddddde±x.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    const bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }

    std::string out;
    if (exponent >= 21 || exponent < -6) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += 'e';
        out += exponent > 0 ? "+" : "";
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        const size_t intDigits = size_t(exponent) + 1;
        if (digits.size() <= intDigits)
            out = digits + std::string(intDigits - digits.size(), '0') + ".0";
        else
            out = digits.substr(0, intDigits) + '.' + digits.substr(intDigits);
    }
    return QString::fromLatin1((negative ? "-" : "") + out);
}

std::optional<QString> optionalTextMember(const Json &object, const char *key, const char *owner)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw FormatException(QStringLiteral("%1: \"%2\" is not a text").arg(QLatin1String(owner), QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

QString jsonText(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float:
        return realText(value.get<double>());
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::array: {
        QString out = QStringLiteral("[");
        bool first = true;
        for (const auto &v : value) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += jsonText(v);
        }
        return out + QLatin1Char(']');
    }
    case Json::value_t::object: {
        QString out = QStringLiteral("{");
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += QString::fromStdString(it.key()) + QStringLiteral(": ") + jsonText(it.value());
        }
        return out + QLatin1Char('}');
    }
    case Json::value_t::binary:
        return QStringLiteral("[binary]");
    }
    return QString();
}

} // namespace zorvan
