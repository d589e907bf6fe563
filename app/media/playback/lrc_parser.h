#pragma once

#include "app/media/playback/lyrics.h"

#include <QString>

#include <optional>

namespace zorvan {

// Reads an LRC lyrics file. Lines are trimmed and empty ones skipped; an ID tag
// line ("[ar:Artist]") is dropped, except "[offset:<ms>]", which is taken off
// every start time (never below 0). A line may carry several time tags
// ("[01:02.50][02:10]text") and then gives one line per tag with the text after
// the last one. With any timed line the result is synced, its timed lines
// sorted by start (untagged lines dropped); otherwise the lines are unsynced.
// No lines at all give none.
std::optional<Lyrics> parseLrc(const QString &text);

} // namespace zorvan
