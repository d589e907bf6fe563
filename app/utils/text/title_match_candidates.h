#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// At most two texts to look a title up by in the user's libraries: the titles
// in the given order, each followed by its form without a season or part
// suffix, typographic quotes, dashes and full-width punctuation made plain and
// trimmed; none, empty ones and copies that differ only in letter case are
// skipped (the first form met wins).
QStringList titleMatchCandidates(const QList<std::optional<QString>> &titles);

// `title` without its season or part suffix ("Kingdom 2nd Season" ->
// "Kingdom", "Rocky IV" -> "Rocky", "Blade Runner 2049" -> "Blade Runner");
// a closing "Vol. 2" or "Episode 5" stays. None when nothing was removed or
// nothing is left.
std::optional<QString> stripSeasonSuffix(const QString &title);

} // namespace zorvan
