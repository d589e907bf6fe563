#pragma once

#include <QStringView>

#include <optional>

namespace zorvan {

// The integer a whole text spells: an optional sign and ASCII digits only,
// within the signed 64-bit range; nothing for any other text (space, a
// fraction, an exponent, an empty text).
std::optional<qint64> parseDecimal(QStringView text);

} // namespace zorvan
