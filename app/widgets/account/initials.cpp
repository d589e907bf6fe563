/*
 * Derives an avatar's letter and its fallback colour from the name alone, with no stored state.
 */
#include "app/widgets/account/initials.h"

#include "app/utils/text/graphemes.h"

#include <array>
#include <cstdint>

namespace zorvan {

QString initialOf(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    return trimmed.left(graphemes::nextBoundary(trimmed, 0)).toUpper();
}

QColor colorForName(const QString &name, const QColor &primary)
{
    if (name.isEmpty())
        return primary;
    static constexpr std::array<QRgb, 8> palette{0xFF1565C0, 0xFF2E7D32, 0xFFAD1457, 0xFF6A1B9A,
                                                 0xFF00838F, 0xFFE65100, 0xFF4527A0, 0xFFC62828};
    std::uint32_t hash = 0;
    // The mask keeps the hash within 31 bits at each step. For "AB" it is 65 * 31 + 66 = 2081, and
    // 2081 % 8 = 1 picks the second colour.
    for (const QChar unit : name)
        hash = (hash * 31u + unit.unicode()) & 0x7FFFFFFFu;
    return QColor::fromRgba(palette[hash % palette.size()]);
}

} // namespace zorvan
