#pragma once

#include <QString>

namespace zorvan {

// Orders two non-empty texts by their first character in the Unicode
// Collation Algorithm's language-neutral order (ICU's root collation):
// punctuation and symbols, digits, then the scripts (a small letter just before
// its capital, accented letters next to their base), Han ideographs by radical
// and strokes. A Kangxi radical counts as the ideograph it stands for; only the
// same first character compares equal. Returns -1, 0 or 1.
int ducetCompare(const QString &lhs, const QString &rhs);

} // namespace zorvan
