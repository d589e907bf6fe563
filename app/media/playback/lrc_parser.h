#pragma once

#include "app/media/playback/lyrics.h"

#include <QString>

#include <optional>

namespace zorvan {

// Reads lyrics in the LRC format. Lines (split at "\n" or "\r\n") are trimmed
// and empty ones skipped. A line that is one ID tag ("[ar:Artist]") and holds
// no time stamp is dropped, except "[offset:<ms>]", which from there on is
// taken off every start time (a positive offset shows lines earlier; never
// below 0; a value that is not an integer counts as 0). A line may carry
// several time stamps ("[01:02.50][02:10]text"), anywhere in it, and gives one
// line per stamp with the text after the last one. With any timed line the
// result is synced, its timed lines sorted by start (equal starts keep their
// order; untimed lines dropped); otherwise every line is an unsynced line. No
// lines at all give none.
std::optional<Lyrics> parseLrc(const QString &text);

} // namespace zorvan
