#pragma once

#include <QString>
#include <QtGlobal>

namespace zorvan {

namespace ducet_order {
// One value per code point of the Basic Multilingual Plane: 0 for no rank,
// otherwise rank + 1. Generated at build time (scripts/ducet_order_gen.cpp).
extern const quint16 kRankTable[65536];
// The ideographs that the Kangxi radicals U+2F00..U+2FD5 stand for.
extern const char16_t kKangxiRadicals[214];
} // namespace ducet_order

// Orders two non-empty texts by the collation rank of their first character:
// punctuation and symbols, digits, then the scripts in the order of the Unicode
// Collation Algorithm (a small letter just before its capital, accented letters
// next to their base), Han ideographs by radical and strokes, and unranked
// characters last by code point. Returns -1, 0 or 1.
int ducetCompare(const QString &lhs, const QString &rhs);

} // namespace zorvan
