/*
 * Reads an optional sign, then one digit at a time, checking the range before each step so that no
 * calculation overflows.
 */
#include "app/iptv/core/input/strict_int.h"

#include <limits>

namespace zorvan {

std::optional<qint64> parseDecimal(QStringView text)
{
    qsizetype at = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        at = 1;
    }
    if (at == text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range reaches the minimum.
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // The bound makes room for the digit: after 922337203685477580, an 8 still fits and gives
        // exactly the minimum, while a 9 is refused.
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so negating it would overflow.
        if (value == minimum)
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace zorvan
