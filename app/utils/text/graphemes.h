#pragma once

#include <QStringView>

namespace zorvan::graphemes {

// Extended grapheme clusters (what a user sees as one character: an emoji
// with its skin tone, a joined family, a flag, a letter with its accents) by
// ICU's character break iterator, which follows the current Unicode rules.
// Each call looks only at the text around the offsets it is given, so a
// single edit in a long text costs what the edit touches. Any thread.

// Whether `position` (a UTF-16 offset, clamped into the text) is a boundary.
bool isBoundary(QStringView text, qsizetype position);
// The last boundary before `position`; 0 at the start.
qsizetype previousBoundary(QStringView text, qsizetype position);
// The first boundary after `position`; the length at the end.
qsizetype nextBoundary(QStringView text, qsizetype position);
// The number of clusters in the text.
int count(QStringView text);
// Where the first `clusters` clusters end (the whole length when fewer).
qsizetype prefixLength(QStringView text, int clusters);

} // namespace zorvan::graphemes
