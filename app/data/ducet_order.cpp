/*
 * Reduces the first character of each text to one integer and compares the integers, so texts that
 * begin with the same character compare equal.
 */
#include "app/data/ducet_order.h"

namespace zorvan {

namespace {

qint64 collationKey(const QString &text)
{
    if (text.isEmpty())
        return 0x200000; // callers pass non-empty texts; an empty one sorts last
    char32_t cp = text.at(0).unicode();
    if (QChar::isHighSurrogate(cp) && text.size() > 1 && text.at(1).isLowSurrogate())
        cp = QChar::surrogateToUcs4(text.at(0), text.at(1));
    if (cp >= 0x2F00 && cp <= 0x2FD5)
        cp = ducet_order::kKangxiRadicals[cp - 0x2F00];
    if (cp <= 0xFFFF) {
        const quint16 value = ducet_order::kRankTable[cp];
        if (value != 0)
            return value - 1;
    }
    // Ranks end at 65534, below this offset, so an unranked character such as U+1F600 (key
    // 0x11F600) follows every ranked one.
    return qint64(cp) + 0x100000;
}

} // namespace

int ducetCompare(const QString &lhs, const QString &rhs)
{
    const qint64 a = collationKey(lhs);
    const qint64 b = collationKey(rhs);
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace zorvan
